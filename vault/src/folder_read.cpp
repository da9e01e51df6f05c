// Reading a file's plaintext out of an open protected folder whole into memory (read_node, for
// previews), and finding a file's blob for any reader of it.
#include "folder_index.h"
#include "folder_internal.h"
#include "no_throw.h"

#include "bvd/contract.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <fcntl.h>
#include <unistd.h>

namespace bvd {

namespace {

// One read returns at most this many bytes.
inline constexpr std::uint64_t READ_NODE_CAP = 4'294'967'295ull;
// The recorded size only sizes the first allocation; it comes from the index and may be anything.
inline constexpr std::uint64_t RESERVE_CAP = 16ull * 1024 * 1024;

FsError out_of_memory() { return FsError::io_errno(ENOMEM); }

// Decrypts a file's blob from start to end. The content is local, so when the stream fails midway
// the part already decrypted is not handed to the caller.
Result<std::vector<std::uint8_t>, FsError> decrypt_whole(const Vault& vault, std::uint64_t ino) {
    auto node = folder::file_node(vault, ino);
    if (!node) return fail(std::move(node.error()));
    std::vector<std::uint8_t> content;
    if ((*node)->size == 0) return content;  // no blob: neither blob_id nor prefix is looked at

    auto blob = folder::open_blob(vault, **node);
    if (!blob) return fail(std::move(blob.error()));
    try {
        // A recorded size of 5 GiB reserves only 16 MiB here; a file that really is larger makes
        // the vector grow while it is decrypted.
        content.reserve(static_cast<std::size_t>(std::min((*node)->size, RESERVE_CAP)));
        auto done = decrypt_stream_to_memory(vault.data_key, blob->prefix, blob->reader, content);
        if (!done) return fail(FsError::from(std::move(done.error())));
    } catch (const std::bad_alloc&) {
        return fail(out_of_memory());
    }
    return content;
}

// Gives back one reader's hold on an open file: a count of 2 drops to 1 and keeps the content, a
// count of 1 erases the entry and its content with it. An ino that is not in the table is ignored.
void release(Vault& vault, std::uint64_t ino) {
    const auto entry = vault.open_files.find(ino);
    if (entry == vault.open_files.end()) return;
    const std::uint32_t before = entry->second.readers;
    BVD_ASSERT(before >= 1);  // a file in the table has the reader that put it there
    if (before <= 1) {
        vault.open_files.erase(entry);
    } else {
        entry->second.readers = before - 1;
    }
}

}  // namespace

// Content already in open_files is reused without touching the blob; otherwise the whole file is
// decrypted first, however few bytes were requested. Either way this call counts as one reader
// until release().
static Result<std::vector<std::uint8_t>, FsError> read_node_body(Vault& vault, std::uint64_t ino, std::uint64_t requested,
                                                                 std::uint64_t limit) {
    auto entry = vault.open_files.find(ino);
    if (entry != vault.open_files.end()) {
        ++entry->second.readers;
    } else {
        auto content = decrypt_whole(vault, ino);
        if (!content) return fail(std::move(content.error()));
        // The entry goes in only after decryption succeeded, with this call as its first reader,
        // so the failure return above has nothing to release.
        entry = vault.open_files.insert_or_assign(ino, OpenFile{std::move(*content), 1}).first;
    }

    // This refers into the table entry, which release() may erase, so the bytes have to be copied
    // out before that call.
    const std::vector<std::uint8_t>& content = entry->second.content;
    // Requested 100, limit 50 and a content of 30 bytes give n = 30. Being capped by the content's
    // size, n also keeps the end iterator below in range.
    const std::uint64_t n = std::min({requested, limit, static_cast<std::uint64_t>(content.size()), READ_NODE_CAP});
    Result<std::vector<std::uint8_t>, FsError> result{std::vector<std::uint8_t>{}};
    try {
        result = std::vector<std::uint8_t>(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(n));
    } catch (const std::bad_alloc&) {
        // Stored rather than returned, so that release() still runs; an early return here would
        // leave the reader count one too high and the plaintext in the table.
        result = fail(out_of_memory());
    }
    release(vault, ino);
    return result;
}

Result<std::vector<std::uint8_t>, FsError> read_node(Vault& vault, std::uint64_t ino, std::uint64_t requested,
                                                     std::uint64_t limit) {
    return without_throwing([&] { return read_node_body(vault, ino, requested, limit); });
}

BlobsKeptOpen::BlobsKeptOpen(Vault& vault) : vault_(vault) {
    if (vault.blobs_fd >= 0) return;  // held already, by an outer one
    int fd = -1;
    try {
        const std::filesystem::path blobs = vault.root / "blobs";
        do {
            // The open fails when the last component is a symbolic link or not a directory. On
            // failure vault.blobs_fd stays negative and open_blob goes by path instead.
            fd = ::open(blobs.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
    } catch (const std::bad_alloc&) {
        return;  // each read opens the folder itself, as without this
    }
    fd_ = fd;
    if (fd >= 0) vault.blobs_fd = fd;
}

// Takes the descriptor back out of the vault before closing it, so open_blob cannot use a number
// that is closed or reused. The vault is held by reference and must outlive this object.
BlobsKeptOpen::~BlobsKeptOpen() {
    if (fd_ < 0) return;
    if (vault_.blobs_fd == fd_) vault_.blobs_fd = -1;
    ::close(fd_);
}

namespace folder {

Result<const IndexRecord*, FsError> file_node(const Vault& vault, std::uint64_t ino) {
    const IndexRecord* found = last_record(index_of(vault), ino);
    if (found == nullptr) return fail(FsError::of(FsErrorKind::NotFound));
    if (index_record::has(*found, index_record::IS_DIR)) return fail(FsError::of(FsErrorKind::IsADirectory));
    return found;
}

Result<OpenBlob, FsError> open_blob(const Vault& vault, const IndexRecord& record) {
    const auto node = whole_node(index_of(vault), record);
    if (!node) return fail(FsError::io_errno(ENOMEM));
    auto decoded = base64_decode(node->prefix_b64);
    if (!decoded) return fail(FsError::from(VaultError::decode(std::move(decoded.error()))));
    // The copy below writes as many bytes as were decoded into a fixed-size array, so any other
    // length has to be turned away first.
    if (decoded->size() != NONCE_PREFIX_SIZE) return fail(FsError::from(VaultError::format("bad nonce prefix")));
    NoncePrefix prefix{};
    std::copy(decoded->begin(), decoded->end(), prefix.begin());

    // Checked ahead of both ways of opening, since the name comes from the index: "..", "a/b" or
    // an empty name ends as NotFound.
    if (!is_plain_blob_name(node->blob_id)) return fail(FsError::of(FsErrorKind::NotFound));
    auto reader = vault.blobs_fd >= 0 ? FileReader::open_at(vault.blobs_fd, node->blob_id)
                                      : FileReader::open_inside(vault.root / "blobs", node->blob_id);
    if (!reader) return fail(FsError::io_from(std::move(reader.error())));
    return OpenBlob{prefix, std::move(*reader)};
}

}  // namespace folder

}  // namespace bvd
