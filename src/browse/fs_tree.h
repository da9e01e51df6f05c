// The drives-and-folders tree of the start screen: the working directory, "/" and the mounted
// volumes, each folder listed once (folders and ".bvd" containers only) and remembered for the run.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"
#include "shell/task.h"

namespace bvd {

struct FsEntry {
    std::string name;             // the file name as text, ill-formed bytes replaced
    std::filesystem::path path;   // the folder joined with the raw name: always opens the entry
    bool is_dir = false;          // symbolic links followed
    bool operator==(const FsEntry&) const = default;
};

// A folder's listing, with what drawing its rows needs worked out once, when it is read.
struct FsListing {
    std::vector<FsEntry> entries;
    std::vector<std::filesystem::path> keys;                // path_key of each entry's path
    std::unordered_map<std::string, std::size_t> folder_at;  // a sub-folder's raw name -> its index

    bool empty() const { return entries.empty(); }
};

// Paths as keys: repeated separators, "." components and a trailing separator make no difference;
// every other component must match exactly (a link or ".." gives a different key).
std::filesystem::path path_key(const std::filesystem::path& path);
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// Folders and ".bvd" files (any letter case) of a folder, hidden names left out; folders first,
// then by lower-cased name, ties in listing order. Unreadable folder: empty.
std::vector<FsEntry> list_folder(const std::filesystem::path& folder);

// A folder being read off the frame. Dropped unfinished (the tree goes away), its read is
// abandoned: a folder that never answers must not hold up the window's closing.
struct PendingListing {
    PendingListing() : task(std::make_unique<Task<std::vector<FsEntry>>>()) {}
    PendingListing(PendingListing&&) noexcept = default;
    PendingListing& operator=(PendingListing&&) noexcept = default;
    ~PendingListing() {
        if (task) task->abandon();
    }
    std::unique_ptr<Task<std::vector<FsEntry>>> task;
};

struct FsTree {
    std::set<std::filesystem::path> expanded;                           // by path_key
    std::map<std::filesystem::path, FsListing> listing_cache;  // by path_key; never refreshed
    // Folders being read, by path_key. A read that never returns (a hung network share) only
    // keeps its own folder at "…"; its thread is left to finish on its own.
    std::map<std::filesystem::path, PendingListing> pending;
    // How a folder is read (list_folder; a test gives a slow one). Runs on a thread of its own.
    std::function<std::vector<FsEntry>(const std::filesystem::path&)> lister = list_folder;

    bool is_expanded(const std::filesystem::path& folder) const;
    void toggle(const std::filesystem::path& folder);
    // The folder's listing, read from the disk the first time only (an unreadable folder is cached
    // as empty too). The reference stays valid for the tree's life.
    const FsListing& listing(const std::filesystem::path& folder);
    // The same when the folder's key is known already.
    const FsListing& listing(const std::filesystem::path& folder, const std::filesystem::path& key);
    // The drawing's way in: the folder's listing once it has been read, else nothing (and the read
    // is started off the frame the first time it is asked for).
    const FsListing* listing_if_ready(const std::filesystem::path& folder, const std::filesystem::path& key);
    // Moves the reads that finished into the cache; called at the start of each frame.
    void take_listings();
    bool listing_pending() const { return !pending.empty(); }
    // Indices, in order, of the entries of `listing` (the folder whose key is `key`) that are open.
    // Costs the open folders below that one, not the listing's length.
    std::vector<std::size_t> open_children(const FsListing& listing, const std::filesystem::path& key) const;
};

// The working directory and all its ancestors up to "/" open; empty if it cannot be read.
FsTree seeded_fs_tree();
FsTree seeded_fs_tree(const std::optional<std::filesystem::path>& working_directory);

// The working directory (when readable), "/", then the platform's mounted volumes; no repeats.
std::vector<std::filesystem::path> fs_roots(Platform& platform);
std::vector<std::filesystem::path> fs_roots(const std::optional<std::filesystem::path>& working_directory,
                                            const std::vector<std::filesystem::path>& volumes);

// list_folder with the keys and the index of sub-folders by name, for a folder of key `key`.
FsListing listing_of(const std::filesystem::path& folder, const std::filesystem::path& key);
FsListing listing_from(std::vector<FsEntry> entries, const std::filesystem::path& key);

// Draws the left pane; returns the container clicked this frame. `selected` is highlighted.
std::optional<std::filesystem::path> show_fs_tree(FsTree& tree, Platform& platform,
                                                  const std::optional<std::filesystem::path>& selected);

}  // namespace bvd
