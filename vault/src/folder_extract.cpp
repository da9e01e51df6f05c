// Streaming a file's plaintext out of an open protected folder into a writer (stream_node) or into
// a file of its own (extract_node): any size, in bounded memory.
#include "folder_internal.h"
#include "no_throw.h"
#include "progress_tap.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace bvd {

namespace {

FsError out_of_memory() { return FsError::io_errno(ENOMEM); }

// Remembers whether the writer behind it failed: a failure of the stream is then the output's, not
// the blob's.
class OutputWatch final : public ByteWriter {
public:
    explicit OutputWatch(ByteWriter& out) : out_(out) {}
    Result<void, VaultError> write(std::span<const std::uint8_t> bytes) override { return note(out_.write(bytes)); }
    Result<void, VaultError> flush() override { return note(out_.flush()); }
    // Set by the first failed write or flush and not cleared afterwards, so it can still be read
    // once the stream has returned.
    bool failed = false;

private:
    // Hands the result on unchanged; the watch only observes, and the stream sees exactly what the
    // writer answered.
    Result<void, VaultError> note(Result<void, VaultError> r) {
        failed = failed || !r.ok();
        return r;
    }
    ByteWriter& out_;
};

ExtractError source(FsError e) { return {FailedSide::Source, std::move(e)}; }
ExtractError destination(FsError e) { return {FailedSide::Destination, std::move(e)}; }

// Tags each failure with its side. Finding the node, opening the blob and decrypting it count as
// the source; what the writer answers counts as the destination.
Result<void, ExtractError> stream_sided(Vault& vault, std::uint64_t ino, std::uint64_t requested, ByteWriter& writer) {
    auto node = folder::file_node(vault, ino);
    if (!node) return fail(source(std::move(node.error())));
    // An empty file is finished here, before open_blob, so it needs no readable blob. The writer
    // still gets its flush, and a failure of that is the output's.
    if ((*node)->size == 0) {
        auto flushed = writer.flush();
        if (!flushed) return fail(destination(FsError::from(std::move(flushed.error()))));
        return {};
    }

    auto blob = folder::open_blob(vault, **node);
    if (!blob) return fail(source(std::move(blob.error())));
    OutputWatch watched(writer);
    // Bytes pass through `limited`, then `watched`, then `writer`. The watch sits directly on the
    // real writer, so it notes only failures the output itself reported.
    PrefixWriter limited(watched, requested);
    try {
        auto done = decrypt_stream_to_writer(vault.data_key, blob->prefix, blob->reader, limited);
        // The stream returns one error type for both sides, and the flag tells them apart. If a
        // write fails on a full disk, note() has set `failed` and the side is Destination; if a
        // damaged chunk fails to decrypt, the flag is still false and the side is Source.
        if (!done) return fail(ExtractError{watched.failed ? FailedSide::Destination : FailedSide::Source,
                                            FsError::from(std::move(done.error()))});
    } catch (const std::bad_alloc&) {
        // Caught here so that running out of memory also comes back with a side and as ENOMEM.
        return fail(source(out_of_memory()));
    }
    return {};
}

// Asked both when the writer is created and when it is committed, since the name can be taken in
// between. With Replace::Allowed an Exists refusal is not translated and keeps its own text.
bool already_there(Replace replace, const VaultError& e) {
    return replace == Replace::Never && e.refusal == Refusal::Exists;
}

}  // namespace

// For callers that supply their own writer: the side is dropped and only the error itself is
// passed on.
Result<void, FsError> stream_node(Vault& vault, std::uint64_t ino, std::uint64_t requested, ByteWriter& writer) {
    return without_throwing([&]() -> Result<void, FsError> {
        auto done = stream_sided(vault, ino, requested, writer);
        if (!done) return fail(std::move(done.error().error));
        return {};
    });
}

// Where the output goes: a path, or a name inside a folder already open.
struct Place {
    // Exactly one of `path` and `folder` is set, and `name` counts only with `folder`. Nothing
    // here is owned, so what they refer to must outlive the call.
    const std::filesystem::path* path = nullptr;
    const OutputFolder* folder = nullptr;
    std::string_view name;
};

