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

FsError out_of_memory() { return FsError::io(std::strerror(ENOMEM)); }

// Passes on the first `remaining` bytes and swallows the rest, so the whole stream is still read
// and authenticated while the output honours the requested size.
class PrefixWriter final : public ByteWriter {
public:
    PrefixWriter(ByteWriter& out, std::uint64_t remaining) : out_(out), remaining_(remaining) {}

    Result<void, VaultError> write(std::span<const std::uint8_t> bytes) override {
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, bytes.size()));
        if (take == 0) return {};
        remaining_ -= take;
        return out_.write(bytes.first(take));
    }
    Result<void, VaultError> flush() override { return out_.flush(); }

private:
    ByteWriter& out_;
    std::uint64_t remaining_;
};

}  // namespace

static Result<void, FsError> stream_node_body(Vault& vault, std::uint64_t ino, std::uint64_t requested, ByteWriter& writer) {
    auto node = folder::file_node(vault, ino);
    if (!node) return fail(std::move(node.error()));
    if ((*node)->size == 0) {
        auto flushed = writer.flush();
        if (!flushed) return fail(FsError::from(std::move(flushed.error())));
        return {};
    }

    auto blob = folder::open_blob(vault, **node);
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

static bool already_there(Replace replace, const VaultError& e) {
    return replace == Replace::Never && e.kind == VaultErrorKind::Io && e.detail == std::strerror(EEXIST);
}

static Result<SafeFileWriter, FsError> extract_node_unpublished_body(Vault& vault, std::uint64_t ino,
                                                                     std::uint64_t requested,
                                                                     const std::filesystem::path& destination,
                                                                     Replace replace, const ProgressFn& progress) {
    // Check the node first, so that a folder or an unknown ino never creates a temporary file.
    auto node = folder::file_node(vault, ino);
    if (!node) return fail(std::move(node.error()));
    const OutputGuard guard = store_guard(vault);
    if (guard_refuses(guard, destination)) return fail(FsError::io(OUTPUT_IN_STORE_TEXT));
    auto out = SafeFileWriter::create(destination, guard, replace);
    if (!out) {
        if (already_there(replace, out.error())) return fail(FsError::of(FsErrorKind::AlreadyExists));
        return fail(FsError::from(std::move(out.error())));
    }
    ProgressTap tapped(*out, progress);
    auto streamed = stream_node(vault, ino, requested, tapped);
    if (!streamed) return fail(std::move(streamed.error()));  // dropping `out` removes the temporary file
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
