// Reading a file's plaintext out of an open protected folder: whole into memory (read_node, for
// previews) or streamed into a writer (stream_node, for extraction of any size).
#include "folder_index.h"
#include "folder_internal.h"
#include "no_throw.h"
#include "progress_tap.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace bvd {

namespace {

// One read returns at most this many bytes.
inline constexpr std::uint64_t READ_NODE_CAP = 4'294'967'295ull;
// The recorded size only sizes the first allocation; it comes from the index and may be anything.
inline constexpr std::uint64_t RESERVE_CAP = 16ull * 1024 * 1024;

FsError out_of_memory() { return FsError::io(std::strerror(ENOMEM)); }

// A file's numbers, as the last node the index gives for its ino says.
Result<const IndexRecord*, FsError> file_node(const Vault& vault, std::uint64_t ino) {
    const IndexRecord* found = folder::last_record(vault.index, ino);
    if (found == nullptr) return fail(FsError::of(FsErrorKind::NotFound));
    // Folders are turned away here, so decrypt_whole, stream_node_body and the extraction path can
    // treat whatever comes back as a file.
    if (index_record::has(*found, index_record::IS_DIR)) return fail(FsError::of(FsErrorKind::IsADirectory));
    return found;
}

struct OpenBlob {
    NoncePrefix prefix{};
    FileReader reader;
};

// The node's nonce prefix and its blob opened for reading. Only called for a size above 0.
Result<OpenBlob, FsError> open_blob(const Vault& vault, const IndexRecord& record) {
    const auto node = folder::whole_node(vault.index, record);
    if (!node) return fail(out_of_memory());
    auto decoded = base64_decode(node->prefix_b64);
    if (!decoded) return fail(FsError::from(VaultError::decode(std::move(decoded.error()))));
    // The check has to precede the copy: std::copy writes as many bytes as were decoded, so a
    // longer value would run past the fixed array, and a shorter one would leave zeros at its end.
    if (decoded->size() != NONCE_PREFIX_SIZE) return fail(FsError::from(VaultError::format("bad nonce prefix")));
    NoncePrefix prefix{};
    std::copy(decoded->begin(), decoded->end(), prefix.begin());

    // blob_id is text from the index, so its form is checked before it is used as a name inside
    // the blobs folder.
    if (!folder::is_plain_blob_name(node->blob_id)) return fail(FsError::of(FsErrorKind::NotFound));
    auto reader = FileReader::open_inside(vault.root / "blobs", node->blob_id);
    if (!reader) return fail(FsError::io(std::move(reader.error().detail)));
    return OpenBlob{prefix, std::move(*reader)};
}

Result<std::vector<std::uint8_t>, FsError> decrypt_whole(const Vault& vault, std::uint64_t ino) {
    auto node = file_node(vault, ino);
    if (!node) return fail(std::move(node.error()));
    std::vector<std::uint8_t> content;
    if ((*node)->size == 0) return content;  // no blob: neither blob_id nor prefix is looked at

    auto blob = open_blob(vault, **node);
    if (!blob) return fail(std::move(blob.error()));
    try {
        // A recorded size of 1,000 reserves 1,000 bytes, while one of 10 GiB reserves only 16 MiB
        // and leaves the rest to the vector's own growth. Taking the minimum first also keeps the
        // cast to size_t from losing bits.
        content.reserve(static_cast<std::size_t>(std::min((*node)->size, RESERVE_CAP)));
        auto done = decrypt_stream_to_memory(vault.data_key, blob->prefix, blob->reader, content);
        if (!done) return fail(FsError::from(std::move(done.error())));
    } catch (const std::bad_alloc&) {
        return fail(out_of_memory());
    }
    return content;
}

// Passes on the first `remaining` bytes and swallows the rest, so the whole stream is still read
// and authenticated while the output honours the requested size.
class PrefixWriter final : public ByteWriter {
public:
    PrefixWriter(ByteWriter& out, std::uint64_t remaining) : out_(out), remaining_(remaining) {}

    Result<void, VaultError> write(std::span<const std::uint8_t> bytes) override {
        // With 10 bytes remaining and chunks of 8, 8 and 8, the first passes 8, the second 2 and
        // the third none. The result never exceeds bytes.size(), so narrowing to size_t is
        // lossless.
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, bytes.size()));
        // A used-up allowance counts as success; an error here would stop the decryption before
        // the later chunks were checked.
        if (take == 0) return {};
        remaining_ -= take;
        return out_.write(bytes.first(take));
    }
    Result<void, VaultError> flush() override { return out_.flush(); }

private:
    ByteWriter& out_;
    std::uint64_t remaining_;
};

// Gives back one reader's hold on an open file. The last one out erases the entry and with it the
// plaintext, so references into its content are dead afterwards. An ino with no entry is ignored.
void release(Vault& vault, std::uint64_t ino) {
    const auto entry = vault.open_files.find(ino);
    if (entry == vault.open_files.end()) return;
    const std::uint32_t before = entry->second.readers;
    // A count of 0 is treated like 1, so the unsigned subtraction below cannot wrap round to
    // 4,294,967,295.
    if (before <= 1) {
        vault.open_files.erase(entry);
    } else {
        entry->second.readers = before - 1;
    }
}

}  // namespace

