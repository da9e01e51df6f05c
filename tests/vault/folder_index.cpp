// The node and child maps built from an index: array order, later node wins, orphans, ino 1.
#include "bvd/vault.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace bvd {
namespace {

Node dir(std::uint64_t ino, std::uint64_t parent, std::string name) {
    return Node{ino, parent, std::move(name), true, "", "", 0, 0};
}
// The modification time is fixed at 7, which EntriesCarryTheChildNodesRecord expects. The size
// defaults to 1 so that cases which do not care about it can leave it out.
Node file(std::uint64_t ino, std::uint64_t parent, std::string name, std::uint64_t size = 1) {
    return Node{ino, parent, std::move(name), false, "b" + std::to_string(ino), "", size, 7};
}

// Uses EXPECT because a fatal ASSERT needs a void function; if loading fails, the vault is
// returned as it stands.
Vault loaded(std::vector<Node> nodes, std::uint64_t next_ino = 50) {
    Vault vault;
    EXPECT_TRUE(load_index(vault, IndexFile{next_ino, std::move(nodes)}));
    return vault;
}

// name -> (ino, size), order-free: the maps give no particular order.
using Listing = std::map<std::string, std::pair<std::uint64_t, std::uint64_t>>;

// Names are copied out of the entries' views, so the result does not depend on the vault staying
// alive. A name listed twice would collapse into one map entry here.
Listing listing(const Vault& vault, std::uint64_t ino) {
    auto entries = list_children(vault, ino);
    EXPECT_TRUE(entries.ok()) << "listing ino " << ino;
    Listing out;
    if (entries.ok())
        for (const auto& e : *entries) out[std::string(e.name)] = {e.ino, e.size};
    return out;
}

struct ListingCase {
    const char* what;
    std::vector<Node> nodes;
    std::uint64_t listed_ino;
    Listing expected;
};

TEST(FolderIndex, ListingsFollowTheArrayOrder) {
    // Children are recorded by name and nodes by ino, and that explains the repeats. With ino 4
    // given first as "x" of size 10 and then as "y" of size 20, both names stay listed under the
    // root, and both show size 20 because they lead to the one node that won. With "same.txt"
    // given as ino 2 and then ino 3, the name leads to 3.
    const std::vector<ListingCase> cases = {
        {"later node with the same parent and name wins",
         {file(2, 1, "same.txt", 3), file(3, 1, "same.txt", 7)}, 1, {{"same.txt", {3, 7}}}},
        {"an orphan is listed under its unknown parent",
         {file(2, 1, "visible.txt"), file(3, 42, "orphan.txt", 5)}, 42, {{"orphan.txt", {3, 5}}}},
        {"an orphan is not listed under the root",
         {file(2, 1, "visible.txt"), file(3, 42, "orphan.txt", 5)}, 1, {{"visible.txt", {2, 1}}}},
        {"a node with ino 1 is never anybody's child",
         {dir(1, 9, "root-with-a-name"), file(2, 1, "a.txt")}, 1, {{"a.txt", {2, 1}}}},
        {"the parent named by ino 1 gets an empty child map",
         {dir(1, 9, "root-with-a-name")}, 9, {}},
        {"a later node with a repeated ino replaces the earlier one in the node map",
         {file(4, 1, "x", 10), file(4, 1, "y", 20)}, 1, {{"x", {4, 20}}, {"y", {4, 20}}}},
        {"a child may come before its folder",
         {file(3, 2, "inner.txt", 9), dir(2, 1, "sub")}, 2, {{"inner.txt", {3, 9}}}},
        {"an empty folder lists nothing",
         {dir(2, 1, "empty")}, 2, {}},
        {"an empty index still has a root",
         {}, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Vault vault = loaded(c.nodes);
        EXPECT_EQ(listing(vault, c.listed_ino), c.expected);
    }
}

TEST(FolderIndex, ListingFailsWithoutAChildMap) {
    const Vault vault = loaded({dir(2, 1, "sub"), file(3, 2, "leaf.txt")});
    // Ino 3 is a file that no node names as its parent, 77 is in no node, and 0 is neither a node
    // nor a parent. The known file gets the same error as the unknown inos.
    for (std::uint64_t ino : {3ull, 77ull, 0ull}) {
        auto entries = list_children(vault, ino);
        ASSERT_FALSE(entries.ok()) << "ino " << ino;
        EXPECT_EQ(entries.error().kind, FsErrorKind::NotFound);
        EXPECT_EQ(entries.error().display(), "no such file or directory");
    }
}

// What creates the child map is another node's parent field, not the is_dir flag of the node
// itself.
TEST(FolderIndex, AFileNamedAsAParentGetsAChildMap) {
    const Vault vault = loaded({file(2, 1, "plain.txt"), file(3, 2, "under-a-file.txt", 4)});
    EXPECT_EQ(listing(vault, 2), (Listing{{"under-a-file.txt", {3, 4}}}));
}

TEST(FolderIndex, EntriesCarryTheChildNodesRecord) {
    // 123 differs from the default of 50, so the last check shows that next_ino comes from the
    // index.
    const Vault vault = loaded({dir(2, 1, "docs"), file(3, 1, "a.txt", 1000)}, 123);
    auto entries = list_children(vault, ROOT_INO);
    ASSERT_TRUE(entries.ok());
    // Fatal, because the lines below index both entries.
    ASSERT_EQ(entries->size(), 2u);
    // list_children is not relied on for order; sorting puts "a.txt" at 0 and "docs" at 1.
    std::sort(entries->begin(), entries->end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    EXPECT_EQ((*entries)[0].name, "a.txt");
    EXPECT_FALSE((*entries)[0].is_dir);
    EXPECT_EQ((*entries)[0].size, 1000u);
    EXPECT_EQ((*entries)[0].mtime, 7u);
    EXPECT_EQ((*entries)[1].name, "docs");
    EXPECT_TRUE((*entries)[1].is_dir);
    EXPECT_EQ(vault.next_ino, 123u);
}

}  // namespace
}  // namespace bvd
