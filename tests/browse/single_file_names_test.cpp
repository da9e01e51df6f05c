// The chosen file's name on screen.
#include <gtest/gtest.h>

#include "browse/single_file_screen.h"

namespace bvd {
namespace {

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