// Serves a read from the decrypted copy in open_files when there is one; otherwise decrypts the
// whole file and stores it with one reader. The copy lives until its last reader releases it, so
// with no other reader it is dropped before this returns, and the next read decrypts again.
static Result<std::vector<std::uint8_t>, FsError> read_node_body(Vault& vault, std::uint64_t ino, std::uint64_t requested,
                                                                 std::uint64_t limit) {
    auto entry = vault.open_files.find(ino);
    if (entry != vault.open_files.end()) {
        ++entry->second.readers;
    } else {
        auto content = decrypt_whole(vault, ino);
        if (!content) return fail(std::move(content.error()));
        entry = vault.open_files.insert_or_assign(ino, OpenFile{std::move(*content), 1}).first;
    }

    const std::vector<std::uint8_t>& content = entry->second.content;
    // The smallest bound wins: a 5,000-byte file with 4,096 requested and a limit of 1,000 gives
    // 1,000 bytes. Since content.size() is one of the bounds, the copy below cannot run past the
    // end.
    const std::uint64_t n = std::min({requested, limit, static_cast<std::uint64_t>(content.size()), READ_NODE_CAP});
    Result<std::vector<std::uint8_t>, FsError> result{std::vector<std::uint8_t>{}};
    // Caught here, not left to without_throwing, because release must still run; otherwise the
    // raised count would keep the plaintext in open_files.
    try {
        result = std::vector<std::uint8_t>(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(n));
    } catch (const std::bad_alloc&) {
        result = fail(out_of_memory());
    }
    // Comes after the copy, since content refers into the entry this may erase.
    release(vault, ino);
    return result;
}

Result<std::vector<std::uint8_t>, FsError> read_node(Vault& vault, std::uint64_t ino, std::uint64_t requested,
                                                     std::uint64_t limit) {
    return without_throwing([&] { return read_node_body(vault, ino, requested, limit); });
}

// Decrypts straight from the blob into the writer without consulting or filling open_files. An
// error can arrive after some plaintext has been written, so the caller must discard its output on
// failure, as extract_node_unpublished_body does by dropping its writer.
static Result<void, FsError> stream_node_body(Vault& vault, std::uint64_t ino, std::uint64_t requested, ByteWriter& writer) {
    auto node = file_node(vault, ino);
    if (!node) return fail(std::move(node.error()));
    if ((*node)->size == 0) {
        auto flushed = writer.flush();
        if (!flushed) return fail(FsError::from(std::move(flushed.error())));
        return {};
    }

    auto blob = open_blob(vault, **node);
    if (!blob) return fail(std::move(blob.error()));
    PrefixWriter limited(writer, requested);
    try {
        auto done = decrypt_stream_to_writer(vault.data_key, blob->prefix, blob->reader, limited);
        if (!done) return fail(FsError::from(std::move(done.error())));
    } catch (const std::bad_alloc&) {
        return fail(out_of_memory());
    }
    return {};
}

Result<void, FsError> stream_node(Vault& vault, std::uint64_t ino, std::uint64_t requested, ByteWriter& writer) {
    return without_throwing([&] { return stream_node_body(vault, ino, requested, writer); });
}

// Recognises the case by the error's text, so it works only while the detail is exactly what
// strerror gives for EEXIST; added wording would turn AlreadyExists into an ordinary I/O error.
static bool already_there(Replace replace, const VaultError& e) {
    return replace == Replace::Never && e.kind == VaultErrorKind::Io && e.detail == std::strerror(EEXIST);
}

static Result<SafeFileWriter, FsError> extract_node_unpublished_body(Vault& vault, std::uint64_t ino,
                                                                     std::uint64_t requested,
                                                                     const std::filesystem::path& destination,
                                                                     Replace replace, const ProgressFn& progress) {
    // Check the node first, so that a folder or an unknown ino never creates a temporary file.
    auto node = file_node(vault, ino);
    if (!node) return fail(std::move(node.error()));
    const OutputGuard guard = store_guard(vault);
    if (guard_refuses(guard, destination)) return fail(FsError::io(OUTPUT_IN_STORE_TEXT));
    auto out = SafeFileWriter::create(destination, guard, replace);
    if (!out) {
        if (already_there(replace, out.error())) return fail(FsError::of(FsErrorKind::AlreadyExists));
        return fail(FsError::from(std::move(out.error())));
    }
    // Sits beneath the PrefixWriter that stream_node adds, so progress counts bytes written, not
    // bytes decrypted: 60 requested from a 100-byte file reports 60 in total.
    ProgressTap tapped(*out, progress);
    auto streamed = stream_node(vault, ino, requested, tapped);
    if (!streamed) return fail(std::move(streamed.error()));  // dropping `out` removes the temporary file
    // The caller now owns the writer and must call commit; dropping it abandons the extraction.
    return std::move(*out);
}

Result<SafeFileWriter, FsError> extract_node_unpublished(Vault& vault, std::uint64_t ino, std::uint64_t requested,
                                                         const std::filesystem::path& destination, Replace replace,
                                                         const ProgressFn& progress) {
    return without_throwing(
        [&] { return extract_node_unpublished_body(vault, ino, requested, destination, replace, progress); });
}

static Result<void, FsError> extract_node_body(Vault& vault, std::uint64_t ino, std::uint64_t requested,
                                               const std::filesystem::path& destination, Replace replace,
                                               const ProgressFn& progress) {
    auto out = extract_node_unpublished_body(vault, ino, requested, destination, replace, progress);
    if (!out) return fail(std::move(out.error()));
    auto committed = out->commit();
    if (!committed) {
        // Asked a second time because the destination may have appeared while the file was being
        // streamed, after create had found it free.
        if (already_there(replace, committed.error())) return fail(FsError::of(FsErrorKind::AlreadyExists));
        return fail(FsError::from(std::move(committed.error())));
    }
    return {};
}

Result<void, FsError> extract_node(Vault& vault, std::uint64_t ino, std::uint64_t requested,
                                   const std::filesystem::path& destination, Replace replace,
                                   const ProgressFn& progress) {
    return without_throwing([&] { return extract_node_body(vault, ino, requested, destination, replace, progress); });
}

}  // namespace bvd
