#include "shell/save_name.h"

#include <utf8proc.h>

#include "shell/unicode_text.h"

namespace bvd {
namespace {

// C0, DEL and C1: line breaks, escapes and the like have no place in a name shown in a dialog.
bool is_control(utf8proc_int32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

std::string without_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        utf8proc_int32_t cp = 0;
        // The text is well-formed here (made lossy first), so every step moves forward.
        const auto n = utf8proc_iterate(bytes + i, static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
        const std::size_t step = n > 0 ? static_cast<std::size_t>(n) : 1;
        if (n > 0 && is_control(cp)) {
            out += '_';
        } else {
            out.append(text.substr(i, step));
        }
        i += step;
    }
    return out;
}

// The longest prefix of at most `max` bytes that does not end inside a character.
std::string_view cut_at_character(std::string_view text, std::size_t max) {
    if (text.size() <= max) return text;
    std::size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// A long name keeps its extension (what opens the file), when the extension is a short one.
std::string shortened(const std::string& name) {
    constexpr std::size_t LONGEST_KEPT_EXTENSION = 16;  // bytes, with the dot
    if (name.size() <= SAVE_NAME_MAX_BYTES) return name;
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0 && name.size() - dot <= LONGEST_KEPT_EXTENSION) {
        const std::string_view extension = std::string_view(name).substr(dot);
        const std::string_view stem = std::string_view(name).substr(0, dot);
        return std::string(cut_at_character(stem, SAVE_NAME_MAX_BYTES - extension.size())) + std::string(extension);
    }
    return std::string(cut_at_character(name, SAVE_NAME_MAX_BYTES));
}

}  // namespace

std::string proposed_save_name(std::string_view stored_name, std::string_view fallback) {
    std::string_view last = stored_name;
    if (const auto slash = last.rfind('/'); slash != std::string_view::npos) last.remove_prefix(slash + 1);
    std::string name = shortened(without_controls(lossy_utf8(last)));
    if (name.empty() || name == "." || name == "..") return std::string(fallback);
    return name;
}

}  // namespace bvd
