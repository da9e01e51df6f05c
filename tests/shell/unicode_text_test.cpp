// Names and texts from outside: which bytes are UTF-8, how the rest is shown, and the lower-casing
// that the drives tree sorts and matches names by.
#include "shell/unicode_text.h"

#include <gtest/gtest.h>

namespace bvd {
namespace {

const std::string MARK = "\xEF\xBF\xBD";

TEST(UnicodeText, LossyShowsOneMarkPerMaximalSubpart) {
    struct Case {
        std::string in;
        std::string shown;
    };
    const Case cases[] = {
        {"ok ñ", "ok ñ"},
        {"caf\xE9.bvd", "caf" + MARK + ".bvd"},
        {"\xE2\x82", MARK},                        // cut at the end
        {"\xE2\x82(", MARK + "("},                 // cut before an ASCII byte
        {"\xF0\x80\x80", MARK + MARK + MARK},      // overlong: no valid second byte
        {"\xED\xA0\x80", MARK + MARK + MARK},      // a surrogate
        {"\xF4\x90\x80\x80", MARK + MARK + MARK + MARK},  // above U+10FFFF
        {"\xFF\xFE", MARK + MARK},
        {"\xF0\x9F\x94", MARK},                    // three of four bytes: one mark
        {"\xF0\x9F\x94\x92", "\xF0\x9F\x94\x92"},  // whole
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lossy_utf8(c.in), c.shown) << c.in;
        EXPECT_EQ(is_valid_utf8(c.in), c.in == c.shown) << c.in;
    }
}

TEST(UnicodeText, ValidityIsTheSameWhereverASequenceFallsAmongAsciiWords) {
    // Long ASCII runs are checked a word at a time: a bad byte, a cut or a whole character must be
    // told the same at every offset from a word's start and with any ASCII after it.
    struct Case {
        std::string piece;
        bool valid;
    };
    const Case cases[] = {
        {"\xFF", false},         {"\x80", false},         {"\xE2\x82", false},
        {"\xED\xA0\x80", false}, {"\xC3\xB1", true},       {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x94\x92", true}, {"\xE2\x82\xAC\xFF", false}, {"", true},
    };
    for (const auto& c : cases) {
        for (std::size_t before = 0; before <= 17; ++before) {
            for (std::size_t after : {0, 1, 7, 8, 9, 16}) {
                const std::string text = std::string(before, 'a') + c.piece + std::string(after, 'z');
                EXPECT_EQ(is_valid_utf8(text), c.valid) << before << " + piece + " << after;
            }
        }
    }
    // At the very end of a long run, after whole words only.
    EXPECT_FALSE(is_valid_utf8(std::string(4096, 'x') + "\xC3"));
    EXPECT_TRUE(is_valid_utf8(std::string(4096, 'x') + "\xC3\xB1"));
}

TEST(UnicodeText, LowerCasingIsFullUnicode) {
    EXPECT_EQ(lowercase_utf8("ÁRBOL Ñandú"), "árbol ñandú");
    EXPECT_EQ(lowercase_utf8("\xC4\xB0"), "i\xCC\x87");  // U+0130 becomes two code points
    EXPECT_EQ(lowercase_utf8("A\xFF"), "a" + MARK);
}

}  // namespace
}  // namespace bvd
