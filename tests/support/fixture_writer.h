// A tiny writer of the two formats, for tests only: builds containers, key slots, sealed blobs and
// chunk streams from chosen keys, nonces and passphrases, so a test can make exactly the damaged
// or unusual input it needs. Uses OpenSSL for AES-256-GCM and libargon2's plain hash call for
// Argon2id, not the library's own code paths.
//
//   auto key = fixtures::test_key(7);
//   std::string header = fixtures::file_header_json({fixtures::passphrase_slot(key, "pw")},
//                                                   fixtures::base64(prefix), "a.txt");
//   auto bytes = fixtures::container(header, fixtures::chunk_stream(key, prefix, plaintext));
#pragma once

#include "bvd/vault.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bvd::fixtures {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view text);
std::string base64(std::span<const std::uint8_t> bytes);

// Deterministic test material: 32 bytes derived from `seed`, a byte pattern of any length.
KeyBytes test_key(std::uint8_t seed);
Bytes pattern(std::size_t size, std::uint8_t seed = 0);

// The cheapest legal costs (64 KiB, one pass, one lane): tests stay fast.
inline constexpr KdfParams CHEAP_KDF{64, 1, 1};

Bytes argon2id(std::string_view passphrase, std::span<const std::uint8_t> salt, const KdfParams& kdf);

// AES-256-GCM: ciphertext followed by the 16-byte tag.
Bytes gcm_seal(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
               std::span<const std::uint8_t> aad, std::span<const std::uint8_t> plaintext);

// A slot wrapping `data_key` (any length, so tests can wrap 31 bytes) under `passphrase`.
KeySlot passphrase_slot(std::span<const std::uint8_t> data_key, std::string_view passphrase,
                        const KdfParams& kdf = CHEAP_KDF, std::size_t salt_size = 16,
                        SlotKind kind = SlotKind::Passphrase);

std::string slot_json(const KeySlot& slot);
std::string slots_json(const std::vector<KeySlot>& slots);
std::string file_header_json(const std::vector<KeySlot>& slots, std::string_view nonce_prefix_b64,
                             std::string_view original_name,
                             std::optional<std::string_view> export_id = std::nullopt);

// "BVDX", version, header length, header text, then `stream`.
Bytes container(std::string_view header_json, std::span<const std::uint8_t> stream, std::uint16_t version = 2);

// One chunk with its flag and length in front; `final_chunk` selects flag 1.
Bytes chunk(std::span<const std::uint8_t> key, const NoncePrefix& prefix, std::uint32_t counter, bool final_chunk,
            std::span<const std::uint8_t> plaintext);
// The plaintext cut into pieces of `piece` bytes (the last one shorter, possibly empty, and final).
Bytes chunk_stream(std::span<const std::uint8_t> key, const NoncePrefix& prefix, std::span<const std::uint8_t> plaintext,
                   std::size_t piece = CHUNK_PLAINTEXT_MAX);

// The sealed-blob framing of a protected folder's index: 12-byte nonce, ciphertext, tag.
Bytes sealed_blob(std::span<const std::uint8_t> key, std::span<const std::uint8_t> plaintext, std::uint8_t nonce_seed = 1);

// A complete container of `plaintext` under one passphrase slot.
Bytes simple_container(std::string_view passphrase, std::span<const std::uint8_t> plaintext,
                       std::string_view original_name = "plain.bin");

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
Bytes read_file(const std::filesystem::path& path);
std::string sha256_hex(std::span<const std::uint8_t> bytes);

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
    // Names of everything in the folder, sorted.
    std::vector<std::string> entries() const;

private:
    std::filesystem::path path_;
};

}  // namespace bvd::fixtures
