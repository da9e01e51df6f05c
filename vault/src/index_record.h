// How an open folder's index records are laid out and read; not part of the public interface.
#pragma once

#include "bvd/vault.h"
#include "bvd/contract.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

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
