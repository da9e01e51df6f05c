// The escaped form of names on the terminal, and paths given back in that form.
#include "name_escape.h"

#include <gtest/gtest.h>

namespace bvd::cli {
namespace {

using namespace std::string_literals;

TEST(EscapeName, ControlBytesBackslashesAndSlashes) {
    struct Case {
        std::string name;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"plain.txt", "plain.txt"},
        {"Éclair ñandú.md", "Éclair ñandú.md"},                 // UTF-8 passes through
        {"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"},  // right-to-left letters too
        {"a\nb", "a\\x0ab"},
        {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},             // retitles a terminal when raw
        {"\x1b[2J", "\\x1b[2J"},
        {"tab\there", "tab\\x09here"},
        {"nul\0in"s, "nul\\x00in"},
        {"del\x7f", "del\\x7f"},
        {"c1 \xc2\x9b" "2J", "c1 \\xc2\\x9b2J"},                 // U+009B, CSI
        {"\xc2\x80 \xc2\x9f \xc2\xa0", "\\xc2\\x80 \\xc2\\x9f \xc2\xa0"},  // C1 ends at U+009F
        {"lone \x9b byte", "lone \\x9b byte"},                   // not UTF-8: each byte escaped
        {"cut \xe2\x82", "cut \\xe2\\x82"},
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
        {"back\\slash", "back\\\\slash"},
        {"\\x41", "\\\\x41"},                                      // looks escaped, is not
        {"a/b", "a\\x2fb"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(escape_name(c.name), c.shown);
        const auto back = unescape_path(c.shown);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, std::vector<std::string>{c.name});
    }
    EXPECT_EQ(escape_name("a/b", /*slash=*/false), "a/b");
}

TEST(UnescapePath, SplitsAtSlashesThenTurnsEscapesIntoBytes) {
    struct Case {
        std::string path;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"a.txt", {"a.txt"}},
        {"Zeta/informe.pdf", {"Zeta", "informe.pdf"}},
        {"a\\x2fb/c", {"a/b", "c"}},
        {"\\x4A\\x4a", {"JJ"}},                   // either case of hex digit
        {"\\\\x41", {"\\x41"}},
        {"/a", {"", "a"}},                       // an empty name is left for the lookup to refuse
        {"a/", {"a", ""}},
        {"", {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto names = unescape_path(c.path);
        ASSERT_TRUE(names.has_value());
        EXPECT_EQ(*names, c.names);
    }
    for (const std::string bad : {"\\", "a\\", "\\n", "\\x", "\\x4", "\\x4g", "\\u0041", "a\\/b"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(unescape_path(bad).has_value());
    }
}

}  // namespace
}  // namespace bvd::cli
