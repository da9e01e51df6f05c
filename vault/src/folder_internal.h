// Helpers shared by the protected-folder sources; not part of the public interface.
#pragma once

#include "bvd/vault.h"
#include "gcm.h"
#include "index_record.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace bvd::folder {

inline constexpr std::size_t SEALED_NONCE_SIZE = GCM_NONCE_SIZE;
inline constexpr std::size_t SEALED_TAG_SIZE = GCM_TAG_SIZE;

// A sealed blob is a 12-byte nonce, then AES-256-GCM ciphertext and its tag, with empty associated
// data. Decrypted where it lies: the plaintext's size is returned, and the plaintext starts at
// SEALED_NONCE_SIZE. Shorter than the nonce: Format "sealed blob too short"; any other failure:
// AuthFailed (and no plaintext is left in `sealed`).
Result<std::size_t, VaultError> open_sealed_in_place(const DataKey& key, SecretBytes& sealed);

// The whole content of a file, straight into wiped-on-release memory; past `limit` bytes (checked
// before reading where the file has a size) it fails with `too_large`. A stream grows by copying,
// and the blocks held at once never pass `limit` either, so one is refused from about half of it.
Result<SecretBytes, VaultError> read_whole_file_secret(const std::filesystem::path& path, std::uint64_t limit,
                                                      const VaultError& too_large);

// The whole content of a file, read through an 8 KiB buffer. A file of more than `limit` bytes
// (its size, when it has one, is checked before reading; a stream is cut off there) fails with
// `too_large`.
Result<std::vector<std::uint8_t>, VaultError> read_whole_file(const std::filesystem::path& path, std::uint64_t limit,
                                                              const VaultError& too_large);

// True when the path names an entry of any kind (the status query succeeds).
bool entry_exists(const std::filesystem::path& path);

// A blob_id comes from the index and becomes a path component: only one plain name is accepted,
// so no read can reach outside R/"blobs".
bool is_plain_blob_name(std::string_view blob_id);

// A file's numbers, as the last node the index gives for its ino says: NotFound for an unknown
// ino, IsADirectory for a folder.
Result<const IndexRecord*, FsError> file_node(const Vault& vault, std::uint64_t ino);

struct OpenBlob {
    NoncePrefix prefix{};
    FileReader reader;
};

// The node's nonce prefix and its blob opened for reading. Only called for a size above 0.
Result<OpenBlob, FsError> open_blob(const Vault& vault, const IndexRecord& record);

}  // namespace bvd::folder
