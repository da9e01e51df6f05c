// The sealed index's plaintext as open_vault meets it after decryption: the record reader, the
// node and child maps, and the whole tree the folder screen builds from them.
#include <bvd/vault.h>

#include <cstdlib>
#include <unordered_set>

#include "folder/vault_tree.h"

namespace {

// Counts the nodes of the built tree without recursion; each listed child appears at most once per
// expansion, so the total is bounded by the nodes of the index times their parents' listings.
std::size_t count_tree(const std::vector<bvd::TreeNode>& roots) {
    std::size_t count = 0;
    std::vector<const std::vector<bvd::TreeNode>*> pending{&roots};
    while (!pending.empty()) {
        const auto* level = pending.back();
        pending.pop_back();
        for (const auto& node : *level) {
            ++count;
            if (!node.is_dir && !node.children.empty()) std::abort();  // a file never has children
            pending.push_back(&node.children);
        }
    }
    return count;
}

// Every directory reachable from the root, listed once, the way a screen walks the tree.
void walk(const bvd::Vault& vault) {
    std::vector<std::uint64_t> pending{bvd::ROOT_INO};
    std::unordered_set<std::uint64_t> seen{bvd::ROOT_INO};
    while (!pending.empty()) {
        const std::uint64_t ino = pending.back();
        pending.pop_back();
        auto entries = bvd::list_children(vault, ino);
        if (!entries) {
            if (ino == bvd::ROOT_INO) std::abort();  // the root always has a child map
            continue;
        }
        for (const auto& entry : *entries) {
            const auto node = vault.nodes.find(entry.ino);
            if (node == vault.nodes.end() || node->second.is_dir != entry.is_dir) std::abort();
            if (entry.is_dir && seen.insert(entry.ino).second) pending.push_back(entry.ino);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    auto index = bvd::parse_index_file(json);
    if (!index) return 0;

    bvd::Vault vault;
    bvd::load_index(vault, std::move(*index));
    if (!vault.children.contains(bvd::ROOT_INO)) std::abort();
    walk(vault);
    const auto tree = bvd::build_tree(vault, bvd::ROOT_INO);
    // Each folder is expanded once: no more rows than entries in all the child maps together.
    std::size_t listed = 0;
    for (const auto& [dir, names] : vault.children) listed += names.size();
    if (count_tree(tree) > listed) std::abort();
    return 0;
}
