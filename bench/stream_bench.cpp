// Decryption of a 512 MiB container: into memory against a bare AES-256-GCM loop over the same
// chunks (no framing, no I/O), and into a file from the page cache against that loop plus a
// durable file-to-file copy of the same bytes. The container's slot uses the cheapest Argon2
// costs, so the key derivation takes no part in these figures.
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include <bvd/vault.h>

#include "bench_table.h"
#include "big_container.h"
#include "support/fixture_writer.h"

namespace {

using bvd::bench::Comparison;
using bvd::bench::Limit;

struct Chunk {
    std::size_t body = 0;  // offset of the ciphertext in the container
    std::uint32_t length = 0;
    std::uint8_t flag = 0;
};

struct Fixture {
    std::filesystem::path folder;
    std::filesystem::path container;
    std::vector<std::uint8_t> bytes;  // the whole container, read once (this also warms the page cache)
    std::size_t stream_start = 0;
    std::uint64_t plain_size = 0;
    bvd::DataKey key;
    bvd::NoncePrefix prefix{};
    std::vector<Chunk> chunks;
    std::vector<std::uint8_t> memory_out;     // reused by the library: its pages stay resident
    std::vector<std::uint8_t> reference_out;  // the same for the bare loop
};

Fixture* fixture = nullptr;

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void build_fixture(Fixture& f) {
    f.plain_size = bvd::bench::smoke_run() ? (4u << 20) : (512u << 20);
    f.folder = bvd::bench::fresh_bench_folder("stream");
    f.container = f.folder / "c512.bvd";
    bvd::bench::write_container(f.container, f.plain_size, bvd::fixtures::CHEAP_KDF);

    std::ifstream in(f.container, std::ios::binary);
    f.bytes.assign(std::istreambuf_iterator<char>(in), {});
    bvd::MemoryReader reader(f.bytes);
    auto passphrase = bvd::fixtures::bytes_of(bvd::bench::BENCH_PASSPHRASE);
    auto opened = bvd::open_container(reader, passphrase);
    f.key = std::move(opened->key);
    f.prefix = opened->prefix;
    f.stream_start = reader.position();

    for (std::size_t at = f.stream_start;;) {
        Chunk c{at + 5, be32(&f.bytes[at + 1]), f.bytes[at]};
        f.chunks.push_back(c);
        at += 5 + c.length;
        if (c.flag == 1) break;
    }
    f.memory_out.resize(f.plain_size);
    f.reference_out.resize(f.plain_size);
}

std::span<const std::uint8_t> stream_bytes() {
    return std::span<const std::uint8_t>(fixture->bytes).subspan(fixture->stream_start);
}

void stream_to_memory(benchmark::State& state) {
    for (auto _ : state) {
        fixture->memory_out.clear();  // keeps the capacity
        bvd::MemoryReader reader(stream_bytes());
        auto done = bvd::decrypt_stream_to_memory(fixture->key, fixture->prefix, reader, fixture->memory_out);
        if (!done || fixture->memory_out.size() != fixture->plain_size) state.SkipWithError("decryption failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture->plain_size));
}

// The bare loop over the same chunks; with GROWING it appends to a std::vector the way the
// library's output must grow (resize, which zero-fills the room before the decryption fills it).
template <bool GROWING>
void bare_loop(benchmark::State& state) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, fixture->key.bytes().data(), nullptr);
    std::uint8_t nonce[12];
    std::memcpy(nonce, fixture->prefix.data(), 8);
    std::uint8_t aad[5];
    for (auto _ : state) {
        bool ok = true;
        std::vector<std::uint8_t>& grown = fixture->memory_out;  // keeps its capacity, like the library's
        grown.clear();
        std::uint8_t* out = fixture->reference_out.data();
        std::uint32_t counter = 0;
        for (const Chunk& c : fixture->chunks) {
            for (int i = 0; i < 4; ++i) nonce[8 + i] = aad[i] = static_cast<std::uint8_t>(counter >> (24 - 8 * i));
            aad[4] = c.flag;
            const int ct = static_cast<int>(c.length - 16);
            if (GROWING) {
                grown.resize(grown.size() + static_cast<std::size_t>(ct));
                out = grown.data() + grown.size() - ct;
            }
            int len = 0;
            ok &= EVP_DecryptInit_ex(ctx, nullptr, nullptr, nullptr, nonce) == 1;
            ok &= EVP_DecryptUpdate(ctx, nullptr, &len, aad, 5) == 1;
            ok &= EVP_DecryptUpdate(ctx, out, &len, &fixture->bytes[c.body], ct) == 1;
            ok &= EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, &fixture->bytes[c.body + ct]) == 1;
            ok &= EVP_DecryptFinal_ex(ctx, out + ct, &len) == 1;
            if (!GROWING) out += ct;
            ++counter;
        }
        if (!ok) state.SkipWithError("bare loop failed");
        benchmark::DoNotOptimize(fixture->reference_out.data());
        benchmark::DoNotOptimize(grown.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture->plain_size));
}

