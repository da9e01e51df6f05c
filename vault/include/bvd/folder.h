// Protected folders: unlocking, the index, listing, reading and extracting files.
#pragma once

#include "bvd/errors.h"
#include "bvd/output.h"
#include "bvd/records.h"
#include "bvd/result.h"
#include "bvd/secrets.h"
#include "bvd/streams.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace bvd {

inline constexpr std::uint64_t ROOT_INO = 1;

struct FolderIndex;
struct FolderIndexDeleter {
    void operator()(FolderIndex* index) const noexcept;
};

struct OpenFile {
    std::vector<std::uint8_t> content;
    std::uint32_t readers = 0;
};

// An unlocked protected folder. Its key is wiped when it is dropped. Moving it keeps every view it
// gave out valid; it is not copyable.
struct Vault {
    std::filesystem::path root;
    std::vector<KeySlot> slots;
    // The index's layout is the library's own: read a folder through find_node, list_children and
    // the functions below. Empty until load_index (or open_vault) fills it.
    std::unique_ptr<FolderIndex, FolderIndexDeleter> index;
    std::unordered_map<std::uint64_t, OpenFile> open_files;
    DataKey data_key;
    std::uint64_t next_ino = 2;
    OutputGuard own_files;  // the store's own files, identified when it was opened (store_guard)
    int blobs_fd = -1;      // R/"blobs" while a BlobsKeptOpen holds it for this vault; else -1
};

// Keeps the folder's `blobs` open while it lives, so that many reads in a row (an export) each
// open only their own blob, never the folder again. Only for the length of such a run: an open
// folder on a removable volume keeps it from being ejected. The vault must stay where it is
// meanwhile. Where `blobs` cannot be opened, reads go on as without it.
class BlobsKeptOpen {
public:
    explicit BlobsKeptOpen(Vault& vault);
    ~BlobsKeptOpen();
    BlobsKeptOpen(const BlobsKeptOpen&) = delete;
    BlobsKeptOpen& operator=(const BlobsKeptOpen&) = delete;

private:
    Vault& vault_;
    int fd_ = -1;
};

// Builds the folder's index from an index record, in its array order: for an ino repeated, the
// later node wins; for a name repeated under one parent, the later node is the one listed. The
// root is listed by nobody. Replaces whatever the vault held. Allocation failure is an error.
Result<void, FsError> load_index(Vault& vault, const IndexFile& index);

// A node of an open folder: the last one the index gives for its ino. `name` is a view into the
// Vault, valid while it lives.
struct NodeInfo {
    std::uint64_t ino = 0;
    std::uint64_t parent = 0;
    std::string_view name;
    bool is_dir = false;
    std::uint64_t size = 0;
    std::uint64_t mtime = 0;
};
std::optional<NodeInfo> find_node(const Vault& vault, std::uint64_t ino);
// How many different inos the index names.
std::size_t node_count(const Vault& vault);

Result<Vault, FsError> open_vault(const std::filesystem::path& chosen, std::span<const std::uint8_t> passphrase);
// A folder's entries ordered by the UTF-8 bytes of their names. NotFound for an ino that is no
// folder (nor anybody's parent).
Result<std::vector<DirEntry>, FsError> list_children(const Vault& vault, std::uint64_t ino);
// The same in display order (folders first, then files, each group by the names' bytes).
Result<std::vector<DirEntry>, FsError> list_for_display(const Vault& vault, std::uint64_t ino);

// The first min(requested, limit, content length, 4,294,967,295) bytes of a file's plaintext.
Result<std::vector<std::uint8_t>, FsError> read_node(Vault& vault, std::uint64_t ino, std::uint64_t requested,
                                                     std::uint64_t limit);
