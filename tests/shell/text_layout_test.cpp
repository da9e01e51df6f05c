// Long texts measured as a table: every code point one unit wide (a tab four, U+FFFD two), so the
// expected lines can be read off the cases.
#include <gtest/gtest.h>

#include <cstdint>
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

// Lays `text` out as a long text's frames do: steps of at most `max_lines` over its first `cut`
// bytes (a beginning: its last line left unfinished), then steps over the whole.
std::vector<TextSpan> in_steps(std::string_view text, std::size_t cut, float width, const GlyphAdvance& advance,
                               std::size_t max_lines) {
    std::vector<TextSpan> lines;
    WrapStep step;
    for (std::size_t before = SIZE_MAX; lines.size() != before;) {
        before = lines.size();
        step = wrap_lines_from(text.substr(0, cut), step.next, width, advance, lines, max_lines, false);
        EXPECT_LE(lines.size() - before, max_lines);
        EXPECT_FALSE(step.finished);
    }
    for (int guard = 0; !step.finished && guard < 100000; ++guard) {
        const std::size_t before = lines.size();
        step = wrap_lines_from(text, step.next, width, advance, lines, max_lines, true);
        EXPECT_LE(lines.size() - before, max_lines);
    }
    EXPECT_TRUE(step.finished);
    EXPECT_EQ(step.next, text.size());
    return lines;
}

TEST(WrapLines, StepsOverAnyCutGiveTheLinesOfTheWholeText) {
    // Widths with fractions, so that a line measured again from its start must add up as the
    // first pass did.
    std::vector<float> widths(0x10000);
    for (std::size_t cp = 0; cp < widths.size(); ++cp) widths[cp] = 0.3f + 0.37f * static_cast<float>(cp % 7);
    const GlyphAdvance advance{widths, 1.0f, 1.0f};
    const char* texts[] = {
        "",
        "uno dos tres cuatro cinco seis siete ocho nueve diez",
        "a\r\nb\rc\n\nd\r\r\ne\n",
        "palabralarguisimasinespaciosquenoentraenningunalinea y luego otra",
        "  blancos   al   borde   de   la   linea  \t  y  tabs\t\t",
        "\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 e\xCC\x81 fin",
    };
    for (const char* t : texts) {
        const std::string text(t);
        for (float width : {0.5f, 3.0f, 7.7f, 20.0f, 1000.0f}) {
            const auto whole = wrap_lines(text, width, advance);
            for (std::size_t cut = 0; cut <= text.size(); ++cut) {
                // Cuts fall between characters, as the display pieces do.
                if (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) continue;
                for (std::size_t max_lines : {std::size_t{1}, std::size_t{2}, std::size_t{5}, SIZE_MAX}) {
                    ASSERT_EQ(in_steps(text, cut, width, advance, max_lines), whole)
                        << '"' << text << "\" width " << width << " cut " << cut << " steps of " << max_lines;
                }
            }
        }
    }
    // A whole preview of long lines, in the steps a pane takes: its first screen, then the rest.
    std::string preview;
    while (preview.size() < 524'288) preview += "Informe de prueba, una linea de texto comun. ";
    const auto whole = wrap_lines(preview, 560, advance);
    std::vector<TextSpan> lines;
    const WrapStep first = wrap_lines_from(preview.substr(0, 65536), 0, 560, advance, lines, 40, false);
    EXPECT_EQ(lines.size(), 40u);
    EXPECT_FALSE(first.finished);
    const WrapStep rest = wrap_lines_from(preview, first.next, 560, advance, lines, SIZE_MAX, true);
    EXPECT_TRUE(rest.finished);
    EXPECT_EQ(lines, whole);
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
