// The open protected folder's tree: built once from the index (folder_tree.cpp), drawn as folders and
// file rows (folder_tree_view.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <bvd/vault.h>

namespace bvd {

// One folder or file of the store, with its subtree in display order. The name is a view into the
// Vault the tree was built from, valid while that Vault lives (moving the Vault keeps it valid).
// Move-only: a damaged index can nest folders thousands deep, and neither copying nor destroying
// such a tree may recurse once per level.
struct TreeNode {
    std::string_view name;
    std::vector<TreeNode> children;
    std::uint64_t ino = 0;
    std::uint64_t size = 0;
    bool is_dir = false;
    // For a file: how many files follow in a row in its list, itself included, so that drawing
    // can clip a long run without walking it each frame. build_tree sets it; 0 means not counted.
    std::size_t file_run = 0;

    TreeNode() = default;
    TreeNode(std::string_view name, std::uint64_t ino, std::uint64_t size, bool is_dir)
        : name(name), ino(ino), size(size), is_dir(is_dir) {}
    TreeNode(TreeNode&&) noexcept = default;
    TreeNode& operator=(TreeNode&&) noexcept = default;
    TreeNode(const TreeNode&) = delete;
    TreeNode& operator=(const TreeNode&) = delete;
    ~TreeNode();  // dismantles the subtree level by level, without recursion
};

// What a click on a file row reports.
struct FileClick {
    std::uint64_t ino = 0;
    std::uint64_t size = 0;
    std::string name;
    bool operator==(const FileClick&) const = default;
};

// The whole tree under `dir`, each level in display order (folders first, then files, each group by
// the names' UTF-8 bytes: "Zeta" before "alfa", "B10" before "B9"). A folder whose listing fails shows empty. Built without recursion;
// a folder ino is expanded once only, so an index that lists a folder inside itself (or shares
// one folder between several parents) shows the repeat as an empty folder instead of looping.
std::vector<TreeNode> build_tree(const Vault& vault, std::uint64_t dir);

// Draws the rows of `nodes` (folders as collapsing headers that start open and keep their state by
// ino, files as "📄  name" rows, PINK when `selected` is their ino, TEAL otherwise). A click on a
// file row is written into `click`. Only the visible rows of long runs of files are laid out.
void show_tree_rows(const std::vector<TreeNode>& nodes, std::optional<FileClick>& click,
                    std::optional<std::uint64_t> selected);

// Row labels, as drawn and as found in the widget probe.
std::string folder_row_label(std::string_view name);
std::string file_row_label(std::string_view name);

}  // namespace bvd
