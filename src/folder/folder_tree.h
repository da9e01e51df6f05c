// The open protected folder's tree: built once from the index (folder_tree.cpp), drawn as folders and
// file rows (folder_tree_view.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <bvd/vault.h>

namespace bvd {

// A folder's files in display order, kept as positions of the Vault's records (walk_tree's
// `position`): a file's name and size are read from the Vault only when its row is drawn. The
// positions of a folder's files mostly follow each other, so they are held as runs: a million files
// in one folder is one run.
class FileRows {
public:
    void push_back(std::size_t position);
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // The record position of row `row` (< size()).
    std::size_t position(std::size_t row) const;

private:
    struct Run {
        std::size_t row;       // the first row of the run
        std::size_t position;  // that row's record
    };
    std::vector<Run> runs_;
    std::size_t count_ = 0;
};

// One folder of the store with its content in display order: its folders, then its files. The
// name is a view into the Vault the tree was built from, valid while that Vault lives (moving the
// Vault keeps it valid). The tree's root is a TreeFolder too (no name, ROOT_INO).
// Move-only: a damaged index can nest folders thousands deep, and neither copying nor destroying
// such a tree may recurse once per level.
struct TreeFolder {
    std::string_view name;
    std::uint64_t ino = 0;
    std::vector<TreeFolder> folders;
    FileRows files;

    TreeFolder() = default;
    TreeFolder(std::string_view name, std::uint64_t ino) : name(name), ino(ino) {}
    TreeFolder(TreeFolder&&) noexcept = default;
    TreeFolder& operator=(TreeFolder&&) noexcept = default;
    TreeFolder(const TreeFolder&) = delete;
    TreeFolder& operator=(const TreeFolder&) = delete;
    ~TreeFolder();  // dismantles the subtree level by level, without recursion

    bool empty() const { return folders.empty() && files.empty(); }
};

// The file on row `row` of `folder`, read from the Vault the tree was built from.
std::optional<DirEntry> file_entry(const Vault& vault, const TreeFolder& folder, std::size_t row);

// What a click on a file row reports.
struct FileClick {
    std::uint64_t ino = 0;
    std::uint64_t size = 0;
    std::string name;
    bool operator==(const FileClick&) const = default;
};

// The whole tree below the root, each level in display order (folders first, then files, each group
// by the names' UTF-8 bytes: "Zeta" before "alfa", "B10" before "B9"). Built along walk_tree, without
// recursion and without a per-file node: a folder ino is expanded once only, so an index that lists
// a folder inside itself (or shares one folder between several parents) shows the repeat as an
// empty folder instead of looping; a folder with no listing shows empty.
TreeFolder build_tree(const Vault& vault);

// Draws the rows of `tree` below its root (folders as collapsing headers that start open and keep
// their state by ino, files as "📄  name" rows, PINK when `selected` is their ino, TEAL otherwise),
// reading the visible files from `vault`, the one the tree was built from. A click on a file row is
// written into `click`. Only the visible rows of a folder's files are laid out.
void show_tree_rows(const Vault& vault, const TreeFolder& tree, std::optional<FileClick>& click,
                    std::optional<std::uint64_t> selected);

// Row labels, as drawn and as found in the widget probe.
std::string folder_row_label(std::string_view name);
std::string file_row_label(std::string_view name);

}  // namespace bvd
