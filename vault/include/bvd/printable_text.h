// Text read from a file, made safe to put on a terminal: in an error, or as a name `bvd` lists.
#pragma once

#include <string>
#include <string_view>

namespace bvd {

// Control characters (C0 0x00-0x1F, DEL 0x7F, C1 U+0080-U+009F as its two bytes) and bytes that
// are not valid UTF-8 written "\xHH", a backslash "\\": the form names are shown in, so nothing
// from a file reaches a terminal as a command. `escape_slash` also writes "/" as "\x2f" (a name
// shown inside a path).
std::string printable_text(std::string_view text, bool escape_slash = false);

}  // namespace bvd
