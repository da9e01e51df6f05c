// How names from a protected folder or a container header reach the terminal, and back.
//
// A name may hold any character, and the index is written by someone else: control characters
// (C0, DEL, C1) could retitle or clear the user's terminal, and a line break would make one entry
// look like two. Every such byte is shown as "\xHH" (two lower-case hex digits), a backslash as
// "\\", and, in a path, a "/" inside a name as "\x2f"; so every entry is one line, and a path
// copied from `bvd ls` names the same file for `bvd extract`.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bvd::cli {

// The name with C0 (0x00-0x1F), DEL (0x7F), C1 (U+0080-U+009F), any byte that is not part of a
// valid UTF-8 sequence, and "\" escaped; `slash` also escapes "/" (for a name inside a path).
std::string escape_name(std::string_view name, bool slash = true);

// A path as `bvd extract` takes it: names split at each "/", then "\\" and "\xHH" turned back into
// bytes. Empty when a backslash starts anything else (the whole path is then rejected).
std::optional<std::vector<std::string>> unescape_path(std::string_view path);
inline constexpr std::string_view BAD_ESCAPE_TEXT = "bad escape in the path: a backslash starts \\\\ or \\xHH";

}  // namespace bvd::cli
