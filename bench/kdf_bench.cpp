// Key derivation of one slot (64 MiB, 3 passes): one lane against libsodium's crypto_pwhash on the
// same inputs, four lanes against libargon2 computing the same four lanes on one thread.
#include <argon2.h>
#include <sodium.h>

#include <array>
#include <cstring>

#include <bvd/vault.h>

#include "bench_table.h"

namespace {

using bvd::bench::Comparison;
using bvd::bench::Limit;

// The "ñ" takes more than one byte in UTF-8, so lengths passed to the libraries come from size(),
// which counts bytes and not characters.
constexpr std::string_view PASSPHRASE = "contraseña de prueba, larga como una frase";
// Sixteen bytes is exactly what crypto_pwhash reads: it takes no salt length, so a shorter array
// would be read past its end.
constexpr std::array<std::uint8_t, 16> SALT = {0x51, 0x3a, 0x07, 0xc4, 0x9e, 0x22, 0x6b, 0xf0,
                                               0x18, 0x83, 0x4d, 0xe5, 0x2c, 0x90, 0x77, 0x0b};

// Memory is counted in KiB: 64 * 1024 gives 64 MiB, and a smoke run takes 1 MiB and a single pass.
// Both sides of each comparison take their cost from here, so they cannot drift apart.
bvd::KdfParams cost(std::uint32_t lanes) {
    if (bvd::bench::smoke_run()) return {1024, 1, lanes};
    return {64 * 1024, 3, lanes};
}

std::span<const std::uint8_t> passphrase() {
    return {reinterpret_cast<const std::uint8_t*>(PASSPHRASE.data()), PASSPHRASE.size()};
}

// `lanes` comes from the extra argument given at registration, so one function serves both the
// 1-lane and the 4-lane benchmark.
void derive(benchmark::State& state, std::uint32_t lanes) {
    for (auto _ : state) {
        auto key = bvd::derive_slot_key(passphrase(), SALT, cost(lanes));
        if (!key) state.SkipWithError(key.error().display().c_str());
        benchmark::DoNotOptimize(key);
    }
}

void sodium_one_lane(benchmark::State& state) {
    // A repeated sodium_init returns 1, not an error, so only negative results count as failure.
    if (sodium_init() < 0) state.SkipWithError("sodium_init failed");
    const bvd::KdfParams p = cost(1);
    std::array<std::uint8_t, 32> out{};
    for (auto _ : state) {
        // libsodium wants the memory in bytes, so 65536 KiB becomes 67108864; widening to size_t
        // first keeps the product out of 32-bit arithmetic. It has no lane parameter and always
        // uses one, hence cost(1).
        if (crypto_pwhash(out.data(), out.size(), PASSPHRASE.data(), PASSPHRASE.size(), SALT.data(), p.t_cost,
                          std::size_t{p.m_cost} * 1024, crypto_pwhash_ALG_ARGON2ID13) != 0)
            state.SkipWithError("crypto_pwhash failed");
        benchmark::DoNotOptimize(out);
    }
}

// Goes through argon2_ctx because the simpler libargon2 calls set threads equal to lanes. Lanes
// are part of the hash input and change the key; threads only change how the work is spread.
int argon2_threads(const bvd::KdfParams& p, std::uint32_t threads, std::array<std::uint8_t, 32>& out) {
    // Zeroing leaves the secret, associated data and allocator callbacks unset and the flags at
    // their default.
    argon2_context ctx{};
    ctx.out = out.data();
    ctx.outlen = out.size();
    // The context's pointers are not const, but with the default flags libargon2 does not wipe the
    // password, so the constant is not written to.
    ctx.pwd = const_cast<std::uint8_t*>(passphrase().data());
    ctx.pwdlen = static_cast<std::uint32_t>(PASSPHRASE.size());
    ctx.salt = const_cast<std::uint8_t*>(SALT.data());
    ctx.saltlen = SALT.size();
    ctx.t_cost = p.t_cost;
    ctx.m_cost = p.m_cost;
    ctx.lanes = p.p_cost;
    ctx.threads = threads;
    ctx.version = ARGON2_VERSION_13;
    return argon2_ctx(&ctx, Argon2_id);
}

void argon2_four_lanes_one_thread(benchmark::State& state) {
    std::array<std::uint8_t, 32> out{};
    for (auto _ : state) {
        if (argon2_threads(cost(4), 1, out) != ARGON2_OK) state.SkipWithError("argon2_ctx failed");
        benchmark::DoNotOptimize(out);
    }
}

// libargon2 alone with two threads: shows what two cores give at all while the bench runs.
void argon2_four_lanes_two_threads(benchmark::State& state) {
    std::array<std::uint8_t, 32> out{};
    for (auto _ : state) {
        if (argon2_threads(cost(4), 2, out) != ARGON2_OK) state.SkipWithError("argon2_ctx failed");
        benchmark::DoNotOptimize(out);
    }
}

// The comparison means nothing if the outputs differ: check that once before timing.
bool outputs_agree() {
    auto one = bvd::derive_slot_key(passphrase(), SALT, cost(1));
    auto four = bvd::derive_slot_key(passphrase(), SALT, cost(4));
    std::array<std::uint8_t, 32> sodium{}, single{};
    // The results must be checked before bytes() is read below, and libsodium initialised before
    // crypto_pwhash.
    if (sodium_init() < 0 || !one || !four) return false;
    const bvd::KdfParams p = cost(1);
    if (crypto_pwhash(sodium.data(), sodium.size(), PASSPHRASE.data(), PASSPHRASE.size(), SALT.data(), p.t_cost,
                      std::size_t{p.m_cost} * 1024, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return false;
    // One thread is enough here, since the two-thread run yields the same key.
    if (argon2_threads(cost(4), 1, single) != ARGON2_OK) return false;
    return std::memcmp(one->bytes().data(), sodium.data(), 32) == 0 &&
           std::memcmp(four->bytes().data(), single.data(), 32) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!outputs_agree()) {
        std::fprintf(stderr, "kdf_bench: derived keys differ from the references\n");
        return 1;
    }
    const int reps = bvd::bench::repetitions(15);
    auto timed = [reps](benchmark::internal::Benchmark* b) {
        // Each repetition times a single derivation. Wall-clock time is needed because CPU time of
        // the main thread would leave out work done on other threads.
        b->Iterations(1)->Repetitions(reps)->UseRealTime()->Unit(benchmark::kMillisecond);
    };
    timed(benchmark::RegisterBenchmark("kdf_one_lane_derive_slot_key", derive, 1u));
    timed(benchmark::RegisterBenchmark("kdf_one_lane_libsodium", sodium_one_lane));
    timed(benchmark::RegisterBenchmark("kdf_four_lanes_derive_slot_key", derive, 4u));
    timed(benchmark::RegisterBenchmark("kdf_four_lanes_libargon2_one_thread", argon2_four_lanes_one_thread));
    timed(benchmark::RegisterBenchmark("kdf_four_lanes_libargon2_two_threads", argon2_four_lanes_two_threads));

    // The benchmark names here repeat the registered ones and must change with them. Two threads
    // sharing four lanes perfectly would take 0.50 of the one-thread time, so 0.60 leaves some
    // room for overhead.
    const std::vector<Comparison> table = {
        {"1. Argon2id, 1 lane, 64 MiB, t=3: derive_slot_key", "kdf_one_lane_derive_slot_key",
         "libsodium crypto_pwhash, same inputs", {"kdf_one_lane_libsodium"}, Limit::TimeAtMost, 1.05},
        {"1. Argon2id, 4 lanes, 64 MiB, t=3: derive_slot_key", "kdf_four_lanes_derive_slot_key",
         "libargon2, same 4 lanes on 1 thread", {"kdf_four_lanes_libargon2_one_thread"}, Limit::TimeAtMost, 0.60},
        {"1. (machine check) libargon2 alone, 4 lanes on 2 threads", "kdf_four_lanes_libargon2_two_threads",
         "libargon2, same 4 lanes on 1 thread", {"kdf_four_lanes_libargon2_one_thread"}, Limit::TimeAtMost, 0.60},
    };
    return bvd::bench::run_and_report(argc, argv, table);
}
