// Building the protected folder's tree: display order, empty and failing folders, and damaged
// indexes whose folders contain themselves, share a folder many times or nest very deep.
#include "folder/folder_tree.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

namespace bvd {
namespace {

const std::filesystem::path VECTORS = BVD_VECTORS_DIR;

Node dir_node(std::uint64_t ino, std::uint64_t parent, std::string name) {
    Node n;
    n.ino = ino;
    n.parent = parent;
    n.name = std::move(name);
    n.is_dir = true;
    return n;
}

Node file_node(std::uint64_t ino, std::uint64_t parent, std::string name, std::uint64_t size) {
    Node n = dir_node(ino, parent, std::move(name));
    n.is_dir = false;
    n.size = size;
    return n;
}

// A vault with only its index in memory: enough for the tree, which never touches files.
Vault vault_of(std::vector<Node> nodes) {
    Vault vault;
    IndexFile index;
    index.next_ino = 1000;
    index.nodes = std::move(nodes);
    EXPECT_TRUE(load_index(vault, index));
    return vault;
}

// The vectors' tree notation: two spaces per level, "name/" for folders, "name<TAB>size" for files
// (read back from the Vault, as the rows are drawn).
void append_lines(const Vault& vault, const TreeFolder& folder, int depth, std::vector<std::string>& out) {
    for (const TreeFolder& f : folder.folders) {
        out.push_back(std::string(2 * depth, ' ') + std::string(f.name) + "/");
        append_lines(vault, f, depth + 1, out);
    }
    for (std::size_t row = 0; row < folder.files.size(); ++row) {
        const auto file = file_entry(vault, folder, row);
        if (!file) {
            ADD_FAILURE() << "row " << row << " reads nothing";
            continue;
        }
        EXPECT_FALSE(file->is_dir);
        out.push_back(std::string(2 * depth, ' ') + std::string(file->name) + "\t" + std::to_string(file->size));
    }
}

std::vector<std::string> lines_of(const Vault& vault, const TreeFolder& tree) {
    std::vector<std::string> out;
    append_lines(vault, tree, 0, out);
    return out;
}

TEST(BuildTree, OrdersFoldersFirstThenByBytes) {
    Vault vault = vault_of({
        file_node(2, 1, "a.txt", 1000),
        dir_node(3, 1, "alfa"),
        dir_node(4, 1, "Zeta"),
        file_node(5, 1, "B9", 1),
        file_node(6, 1, "B10", 1),
        file_node(7, 1, "\xC3\x89" "clair.md", 6),  // É sorts after every ASCII start
        file_node(8, 1, "b", 2),
        file_node(9, 3, "dentro.txt", 3),
    });
    const auto tree = build_tree(vault);
    EXPECT_EQ(lines_of(vault, tree), (std::vector<std::string>{"Zeta/", "alfa/", "  dentro.txt\t3", "B10\t1", "B9\t1",
                                                                "a.txt\t1000", "b\t2", "\xC3\x89" "clair.md\t6"}));
    EXPECT_EQ(tree.ino, ROOT_INO);
    ASSERT_EQ(tree.folders.size(), 2u);
    ASSERT_EQ(tree.files.size(), 5u);
    EXPECT_EQ(tree.folders[0].ino, 4u);
    EXPECT_TRUE(tree.folders[0].empty());
    EXPECT_EQ(file_entry(vault, tree, 3)->ino, 8u);
    EXPECT_FALSE(file_entry(vault, tree, 5).has_value()) << "past the last row";
}

// A folder that lists nothing, nodes under a file or under an ino nobody lists, and an empty index
// all show as nothing, never as rows from elsewhere.
TEST(BuildTree, WhatHasNoListingShowsEmpty) {
    Vault empty = vault_of({});
    EXPECT_TRUE(build_tree(empty).empty());

    Vault vault = vault_of({file_node(2, 1, "a.txt", 1), file_node(3, 2, "bajo-archivo.txt", 1),
                            dir_node(4, 1, "vac\xC3\xAD" "a"), file_node(5, 77, "hu\xC3\xA9rfano.txt", 1)});
    const auto tree = build_tree(vault);
    EXPECT_EQ(lines_of(vault, tree), (std::vector<std::string>{"vac\xC3\xAD" "a/", "a.txt\t1"}));
    ASSERT_EQ(tree.folders.size(), 1u);
    EXPECT_TRUE(tree.folders[0].empty());
}

// The files of a folder are kept as positions of the Vault's records. Folders between them and a
// name given twice (only its later node is listed) leave gaps in those positions; every row must
// still read its own file.
TEST(BuildTree, FilesBetweenFoldersAndRepeatedNamesReadTheirOwnRecord) {
    Vault vault = vault_of({
        file_node(2, 1, "a", 1), dir_node(3, 1, "b"), file_node(4, 1, "c", 3), file_node(5, 1, "d", 4),
        file_node(6, 1, "c", 33), dir_node(7, 1, "e"), file_node(8, 1, "f", 6), file_node(9, 3, "g", 7),
        file_node(10, 7, "h", 8), file_node(11, 7, "i", 9),
    });
    const auto tree = build_tree(vault);
    EXPECT_EQ(lines_of(vault, tree), (std::vector<std::string>{"b/", "  g\t7", "e/", "  h\t8", "  i\t9", "a\t1",
                                                                "c\t33", "d\t4", "f\t6"}));
    std::vector<std::uint64_t> inos;
    for (std::size_t row = 0; row < tree.files.size(); ++row) inos.push_back(file_entry(vault, tree, row)->ino);
    EXPECT_EQ(inos, (std::vector<std::uint64_t>{2, 6, 5, 8}));
}

// Rows map to positions through runs of consecutive positions: a table of shapes, each row checked.
TEST(FileRows, EachRowGivesThePositionItWasGiven) {
    const std::vector<std::vector<std::size_t>> cases = {
        {},
        {0},
        {7},
        {0, 1, 2, 3},
        {5, 6, 8, 9, 10, 20},
        {1, 3, 5, 7},
        {4, 5, 2, 3},  // not increasing: a new run each time it does not follow
        {std::size_t(-3), std::size_t(-2), std::size_t(-1)},
    };
    for (const auto& positions : cases) {
        SCOPED_TRACE(::testing::PrintToString(positions));
        FileRows rows;
        for (std::size_t p : positions) rows.push_back(p);
        ASSERT_EQ(rows.size(), positions.size());
        EXPECT_EQ(rows.empty(), positions.empty());
        for (std::size_t row = 0; row < positions.size(); ++row) EXPECT_EQ(rows.position(row), positions[row]);
    }
}

// Every vector folder that opens must give the independent writer's tree, in its order.
TEST(BuildTree, MatchesTheVectorTrees) {
    std::ifstream in(VECTORS / "manifest.json");
    const auto manifest = nlohmann::json::parse(in);
    int checked = 0;
    for (const auto& c : manifest) {
        if (c.value("kind", "") != "vault" || !c.at("expect").contains("tree")) continue;
        SCOPED_TRACE(c.at("dir").get<std::string>());
        auto passphrase = base64_decode(c.at("passphrase_b64").get<std::string>());
        ASSERT_TRUE(passphrase.ok());
        auto vault = open_vault(VECTORS / c.at("dir").get<std::string>(), *passphrase);
        ASSERT_TRUE(vault.ok()) << vault.error().display();
        EXPECT_EQ(lines_of(*vault, build_tree(*vault)), c.at("expect").at("tree").get<std::vector<std::string>>());
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST(BuildTree, FolderInsideItselfShowsEmptyAtTheRepeat) {
    // Two nodes carry ino 2: "a" under the root, and "back" under a's own child, which makes a loop
    // a → b → back(=a) → b → …
    Vault vault = vault_of({
        dir_node(2, 1, "a"),
        dir_node(3, 2, "b"),
        dir_node(2, 3, "back"),
        file_node(4, 3, "f.txt", 1),
    });
    const auto tree = build_tree(vault);
    EXPECT_EQ(lines_of(vault, tree), (std::vector<std::string>{"a/", "  b/", "    back/", "    f.txt\t1"}));
}

TEST(BuildTree, FolderListedInsideItselfDirectly) {
    Vault vault = vault_of({dir_node(2, 1, "x"), dir_node(2, 2, "self")});
    const auto tree = build_tree(vault);
    ASSERT_EQ(tree.folders.size(), 1u);
    EXPECT_TRUE(tree.files.empty());
    ASSERT_EQ(tree.folders[0].folders.size(), 1u);
    EXPECT_EQ(tree.folders[0].folders[0].ino, 2u);
    EXPECT_TRUE(tree.folders[0].folders[0].empty());
}

// A folder shared by two names on every level doubles the paths per level: 2^60 rows if every
// occurrence were expanded. Each folder is expanded once; its repeats show empty.
TEST(BuildTree, SharedFoldersAreExpandedOnce) {
    constexpr int LEVELS = 60;
    std::vector<Node> nodes;
    for (int level = 0; level < LEVELS; ++level) {
        const std::uint64_t parent = level == 0 ? ROOT_INO : 100 + level - 1;
        nodes.push_back(dir_node(100 + level, parent, "left"));
        nodes.push_back(dir_node(100 + level, parent, "right"));
    }
    Vault vault = vault_of(std::move(nodes));
    const auto tree = build_tree(vault);
    const auto lines = lines_of(vault, tree);
    EXPECT_EQ(lines.size(), 2u * LEVELS);
    EXPECT_EQ(lines.front(), "left/");
    EXPECT_EQ(lines.back(), "right/");
    ASSERT_EQ(tree.folders.size(), 2u);
    EXPECT_FALSE(tree.folders[0].empty());
    EXPECT_TRUE(tree.folders[1].empty());
}

TEST(BuildTree, TenThousandLevelsBuildAndDropWithoutRecursion) {
    constexpr std::uint64_t DEPTH = 10'000;
    std::vector<Node> nodes;
    for (std::uint64_t i = 0; i < DEPTH; ++i) nodes.push_back(dir_node(2 + i, i == 0 ? ROOT_INO : 1 + i, "d"));
    nodes.push_back(file_node(2 + DEPTH, 1 + DEPTH, "fondo.txt", 5));
    Vault vault = vault_of(std::move(nodes));

    auto tree = build_tree(vault);
    const TreeFolder* at = &tree;
    std::uint64_t depth = 0;
    while (!at->folders.empty()) {
        at = &at->folders.front();
        ++depth;
    }
    EXPECT_EQ(depth, DEPTH);
    ASSERT_EQ(at->files.size(), 1u);
    EXPECT_EQ(file_entry(vault, *at, 0)->name, "fondo.txt");
    tree = {};  // must not recurse once per level

    // Moving a deep tree around is as safe as dropping it.
    auto again = build_tree(vault);
    TreeFolder moved = std::move(again);
    moved = build_tree(vault);
    EXPECT_EQ(moved.folders.size(), 1u);
}

}  // namespace
}  // namespace bvd
