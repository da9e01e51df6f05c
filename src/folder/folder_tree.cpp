// The open protected folder's tree, built once from the index without recursion.
#include "folder/folder_tree.h"

#include <cstdint>
#include <unordered_set>

namespace bvd {

namespace {

std::vector<TreeNode> make_level(const Vault& vault, std::uint64_t dir) {
    auto listed = list_for_display(vault, dir);
    if (!listed) return {};
    const std::vector<DirEntry>& entries = listed.value();
    std::vector<TreeNode> level;
    level.reserve(entries.size());
    for (const DirEntry& e : entries) level.emplace_back(e.name, e.ino, e.size, e.is_dir);
    for (std::size_t i = level.size(); i-- > 0;)
        if (!level[i].is_dir) level[i].file_run = i + 1 < level.size() ? level[i + 1].file_run + 1 : 1;
    return level;
}

}  // namespace

TreeNode::~TreeNode() {
    if (children.empty()) return;
    std::vector<TreeNode> pending = std::move(children);
    while (!pending.empty()) {
        TreeNode last = std::move(pending.back());
        pending.pop_back();
        for (TreeNode& child : last.children) pending.push_back(std::move(child));
        last.children.clear();  // only emptied nodes are destroyed here
    }
}

std::vector<TreeNode> build_tree(const Vault& vault, std::uint64_t dir) {
    std::vector<TreeNode> top = make_level(vault, dir);

    // Depth-first with an explicit stack: one entry per open level.
    struct Level {
        std::vector<TreeNode>* nodes;
        std::size_t next;
    };
    std::vector<Level> stack{{&top, 0}};
    std::unordered_set<std::uint64_t> expanded{dir};
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.nodes->size()) {
            stack.pop_back();
            continue;
        }
        TreeNode& node = (*level.nodes)[level.next++];
        if (!node.is_dir || !expanded.insert(node.ino).second) continue;
        node.children = make_level(vault, node.ino);
        stack.push_back({&node.children, 0});  // `level` is not used past this point
    }
    return top;
}

}  // namespace bvd
