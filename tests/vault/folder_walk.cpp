// Display order, the tree text shared with `bvd ls`, and path lookup from the root.
#include "bvd/vault.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bvd {
namespace {

// Fields are given by position, so swapping two members of the same type in Node would still
// compile and change what these tests build.
Node dir(std::uint64_t ino, std::uint64_t parent, std::string name) {
    return Node{ino, parent, std::move(name), true, "", "", 0, 0};
}
// The blob name is a filler, as these tests list and look up nodes without reading content.
Node file(std::uint64_t ino, std::uint64_t parent, std::string name, std::uint64_t size) {
    return Node{ino, parent, std::move(name), false, "b", "", size, 0};
}

// Builds the vault in memory, with no store on disk. The check is EXPECT because a fatal assertion
// cannot be used in a function that returns a value.
Vault loaded(std::vector<Node> nodes) {
    Vault vault;
    EXPECT_TRUE(load_index(vault, IndexFile{99, std::move(nodes)}));
    return vault;
}

// Copies the views into strings, so the result does not depend on the entries.
std::vector<std::string> names(const std::vector<DirEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.emplace_back(e.name);
    return out;
}

TEST(FolderTree, DisplayOrderIsFoldersFirstThenUtf8Bytes) {
    struct Case {
        const char* what;
        std::vector<DirEntry> entries;
        std::vector<std::string> expected;
    };
    // Entries hold views: the names are literals, which outlive them.
    const auto f = [](std::string_view n) { return DirEntry{n, 0, 0, 0, false}; };
    const auto d = [](std::string_view n) { return DirEntry{n, 0, 0, 0, true}; };
    // Comparison is by byte: "B10" comes before "B9" because '1' is below '9'. Plain char may be
    // signed, and then 0x80 would be negative and sort before 0x7f. The literals are split after
    // "\x89" because the "c" that follows is a hex digit and would be taken into the escape.
    const std::vector<Case> cases = {
        {"folders before files, capitals before small letters",
         {f("a.txt"), d("alfa"), d("Zeta")}, {"Zeta", "alfa", "a.txt"}},
        {"digits compare character by character", {f("B9"), f("B10")}, {"B10", "B9"}},
        {"a non-ASCII first letter sorts after ASCII", {f("\xc3\x89" "clair.md"), f("zz")}, {"zz", "\xc3\x89" "clair.md"}},
        {"a prefix sorts first", {f("ab"), f("a"), f("abc")}, {"a", "ab", "abc"}},
        {"bytes above 0x7f are unsigned", {f("\x7f"), f("\xff"), f("\x80")}, {"\x7f", "\x80", "\xff"}},
    };
    // Each case is copied because sort_for_display reorders the entries in place and the table is
    // const.
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        sort_for_display(c.entries);
        EXPECT_EQ(names(c.entries), c.expected);
    }
}

TEST(FolderTree, LinesIndentTwoSpacesPerLevel) {
    // The nodes come in no display order and parents are linked by number only. deep.bin sits
    // under 6, which is under 3, which is under the root: two levels down, so four spaces. The
    // last size is 2^64 - 1 and must print as unsigned.
    const Vault vault = loaded({
        file(2, 1, "a.txt", 1000), dir(3, 1, "alfa"), dir(4, 1, "Zeta"), file(5, 4, "informe.pdf", 70000),
        dir(6, 3, "sub"), file(7, 6, "deep.bin", 0), file(8, 3, "b", 18446744073709551615ull),
    });
    const std::vector<std::string> expected = {
        "Zeta/", "  informe.pdf\t70000", "alfa/", "  sub/", "    deep.bin\t0", "  b\t18446744073709551615",
        "a.txt\t1000",
    };
    EXPECT_EQ(tree_lines(vault), expected);
}

TEST(FolderTree, EmptyStoreHasNoLines) {
    // The root itself never gets a line.
    EXPECT_TRUE(tree_lines(loaded({})).empty());
}

