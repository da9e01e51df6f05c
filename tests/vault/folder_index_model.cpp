// The folder index against a plain model of its rules, over random indexes full of repeats: nodes
// in array order, for a repeated ino the later node wins, under one parent and name the later node
// is listed, the root is nobody's child, and any parent or folder ino has a listing. Names that
// agree for their first 16 bytes, need escapes in JSON or hold a NUL byte are in the mix. Both ways
// in are checked: an index given as records (load_index) and one read from its text (open_vault).
#include "bvd/vault.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "support/folder_fixture.h"

namespace bvd {
namespace {

// Builds random indexes and checks that the vault answers as a model made of ordered maps does.
// Model takes the nodes in array order, model_listing and model_tree derive the expected listings
// and tree text from it, and expect_agrees compares both sides, then checks the walk's positions
// and path lookup. One test hands the records to load_index; the other writes a store, opens it,
// and checks again after moving the Vault. The seeds are fixed, so a failing round fails again on
// the next run.
struct Model {
    std::map<std::uint64_t, Node> nodes;
    std::map<std::uint64_t, std::map<std::string, std::uint64_t>> children;

    explicit Model(const std::vector<Node>& index) {
        for (const Node& node : index) {
            // Gives the parent a listing even if no node has that ino. The reference stays good
            // when the next line inserts, as std::map never moves its elements.
            auto& siblings = children[node.parent];
            if (node.is_dir) children[node.ino];
            // Earlier names are not removed when an ino repeats: folder 5 "a" and then file 5 "b"
            // of size 10, both under 1, leave "a" and "b" listed, and both show as files of size
            // 10.
            if (node.ino != ROOT_INO) siblings[node.name] = node.ino;
            nodes[node.ino] = node;
        }
        children[ROOT_INO];
    }
};

using Entry = std::tuple<std::string, std::uint64_t, std::uint64_t, std::uint64_t, bool>;

// Returns nullopt for an ino without a listing, which differs from a folder with nothing in it.
std::optional<std::vector<Entry>> model_listing(const Model& m, std::uint64_t ino) {
    const auto dir = m.children.find(ino);
    if (dir == m.children.end()) return std::nullopt;
    std::vector<Entry> out;
    for (const auto& [name, child] : dir->second) {
        // Cannot throw: the loop that lists an ino also stores its node.
        const Node& n = m.nodes.at(child);
        out.emplace_back(name, child, n.size, n.mtime, n.is_dir);
    }
    return out;  // std::map orders names by their bytes, as unsigned values
}

// Copies the names out of the vault's views, so the result can be kept after the vault changes.
// The order is kept too, so comparing with the model also checks the order of list_children.
std::optional<std::vector<Entry>> listing(const Vault& vault, std::uint64_t ino) {
    auto entries = list_children(vault, ino);
    if (!entries) return std::nullopt;
    std::vector<Entry> out;
    for (const DirEntry& e : *entries) out.emplace_back(std::string(e.name), e.ino, e.size, e.mtime, e.is_dir);
    return out;
}

std::vector<std::string> model_tree(const Model& m) {
    std::vector<std::string> lines;
    std::set<std::uint64_t> expanded{ROOT_INO};
    struct Level {
        std::vector<Entry> entries;
        std::size_t next = 0;
    };
    auto sorted = [&m](std::uint64_t ino) {
        auto entries = model_listing(m, ino).value_or(std::vector<Entry>{});
        // A stable sort on the folder flag alone keeps the byte order within folders and within
        // files.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return std::get<4>(a) && !std::get<4>(b); });
        return entries;
    };
    std::vector<Level> stack{{sorted(ROOT_INO)}};
    while (!stack.empty()) {
        if (stack.back().next == stack.back().entries.size()) {
            stack.pop_back();
            continue;
        }
        // `next` advances before a child level is pushed, so the parent resumes at its following
        // entry once the child is popped.
        const Entry e = stack.back().entries[stack.back().next++];
        // The top level has one Level on the stack and no indent; each level below adds two
        // spaces.
        std::string line(2 * (stack.size() - 1), ' ');
        line += std::get<0>(e);
        if (!std::get<4>(e)) {
            lines.push_back(line + "\t" + std::to_string(std::get<2>(e)));
            continue;
        }
        lines.push_back(line + "/");
        // Only the first visit to an ino opens it; later ones print just the line, which ends
        // loops between folders.
        if (expanded.insert(std::get<1>(e)).second) stack.push_back({sorted(std::get<1>(e))});
    }
    return lines;
}

void expect_agrees(const Vault& vault, const std::vector<Node>& index) {
    const Model m(index);
    // random_node draws inos from 1 to 10 and parents from 0 to 11, so 99 is always unknown, while
    // 0 can have a listing but never a node.
    std::set<std::uint64_t> inos{0, ROOT_INO, 99};
    for (const Node& n : index) inos.insert({n.ino, n.parent});
    for (std::uint64_t ino : inos) {
        SCOPED_TRACE(ino);
        EXPECT_EQ(listing(vault, ino), model_listing(m, ino));
        const auto node = find_node(vault, ino);
        const auto expected = m.nodes.find(ino);
        // ASSERT, because the lines below dereference both sides.
        ASSERT_EQ(node.has_value(), expected != m.nodes.end());
        if (!node) continue;
        EXPECT_EQ(std::string(node->name), expected->second.name);
        EXPECT_EQ(node->parent, expected->second.parent);
        EXPECT_EQ(node->is_dir, expected->second.is_dir);
        EXPECT_EQ(node->size, expected->second.size);
    }
    EXPECT_EQ(node_count(vault), m.nodes.size());
    EXPECT_EQ(tree_lines(vault), model_tree(m));
    // Each entry the walk reaches reads back the same from its position, and no two share one.
    std::set<std::size_t> positions;
    walk_tree(vault, [&](const TreeStep& step) {
        const auto again = entry_at(vault, step.position);
        EXPECT_TRUE(again.has_value()) << step.entry.name;
        if (again) {
            EXPECT_EQ(again->name, step.entry.name);
            EXPECT_EQ(again->name.data(), step.entry.name.data()) << "a view into the Vault, not a copy";
            EXPECT_EQ(again->ino, step.entry.ino);
            EXPECT_EQ(again->size, step.entry.size);
            EXPECT_EQ(again->mtime, step.entry.mtime);
            EXPECT_EQ(again->is_dir, step.entry.is_dir);
        }
        // Holds even when one ino is listed under two names, as each name came from its own
        // record.
        EXPECT_TRUE(positions.insert(step.position).second) << step.entry.name;
        return true;
    });
    // Counts records with their repeats, not distinct inos as node_count does.
    EXPECT_FALSE(entry_at(vault, index.size()).has_value()) << "one record per node: the first past them";
    EXPECT_FALSE(entry_at(vault, static_cast<std::size_t>(-1)).has_value());
    // Every name listed at the top, and one level down, is found by its path; below a file no path
    // reaches (the tree never shows what sits there).
    for (const auto& [name, ino] : m.children.at(ROOT_INO)) {
        // Such a name cannot be one step of a path. None in name_pool is like this, so the guard
        // matters only if one is added.
        if (name.empty() || name.find('/') != std::string::npos) continue;
        auto found = find_path(vault, name);
        ASSERT_TRUE(found.ok()) << name;
        EXPECT_EQ(*found, ino);
        const auto below = m.children.find(ino);
        if (below == m.children.end()) continue;
        // A file can have a listing when an earlier node made its ino a folder or some node names
        // it as parent.
        const bool folder = m.nodes.at(ino).is_dir;
        for (const auto& [inner, inner_ino] : below->second) {
            if (inner.empty() || inner.find('/') != std::string::npos) continue;
            auto deep = find_path(vault, name + "/" + inner);
            if (!folder) {
                EXPECT_FALSE(deep.ok()) << name << "/" << inner;
                continue;
            }
            ASSERT_TRUE(deep.ok()) << name << "/" << inner;
            EXPECT_EQ(*deep, inner_ino);
        }
    }
    EXPECT_FALSE(find_path(vault, "no-está").ok());
}

// Names lie on both sides of the 16-byte mark: "prefijo-igual-1" has 15 bytes, "prefijo-igual-16"
// exactly 16. Those with a zero byte are given a length, or the string would end at the zero.
const std::vector<std::string>& name_pool() {
    static const std::vector<std::string> pool = {
        "a", "b", "B", "ñandú", "x\"y", "tab\there", std::string("nul\0z", 5), "nul", std::string("nul\0", 4),
        "prefijo-igual-16-a", "prefijo-igual-16-b", "prefijo-igual-16", "prefijo-igual-1", "Ω", std::string(300, 'l'),
        "barra\\invertida"};
    return pool;
}

Node random_node(std::mt19937& rng) {
    const auto& pool = name_pool();
    Node n;
    // Only ten inos for up to 23 nodes, so repeats are common.
    n.ino = 1 + rng() % 10;
    // Three parents in four fall between 1 and 4, which crowds names into few folders and makes
    // them collide.
    n.parent = rng() % 4 == 0 ? rng() % 12 : 1 + rng() % 4;
    n.name = pool[rng() % pool.size()];
    n.is_dir = rng() % 5 < 2;
    n.blob_id = "b" + std::to_string(n.ino);
    n.size = n.is_dir ? 0 : rng() % 1000;
    // The test through index text does not copy the mtime, yet compares it, so these values must
    // equal those folder_node and file_node set.
    n.mtime = n.is_dir ? 0 : 1700000000;
    return n;
}

TEST(FolderIndexModel, RecordsLoadedAgreeWithTheModel) {
    std::mt19937 rng(20261216);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        std::vector<Node> index(rng() % 24);
        for (Node& n : index) n = random_node(rng);
        // Possible only with records: JSON text has to be valid UTF-8.
        if (round % 3 == 0 && !index.empty()) index[rng() % index.size()].name = "\xff\xfe no UTF-8";
        Vault vault;
        ASSERT_TRUE(load_index(vault, IndexFile{50, index}));
        expect_agrees(vault, index);
        // EXPECT failures do not stop the loop; this ends it at the first bad round.
        if (::testing::Test::HasFailure()) break;
    }
}

TEST(FolderIndexModel, IndexTextReadAgreesWithTheModel) {
    std::mt19937 rng(7);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        fixtures::TempDir store;
        test::FolderRecipe recipe;
        std::vector<Node> index(4 + rng() % 20);
        for (Node& n : index) {
            n = random_node(rng);
            test::FixtureNode f = n.is_dir ? test::folder_node(n.ino, n.parent, n.name)
                                           : test::file_node(n.ino, n.parent, n.name, {});
            // Set by hand because the node is made with empty content; only the index is read
            // here, so no blobs are needed.
            f.size = n.size;
            f.write_blob = false;
            recipe.nodes.push_back(std::move(f));
        }
        test::write_folder(store.path(), recipe);
        auto vault = open_vault(store.path(), fixtures::bytes_of(recipe.passphrase));
        ASSERT_TRUE(vault.ok()) << vault.error().display();
        expect_agrees(*vault, index);
        // Names listed before the vault moves stay valid after.
        const auto before = listing(*vault, ROOT_INO);
        // These views are taken before the move and read after it, while `before` holds copies to
        // compare with.
        auto views = list_children(*vault, ROOT_INO);
        ASSERT_TRUE(views.ok());
        Vault moved = std::move(*vault);
        std::vector<Entry> after;
        for (const DirEntry& e : *views) after.emplace_back(std::string(e.name), e.ino, e.size, e.mtime, e.is_dir);
        EXPECT_EQ(after, before);
        expect_agrees(moved, index);
        if (::testing::Test::HasFailure()) break;
    }
}

}  // namespace
}  // namespace bvd
