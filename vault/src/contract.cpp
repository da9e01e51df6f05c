/*
 * Reports a broken internal condition on stderr, flushes it, then aborts the process.
 */
#include "bvd/contract.h"

#include <cstdio>
#include <cstdlib>

namespace bvd {

void contract_failed(const char* file, int line, const char* condition) noexcept {
    std::fprintf(stderr, "%s:%d: internal contract broken: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}

}  // namespace bvd