TEST(FolderTree, AFolderInsideItselfIsListedButNotEntered) {
    // ino 2 is first a folder under the root, then re-listed under its own child 3: the later node
    // wins in the node map, but the root's child map still points at 2, so 2 -> 3 -> 2 loops.
    const Vault looping = loaded({dir(2, 1, "loop"), dir(3, 2, "inner"), dir(2, 3, "back"), file(4, 3, "f", 1)});
    // "back/" is ino 2 again under a second name: it gets its line, but its children are not
    // printed a second time. Its sibling "f" still follows, so the walk goes on after the skipped
    // folder.
    const std::vector<std::string> expected = {"loop/", "  inner/", "    back/", "    f\t1"};
    EXPECT_EQ(tree_lines(looping), expected);

    // The root's child map leads to 5 as "top", and 5 lists itself as "self", which is printed
    // once and not entered.
    const Vault self = loaded({dir(5, 5, "self"), dir(5, 1, "top")});
    EXPECT_EQ(tree_lines(self), (std::vector<std::string>{"top/", "  self/"}));
}

TEST(FolderTree, AFolderUnderSeveralParentsIsEnteredOnceSoTheListingStaysLinear) {
    // Each level lists the next folder under two names: entered under every name, 40 levels would
    // print 2^41 lines. Entered once, each level adds its two names.
    constexpr std::uint64_t LEVELS = 40;
    std::vector<Node> nodes = {dir(10, 1, "top")};
    for (std::uint64_t k = 0; k < LEVELS; ++k) {
        // Both names carry the same ino and the same parent, so level k offers two ways into
        // folder 11 + k.
        nodes.push_back(dir(11 + k, 10 + k, "x"));
        nodes.push_back(dir(11 + k, 10 + k, "y"));
    }
    const auto lines = tree_lines(loaded(std::move(nodes)));
    // That is 81 lines: "top/" and two for each of the 40 levels.
    ASSERT_EQ(lines.size(), 1 + 2 * LEVELS);
    EXPECT_EQ(lines[0], "top/");
    EXPECT_EQ(lines[1], "  x/");
    EXPECT_EQ(lines[2], "    x/");
    // "x" sorts first and is the one entered, so its whole subtree comes before the outermost "y",
    // which ends up last.
    EXPECT_EQ(lines.back(), "  y/");
}

TEST(FolderTree, PathsResolveFromTheRoot) {
    // Nodes 7 and 9 sit under files (9 under an ino whose last node is a file): `ls` never shows
    // them, so no path reaches them either.
    const Vault vault = loaded({dir(2, 1, "docs"), dir(3, 2, "sub vac\xc3\xad" "a"), file(4, 3, "x.txt", 3),
                                file(5, 1, "top.txt", 1), file(6, 42, "orphan.txt", 1), file(7, 5, "hidden.txt", 1),
                                dir(8, 1, "was a folder"), file(8, 1, "was a folder", 0), file(9, 8, "inside.txt", 1)});
    struct Case {
        std::string path;
        std::uint64_t ino;  // 0: not found
    };
    const std::vector<Case> cases = {
        {"top.txt", 5}, {"docs", 2}, {"docs/sub vac\xc3\xad" "a/x.txt", 4}, {"docs/sub vac\xc3\xad" "a", 3},
        {"", 0}, {"/top.txt", 0}, {"docs/", 0}, {"docs//sub vac\xc3\xad" "a/x.txt", 0}, {"missing", 0},
        {"top.txt/x", 0}, {"orphan.txt", 0}, {"Top.txt", 0}, {".", 0}, {"docs/..", 0},
        {"top.txt/hidden.txt", 0}, {"was a folder", 8}, {"was a folder/inside.txt", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<std::string> names;
        for (std::size_t start = 0;;) {
            const std::size_t slash = c.path.find('/', start);
            names.push_back(c.path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        for (auto found : {find_path(vault, c.path), find_names(vault, names)}) {
            if (c.ino == 0) {
                ASSERT_FALSE(found.ok());
                EXPECT_EQ(found.error().kind, FsErrorKind::NotFound);
            } else {
                ASSERT_TRUE(found.ok());
                EXPECT_EQ(*found, c.ino);
            }
        }
    }
}

}  // namespace
}  // namespace bvd
