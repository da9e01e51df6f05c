// list_children: one directory's entries, from the in-memory index.
#include "bvd/vault.h"
#include "no_throw.h"

namespace bvd {

static Result<std::vector<DirEntry>, FsError> list_children_body(const Vault& vault, std::uint64_t ino) {
    const auto dir = vault.children.find(ino);
    if (dir == vault.children.end()) return fail(FsError::of(FsErrorKind::NotFound));

    std::vector<DirEntry> entries;
    entries.reserve(dir->second.size());
    for (const auto& [name, child_ino] : dir->second) {
        const auto node = vault.nodes.find(child_ino);
        // Every name entered in a child map has its node in the node map; skip rather than trust it.
        if (node == vault.nodes.end()) continue;
        entries.push_back(DirEntry{name, child_ino, node->second.size, node->second.mtime, node->second.is_dir});
    }
    return entries;
}

Result<std::vector<DirEntry>, FsError> list_children(const Vault& vault, std::uint64_t ino) {
    return without_throwing([&] { return list_children_body(vault, ino); });
}

}  // namespace bvd
