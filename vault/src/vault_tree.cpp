// The tree of a protected folder as text lines, and path lookup from the root.
#include "bvd/vault.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

namespace bvd {

namespace {

// The first eight bytes of a name as a big-endian number, zero-padded: comparing two of these
// orders names as comparing their bytes does, except that a tie needs the whole names.
std::uint64_t name_head(const std::string& name) {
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
    keys.reserve(entries.size());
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

std::vector<DirEntry> sorted_children(const Vault& vault, std::uint64_t ino) {
    auto entries = list_children(vault, ino);
    if (!entries) return {};  // a folder without a child map lists as empty
    sort_for_display(*entries);
    return std::move(*entries);
}

struct Level {
    std::vector<DirEntry> entries;
    std::size_t next = 0;
};

}  // namespace

void walk_tree(const Vault& vault, const std::function<bool(const TreeStep&)>& visit) {
    // An explicit stack instead of recursion: a hostile index can nest folders arbitrarily deep.
    std::vector<Level> stack;
    // Each folder ino is listed in full once. Several nodes sharing one ino can make a folder
    // contain itself, or put one folder under many parents; re-entering it each time would loop,
    // or grow the listing exponentially with the index's length.
    std::unordered_set<std::uint64_t> expanded{ROOT_INO};
    stack.push_back({sorted_children(vault, ROOT_INO)});

    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.entries.size()) {
            stack.pop_back();
            continue;
        }
        const DirEntry& entry = level.entries[level.next++];
        const bool repeated = entry.is_dir && !expanded.insert(entry.ino).second;
        if (!visit(TreeStep{entry, stack.size() - 1, repeated})) return;
        if (entry.is_dir && !repeated) stack.push_back({sorted_children(vault, entry.ino)});
    }
}

namespace {

std::string tree_line(const TreeStep& step) {
    std::string line(2 * step.depth, ' ');
    line += step.entry.name;
    if (step.entry.is_dir) {
        line += '/';
    } else {
        line += '\t';
        line += std::to_string(step.entry.size);
    }
    return line;
}

}  // namespace

std::vector<std::string> tree_lines(const Vault& vault) {
    std::vector<std::string> lines;
    walk_tree(vault, [&lines](const TreeStep& step) {
        lines.push_back(tree_line(step));
        return true;
    });
    return lines;
}

Result<std::uint64_t, FsError> find_names(const Vault& vault, std::span<const std::string> names) {
    if (names.empty()) return fail(FsError::of(FsErrorKind::NotFound));
    std::uint64_t ino = ROOT_INO;
    for (const std::string& name : names) {
        if (name.empty()) return fail(FsError::of(FsErrorKind::NotFound));
        const auto dir = vault.children.find(ino);
        if (dir == vault.children.end()) return fail(FsError::of(FsErrorKind::NotFound));
        const auto child = dir->second.find(name);
        if (child == dir->second.end()) return fail(FsError::of(FsErrorKind::NotFound));
        ino = child->second;
    }
    return ino;
}

Result<std::uint64_t, FsError> find_path(const Vault& vault, std::string_view path) {
    std::vector<std::string> names;
    for (std::size_t start = 0;;) {
        const std::size_t slash = path.find('/', start);
        names.emplace_back(path.substr(start, slash == std::string_view::npos ? path.npos : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return find_names(vault, names);
}

}  // namespace bvd
