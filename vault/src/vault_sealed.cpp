// Sealed blobs (the index's framing) and the small file helpers of the protected-folder reader.
#include "folder_internal.h"

#include <sys/stat.h>

#include <cerrno>
#include <new>

namespace bvd::folder {

Result<SecretBytes, VaultError> open_sealed_blob(const DataKey& key, std::span<const std::uint8_t> sealed) {
    if (sealed.size() < SEALED_NONCE_SIZE) return fail(VaultError::format("sealed blob too short"));
    // A blob holding the nonce but not a whole tag cannot verify: that is an authentication failure.
    if (sealed.size() < SEALED_NONCE_SIZE + SEALED_TAG_SIZE) return fail(VaultError::auth_failed());

    GcmDecryptor gcm(key.bytes());
    if (!gcm.ready()) return fail(VaultError::auth_failed());
    const auto body = sealed.subspan(SEALED_NONCE_SIZE);
    SecretBytes plain(body.size() - SEALED_TAG_SIZE);
    if (!gcm.open(sealed.first<SEALED_NONCE_SIZE>(), {}, body, plain.data())) return fail(VaultError::auth_failed());
    return plain;
}

Result<std::vector<std::uint8_t>, VaultError> read_whole_file(const std::filesystem::path& path, std::uint64_t limit,
                                                              const VaultError& too_large) {
    auto reader = FileReader::open(path);
    if (!reader) return fail(std::move(reader.error()));
    std::vector<std::uint8_t> content;
    std::uint8_t buffer[IO_BUFFER_SIZE];
    try {
        // Sized once when the size is known (an index runs to megabytes); the loop still reads to
        // the end, whatever the size turns out to be.
        std::error_code size_error;
        const auto size = std::filesystem::file_size(path, size_error);
        if (!size_error && size > limit) return fail(too_large);
        if (!size_error) content.reserve(static_cast<std::size_t>(size));
        for (;;) {
            auto got = reader->read(buffer);
            if (!got) return fail(std::move(got.error()));
            if (*got == 0) return content;
            if (*got > limit - content.size()) return fail(too_large);
            content.insert(content.end(), buffer, buffer + *got);
        }
    } catch (const std::bad_alloc&) {
        return fail(VaultError::io_errno(ENOMEM));
    }
}

bool entry_exists(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool is_plain_blob_name(std::string_view blob_id) {
    if (blob_id.empty() || blob_id == "." || blob_id == "..") return false;
    return blob_id.find('/') == std::string_view::npos && blob_id.find('\0') == std::string_view::npos;
}

}  // namespace bvd::folder
