/*
 * Writes encrypted containers of a chosen size for the benches and names the folders they go in.
 * Both public writers prepare one chunk's worth of plaintext and hand it to a shared routine,
 * which writes the header and then encrypts that same piece again for each chunk, so memory use
 * does not grow with the container.
 */
#include "big_container.h"

#include <fstream>
#include <random>
#include <stdexcept>

#include "support/fixture_writer.h"

namespace bvd::bench {

namespace {

// `piece` must hold at least CHUNK_PLAINTEXT_MAX bytes, since each full chunk takes that many from
// its start.
void write_chunks(const std::filesystem::path& path, std::uint64_t plain_size, const KdfParams& kdf,
                  std::string_view name, const fixtures::Bytes& piece) {
    const KeyBytes key = fixtures::test_key(42);
    const NoncePrefix prefix = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::string header = fixtures::file_header_json({fixtures::passphrase_slot(key, BENCH_PASSPHRASE, kdf)},
                                                          fixtures::base64(prefix), std::string(name));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const fixtures::Bytes start = fixtures::container(header, {});
    out.write(reinterpret_cast<const char*>(start.data()), static_cast<std::streamsize>(start.size()));

    std::uint64_t left = plain_size;
    for (std::uint32_t counter = 0;; ++counter) {
        // The strict comparison keeps the final chunk shorter than a full one. An exact multiple
        // therefore ends in an empty final chunk: 128 KiB gives two full chunks and an empty one,
        // and size 0 gives just the empty one.
        const bool last = left < CHUNK_PLAINTEXT_MAX;
        const std::size_t n = last ? static_cast<std::size_t>(left) : CHUNK_PLAINTEXT_MAX;
        const fixtures::Bytes c = fixtures::chunk(key, prefix, counter, last, std::span(piece).first(n));
        out.write(reinterpret_cast<const char*>(c.data()), static_cast<std::streamsize>(c.size()));
        if (last) break;
        left -= n;
    }
    // Closing flushes what is still buffered, so the check below also catches an error in the last
    // write.
    out.close();
    if (!out) throw std::runtime_error("could not write " + path.string());
}

}  // namespace

void write_container(const std::filesystem::path& path, std::uint64_t plain_size, const KdfParams& kdf) {
    write_chunks(path, plain_size, kdf, "datos.bin", fixtures::pattern(CHUNK_PLAINTEXT_MAX, 3));
}

void write_text_container(const std::filesystem::path& path, std::uint64_t plain_size, const KdfParams& kdf) {
    // 64 lines of 1,024 bytes: every chunk starts a line.
    fixtures::Bytes piece;
    const std::string line = "Informe de prueba, una linea de texto comun que se repite ";
    while (piece.size() < CHUNK_PLAINTEXT_MAX) {
        std::string l;
        while (l.size() + line.size() < 1023) l += line;
        // The 58-byte sentence fits 17 times (986 bytes); 37 dots and the newline complete the
        // 1,024.
        l.resize(1023, '.');
        l += '\n';
        piece.insert(piece.end(), l.begin(), l.end());
    }
    piece.resize(CHUNK_PLAINTEXT_MAX);
    write_chunks(path, plain_size, kdf, "notas.txt", piece);
}

std::filesystem::path fresh_bench_folder(std::string_view what) {
    const char* base = std::getenv("BVD_BENCH_TMP");
    // The random suffix keeps runs that share a base folder apart.
    std::filesystem::path folder = std::filesystem::path(base ? base : "/tmp") /
                                   ("bvd-bench-" + std::string(what) + "-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace bvd::bench
