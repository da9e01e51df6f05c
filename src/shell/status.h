#pragma once

#include <cstddef>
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

// A message quotes library and system texts, which can quote a file (a header value, a path):
// past this many characters its middle gives way to "…".
inline constexpr std::size_t MESSAGE_CHARS_SHOWN = 300;

// Draws the row. After a new outcome, a row that lies outside the visible part of its window is
// scrolled into view, so a result at the window's smallest size is seen without scrolling.

// Call only from a catch handler around a screen's operation: whatever escaped it (memory running
// short, above all) becomes the screen's Failed status, so no failure ends the program.
//   void Screen::act() try { ... } catch (...) { fail_from_escape(status); }
void fail_from_escape(OpStatus& status) noexcept;

void status_row(const OpStatus& status, Platform& platform);
// The height the row takes with the gap after it, when it has `width` points (None takes none; a
// long message wraps).
float status_row_height(const OpStatus& status, float width);
// "✕ " and the message as the error line shows it.
std::string error_line_text(std::string_view message);
void error_line(std::string_view message);
// The width error_line takes on one line, to centre it before it is drawn.
float error_line_width(std::string_view message);
void saved_notice(const std::filesystem::path& path, Platform& platform);

}  // namespace bvd
