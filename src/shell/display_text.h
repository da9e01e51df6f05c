// What a name or a text looks like on screen, made in one place for every view. The bytes a
// screen keeps (for paths, saves, extraction) never change: only the drawn copy does.
#pragma once

#include <string>
#include <string_view>

namespace bvd {

// Characters above U+FFFF cannot be glyphs of this toolkit (16-bit indices): each one seen is given
// a private-use stand-in from this block, which the atlas draws from the real character's face.
inline constexpr char32_t STAND_IN_FIRST = 0xF100;
inline constexpr char32_t STAND_IN_LAST = 0xF8FF;

// The stand-in for an astral character (U+FFFD once the block is used up), and back (0 for a
// code point that stands in for nothing).
char32_t stand_in_for(char32_t astral);
char32_t stood_in_for(char32_t stand_in);

// A text before it is cut into lines: ill-formed bytes as one U+FFFD each maximal subpart, composed
// (NFC), invisible format characters left out (joiners, variation selectors, soft hyphens; the
// direction marks too unless `keep_direction_marks`), astral characters as their stand-ins, and a
// private-use character of the stand-ins' block as U+FFFD (it could pass for another character).
std::string compose_for_display(std::string_view text, bool keep_direction_marks = false);

// The first place at or after `at_least` where `text` may be cut so that composing the two sides
// apart gives what composing it whole gives: just after a line break, or between two ASCII
// characters (neither a "\r"), which nothing composes with. The text's size when there is none.
std::size_t display_piece_end(std::string_view text, std::size_t at_least);

// One line in the order it is drawn, left to right: a line with right-to-left characters reordered
// by the Unicode bidirectional algorithm with Arabic letters in their joined forms (FriBidi, opened
// at run time; without it the line stays in logical order). Direction marks are then left out.
std::string visual_order(std::string_view line);

// False when `text` holds nothing visual_order would change: no right-to-left letter and no direction
// mark. A scan of the bytes, cheaper than decoding them; it may answer true for a few other
// characters (the Arabic presentation forms' block and up), where visual_order then finds nothing.
bool may_need_visual_order(std::string_view text);

// Whether FriBidi could be opened.
bool bidi_available();

// A name or a short text as drawn: composed and each line in visual order. A text past
// DISPLAY_CHARS code points is shortened in the middle first, since no room shows more.
inline constexpr std::size_t DISPLAY_CHARS = 4096;
std::string display_text(std::string_view text);

}  // namespace bvd
