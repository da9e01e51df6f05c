// sort_for_display orders a folder by a key of each name's first eight bytes before comparing
// whole names: names that only differ after those bytes, or that hold zero bytes, must still come
// out in plain byte order, folders first.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bvd/vault.h"

namespace bvd {
namespace {

using namespace std::string_literals;

TEST(DisplayOrderKeys, NamesAlikeInTheirFirstEightBytesSortByTheWholeName) {
    const std::vector<std::string> names = {
        "informe-2023-01.pdf", "informe-2023-1.pdf", "informe-", "informe", "informe-2023-01.pdf.bak",
        "abcdefgh", "abcdefg", "abcdefgh\x01", "abcdefg\0"s, "abcdefg\0\0"s, "abcdefgi", "\0"s, ""s,
        "\xff\xff\xff\xff\xff\xff\xff\xff", "\xff\xff\xff\xff\xff\xff\xff\xff\x00"s, "Zeta", "zeta", "\xc3\x89" "clair",
        "12345678901", "1234567890", "123456789",
    };
    std::vector<std::string> folder_names;  // the entries' names are views into these and `names`
    for (const auto& n : names) folder_names.push_back(n + "/d");
    std::vector<DirEntry> entries;
    std::uint64_t ino = 2;
    for (std::size_t i = 0; i < names.size(); ++i) {
        entries.push_back(DirEntry{names[i], ino++, 0, 0, false});
        entries.push_back(DirEntry{folder_names[i], ino++, 0, 0, true});
    }
    std::vector<DirEntry> expected = entries;
    std::sort(expected.begin(), expected.end(), [](const DirEntry& a, const DirEntry& b) {
        if (a.is_dir != b.is_dir) return a.is_dir;
        return a.name < b.name;
    });

    std::mt19937 shuffle(7);
    for (int round = 0; round < 20; ++round) {
        std::shuffle(entries.begin(), entries.end(), shuffle);
        std::vector<DirEntry> sorted = entries;
        sort_for_display(sorted);
        ASSERT_EQ(sorted.size(), expected.size());
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            EXPECT_EQ(sorted[i].name, expected[i].name) << "position " << i;
            EXPECT_EQ(sorted[i].ino, expected[i].ino) << "position " << i;
        }
    }
}

}  // namespace
}  // namespace bvd
