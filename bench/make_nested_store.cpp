// bvd_bench_nested_store OUTPUT DEPTH: a protected folder of DEPTH folders each inside the last,
// with one file at the bottom, for bench/run-all's memory measurement of `bvd ls`; its passphrase
// is bvd::bench::BENCH_PASSPHRASE and its Argon2 cost the cheapest.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "big_container.h"
#include "support/folder_fixture.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT DEPTH\n", argv[0]);
        return 2;
    }
    try {
        const std::uint64_t depth = std::strtoull(argv[2], nullptr, 10);
        bvd::test::FolderRecipe recipe;
        recipe.passphrase = std::string(bvd::bench::BENCH_PASSPHRASE);
        for (std::uint64_t i = 0; i < depth; ++i) recipe.nodes.push_back(bvd::test::folder_node(i + 2, i + 1, "carpeta"));
        recipe.nodes.push_back(bvd::test::file_node(depth + 2, depth + 1, "fondo.txt", bvd::fixtures::bytes_of("fondo")));
        bvd::test::write_folder(argv[1], recipe);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
