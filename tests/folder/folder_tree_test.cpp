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

// The vectors' tree notation: two spaces per level, "name/" for folders, "name<TAB>size" for files.
void append_lines(const std::vector<TreeNode>& nodes, int depth, std::vector<std::string>& out) {
    for (const TreeNode& n : nodes) {
        std::string line(2 * depth, ' ');
        line += n.name;
        line += n.is_dir ? "/" : "\t" + std::to_string(n.size);
        out.push_back(line);
        if (n.is_dir) append_lines(n.children, depth + 1, out);
    }
}

std::vector<std::string> lines_of(const std::vector<TreeNode>& tree) {
    std::vector<std::string> out;
    append_lines(tree, 0, out);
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
    const auto tree = build_tree(vault, ROOT_INO);
    EXPECT_EQ(lines_of(tree), (std::vector<std::string>{"Zeta/", "alfa/", "  dentro.txt\t3", "B10\t1", "B9\t1",
                                                         "a.txt\t1000", "b\t2", "\xC3\x89" "clair.md\t6"}));
    ASSERT_EQ(tree.size(), 7u);
    EXPECT_EQ(tree[0].ino, 4u);
    EXPECT_TRUE(tree[0].is_dir);
    EXPECT_TRUE(tree[0].children.empty());
    EXPECT_EQ(tree[5].ino, 8u);
}

TEST(BuildTree, UnknownDirectoryGivesAnEmptyList) {
    Vault vault = vault_of({file_node(2, 1, "a.txt", 1)});
    EXPECT_TRUE(build_tree(vault, 77).empty());
    EXPECT_TRUE(build_tree(vault, 2).empty());  // a file has no child map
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
        EXPECT_EQ(lines_of(build_tree(*vault, ROOT_INO)), c.at("expect").at("tree").get<std::vector<std::string>>());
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
    const auto tree = build_tree(vault, ROOT_INO);
    EXPECT_EQ(lines_of(tree), (std::vector<std::string>{"a/", "  b/", "    back/", "    f.txt\t1"}));
}

TEST(BuildTree, FolderListedInsideItselfDirectly) {
    Vault vault = vault_of({dir_node(2, 1, "x"), dir_node(2, 2, "self")});
    const auto tree = build_tree(vault, ROOT_INO);
    ASSERT_EQ(tree.size(), 1u);
    ASSERT_EQ(tree[0].children.size(), 1u);
    EXPECT_EQ(tree[0].children[0].ino, 2u);
    EXPECT_TRUE(tree[0].children[0].children.empty());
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
    const auto tree = build_tree(vault, ROOT_INO);
    const auto lines = lines_of(tree);
    EXPECT_EQ(lines.size(), 2u * LEVELS);
    EXPECT_EQ(lines.front(), "left/");
    EXPECT_EQ(lines.back(), "right/");
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_FALSE(tree[0].children.empty());
    EXPECT_TRUE(tree[1].children.empty());
}

TEST(BuildTree, TenThousandLevelsBuildAndDropWithoutRecursion) {
    constexpr std::uint64_t DEPTH = 10'000;
    std::vector<Node> nodes;
    for (std::uint64_t i = 0; i < DEPTH; ++i) nodes.push_back(dir_node(2 + i, i == 0 ? ROOT_INO : 1 + i, "d"));
    nodes.push_back(file_node(2 + DEPTH, 1 + DEPTH, "fondo.txt", 5));
    Vault vault = vault_of(std::move(nodes));

    auto tree = build_tree(vault, ROOT_INO);
    const TreeNode* at = &tree.at(0);
    std::uint64_t depth = 1;
    while (at->is_dir && !at->children.empty()) {
        at = &at->children.front();
        ++depth;
    }
    EXPECT_EQ(depth, DEPTH + 1);
    EXPECT_EQ(at->name, "fondo.txt");
    tree.clear();  // must not recurse once per level

    // Moving a deep tree around is as safe as dropping it.
    auto again = build_tree(vault, ROOT_INO);
    std::vector<TreeNode> moved = std::move(again);
    moved = build_tree(vault, ROOT_INO);
    EXPECT_EQ(moved.size(), 1u);
}

}  // namespace
}  // namespace bvd
