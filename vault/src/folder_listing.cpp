// list_children: one directory's entries, from the in-memory index.
#include "folder_index.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "no_throw.h"

namespace bvd {

namespace {

using namespace index_record;

DirEntry entry_of(const FolderIndex& index, const IndexRecord& r) {
    return DirEntry{name_of(index, r), r.ino, r.size, r.mtime, has(r, IS_DIR)};
}

// The children's range is in name order; display order takes its folders, then its files.
Result<std::vector<DirEntry>, FsError> listing(const Vault& vault, std::uint64_t ino, bool folders_first) {
    const FolderIndex& index = index_of(vault);
    // An ino without a listing gives NotFound; a listing whose records all lack LISTED succeeds
    // with an empty vector instead.
    if (!folder::has_listing(index, ino)) return fail(FsError::of(FsErrorKind::NotFound));
    const auto range = folder::children_range(index, ino);
    std::vector<DirEntry> entries;
    try {
        // The range also counts records without LISTED, so this is an upper bound and the
        // push_backs below never reallocate.
        entries.reserve(range.size());
        if (!folders_first) {
            for (const IndexRecord& r : range)
                if (has(r, LISTED)) entries.push_back(entry_of(index, r));
            return entries;
        }
        // Two passes over the same range keep name order inside each group: file a, folder b,
        // folder c come out as b, c, a.
        for (const bool folders : {true, false})
            for (const IndexRecord& r : range)
                if (has(r, LISTED) && has(r, IS_DIR) == folders) entries.push_back(entry_of(index, r));
    } catch (const std::bad_alloc&) {
        // Covers the reserve as well as the name copied into each entry; the partly filled vector
        // is dropped.
        return fail(FsError::io_errno(ENOMEM));
    }
    return entries;
}

}  // namespace

Result<std::vector<DirEntry>, FsError> list_children(const Vault& vault, std::uint64_t ino) {
    return without_throwing([&] { return listing(vault, ino, false); });
}

Result<std::vector<DirEntry>, FsError> list_for_display(const Vault& vault, std::uint64_t ino) {
    return without_throwing([&] { return listing(vault, ino, true); });
}

}  // namespace bvd
