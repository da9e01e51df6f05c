#include "browse/fs_tree.h"

#include <algorithm>
#include <system_error>

#include "shell/unicode_text.h"

namespace bvd {
namespace {

std::optional<std::filesystem::path> working_directory() {
    std::error_code error;
    auto cwd = std::filesystem::current_path(error);
    if (error) return std::nullopt;
    return cwd;
}

bool ends_with(std::string_view text, std::string_view suffix) {
    // The size test comes first because the subtraction would wrap round for a text shorter than
    // the suffix.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// `path` is `folder` or lies below it (both keys).
bool inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    // Compares whole components, not characters: "/a/b" is inside "/a", but "/ab" is not.
    return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first == folder.end();
}

}  // namespace

// Works on the text of the path alone, without touching the disk. "a/./b//" gives the parts "a",
// ".", "b" and an empty one, and becomes "a/b"; "./a" keeps its leading dot.
std::filesystem::path path_key(const std::filesystem::path& path) {
    std::filesystem::path key;
    bool first = true;
    for (const auto& part : path) {
        // Iteration already folds repeated separators; "." (except a leading one) and the empty
        // name after a trailing separator carry no meaning.
        const bool dot = part == ".";
        if (part.empty() || (dot && !first)) continue;
        key /= part;
        first = false;
    }
    return key;
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
    return path_key(a) == path_key(b);
}

bool FsTree::is_expanded(const std::filesystem::path& folder) const { return expanded.contains(path_key(folder)); }

void FsTree::toggle(const std::filesystem::path& folder) {
    auto key = path_key(folder);
    // erase returns how many keys it removed, so zero means the folder was closed and has to be
    // added.
    if (!expanded.erase(key)) expanded.insert(std::move(key));
}

const FsListing& FsTree::listing(const std::filesystem::path& folder) { return listing(folder, path_key(folder)); }

const FsListing& FsTree::listing(const std::filesystem::path& folder, const std::filesystem::path& key) {
    if (auto found = listing_cache.find(key); found != listing_cache.end()) return found->second;
    // Map nodes stay put when others are added, so a caller can hold this reference while listings
    // of deeper folders are being cached.
    return listing_cache.emplace(key, listing_of(folder, key)).first->second;
}

const FsListing* FsTree::listing_if_ready(const std::filesystem::path& folder, const std::filesystem::path& key) {
    if (auto found = listing_cache.find(key); found != listing_cache.end()) return &found->second;
    if (!pending.contains(key)) {
        PendingListing listing;
        listing.task->start([folder, list = lister](TaskControl&) {
            try {
                return list(folder);
            } catch (...) {
                return std::vector<FsEntry>{};  // out of memory reading a vast folder: empty, as unreadable
            }
        });
        pending.emplace(key, std::move(listing));
    }
    return nullptr;
}

void FsTree::take_listings() {
    for (auto it = pending.begin(); it != pending.end();) {
        auto entries = it->second.task->take();
        if (!entries) {
            ++it;
            continue;
        }
        listing_cache.emplace(it->first, listing_from(std::move(*entries), it->first));
        it = pending.erase(it);
    }
}

std::vector<std::size_t> FsTree::open_children(const FsListing& listing, const std::filesystem::path& key) const {
    // Keys order component by component, so everything below `key` follows it in one run.
    std::vector<std::size_t> open;
    for (auto it = expanded.upper_bound(key); it != expanded.end(); ++it) {
        if (!inside(*it, key)) break;
        // The run also holds open folders further down; just the direct children have an entry in
        // this listing.
        if (it->parent_path() != key) continue;
        // An open folder may be absent from the listing, for example a hidden one on the way to
        // the working directory; it is passed over.
        if (auto found = listing.folder_at.find(it->filename().native()); found != listing.folder_at.end())
            open.push_back(found->second);
    }
    // The set orders raw names and the listing lower-cased ones. With "B" and "a" open, the set
    // yields indices 1, 0, while drawing needs them ascending.
    std::sort(open.begin(), open.end());
    return open;
}

FsTree seeded_fs_tree() { return seeded_fs_tree(working_directory()); }

FsTree seeded_fs_tree(const std::optional<std::filesystem::path>& cwd) {
    FsTree tree;
    if (!cwd) return tree;
    for (std::filesystem::path p = *cwd;; p = p.parent_path()) {
        tree.expanded.insert(path_key(p));
        // Tested after the insert so that the top is opened too: "/home/u" adds "/home/u", "/home"
        // and "/", then stops.
        if (!p.has_relative_path() || p.parent_path() == p) break;
    }
    return tree;
}

std::vector<std::filesystem::path> fs_roots(Platform& platform) {
    return fs_roots(working_directory(), platform.volume_folders());
}

std::vector<std::filesystem::path> fs_roots(const std::optional<std::filesystem::path>& cwd,
                                            const std::vector<std::filesystem::path>& volumes) {
    std::vector<std::filesystem::path> candidates;
    if (cwd) candidates.push_back(*cwd);
    candidates.emplace_back("/");
    candidates.insert(candidates.end(), volumes.begin(), volumes.end());
    std::vector<std::filesystem::path> roots;
    std::set<std::filesystem::path> seen;
    // The first path with a given key wins and keeps its own spelling, so a working directory of
    // "/" leaves a single "/" at the front.
    for (auto& root : candidates)
        if (seen.insert(path_key(root)).second) roots.push_back(std::move(root));
    return roots;
}

std::vector<FsEntry> list_folder(const std::filesystem::path& folder) {
    struct Listed {
        FsEntry entry;
        std::string sort_name;
    };
    std::vector<Listed> kept;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) return {};
    for (const auto end = std::filesystem::directory_iterator(); it != end; it.increment(error)) {
        // A read error part way ends the listing but keeps the entries gathered so far.
        if (error) break;
        std::string name = lossy_utf8(it->path().filename().string());
        if (!name.empty() && name.front() == '.') continue;
        std::error_code type_error;
        // An entry whose type can't be read, such as a broken link, counts as a file and so needs
        // the ".bvd" ending to be kept.
        const bool is_dir = it->is_directory(type_error) && !type_error;
        // Must be taken before name is moved into the entry below; it serves both the ending test
        // and the sort.
        std::string lower = lowercase_utf8(name);
        if (!is_dir && !ends_with(lower, ".bvd")) continue;
        kept.push_back({FsEntry{std::move(name), it->path(), is_dir}, std::move(lower)});
    }
    // Folders first, then by lower-cased name byte by byte; equal names keep the listing's order.
    std::stable_sort(kept.begin(), kept.end(), [](const Listed& a, const Listed& b) {
        if (a.entry.is_dir != b.entry.is_dir) return a.entry.is_dir;
        return a.sort_name < b.sort_name;
    });
    std::vector<FsEntry> entries;
    entries.reserve(kept.size());
    for (auto& listed : kept) entries.push_back(std::move(listed.entry));
    return entries;
}

FsListing listing_of(const std::filesystem::path& folder, const std::filesystem::path& key) {
    return listing_from(list_folder(folder), key);
}

FsListing listing_from(std::vector<FsEntry> entries, const std::filesystem::path& key) {
    FsListing listing{std::move(entries), {}, {}};
    listing.keys.reserve(listing.entries.size());
    for (std::size_t i = 0; i < listing.entries.size(); ++i) {
        const FsEntry& entry = listing.entries[i];
        // A listed name is one component, never "." or "..": joined to a key, it is a key.
        listing.keys.push_back(key / entry.path.filename());
        if (entry.is_dir) listing.folder_at.emplace(entry.path.filename().native(), i);
    }
    return listing;
}

}  // namespace bvd
