// The name offered to the save dialog and the chosen file's name on screen.
#include <gtest/gtest.h>

#include "shell/single_file_screen.h"

namespace bvd {
namespace {

TEST(ProposedDecryptedName, KeepsOnlyTheLastComponentOfTheHeaderName) {
    struct Case {
        std::string_view original_name;
        std::string_view proposed;
    };
    static constexpr Case cases[] = {
        {"informe.pdf", "informe.pdf"},
        {"Informe final (versión 2).pdf", "Informe final (versión 2).pdf"},
        {"sin-extension", "sin-extension"},
        {".oculto", ".oculto"},
        {"-empieza-con-guion", "-empieza-con-guion"},
        {"a/b", "b"},
        {"../../x", "x"},
        {"/etc/passwd", "passwd"},
        {"carpeta/", "carpeta"},
        {"a//b//", "b"},
        {"a\\b", "a\\b"},  // a backslash is an ordinary letter in a name here
        {"", "archivo-descifrado"},
        {".", "archivo-descifrado"},
        {"..", "archivo-descifrado"},
        {"a/..", "archivo-descifrado"},
        {"/", "archivo-descifrado"},
        {"///", "archivo-descifrado"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(proposed_decrypted_name(c.original_name), c.proposed) << "header name \"" << c.original_name << '"';
    }
}

TEST(DisplayFileName, ShowsTheLastComponentAsText) {
    struct Case {
        std::string path;
        std::string shown;
    };
    const Case cases[] = {
        {"/home/ana/datos.bvd", "datos.bvd"},
        {"datos.bvd", "datos.bvd"},
        {"/media/USB/Informe (versión 2).bvd", "Informe (versión 2).bvd"},
        {"/home/ana/carpeta/", "carpeta"},
        {"/home/ana/carpeta/.", "carpeta"},
        {"/", ""},
        {"/home/..", ""},
        {"", ""},
        // Bytes that are not UTF-8: each broken sequence becomes one U+FFFD.
        {"/tmp/a\xFF" "b.bvd", "a\xEF\xBF\xBD" "b.bvd"},
        {"/tmp/\xC3(.bvd", "\xEF\xBF\xBD(.bvd"},
        {"/tmp/\xE2\x82.bvd", "\xEF\xBF\xBD.bvd"},
        {"/tmp/\xED\xA0\x80.bvd", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.bvd"},  // a surrogate is not text
        {"/tmp/\xC0\xAF.bvd", "\xEF\xBF\xBD\xEF\xBF\xBD.bvd"},                  // nor an overlong "/"
        {"/tmp/\xF0\x9F\x94\x92.bvd", "\xF0\x9F\x94\x92.bvd"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(display_file_name(c.path), c.shown) << "path \"" << c.path << '"';
    }
}

}  // namespace
}  // namespace bvd
