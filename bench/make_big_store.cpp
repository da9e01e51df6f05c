// bvd_bench_big_store OUTPUT files COUNT: a protected folder whose folder "datos" holds COUNT files
// (the benches' big index; no blob is written, the tree is all there is to show).
// bvd_bench_big_store OUTPUT bytes SIZE: a protected folder holding one file "grande.bin" of SIZE
// bytes, its blob written chunk by chunk (never whole in memory); prints the plaintext's SHA-256.
// Both under the test fixtures' usual passphrase ("clave de prueba") and the cheapest Argon2 costs,
// for the end-to-end ping checks (tests/e2e/ping_million.sh, ping_extract.sh).
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "big_index.h"
#include "support/folder_fixture.h"

namespace {

namespace fs = std::filesystem;
using bvd::fixtures::Bytes;

void write_many_files(const fs::path& root, std::size_t files) {
    bvd::test::FolderRecipe recipe;
    recipe.with_index = false;
    const bvd::KeyBytes key = bvd::test::write_folder(root, recipe);
    const std::string text = bvd::bench::index_text(bvd::bench::big_index(files));
    bvd::fixtures::write_file(root / "index", bvd::fixtures::sealed_blob(key, bvd::fixtures::bytes_of(text)));
    std::printf("%zu bytes of index\n", text.size());
}

void write_big_file(const fs::path& root, std::uint64_t size) {
    constexpr std::uint64_t INO = 2;
    bvd::test::FolderRecipe recipe;
    bvd::test::FixtureNode node = bvd::test::file_node(INO, bvd::ROOT_INO, "grande.bin", {});
    node.size = size;
    node.write_blob = false;
    recipe.nodes.push_back(node);
    const bvd::KeyBytes key = bvd::test::write_folder(root, recipe);

    const Bytes piece = bvd::fixtures::pattern(bvd::CHUNK_PLAINTEXT_MAX, 3);
    const bvd::NoncePrefix prefix = bvd::test::node_prefix(INO);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> hash(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!hash || EVP_DigestInit_ex(hash.get(), EVP_sha256(), nullptr) != 1) throw std::runtime_error("no SHA-256");
    std::ofstream out(bvd::test::blob_path(root, node), std::ios::binary | std::ios::trunc);
    // Full chunks, then a final one (empty when the size is a whole number of chunks).
    std::uint64_t left = size;
    for (std::uint32_t counter = 0;; ++counter) {
        const bool last = left < bvd::CHUNK_PLAINTEXT_MAX;
        const std::size_t n = last ? static_cast<std::size_t>(left) : bvd::CHUNK_PLAINTEXT_MAX;
        const Bytes sealed = bvd::fixtures::chunk(key, prefix, counter, last, std::span(piece).first(n));
        out.write(reinterpret_cast<const char*>(sealed.data()), static_cast<std::streamsize>(sealed.size()));
        EVP_DigestUpdate(hash.get(), piece.data(), n);
        if (last) break;
        left -= n;
    }
    out.close();
    if (!out) throw std::runtime_error("could not write the blob");
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(hash.get(), digest, &length);
    for (unsigned int i = 0; i < length; ++i) std::printf("%02x", digest[i]);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc == 4 ? argv[2] : "";
    if (what != "files" && what != "bytes") {
        std::fprintf(stderr, "usage: %s OUTPUT files COUNT | OUTPUT bytes SIZE\n", argv[0]);
        return 2;
    }
    try {
        const std::uint64_t n = std::strtoull(argv[3], nullptr, 10);
        if (what == "files")
            write_many_files(argv[1], n);
        else
            write_big_file(argv[1], n);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
