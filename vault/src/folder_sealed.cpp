// Sealed blobs (the index's framing) and the small file helpers of the protected-folder reader.
#include "folder_internal.h"

#include "bvd/contract.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>

namespace bvd::folder {

Result<std::size_t, VaultError> open_sealed_in_place(const DataKey& key, SecretBytes& sealed) {
    if (sealed.size() < SEALED_NONCE_SIZE) return fail(VaultError::format("sealed blob too short"));
    // A blob holding the nonce but not a whole tag cannot verify: that is an authentication failure.
    if (sealed.size() < SEALED_NONCE_SIZE + SEALED_TAG_SIZE) return fail(VaultError::auth_failed());

    GcmDecryptor gcm(key.bytes());
    if (!gcm.ready()) return fail(VaultError::auth_failed());
    const std::span<const std::uint8_t> all = sealed.bytes();
    const auto body = all.subspan(SEALED_NONCE_SIZE);
    std::uint8_t nonce[SEALED_NONCE_SIZE];
    std::copy(all.begin(), all.begin() + SEALED_NONCE_SIZE, nonce);
    // GCM decrypts in place: each plaintext byte takes its ciphertext byte's place.
    if (!gcm.open(std::span<const std::uint8_t, SEALED_NONCE_SIZE>(nonce), {}, body,
                  sealed.bytes().subspan(SEALED_NONCE_SIZE, body.size() - SEALED_TAG_SIZE)))
        return fail(VaultError::auth_failed());
    return body.size() - SEALED_TAG_SIZE;
}

Result<SecretBytes, VaultError> read_whole_file_secret(const std::filesystem::path& path, std::uint64_t limit,
                                                      const VaultError& too_large) {
    auto reader = FileReader::open(path);
    if (!reader) return fail(std::move(reader.error()));
    try {
        // Sized once when the size is known (an index runs to megabytes); the loop still reads to
        // the end, whatever the size turns out to be, and a stream is cut off at the limit.
        std::error_code size_error;
        const auto size = std::filesystem::file_size(path, size_error);
        if (!size_error && size > limit) return fail(too_large);
        SecretBytes content(!size_error && size < SIZE_MAX / 2 ? static_cast<std::size_t>(size) : 0);
        std::size_t used = 0;
        for (;;) {
            BVD_ASSERT(used <= content.size());
            if (used == content.size()) {
                // Full: a small read tells the end from a file that grew, before any growth.
                std::uint8_t probe[IO_BUFFER_SIZE];
                auto got = reader->read(probe);
                if (!got) return fail(std::move(got.error()));
                if (*got == 0) return content;
                if (*got > limit - used) return fail(too_large);
                // A stream of unknown length grows by copying, and while it is copied the old block
                // and the new one are both held: together they stay within the limit.
                const std::uint64_t room = limit - used;
                const std::uint64_t wanted = std::max<std::uint64_t>(used * 2, used + IO_BUFFER_SIZE);
                const std::uint64_t grown = std::min(wanted, room);
                if (grown < used + *got) return fail(too_large);
                SecretBytes larger(static_cast<std::size_t>(grown));
                std::copy(content.data(), content.data() + used, larger.data());
                content = std::move(larger);
                std::copy(probe, probe + *got, content.data() + used);
                used += *got;
                continue;
            }
            auto got = reader->read(content.bytes().subspan(used));
            if (!got) return fail(std::move(got.error()));
            if (*got == 0) break;
            used += *got;
        }
        content.resize(used);
        return content;
    } catch (const std::bad_alloc&) {
        return fail(VaultError::io_errno(ENOMEM));
    }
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
