// The system's own fonts, asked for the characters the embedded faces lack: fontconfig on Linux
// (loaded at run time, so a machine without it still starts), the font fallback on macOS.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace bvd::platform {

struct SystemFont {
    std::string path;
    int index = 0;              // face in a collection; -1: find it by `postscript_name`
    std::string postscript_name;
    bool operator==(const SystemFont&) const = default;
};

// For each code point, a font file of the system that has a glyph for it, or nothing. Asked in one
// batch: one search of the system's fonts answers them all. `monospace` prefers fixed-width faces.
std::vector<std::optional<SystemFont>> system_fonts_for(std::span<const char32_t> code_points, bool monospace);

}  // namespace bvd::platform
