// The system's fonts through fontconfig: a character asked in a batch gets the font it gets alone
// (a Korean face that also covers the ideographs, drawing them as Hangul readings, must not win
// them because the batch held Hangul too); a character no font has gets none.
#include "platform/system_fonts.h"

#include <gtest/gtest.h>

#include <vector>

namespace bvd::platform {
namespace {

TEST(SystemFonts, ABatchAnswersAsEachCharacterAlone) {
    const std::vector<char32_t> batch = {0x4E2D, 0xD55C, 0x3042, 0x0E01, 0x0915, 0x05D0};  // 中 한 あ ก क א
    const auto together = system_fonts_for(batch, false);
    ASSERT_EQ(together.size(), batch.size());
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const char32_t one[] = {batch[i]};
        const auto alone = system_fonts_for(one, false);
        ASSERT_TRUE(alone[0]) << "no system font for U+" << std::hex << static_cast<unsigned>(batch[i])
                              << " (scripts/setup installs them)";
        EXPECT_EQ(together[i], alone[0]) << std::hex << static_cast<unsigned>(batch[i]) << ": " << together[i]->path
                                         << " in the batch, " << alone[0]->path << " alone";
    }
}

TEST(SystemFonts, NothingForACharacterNoFontHas) {
    const std::vector<char32_t> none = {0x0378, 0x10FFFD};  // unassigned; private use, plane 16
    for (const auto& font : system_fonts_for(none, true)) EXPECT_FALSE(font);
    EXPECT_TRUE(system_fonts_for({}, false).empty());
}

}  // namespace
}  // namespace bvd::platform
