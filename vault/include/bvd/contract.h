// Internal contracts: what a function's own callers inside this program promise it (a buffer's
// size, a state already reached). A broken one is a programmer's error, not bad input, so it stops
// the program at once with the place and the condition; bad input always stays an error value.
// Checked in tests and debug builds; where BVD_CONTRACTS is 0 (the release builds) the condition is
// not even evaluated.
#pragma once

#ifndef BVD_CONTRACTS
#define BVD_CONTRACTS 1
#endif

namespace bvd {
[[noreturn]] void contract_failed(const char* file, int line, const char* condition) noexcept;
}  // namespace bvd

#if BVD_CONTRACTS
#define BVD_ASSERT(condition) \
    ((condition) ? static_cast<void>(0) : ::bvd::contract_failed(__FILE__, __LINE__, #condition))
#else
#define BVD_ASSERT(condition) static_cast<void>(sizeof((condition) ? 1 : 0))
#endif
