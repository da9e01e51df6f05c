#include "shell/text_layout.h"

#include <algorithm>
#include <limits>

#include <utf8proc.h>

namespace bvd {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;
constexpr std::string_view ELLIPSIS = "\xE2\x80\xA6";  // "…"

struct Decoded {
    char32_t cp;
    std::size_t length;
};

// Ill-formed bytes count one by one, as U+FFFD, the way the toolkit draws them.
Decoded decode(std::string_view text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) return {c, 1};
    utf8proc_int32_t cp = 0;
    const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                                    static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
    if (n <= 0) return {REPLACEMENT, 1};
    return {static_cast<char32_t>(cp), static_cast<std::size_t>(n)};
}

// Combining marks (and joiners) belong to the character before them.
bool attaches_to_previous(char32_t cp) {
    if (cp == 0x200D) return true;  // zero-width joiner
    const auto category = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
    return category == UTF8PROC_CATEGORY_MN || category == UTF8PROC_CATEGORY_MC || category == UTF8PROC_CATEGORY_ME;
}

// Where the character that ends just before byte `i` starts (`i` > 0).
std::size_t previous_start(std::string_view text, std::size_t i) {
    std::size_t j = i - 1;
    for (int k = 0; j > 0 && k < 3 && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80; ++k) --j;
    return decode(text, j).length == i - j ? j : i - 1;
}

bool mark_at(std::string_view text, std::size_t i) { return i < text.size() && attaches_to_previous(decode(text, i).cp); }

// The start of `text` up to `head_end`, "…", and the rest from `tail_begin`; neither cut leaves a
// mark without its letter.
std::string joined(std::string_view text, std::size_t head_end, std::size_t tail_begin) {
    while (head_end > 0 && mark_at(text, head_end)) head_end = previous_start(text, head_end);
    while (mark_at(text, tail_begin)) tail_begin += decode(text, tail_begin).length;
    std::string out(text.substr(0, head_end));
    out += ELLIPSIS;
    out += text.substr(std::max(tail_begin, head_end));
    return out;
}

}  // namespace

float GlyphAdvance::of(char32_t c) const {
    if (c > 0xFFFF) c = REPLACEMENT;
    return (c < table.size() ? table[c] : fallback) * scale;
}

std::vector<TextSpan> wrap_lines(std::string_view text, float width, const GlyphAdvance& advance) {
    std::vector<TextSpan> lines;
    wrap_lines_from(text, 0, width, advance, lines, std::numeric_limits<std::size_t>::max(), true);
    return lines;
}

// A visual line always starts with nothing measured: from a break, from a cut, or from the word
// that moved down (whose characters are measured again from there, as they would have been), so a
// step may begin at any line's start and find what one pass over the whole text finds.
WrapStep wrap_lines_from(std::string_view text, std::size_t from, float width, const GlyphAdvance& advance,
                         std::vector<TextSpan>& lines, std::size_t max_lines, bool complete) {
    if (text.size() > std::numeric_limits<std::uint32_t>::max())
        text = text.substr(0, std::numeric_limits<std::uint32_t>::max());
    constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();
    std::size_t emitted = 0;
    const auto emit = [&](std::size_t begin, std::size_t end) {
        lines.push_back({static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end)});
        ++emitted;
    };

    std::size_t line_begin = std::min(from, text.size());
    float x = 0;
    std::size_t count = 0;
    // Just after the last blank of this visual line, and what the line holds after it.
    std::size_t wrap_at = NONE;
    float x_after_wrap = 0;
    std::size_t count_after_wrap = 0;
    const auto start_line = [&](std::size_t at, float width_so_far, std::size_t count_so_far) {
        line_begin = at;
        x = width_so_far;
        count = count_so_far;
        wrap_at = NONE;
    };

    for (std::size_t i = line_begin; i < text.size();) {
        if (emitted >= max_lines) return {line_begin, false};
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            // A "\r" that ends a beginning may be the first half of "\r\n": left for the next step.
            if (!complete && c == '\r' && i + 1 == text.size()) return {line_begin, false};
            emit(line_begin, i);
            i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            start_line(i, 0, 0);
            continue;
        }
        const Decoded d = decode(text, i);
        const float w = advance.of(d.cp);
        const bool blank = d.cp == ' ' || d.cp == '\t';
        if (count > 0 && (x + w > width || count >= MAX_CHARS_PER_LINE)) {
            if (blank) {  // a blank at the edge ends the line and is not drawn
                emit(line_begin, i);
                i += d.length;
                start_line(i, 0, 0);
                continue;
            }
            if (wrap_at != NONE) {  // the word moves down whole; this character is measured again
                emit(line_begin, wrap_at);
                start_line(wrap_at, x_after_wrap, count_after_wrap);
                continue;
            }
            emit(line_begin, i);  // no blank to wrap at: cut inside the word
            start_line(i, 0, 0);
        }
        x += w;
        ++count;
        i += d.length;
        if (blank) {
            wrap_at = i;
            x_after_wrap = 0;
            count_after_wrap = 0;
        } else {
            x_after_wrap += w;
            ++count_after_wrap;
        }
    }
    if (!complete) return {line_begin, false};
    if (line_begin < text.size()) {
        if (emitted >= max_lines) return {line_begin, false};
        emit(line_begin, text.size());
    }
    return {text.size(), true};
}

std::string fit_width(std::string_view text, float width, const GlyphAdvance& advance) {
    // Every step below stops at the room it has, so a name of any length costs what is shown.
    float total = 0;
    bool fits = true;
    for (std::size_t i = 0; i < text.size() && fits;) {
        const Decoded d = decode(text, i);
        total += advance.of(d.cp);
        fits = total <= width;
        i += d.length;
    }
    if (fits) return std::string(text);

    const float room = width - advance.of(0x2026);
    if (room <= 0) return std::string(ELLIPSIS);
    std::size_t head_end = 0;
    float used = 0;
    while (head_end < text.size()) {
        const Decoded d = decode(text, head_end);
        if (used + advance.of(d.cp) > room / 2) break;
        used += advance.of(d.cp);
        head_end += d.length;
    }
    while (head_end > 0 && mark_at(text, head_end)) {
        head_end = previous_start(text, head_end);
        used -= advance.of(decode(text, head_end).cp);
    }
    std::size_t tail_begin = text.size();
    while (tail_begin > head_end) {
        const std::size_t start = previous_start(text, tail_begin);
        const float w = advance.of(decode(text, start).cp);
        if (used + w > room) break;
        used += w;
        tail_begin = start;
    }
    return joined(text, head_end, tail_begin);
}

std::string shorten_middle(std::string_view text, std::size_t max_chars) {
    // Walks at most `max_chars` characters from each end: the cost does not grow with the text.
    std::size_t head_end = 0;
    std::size_t count = 0;
    const std::size_t head = max_chars * 2 / 3;
    std::size_t cut = 0;
    for (; head_end < text.size() && count <= max_chars; ++count) {
        if (count == head) cut = head_end;
        head_end += decode(text, head_end).length;
    }
    if (head_end >= text.size() && count <= max_chars) return std::string(text);
    std::size_t tail_begin = text.size();
    for (std::size_t k = max_chars > head ? max_chars - head - 1 : 0; k > 0 && tail_begin > cut; --k)
        tail_begin = previous_start(text, tail_begin);
    return joined(text, cut, tail_begin);
}

}  // namespace bvd
