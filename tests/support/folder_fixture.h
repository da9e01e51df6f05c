// Protected folders built on disk for tests, and small helpers for checking what is read out.
#pragma once

#include "bvd/vault.h"

#include <cstdint>
#include <span>
#include <string>

namespace bvd::test {

// Lower-case hex of the SHA-256 of `bytes`.
std::string sha256_hex(std::span<const std::uint8_t> bytes);

}  // namespace bvd::test
