// Text read from a file, made safe to put in an error that reaches a terminal; not part of the
// public interface.
#pragma once

#include <string>
#include <string_view>

namespace bvd {

// Control characters (C0 0x00-0x1F, DEL 0x7F, C1 U+0080-U+009F as its two bytes) and bytes that
// are not valid UTF-8 written "\xHH", a backslash "\\": the form names are shown in, so nothing
// from a file reaches a terminal as a command.
std::string printable_text(std::string_view text);

}  // namespace bvd