void file_to_path(benchmark::State& state) {
    const auto output = fixture->folder / "out.bin";
    const auto passphrase = bvd::fixtures::bytes_of(bvd::bench::BENCH_PASSPHRASE);
    for (auto _ : state) {
        auto name = bvd::decrypt_file_to_path(fixture->container, output, passphrase);
        if (!name) state.SkipWithError(name.error().display().c_str());
        state.PauseTiming();
        std::filesystem::remove(output);
        state.ResumeTiming();
    }
}

// What any careful copy does: read, write, make it durable (the library's output is fsynced too).
void file_copy(benchmark::State& state) {
    const auto output = fixture->folder / "copy.bin";
    std::vector<std::uint8_t> buffer(64 * 1024);
    for (auto _ : state) {
        const int in = ::open(fixture->container.c_str(), O_RDONLY | O_CLOEXEC);
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        bool ok = in >= 0 && out >= 0;
        for (ssize_t n; ok && (n = ::read(in, buffer.data(), buffer.size())) > 0;)
            ok = ::write(out, buffer.data(), static_cast<std::size_t>(n)) == n;
        ok = ok && ::fsync(out) == 0;
        if (in >= 0) ::close(in);
        if (out >= 0) ok = ::close(out) == 0 && ok;
        if (!ok) state.SkipWithError("copy failed");
        state.PauseTiming();
        std::filesystem::remove(output);
        state.ResumeTiming();
    }
}

}  // namespace

int main(int argc, char** argv) {
    Fixture f;
    build_fixture(f);
    fixture = &f;

    const int reps = bvd::bench::repetitions(11);
    auto timed = [reps](benchmark::internal::Benchmark* b) {
        b->Iterations(1)->Repetitions(reps)->UseRealTime()->Unit(benchmark::kMillisecond);
    };
    timed(benchmark::RegisterBenchmark("stream_to_memory", stream_to_memory));
    timed(benchmark::RegisterBenchmark("bare_gcm_loop", bare_loop<false>));
    timed(benchmark::RegisterBenchmark("bare_gcm_loop_growing_vector", bare_loop<true>));
    timed(benchmark::RegisterBenchmark("file_to_path", file_to_path));
    timed(benchmark::RegisterBenchmark("file_copy", file_copy));

    const std::vector<Comparison> table = {
        {"2. decrypt_stream_to_memory, 512 MiB (rate)", "stream_to_memory",
         "bare OpenSSL AES-256-GCM loop, same chunks", {"bare_gcm_loop"}, Limit::RateAtLeast, 0.85},
        {"2. (interface check) the bare loop appending to a std::vector, as the output must grow",
         "bare_gcm_loop_growing_vector", "bare OpenSSL AES-256-GCM loop, same chunks", {"bare_gcm_loop"},
         Limit::RateAtLeast, 0.85},
        {"3. decrypt_file_to_path, 512 MiB, page cache", "file_to_path",
         "bare loop + file copy (read, write, fsync)", {"bare_gcm_loop", "file_copy"}, Limit::TimeAtMost, 1.20},
    };
    const int status = bvd::bench::run_and_report(argc, argv, table);
    std::filesystem::remove_all(f.folder);
    return status;
}
