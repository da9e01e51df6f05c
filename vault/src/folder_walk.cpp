// Display order, the walk over a folder's tree (what `bvd ls` prints), and lookup by path.
#include "folder_index.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_set>

namespace bvd {

namespace {

// The first eight bytes of a name as a big-endian number, zero-padded: comparing two of these
// orders names as comparing their bytes does, except that a tie needs the whole names.
std::uint64_t name_head(std::string_view name) {
    std::uint64_t head = 0;
    const std::size_t n = std::min<std::size_t>(name.size(), 8);
    for (std::size_t i = 0; i < 8; ++i)
        head = (head << 8) | (i < n ? static_cast<unsigned char>(name[i]) : 0u);
    return head;
}

}  // namespace

void sort_for_display(std::vector<DirEntry>& entries) {
    // A large folder sorts small keys and then moves each entry once, instead of moving whole
    // entries around during the sort. std::string compares as memcmp does: by unsigned byte
    // values, shorter name first on a tie.
    struct Key {
        std::uint64_t head;
        std::size_t index;
        bool is_dir;
    };
    std::vector<Key> keys;
    try {
        keys.reserve(entries.size());
    } catch (const std::exception&) {
        // No room for the keys: sort the entries themselves, which needs no memory.
        std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) {
            if (a.is_dir != b.is_dir) return a.is_dir;
            return a.name < b.name;
        });
        return;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) keys.push_back({name_head(entries[i].name), i, entries[i].is_dir});
    std::sort(keys.begin(), keys.end(), [&entries](const Key& a, const Key& b) {
        if (a.is_dir != b.is_dir) return a.is_dir;
        if (a.head != b.head) return a.head < b.head;
        return entries[a.index].name < entries[b.index].name;
    });
    // Put each entry in its place by following the cycles of the permutation (no second array):
    // position i takes the entry from keys[i].index; a visited position points at itself.
    for (std::size_t start = 0; start < keys.size(); ++start) {
        if (keys[start].index == start) continue;
        DirEntry held = std::move(entries[start]);
        std::size_t at = start;
        while (keys[at].index != start) {
            const std::size_t from = keys[at].index;
            entries[at] = std::move(entries[from]);
            keys[at].index = at;
            at = from;
        }
        entries[at] = std::move(held);
        keys[at].index = at;
    }
}

namespace {

using namespace index_record;

// Where the walk stands in one folder: its folders are visited first, then its files.
struct Level {
    std::span<const IndexRecord> range;
    std::size_t next = 0;
    bool files = false;
};

}  // namespace

void walk_tree(const Vault& vault, const std::function<bool(const TreeStep&)>& visit) {
    const FolderIndex& index = index_of(vault);
    // An explicit stack instead of recursion: a hostile index can nest folders arbitrarily deep.
    std::vector<Level> stack;
    // Each folder ino is listed in full once. Several nodes sharing one ino can make a folder
    // contain itself, or put one folder under many parents; re-entering it each time would loop,
    // or grow the listing exponentially with the index's length.
    std::unordered_set<std::uint64_t> expanded{ROOT_INO};
    stack.push_back({folder::children_range(index, ROOT_INO)});

    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.range.size()) {
            if (level.files) {
                stack.pop_back();
            } else {
                level.files = true;
                level.next = 0;
            }
            continue;
        }
        const IndexRecord& r = level.range[level.next++];
        if (!has(r, LISTED) || has(r, IS_DIR) == level.files) continue;
        const DirEntry entry{name_of(index, r), r.ino, r.size, r.mtime, has(r, IS_DIR)};
        // A folder with no listing of its own (no node names it as parent) shows empty.
        const bool repeated = entry.is_dir && !expanded.insert(r.ino).second;
        const auto position = static_cast<std::size_t>(&r - index.records.data());
        if (!visit(TreeStep{entry, stack.size() - 1, repeated, position})) return;
        if (entry.is_dir && !repeated) stack.push_back({folder::children_range(index, r.ino)});
    }
}

std::optional<DirEntry> entry_at(const Vault& vault, std::size_t position) {
    const FolderIndex& index = index_of(vault);
    if (position >= index.records.size()) return std::nullopt;
    const IndexRecord& r = index.records[position];
    return DirEntry{name_of(index, r), r.ino, r.size, r.mtime, has(r, IS_DIR)};
}

void for_each_tree_line(const Vault& vault, const std::function<void(std::string_view line)>& emit) {
    std::string line;
    walk_tree(vault, [&](const TreeStep& step) {
        line.assign(2 * step.depth, ' ');
        line += step.entry.name;
        if (step.entry.is_dir) {
            line += '/';
        } else {
            line += '\t';
            line += std::to_string(step.entry.size);
        }
        emit(line);
        return true;
    });
}

std::vector<std::string> tree_lines(const Vault& vault) {
    std::vector<std::string> lines;
    for_each_tree_line(vault, [&lines](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

namespace {

// The listed child of folder `ino` called `name` (the later node wins); nothing where the folder
// has no listing or no such child, or where `ino` is a file: a node under a file is never shown
// in the tree, so no path reaches it either.
std::optional<std::uint64_t> find_child(const FolderIndex& index, std::uint64_t ino, std::string_view name) {
    if (name.empty() || !folder::has_listing(index, ino)) return std::nullopt;
    if (ino != ROOT_INO) {
        const IndexRecord* self = folder::last_record(index, ino);
        if (self == nullptr || !has(*self, IS_DIR)) return std::nullopt;
    }
    IndexRecord key;
    set_head(key, name);
    const auto range = folder::children_range(index, ino);
    auto at = std::lower_bound(range.begin(), range.end(), key, [&](const IndexRecord& r, const IndexRecord& k) {
        if (r.head[0] != k.head[0]) return r.head[0] < k.head[0];
        if (r.head[1] != k.head[1]) return r.head[1] < k.head[1];
        return name_of(index, r) < name;
    });
    const IndexRecord* found = nullptr;
    for (; at != range.end() && name_of(index, *at) == name; ++at)
        if (has(*at, LISTED)) found = &*at;
    if (found == nullptr) return std::nullopt;
    return found->ino;
}

}  // namespace

Result<std::uint64_t, FsError> find_names(const Vault& vault, std::span<const std::string> names) {
    if (names.empty()) return fail(FsError::of(FsErrorKind::NotFound));
    std::uint64_t ino = ROOT_INO;
    for (const std::string& name : names) {
        const auto child = find_child(index_of(vault), ino, name);
        if (!child) return fail(FsError::of(FsErrorKind::NotFound));
        ino = *child;
    }
    return ino;
}

Result<std::uint64_t, FsError> find_path(const Vault& vault, std::string_view path) {
    std::uint64_t ino = ROOT_INO;
    for (std::size_t start = 0;;) {
        const std::size_t slash = path.find('/', start);
        const auto child = find_child(index_of(vault), ino, path.substr(start, slash == std::string_view::npos ? path.npos : slash - start));
        if (!child) return fail(FsError::of(FsErrorKind::NotFound));
        ino = *child;
        if (slash == std::string_view::npos) return ino;
        start = slash + 1;
    }
}

}  // namespace bvd
