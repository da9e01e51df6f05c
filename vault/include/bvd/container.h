// ".bvd" containers: header, unlock, and the authenticated stream.
#pragma once

#include "bvd/errors.h"
#include "bvd/output.h"
#include "bvd/records.h"
#include "bvd/result.h"
#include "bvd/secrets.h"
#include "bvd/streams.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bvd {

inline constexpr std::size_t NONCE_PREFIX_SIZE = 8;
using NoncePrefix = std::array<std::uint8_t, NONCE_PREFIX_SIZE>;

inline constexpr std::size_t CHUNK_PLAINTEXT_MAX = 65536;
inline constexpr std::size_t CHUNK_TAG_SIZE = 16;
inline constexpr std::size_t CHUNK_CIPHERTEXT_MAX = CHUNK_PLAINTEXT_MAX + CHUNK_TAG_SIZE;

// Reads and checks the preamble and the header; leaves `reader` at the first byte of the stream.
Result<FileHeader, VaultError> read_file_header(ByteReader& reader);
Result<NoncePrefix, VaultError> decode_nonce_prefix(std::string_view nonce_prefix_b64);

// Argon2id (v0x13) of one slot: the 32-byte key-encryption key.
Result<DataKey, VaultError> derive_slot_key(std::span<const std::uint8_t> passphrase,
                                            std::span<const std::uint8_t> salt, const KdfParams& params);
// Tries the passphrase slots in order; any failure of a slot moves on to the next one.
Result<DataKey, VaultError> unlock_data_key(const std::vector<KeySlot>& slots,
                                            std::span<const std::uint8_t> passphrase);

// Appends each verified chunk's plaintext to `out`.
Result<void, VaultError> decrypt_stream_to_memory(const DataKey& key, const NoncePrefix& prefix,
                                                  ByteReader& reader, std::vector<std::uint8_t>& out);
// Writes each verified chunk's plaintext to `writer`, then flushes it after the final chunk.
Result<void, VaultError> decrypt_stream_to_writer(const DataKey& key, const NoncePrefix& prefix,
                                                  ByteReader& reader, ByteWriter& writer);

// A container past its header: the header, the data key it unlocked and its stream's nonce prefix.
struct OpenContainer {
    FileHeader header;
    DataKey key;
    NoncePrefix prefix{};
};
// The steps every whole-container operation starts with: header, unlock, nonce prefix; each
// step's own error as it is. Leaves `container` at the first chunk of the stream.
Result<OpenContainer, VaultError> open_container(ByteReader& container, std::span<const std::uint8_t> passphrase);

// open_container, then every verified chunk's plaintext into `writer` (flushed at the end).
// Returns the header's original_name.
Result<std::string, VaultError> decrypt_container_to_writer(ByteReader& container,
                                                            std::span<const std::uint8_t> passphrase,
                                                            ByteWriter& writer);

// True when both paths name one existing file (symbolic links followed).
bool is_same_file(const std::filesystem::path& a, const std::filesystem::path& b);
inline constexpr const char* OUTPUT_IS_INPUT_TEXT = "the output is the encrypted file itself";
// Keeps an encrypted file from being replaced by its own plaintext.
OutputGuard input_guard(const std::filesystem::path& input);

// Returns the header's original_name. The output appears only once the whole stream has verified.
// An output that is the input file itself is refused before anything is written.
Result<std::string, VaultError> decrypt_file_to_path(const std::filesystem::path& input,
                                                     const std::filesystem::path& output,
                                                     std::span<const std::uint8_t> passphrase,
                                                     const ProgressFn& progress = {},
                                                     TemporaryNames* temporaries = nullptr);

struct DecryptedFile {
    std::vector<std::uint8_t> plaintext;
    std::string original_name;
};
Result<DecryptedFile, VaultError> decrypt_file_to_memory(const std::filesystem::path& input,
                                                         std::span<const std::uint8_t> passphrase);

}  // namespace bvd
