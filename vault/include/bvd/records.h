// The records a container or a protected folder stores, and their strict readers.
#pragma once

#include "bvd/errors.h"
#include "bvd/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bvd {

enum class SlotKind { Passphrase, Recovery, Online };

struct KdfParams {
    std::uint32_t m_cost = 0;  // KiB
    std::uint32_t t_cost = 0;  // passes
    std::uint32_t p_cost = 0;  // lanes
};

struct WrappedKey {
    std::string nonce_b64;
    std::string ct_b64;
};

struct KeySlot {
    SlotKind kind = SlotKind::Passphrase;
    KdfParams kdf;
    std::string salt_b64;
    WrappedKey wrapped;
};

struct FileHeader {
    std::vector<KeySlot> slots;
    std::string nonce_prefix_b64;
    std::string original_name;
    std::optional<std::string> export_id;
};

struct VaultHeader {
    std::string magic;
    std::uint16_t version = 0;
    std::vector<KeySlot> slots;
};

struct Node {
    std::uint64_t ino = 0;
    std::uint64_t parent = 0;
    std::string name;
    bool is_dir = false;
    std::string blob_id;
    std::string prefix_b64;
    std::uint64_t size = 0;
    std::uint64_t mtime = 0;
};

struct IndexFile {
    std::uint64_t next_ino = 0;
    std::vector<Node> nodes;
};

// One entry of a folder's listing. The name is a view into the open Vault it was listed from and
// is valid while that Vault lives, unchanged.
struct DirEntry {
    std::string_view name;
    std::uint64_t ino = 0;
    std::uint64_t size = 0;
    std::uint64_t mtime = 0;
    bool is_dir = false;
};

// The strict record reader: one JSON value, exact keys, unknown keys skipped, duplicate and
// missing keys rejected, records given as arrays accepted, unsigned widths checked.
// Errors are Serialization with the reader's plain text.
Result<FileHeader, VaultError> parse_file_header(std::string_view json);
Result<VaultHeader, VaultError> parse_vault_header(std::string_view json);
Result<IndexFile, VaultError> parse_index_file(std::string_view json);

// Strict RFC 4648 Base64 (standard alphabet, "=" padding required, canonical). The error is the
// decoder's plain text.
Result<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text);

}  // namespace bvd
