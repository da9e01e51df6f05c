// The sealed index's plaintext as open_vault meets it after decryption: the record reader, the
// folder index, and the whole tree the folder screen builds from them.
#include <bvd/vault.h>

#include <cstdlib>
#include <unordered_set>

#include "folder/folder_tree.h"
#include "index_plain_reader.h"
#include "support/plain_index_shape.h"

namespace {

// Counts the rows of the built tree without recursion, reading every file row back from the Vault
// as the screen does when the row is drawn; each folder is listed once, so the total is bounded by
// the nodes of the index.
std::size_t count_tree(const bvd::Vault& vault, const bvd::TreeFolder& root) {
    std::size_t count = 0;
    std::vector<const bvd::TreeFolder*> pending{&root};
    while (!pending.empty()) {
        const bvd::TreeFolder* folder = pending.back();
        pending.pop_back();
        count += folder->folders.size() + folder->files.size();
        for (std::size_t row = 0; row < folder->files.size(); ++row) {
            const auto entry = bvd::file_entry(vault, *folder, row);
            if (!entry || entry->is_dir) std::abort();  // a file row is a file of the index
        }
        for (const bvd::TreeFolder& child : folder->folders) pending.push_back(&child);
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
            const auto node = bvd::find_node(vault, entry.ino);
            if (!node || node->is_dir != entry.is_dir) std::abort();
            if (entry.is_dir && seen.insert(entry.ino).second) pending.push_back(entry.ino);
        }
    }
}

bool same_index(const bvd::IndexFile& a, const bvd::IndexFile& b) {
    if (a.next_ino != b.next_ino || a.nodes.size() != b.nodes.size()) return false;
    for (std::size_t i = 0; i < a.nodes.size(); ++i) {
        const bvd::Node& x = a.nodes[i];
        const bvd::Node& y = b.nodes[i];
        if (x.ino != y.ino || x.parent != y.parent || x.name != y.name || x.is_dir != y.is_dir ||
            x.blob_id != y.blob_id || x.prefix_b64 != y.prefix_b64 || x.size != y.size || x.mtime != y.mtime)
            return false;
    }
    return true;
}

// The two index readers agree both ways: the fast one takes only what the strict one takes, read
// the same way, and takes every text in the plain shape that the strict one takes.
void check_fast_reader(std::string_view json) {
    const auto fast = bvd::read_plain_index(json);
    const auto strict = bvd::parse_index_file_strictly(json);
    if (fast && (!strict || !same_index(*fast, *strict))) std::abort();
    if (!fast && strict && bvd::test::in_plain_index_shape(json)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    check_fast_reader(json);
    auto index = bvd::parse_index_file(json);
    if (!index) return 0;

    bvd::Vault vault;
    if (!bvd::load_index(vault, *index)) return 0;  // out of memory
    if (!bvd::list_children(vault, bvd::ROOT_INO)) std::abort();
    walk(vault);
    const bvd::TreeFolder tree = bvd::build_tree(vault);
    // Each folder is expanded once: no more rows than nodes in the index.
    if (count_tree(vault, tree) > index->nodes.size()) std::abort();
    return 0;
}