// Returns a fully written but uncommitted file. The caller must call commit() to give it its name;
// dropping the writer instead discards it.
static Result<SafeFileWriter, ExtractError> extract_node_unpublished_body(Vault& vault, std::uint64_t ino,
                                                                          std::uint64_t requested, const Place& place,
                                                                          Replace replace, const ProgressFn& progress,
                                                                          TemporaryNames* temporaries) {
    // Check the node first, so that a folder or an unknown ino never creates a temporary file.
    auto node = folder::file_node(vault, ino);
    // Only the check matters here; stream_sided looks the node up again for itself.
    if (!node) return fail(source(std::move(node.error())));
    const OutputGuard scratch = vault.own_files.identified ? OutputGuard{} : store_guard(vault);
    // Uses the vault's own guard where its files have been identified, and otherwise one worked
    // out for this call. `scratch` is a named local because this reference may bind to it and has
    // to stay valid while the writer is created.
    const OutputGuard& guard = vault.own_files.identified ? vault.own_files : scratch;
    auto out = place.path ? SafeFileWriter::create(*place.path, guard, replace, temporaries)
                          : SafeFileWriter::create_in(*place.folder, place.name, guard, replace, temporaries);
    if (!out) {
        if (already_there(replace, out.error())) return fail(destination(FsError::of(FsErrorKind::AlreadyExists)));
        // The store's refusal is told as it always was, without the "io error" prefix.
        if (out.error().refusal == Refusal::OutputInStore) return fail(destination(FsError::io_from(std::move(out.error()))));
        return fail(destination(FsError::from(std::move(out.error()))));
    }
    ProgressTap tapped(*out, progress);
    auto streamed = stream_sided(vault, ino, requested, tapped);
    if (!streamed) return fail(std::move(streamed.error()));  // dropping `out` removes the temporary file
    return std::move(*out);
}

Result<SafeFileWriter, ExtractError> extract_node_unpublished(Vault& vault, std::uint64_t ino, std::uint64_t requested,
                                                              const std::filesystem::path& destination, Replace replace,
                                                              const ProgressFn& progress, TemporaryNames* temporaries) {
    return without_throwing([&] {
        return extract_node_unpublished_body(vault, ino, requested, Place{&destination, nullptr, {}}, replace, progress,
                                             temporaries);
    });
}

Result<SafeFileWriter, ExtractError> extract_node_unpublished_in(Vault& vault, std::uint64_t ino,
                                                                 std::uint64_t requested, const OutputFolder& folder,
                                                                 std::string_view name, Replace replace,
                                                                 const ProgressFn& progress,
                                                                 TemporaryNames* temporaries) {
    return without_throwing([&] {
        return extract_node_unpublished_body(vault, ino, requested, Place{nullptr, &folder, name}, replace, progress,
                                             temporaries);
    });
}

static Result<void, ExtractError> extract_node_body(Vault& vault, std::uint64_t ino, std::uint64_t requested,
                                                    const std::filesystem::path& destination_path, Replace replace,
                                                    const ProgressFn& progress, TemporaryNames* temporaries) {
    // Calls the body, not the public function, so one without_throwing in extract_node covers both
    // writing and committing.
    auto out = extract_node_unpublished_body(vault, ino, requested, Place{&destination_path, nullptr, {}}, replace,
                                             progress, temporaries);
    if (!out) return fail(std::move(out.error()));
    auto committed = out->commit();
    if (!committed) {
        // The name was free when the temporary file was created but has been taken since; the
        // caller gets the same AlreadyExists as for an early refusal.
        if (already_there(replace, committed.error())) return fail(destination(FsError::of(FsErrorKind::AlreadyExists)));
        return fail(destination(FsError::from(std::move(committed.error()))));
    }
    return {};
}

Result<void, ExtractError> extract_node(Vault& vault, std::uint64_t ino, std::uint64_t requested,
                                        const std::filesystem::path& destination, Replace replace,
                                        const ProgressFn& progress, TemporaryNames* temporaries) {
    return without_throwing(
        [&] { return extract_node_body(vault, ino, requested, destination, replace, progress, temporaries); });
}

}  // namespace bvd
