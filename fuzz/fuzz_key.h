// The key every fuzz harness and seed shares: with it fixed, mutated containers reach the chunk
// stream instead of stopping at the key slots (which would cost one Argon2id run per input).
#pragma once

#include <array>
#include <cstdint>

namespace bvd::fuzz {

inline constexpr std::array<std::uint8_t, 32> FIXED_KEY = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f};

// Used when a mutated header no longer carries a usable prefix, so the stream is still exercised.
inline constexpr std::array<std::uint8_t, 8> FALLBACK_PREFIX = {'f', 'u', 'z', 'z', 'p', 'r', 'e', 'f'};

}  // namespace bvd::fuzz
