// bvd_bench_container OUTPUT BYTES M_COST T_COST P_COST: a container for bench/run-all's memory
// measurement of `bvd decrypt`; its passphrase is bvd::bench::BENCH_PASSPHRASE.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "big_container.h"

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s OUTPUT BYTES M_COST T_COST P_COST\n", argv[0]);
        return 2;
    }
    try {
        const bvd::KdfParams kdf{static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)),
                                 static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10)),
                                 static_cast<std::uint32_t>(std::strtoul(argv[5], nullptr, 10))};
        bvd::bench::write_container(argv[1], std::strtoull(argv[2], nullptr, 10), kdf);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
