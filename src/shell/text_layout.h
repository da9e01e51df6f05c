// Long texts measured without drawing them: visual lines of a text at a width (kept as byte
// offsets), a name shortened in the middle to fit a width, a message shortened to a length.
// Pure functions over a table of glyph advances; nothing here touches the GUI.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bvd {

// The advance of every code point in one font at one size. Code points above U+FFFF are drawn as
// U+FFFD by the toolkit (16-bit glyph indices), so they are measured as U+FFFD too.
struct GlyphAdvance {
    std::span<const float> table;  // by code point, for those below its size
    float fallback = 0;            // every other code point
    float scale = 1;

    float of(char32_t c) const;
};

// One visual line: bytes [begin, end) of the text. Line-break characters are never inside one.
struct TextSpan {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    bool operator==(const TextSpan&) const = default;
};

// A visual line never holds more code points than this, even of zero-width ones, so what one line
// draws stays small whatever the text.
inline constexpr std::size_t MAX_CHARS_PER_LINE = 256;

// The visual lines of `text` no wider than `width`: logical lines end at "\n", "\r\n" or a lone
// "\r" (the break itself is in no line; a break at the very end opens no empty line). A line too
// wide is wrapped after its last blank that fits, and cut between two characters when it has no
// such blank. Every visual line takes at least one character, so any width ends. Texts past
// 4 GiB are measured up to there only.
std::vector<TextSpan> wrap_lines(std::string_view text, float width, const GlyphAdvance& advance);

// Where a step of wrap_lines_from stopped: the byte the next visual line starts at, and whether
// that was the end of the whole text.
struct WrapStep {
    std::size_t next = 0;
    bool finished = false;
};
// wrap_lines in steps, so a long text's first screen is laid out before the rest: appends to
// `lines` the visual lines from byte `from` (0, or where an earlier step stopped), at most
// `max_lines` of them. `complete` false says `text` is only the beginning of the text: its last,
// unfinished line is left for the step that has the rest. Steps over any cut of the text, each
// taking the text so far, give exactly the lines one wrap_lines of the whole text gives.
WrapStep wrap_lines_from(std::string_view text, std::size_t from, float width, const GlyphAdvance& advance,
                         std::vector<TextSpan>& lines, std::size_t max_lines, bool complete);

// `text` whole when it fits `width`; otherwise its start, "…" and its end (about half the room
// each, so an extension stays visible), cut only between whole characters with their marks.
std::string fit_width(std::string_view text, float width, const GlyphAdvance& advance);

// `text` whole when it has at most `max_chars` code points; otherwise its first two thirds of that,
// "…" and its last third. For texts quoted from files, which can be any length.
std::string shorten_middle(std::string_view text, std::size_t max_chars);

}  // namespace bvd
