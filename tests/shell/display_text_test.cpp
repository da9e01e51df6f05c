// The display form of names and texts: composed, invisible format characters left out, right-to-left
// lines in visual order with Arabic joined forms, astral characters behind stable stand-ins, and
// ill-formed bytes as U+FFFD. The bytes given are never what changes.
#include "shell/display_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <utf8proc.h>

namespace bvd {
namespace {

const std::string MARK = "\xEF\xBF\xBD";

std::u32string code_points(std::string_view s) {
    std::u32string out;
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
    utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(s.size());
    while (left > 0) {
        utf8proc_int32_t cp = 0;
        const auto n = utf8proc_iterate(p, left, &cp);
        if (n <= 0) return out + U'?';
        out += static_cast<char32_t>(cp);
        p += n;
        left -= n;
    }
    return out;
}

TEST(DisplayText, ComposesLeavesOutInvisiblesAndMarksBadBytes) {
    struct Case {
        const char* what;
        std::string in;
        std::string shown;
    };
    const Case cases[] = {
        {"ASCII as it is", "informe final.txt", "informe final.txt"},
        {"decomposed Spanish", "an\xCC\x83o espan\xCC\x83ol.txt", "año español.txt"},
        {"decomposed acute", "Jose\xCC\x81", "José"},
        {"no precomposed form: mark kept", "q\xCC\x83", "q\xCC\x83"},
        {"joiner and variation selector", "\xE2\x9D\xA4\xEF\xB8\x8F\xE2\x80\x8Dx", "\xE2\x9D\xA4x"},
        {"soft hyphen, zero-width space", "in\xC2\xAD" "for\xE2\x80\x8Bme", "informe"},
        {"Latin-1 byte", "caf\xE9.txt", "caf" + MARK + ".txt"},
        {"cut sequence", "a\xE2\x82", "a" + MARK},
        {"a stand-in's own code point", "x\xEF\x84\x80", "x" + MARK},
        {"the icons' code points stay", "\xEF\x80\x81 a", "\xEF\x80\x81 a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(display_text(c.in), c.shown) << c.what;
        EXPECT_EQ(compose_for_display(c.in), c.shown) << c.what;
    }
}

TEST(DisplayText, ALongTextComposedInPiecesIsComposedAsAWhole) {
    // A text preview is composed in two pieces (its first screen, then the rest): wherever the
    // cut falls, the pieces must join into the text's one display form.
    const std::string texts[] = {
        "Jose\xCC\x81 an\xCC\x83o\ne\xCC\x81\xCC\x81 fin",
        "ab\r\ncd\re\xCC\x81" "f\n\xCC\x81g",
        "\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87\n\xF0\x9F\x98\x80x\xE2\x80\x8Dy\xEF\xB8\x8Fz",
        "caf\xE9 x\xE2\x82 yz\n\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D ok",
        "sin ningun corte posible\xCC\x81\xCC\x81\xCC\x81",
    };
    for (const std::string& text : texts) {
        const std::string whole = compose_for_display(text);
        for (std::size_t at = 0; at <= text.size() + 1; ++at) {
            const std::size_t cut = display_piece_end(text, at);
            ASSERT_GE(cut, std::min(at, text.size()));
            ASSERT_LE(cut, text.size());
            EXPECT_EQ(compose_for_display(text.substr(0, cut)) + compose_for_display(text.substr(cut)), whole)
                << text << " cut at " << cut;
        }
    }
    // A cut never splits a line's break from its end, nor a letter from its marks.
    EXPECT_EQ(display_piece_end("ab\r\ncd", 2), 4u);
    EXPECT_EQ(display_piece_end("ae\xCC\x81xy", 2), 5u);
    EXPECT_EQ(display_piece_end("\xE4\xB8\xAD\xE6\x96\x87", 0), 6u);
}

TEST(DisplayText, AstralCharactersHaveStableStandIns) {
    const std::string flamingo = "\xF0\x9F\xA6\xA9";  // U+1F9A9
    const std::u32string first = code_points(display_text("a" + flamingo + "b"));
    ASSERT_EQ(first.size(), 3u);
    EXPECT_GE(first[1], STAND_IN_FIRST);
    EXPECT_LE(first[1], STAND_IN_LAST);
    EXPECT_EQ(stood_in_for(first[1]), 0x1F9A9u);
    EXPECT_EQ(code_points(display_text(flamingo))[0], first[1]);  // the same one every time
    EXPECT_NE(stand_in_for(0x1F4CA), first[1]);
    EXPECT_EQ(stood_in_for(0x41), 0u);
    EXPECT_EQ(stood_in_for(STAND_IN_LAST), 0u);  // not handed out yet
}

TEST(DisplayText, RightToLeftLinesAreInVisualOrderWithJoinedArabic) {
    ASSERT_TRUE(bidi_available()) << "FriBidi (libfribidi0) is not installed";
    // Hebrew: the letters of שלום drawn right to left, so the last comes first on the left.
    EXPECT_EQ(display_text("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"), "\xD7\x9D\xD7\x95\xD7\x9C\xD7\xA9");
    // A Hebrew name with a Latin extension: the paragraph is right to left, ".txt" stays readable.
    EXPECT_EQ(display_text("\xD7\x93\xD7\x95\xD7\x97.txt"), "txt.\xD7\x97\xD7\x95\xD7\x93");
    // Arabic سلام: joined forms (initial seen, the lam-alef ligature joined to it, meem alone since
    // alef joins nothing after it), right to left, and no U+FEFF left where the ligature took the alef.
    EXPECT_EQ(code_points(display_text("\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85")), (std::u32string{0xFEE1, 0xFEFC, 0xFEB3}));
    // In a left-to-right line only the right-to-left run turns round.
    EXPECT_EQ(display_text("a \xD7\x90\xD7\x91 b"), "a \xD7\x91\xD7\x90 b");
    // Direction marks order the line and are then not drawn.
    EXPECT_EQ(display_text("\xE2\x80\x8F" "abc"), "abc");
    // Each line of a text on its own.
    EXPECT_EQ(display_text("\xD7\x90\xD7\x91\nab"), "\xD7\x91\xD7\x90\nab");
    // Scripts that need shaping stay in logical order, composed.
    const std::string hindi = "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\xA8\xE0\xA5\x8D\xE0\xA4\xA6\xE0\xA5\x80";
    EXPECT_EQ(display_text(hindi), hindi);
}

TEST(DisplayText, LongTextsCostWhatIsShown) {
    // A 2 MB name: shortened in the middle before anything else, so a frame stays cheap.
    std::string name;
    while (name.size() < 2'000'000) name += "\xD7\x90\xD7\x91" "x";
    const std::string shown = display_text(name);
    EXPECT_LE(code_points(shown).size(), DISPLAY_CHARS + 1);
    EXPECT_NE(shown.find("\xE2\x80\xA6"), std::string::npos);
    // A text for the preview is composed whole, however long.
    std::string text;
    for (int i = 0; i < 100'000; ++i) text += "n\xCC\x83";
    EXPECT_EQ(compose_for_display(text).size(), 200'000u);
}

}  // namespace
}  // namespace bvd
