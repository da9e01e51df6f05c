#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace bvd {

struct OpStatus {
    enum class Kind { None, Saved, Failed };
    Kind kind = Kind::None;
    std::filesystem::path path;  // Saved
    std::string message;         // Failed: the final Spanish sentence

    static OpStatus none() { return {}; }
    static OpStatus saved(std::filesystem::path p) { return {Kind::Saved, std::move(p), {}}; }
    static OpStatus failed(std::string m) { return {Kind::Failed, {}, std::move(m)}; }
    bool operator==(const OpStatus&) const = default;
};

// The fixed Spanish sentence for a library error's display text.
std::string user_message(std::string_view error_text);

// Call only from a catch handler around a screen's operation: whatever escaped it (memory running
// short, above all) becomes the screen's Failed status, so no failure ends the program.
//   void Screen::act() try { ... } catch (...) { fail_from_escape(status); }
void fail_from_escape(OpStatus& status) noexcept;

void status_row(const OpStatus& status, Platform& platform);
void error_line(std::string_view message);
void saved_notice(const std::filesystem::path& path, Platform& platform);

}  // namespace bvd
