// Small helpers over ByteReader shared by the container and protected-folder readers.
#pragma once

#include "bvd/vault.h"

namespace bvd {

// Fills as much of `out` as the stream holds: stops only when `out` is full or the stream ends.
// Returns the number of bytes read.
Result<std::size_t, VaultError> read_up_to(ByteReader& reader, std::span<std::uint8_t> out);

// Fills all of `out`; a stream that ends first is an Io error ("unexpected end of file").
Result<void, VaultError> read_exact(ByteReader& reader, std::span<std::uint8_t> out);

inline constexpr const char* UNEXPECTED_EOF_TEXT = "unexpected end of file";

inline std::uint32_t load_be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

inline void store_be32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

}  // namespace bvd
