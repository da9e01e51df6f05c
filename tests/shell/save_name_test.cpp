// The name every save dialog proposes, from stored names that nobody checked.
#include <gtest/gtest.h>

#include <string>

#include "shell/save_name.h"
#include "shell/unicode_text.h"

namespace bvd {
namespace {

const std::string FALLBACK = "respaldo";

TEST(ProposedSaveName, HostileStoredNamesBecomeOnePlainFileName) {
    const std::string long_stem(300, 'a');
    const std::string long_spanish = [] {
        std::string s;
        for (int i = 0; i < 130; ++i) s += "ñ";  // 2 bytes each: a cut at 255 falls inside one
        return s;
    }();
    const struct {
        std::string stored;
        std::string proposed;
    } cases[] = {
        {"informe.pdf", "informe.pdf"},
        {"Informe final (versión 2).pdf", "Informe final (versión 2).pdf"},
        {"sin-extension", "sin-extension"},
        {".oculto", ".oculto"},
        {"-empieza-con-guion", "-empieza-con-guion"},
        {"...", "..."},
        {"a\\b", "a\\b"},  // a backslash is an ordinary letter in a name here
        {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D.txt", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D.txt"},  // right to left
        // Folders never reach the dialog.
        {"a/b", "b"},
        {"../../etc/cron.d/x.txt", "x.txt"},
        {"/etc/passwd", "passwd"},
        {"informes/2024/", FALLBACK},
        {"carpeta/", FALLBACK},
        {"a//b//", FALLBACK},
        {"", FALLBACK},
        {".", FALLBACK},
        {"..", FALLBACK},
        {"a/..", FALLBACK},
        {"/", FALLBACK},
        {"///", FALLBACK},
        // Control characters, a NUL among them, become "_"; so do C1 controls and DEL.
        {"linea\nnueva.txt", "linea_nueva.txt"},
        {std::string("nul\0.txt", 8), "nul_.txt"},
        {"\x1B[31mrojo.txt", "_[31mrojo.txt"},
        {"del\x7F.txt", "del_.txt"},
        {"c1\xC2\x85.txt", "c1_.txt"},
        {"\n", "_"},
        // Not UTF-8: one U+FFFD per broken sequence.
        {"a\xFF" "b.txt", "a\xEF\xBF\xBD" "b.txt"},
        {"x/\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // an overlong "/" is no separator
        // Too long for a file system: cut at a character, the extension kept when short.
        {long_stem + ".txt", std::string(251, 'a') + ".txt"},
        {long_stem, std::string(255, 'a')},
        {long_stem + "." + std::string(40, 'e'), (long_stem + "." + std::string(40, 'e')).substr(0, 255)},
        {long_spanish, long_spanish.substr(0, 254)},
        {long_spanish + ".md", long_spanish.substr(0, 252) + ".md"},
    };
    for (const auto& c : cases) {
        const std::string got = proposed_save_name(c.stored, FALLBACK);
        EXPECT_EQ(got, c.proposed) << "stored name \"" << c.stored << '"';
        EXPECT_LE(got.size(), SAVE_NAME_MAX_BYTES);
        EXPECT_TRUE(is_valid_utf8(got));
        EXPECT_EQ(got.find('/'), std::string::npos);
    }
}

}  // namespace
}  // namespace bvd
