// Whole-container operations: open, header, unlock, prefix, stream.
#include "bvd/vault.h"
#include "no_throw.h"
#include "progress_tap.h"

namespace bvd {

// Reads the container in file order, and each step needs the one before: the header yields the key
// slots, then the nonce prefix. The header is consumed from `container` itself, and the callers
// below hand the same reader straight to the stream decryption, so nothing may read from it or
// move it in between.
static Result<OpenContainer, VaultError> open_container_body(ByteReader& container,
                                                             std::span<const std::uint8_t> passphrase) {
    auto header = read_file_header(container);
    if (!header) return fail(std::move(header).error());
    // Comes before the prefix is decoded, so a passphrase that opens no slot ends the call with
    // this error, whatever the prefix looks like.
    auto key = unlock_data_key(header->slots, passphrase);
    if (!key) return fail(std::move(key).error());
    auto prefix = decode_nonce_prefix(header->nonce_prefix_b64);
    if (!prefix) return fail(std::move(prefix).error());
    // The header travels along with the key because callers take `original_name` from it once the
    // stream is done.
    return OpenContainer{std::move(*header), std::move(*key), *prefix};
}

Result<OpenContainer, VaultError> open_container(ByteReader& container, std::span<const std::uint8_t> passphrase) {
    return without_throwing([&] { return open_container_body(container, passphrase); });
}

// The content reaches `writer` before the final outcome is known, so after an error it may already
// hold part of the plaintext. The caller has to discard that output, as decrypt_file_to_path_body
// does by dropping its temporary file.
static Result<std::string, VaultError> decrypt_container_to_writer_body(ByteReader& container,
                                                                        std::span<const std::uint8_t> passphrase,
                                                                        ByteWriter& writer) {
    auto opened = open_container(container, passphrase);
    if (!opened) return fail(std::move(opened).error());
    auto done = decrypt_stream_to_writer(opened->key, opened->prefix, container, writer);
    if (!done) return fail(std::move(done).error());
    // The name is handed out only after the whole stream has decrypted, so getting a name back
    // means the output is complete.
    return std::move(opened->header.original_name);
}

Result<std::string, VaultError> decrypt_container_to_writer(ByteReader& container,
                                                            std::span<const std::uint8_t> passphrase,
                                                            ByteWriter& writer) {
    return without_throwing([&] { return decrypt_container_to_writer_body(container, passphrase, writer); });
}

// The input is opened before the temporary file is created, so an unreadable container leaves
// nothing to tidy up. The passphrase is tried later, with the temporary file already there; a
// wrong one takes the same clean-up path as a damaged stream.
static Result<std::string, VaultError> decrypt_file_to_path_body(const std::filesystem::path& input,
                                                                 const std::filesystem::path& output,
                                                                 std::span<const std::uint8_t> passphrase,
                                                                 const ProgressFn& progress,
                                                                 TemporaryNames* temporaries) {
    auto reader = FileReader::open(input);
    if (!reader) return fail(std::move(reader).error());
    // The plaintext goes to a temporary file beside the output; a failure anywhere below drops the
    // writer, which removes that file and leaves whatever was at `output` untouched. Renamed over
    // the container (by any name of it), the plaintext would replace the only encrypted copy.
    auto writer = SafeFileWriter::create(output, input_guard(input), Replace::Allowed, temporaries);
    if (!writer) return fail(std::move(writer).error());
    // Holds a reference to the writer, so it must be declared after it and not outlive it.
    ProgressTap tapped(*writer, progress);
    auto name = decrypt_container_to_writer(*reader, passphrase, tapped);
    if (!name) return fail(std::move(name).error());
    // This must follow the whole stream: until it succeeds, `output` still has its earlier
    // content, or does not exist. A failed commit is reported in place of the name.
    if (auto committed = writer->commit(); !committed) return fail(std::move(committed).error());
    return name;
}

Result<std::string, VaultError> decrypt_file_to_path(const std::filesystem::path& input,
                                                     const std::filesystem::path& output,
                                                     std::span<const std::uint8_t> passphrase,
                                                     const ProgressFn& progress, TemporaryNames* temporaries) {
    return without_throwing([&] { return decrypt_file_to_path_body(input, output, passphrase, progress, temporaries); });
}

static Result<DecryptedFile, VaultError> decrypt_file_to_memory_body(const std::filesystem::path& input,
                                                                     std::span<const std::uint8_t> passphrase) {
    auto reader = FileReader::open(input);
    if (!reader) return fail(std::move(reader).error());
    auto opened = open_container(*reader, passphrase);
    if (!opened) return fail(std::move(opened).error());
    DecryptedFile file;
    // On failure the local `file` goes away with whatever was decrypted into it, so a caller gets
    // the complete plaintext or an error, not a part.
    if (auto done = decrypt_stream_to_memory(opened->key, opened->prefix, *reader, file.plaintext); !done)
        return fail(std::move(done).error());
    file.original_name = std::move(opened->header.original_name);
    return file;
}

Result<DecryptedFile, VaultError> decrypt_file_to_memory(const std::filesystem::path& input,
                                                         std::span<const std::uint8_t> passphrase) {
    return without_throwing([&] { return decrypt_file_to_memory_body(input, passphrase); });
}

}  // namespace bvd
