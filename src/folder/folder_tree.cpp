// The open protected folder's tree, built once along the library's walk, without recursion.
#include "folder/folder_tree.h"

#include <algorithm>
#include <cstdint>

#include <bvd/contract.h>

namespace bvd {

void FileRows::push_back(std::size_t position) {
    const bool follows = !runs_.empty() && runs_.back().position + (count_ - runs_.back().row) == position;
    if (!follows) runs_.push_back({count_, position});
    ++count_;
}

std::size_t FileRows::position(std::size_t row) const {
    BVD_ASSERT(row < count_);
    const auto after = std::upper_bound(runs_.begin(), runs_.end(), row,
                                        [](std::size_t r, const Run& run) { return r < run.row; });
    const Run& run = *std::prev(after);  // the first run starts at row 0
    return run.position + (row - run.row);
}

TreeFolder::~TreeFolder() {
    if (folders.empty()) return;
    std::vector<TreeFolder> pending = std::move(folders);
    while (!pending.empty()) {
        TreeFolder last = std::move(pending.back());
        pending.pop_back();
        for (TreeFolder& child : last.folders) pending.push_back(std::move(child));
        last.folders.clear();  // only emptied folders are destroyed here
    }
}

std::optional<DirEntry> file_entry(const Vault& vault, const TreeFolder& folder, std::size_t row) {
    if (row >= folder.files.size()) return std::nullopt;
    return entry_at(vault, folder.files.position(row));
}

TreeFolder build_tree(const Vault& vault) {
    TreeFolder root({}, ROOT_INO);
    // The folders on the way down: open[d] holds the entries at depth d. A folder's content comes
    // right after it and its siblings after that content, so a sibling is added only once the
    // stack no longer points into the vector that grows.
    std::vector<TreeFolder*> open{&root};
    walk_tree(vault, [&](const TreeStep& step) {
        BVD_ASSERT(step.depth < open.size());
        open.resize(step.depth + 1);
        TreeFolder& parent = *open.back();
        if (!step.entry.is_dir) {
            parent.files.push_back(step.position);
            return true;
        }
        TreeFolder& folder = parent.folders.emplace_back(step.entry.name, step.entry.ino);
        if (!step.repeated) open.push_back(&folder);
        return true;
    });
    return root;
}

}  // namespace bvd
