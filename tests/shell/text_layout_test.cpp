// Long texts measured as a table: every code point one unit wide (a tab four, U+FFFD two), so the
// expected lines can be read off the cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/text_layout.h"

namespace bvd {
namespace {

struct UnitFont {
    UnitFont() : widths(0x10000, 1.0f) {
        widths['\t'] = 4.0f;
        widths[0xFFFD] = 2.0f;
    }
    GlyphAdvance advance() const { return {widths, 1.0f, 1.0f}; }
    std::vector<float> widths;
};

std::vector<std::string> lines_of(std::string_view text, float width, const GlyphAdvance& advance) {
    std::vector<std::string> out;
    for (const TextSpan& span : wrap_lines(text, width, advance))
        out.emplace_back(text.substr(span.begin, span.end - span.begin));
    return out;
}

TEST(WrapLines, BreaksWrapsAndCutsAsTheTableSays) {
    const UnitFont font;
    struct Case {
        const char* text;
        float width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", 10, {}},
        {"abc", 10, {"abc"}},
        {"abc\n", 10, {"abc"}},               // a final break opens no empty line
        {"a\n\nb\n", 10, {"a", "", "b"}},     // an empty line in between stays
        {"\n", 10, {""}},
        {"a\r\nb\rc\nd", 10, {"a", "b", "c", "d"}},  // CRLF, a lone CR and LF all end a line
        {"uno\r\r\ndos", 10, {"uno", "", "dos"}},
        {"abc def", 5, {"abc ", "def"}},      // the word moves down whole
        {"abc def", 3, {"abc", "def"}},       // a blank at the edge is dropped
        {"abcdefgh", 3, {"abc", "def", "gh"}},  // no blank: cut inside the word
        {"ab cdefghij", 4, {"ab ", "cdef", "ghij"}},  // a word longer than the line is cut after moving down
        {"ab", 0.5f, {"a", "b"}},             // narrower than one glyph: one per line, and it ends
        {"\tab", 5, {"\t", "ab"}},            // a tab is as wide as the font says
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 3, {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"}},  // emoji measure as U+FFFD
        {"\xC3\xA9t\xC3\xA9", 2, {"\xC3\xA9t", "\xC3\xA9"}},  // cuts fall between whole characters
    };
    for (const Case& c : cases) EXPECT_EQ(lines_of(c.text, c.width, font.advance()), c.lines) << c.text;
}

TEST(WrapLines, ZeroWidthCharactersStillMakeShortLines) {
    std::vector<float> none(0x10000, 0.0f);
    const std::string marks(600, 'x');
    const auto lines = lines_of(marks, 100, {none, 0.0f, 1.0f});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), MAX_CHARS_PER_LINE);
    EXPECT_EQ(lines[2].size(), 600 - 2 * MAX_CHARS_PER_LINE);
}

TEST(WrapLines, AWholePreviewOfOneLineCoversEveryByteOnce) {
    const UnitFont font;
    std::string text;
    while (text.size() < 524'288) text += "{\"k\":\"v\xC3\xB1\"},";
    const auto spans = wrap_lines(text, 93, font.advance());
    ASSERT_FALSE(spans.empty());
    std::uint32_t at = 0;
    for (const TextSpan& span : spans) {
        ASSERT_EQ(span.begin, at);
        ASSERT_GT(span.end, span.begin);
        at = span.end;
    }
    EXPECT_EQ(at, text.size());
}

TEST(FitWidth, ShortensInTheMiddleBetweenWholeCharacters) {
    const UnitFont font;
    struct Case {
        const char* text;
        float width;
        const char* shown;
    };
    const Case cases[] = {
        {"abcdefghij", 10, "abcdefghij"},
        {"abcdefghij", 7, "abc\xE2\x80\xA6hij"},
        {"informe-anual.txt", 11, "infor\xE2\x80\xA6" "l.txt"},
        {"abcdefghij", 1, "\xE2\x80\xA6"},
        {"abcdefghij", 0, "\xE2\x80\xA6"},
        // "é" written as e and a combining acute: the head never keeps the e without its accent,
        // the tail never starts with a lone accent.
        {"ae\xCC\x81" "bcdefgh", 5, "a\xE2\x80\xA6" "fgh"},
        {"abcdefge\xCC\x81h", 5, "ab\xE2\x80\xA6h"},
    };
    for (const Case& c : cases) EXPECT_EQ(fit_width(c.text, c.width, font.advance()), c.shown) << c.text;
}

TEST(ShortenMiddle, KeepsTwoThirdsFromTheStartAndTheRestFromTheEnd) {
    EXPECT_EQ(shorten_middle("abcdefghij", 10), "abcdefghij");
    EXPECT_EQ(shorten_middle("abcdefghij", 6), "abcd\xE2\x80\xA6j");
    const std::string kind(20'000, 'k');
    const std::string shown = shorten_middle("unknown variant `" + kind + "`, expected one of `passphrase`", 300);
    EXPECT_LT(shown.size(), 310u);
    EXPECT_EQ(shown.substr(0, 17), "unknown variant `");
    EXPECT_EQ(shown.substr(shown.size() - 12), "`passphrase`");
}

}  // namespace
}  // namespace bvd
