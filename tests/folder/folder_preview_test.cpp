// The pure pieces of the preview column: the size text.
#include "folder/folder_preview.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace bvd {
namespace {

TEST(SizeText, Table) {
    constexpr std::uint64_t KB = 1024, MB = KB * KB, GB = MB * KB, TB = GB * KB;
    const struct {
        std::uint64_t size;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {1, "1 B"},
        {1000, "1000 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {10 * KB + 512, "10.5 KB"},
        {MB - 1, "1024.0 KB"},  // 1023.999… rounds up but is never divided again
        {MB, "1.0 MB"},
        {5 * MB / 2, "2.5 MB"},
        {GB, "1.0 GB"},
        {TB, "1.0 TB"},
        {1023 * TB, "1023.0 TB"},
        {5120 * TB, "5120.0 TB"},  // never beyond TB
        {std::numeric_limits<std::uint64_t>::max(), "16777216.0 TB"},
    };
    for (const auto& c : cases) EXPECT_EQ(size_text(c.size), c.text) << c.size;
}

}  // namespace
}  // namespace bvd