// The first min(requested, content length) bytes of a file's plaintext, streamed into `writer` in
// bounded memory (any size). Same errors as read_node; the writer is flushed on success.
Result<void, FsError> stream_node(Vault& vault, std::uint64_t ino, std::uint64_t requested, ByteWriter& writer);
// The store's own files: its header, its index, and anything in its blobs folder.
OutputGuard store_guard(const Vault& vault);
// True when a write to `path` would replace or add one of the store's own files (guard_refuses).
bool is_store_file(const Vault& vault, const std::filesystem::path& path);
inline constexpr const char* OUTPUT_IN_STORE_TEXT = "the output is a file of the protected folder itself";

// stream_node into `destination` through SafeFileWriter: the file appears, complete, only when the
// whole content has verified; a failure leaves no partial file and an existing one untouched. A
// destination among the store's own files is refused. With Replace::Never an entry already at the
// destination gives AlreadyExists, before anything is read or at the final rename. The error says
// which side failed: the node or its blob (Source), or the destination (Destination: refused,
// not created, not written, not put in place; an Inner error is then the writer's own).
Result<void, ExtractError> extract_node(Vault& vault, std::uint64_t ino, std::uint64_t requested,
                                        const std::filesystem::path& destination, Replace replace = Replace::Allowed,
                                        const ProgressFn& progress = {}, TemporaryNames* temporaries = nullptr);
// extract_node up to the last step: the verified file, finished but not yet in place, for a
// BatchCommit (or commit()). Same errors before that step.
Result<SafeFileWriter, ExtractError> extract_node_unpublished(Vault& vault, std::uint64_t ino, std::uint64_t requested,
                                                         const std::filesystem::path& destination, Replace replace,
                                                         const ProgressFn& progress = {},
                                                         TemporaryNames* temporaries = nullptr);
// The same into the file `name` inside a folder already open (a link there never followed).
Result<SafeFileWriter, ExtractError> extract_node_unpublished_in(Vault& vault, std::uint64_t ino,
                                                                 std::uint64_t requested, const OutputFolder& folder,
                                                                 std::string_view name, Replace replace,
                                                                 const ProgressFn& progress = {},
                                                                 TemporaryNames* temporaries = nullptr);

// Display order: folders first, then files; each group by the UTF-8 bytes of the name.
void sort_for_display(std::vector<DirEntry>& entries);
// One entry of the tree as walk_tree reaches it. `depth` is 0 for the root's own entries; a folder
// is `repeated` when its ino was already reached (a folder inside itself, or under several parents):
// it is visited again, but its content only the first time.
struct TreeStep {
    const DirEntry& entry;
    std::size_t depth = 0;
    bool repeated = false;
    // Where the entry sits among the open folder's records: entry_at gives it back from there, so
    // a caller can keep a tree's files as these numbers instead of their names and sizes.
    std::size_t position = 0;
};
// Visits the whole tree below the root in display order, each folder's content right after it,
// holding only the folders on the way down: any size of tree in bounded memory beside the Vault.
// Stops early when `visit` returns false.
void walk_tree(const Vault& vault, const std::function<bool(const TreeStep&)>& visit);
// The entry at a position walk_tree reported, read again from the Vault (its name a view into it);
// nothing for a position past the records. Positions hold until the index is replaced.
std::optional<DirEntry> entry_at(const Vault& vault, std::size_t position);
// The whole tree in walk_tree's order, one line per entry with two spaces of indent per level: a
// folder as "name/", a file as "name<TAB>size" (the size recorded in the index).
std::vector<std::string> tree_lines(const Vault& vault);
// The same lines one at a time, without holding them all: each view is valid during its call.
void for_each_tree_line(const Vault& vault, const std::function<void(std::string_view line)>& line);
// The entry named by its names from the root; NotFound when any name is missing (no names, or an
// empty name, names nothing).
Result<std::uint64_t, FsError> find_names(const Vault& vault, std::span<const std::string> names);
// find_names of the names joined by "/".
Result<std::uint64_t, FsError> find_path(const Vault& vault, std::string_view path);

}  // namespace bvd
