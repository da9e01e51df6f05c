// How an open folder's index records are laid out and read; not part of the public interface.
#pragma once

#include "bvd/vault.h"
#include "bvd/contract.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace bvd {

// One node of the index as the open folder keeps it: the numbers, the name's head for ordering,
// and where the node's text sits in the index text (its strings are read from there when needed).
struct IndexRecord {
    std::uint64_t ino = 0;
    std::uint64_t parent = 0;
    std::uint64_t size = 0;
    std::uint64_t mtime = 0;
    std::uint64_t head[2] = {0, 0};  // the name's first 16 bytes, big-endian, zero-padded
    std::uint64_t at_and_flags = 0;  // the node's offset in the index text (low 56 bits) and flags
    std::uint32_t name_at = 0;       // the name's offset from the node's start, or its slot in `names`
    std::uint32_t name_size = 0;
};

// An open folder's index: the decrypted index text itself, one record per node ordered by (parent,
// name bytes, position in the index) so that each folder's children are one range, and a flat
// table from each ino to its last record.
struct FolderIndex {
    SecretBytes bytes;                 // holds the index text
    std::size_t text_at = 0;
    std::size_t text_size = 0;
    std::vector<IndexRecord> records;
    std::vector<std::string> names;    // names that are not their own bytes in the text (escaped)
    std::vector<Node> nodes;           // nodes given as records instead of text (an unusual index)
    std::vector<std::uint32_t> by_ino; // open addressing: record positions, or EMPTY
    std::uint64_t seed = 0;            // keys the ino hash, so no index can choose its collisions
    std::size_t ino_count = 0;
};

// The vault's index; an empty one while nothing was loaded.
const FolderIndex& index_of(const Vault& vault);

}  // namespace bvd

namespace bvd::index_record {

// at_and_flags: the low 56 bits locate the node, the high bits say how.
inline constexpr std::uint64_t AT_MASK = (1ull << 56) - 1;
inline constexpr std::uint64_t IS_DIR = 1ull << 56;           // the node is a folder (as its ino's last node says)
inline constexpr std::uint64_t LISTED = 1ull << 57;           // the last node with its parent and name, not the root
inline constexpr std::uint64_t EVER_DIR = 1ull << 58;         // on an ino's last node: some node with that ino is a folder
inline constexpr std::uint64_t NAME_KEPT_APART = 1ull << 59;  // the name is names[name_at]
inline constexpr std::uint64_t NODE_KEPT = 1ull << 60;        // the node is nodes[at], not text

inline std::uint64_t at(const IndexRecord& r) { return r.at_and_flags & AT_MASK; }
inline bool has(const IndexRecord& r, std::uint64_t flag) { return (r.at_and_flags & flag) != 0; }

// The first 16 bytes of a name as two big-endian numbers, zero-padded: comparing these orders
// names as comparing their bytes does, except that a tie needs the whole names.
inline void set_head(IndexRecord& r, std::string_view name) {
    unsigned char bytes[16] = {};
    std::memcpy(bytes, name.data(), std::min<std::size_t>(name.size(), 16));
    for (int half = 0; half < 2; ++half) {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v = (v << 8) | bytes[half * 8 + i];
        r.head[half] = v;
    }
}

inline std::string_view text_of(const FolderIndex& index) {
    return {reinterpret_cast<const char*>(index.bytes.data()) + index.text_at, index.text_size};
}

// A record points into the index it was built from: its node, name or text is there.
inline std::string_view name_of(const FolderIndex& index, const IndexRecord& r) {
    if (has(r, NODE_KEPT)) {
        BVD_ASSERT(at(r) < index.nodes.size());
        return index.nodes[at(r)].name;
    }
    if (has(r, NAME_KEPT_APART)) {
        BVD_ASSERT(r.name_at < index.names.size());
        return index.names[r.name_at];
    }
    BVD_ASSERT(at(r) + r.name_at + r.name_size <= index.text_size);
    return {reinterpret_cast<const char*>(index.bytes.data()) + index.text_at + at(r) + r.name_at, r.name_size};
}

}  // namespace bvd::index_record
