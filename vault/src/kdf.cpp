// Argon2id key derivation for one key slot. The single entry point for every slot of both
// formats. libsodium's optimised Argon2id takes the slots it can (one lane, a 16-byte salt: the
// common case); libargon2 takes every other slot and computes its lanes on parallel threads.
// Both give the same bytes for the same inputs.
#include "bvd/vault.h"
#include "no_throw.h"

#include <argon2.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <thread>

namespace bvd {
namespace {

constexpr std::uint32_t THREADED_ARGON2_MIN_KIB = 8 * 1024;

// The bytes Argon2 will reserve: m_cost rounded down to whole segments, never under 8 per lane.
std::uint64_t argon2_memory_bytes(const KdfParams& p) {
    const std::uint64_t lanes = std::max<std::uint32_t>(p.p_cost, 1);
    std::uint64_t blocks = std::max<std::uint64_t>(p.m_cost, 2 * ARGON2_SYNC_POINTS * lanes);
    blocks = blocks / (lanes * ARGON2_SYNC_POINTS) * (lanes * ARGON2_SYNC_POINTS);
    return blocks * 1024;  // one Argon2 block is 1 KiB
}

// A slot may ask for up to 4 TiB. Linux hands out such a block lazily and then swaps or kills the
// process while Argon2 fills it, so requests beyond half the physical memory are refused up front.
std::uint64_t argon2_memory_limit() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) return std::uint64_t{1} << 30;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size) / 2;
}

std::string plain_argon2_text(int code) {
    std::string text = argon2_error_message(code);
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// libsodium's crypto_pwhash covers one lane with a salt of exactly 16 bytes, within its own bounds.
bool sodium_can_derive(std::span<const std::uint8_t> passphrase, std::span<const std::uint8_t> salt,
                       const KdfParams& p) {
    const std::uint64_t memlimit = std::uint64_t{p.m_cost} * 1024;
    return p.p_cost == 1 && salt.size() == crypto_pwhash_argon2id_SALTBYTES &&
           passphrase.size() <= crypto_pwhash_argon2id_PASSWD_MAX &&
           p.t_cost >= crypto_pwhash_argon2id_OPSLIMIT_MIN && p.t_cost <= crypto_pwhash_argon2id_OPSLIMIT_MAX &&
           memlimit >= crypto_pwhash_argon2id_MEMLIMIT_MIN && memlimit <= crypto_pwhash_argon2id_MEMLIMIT_MAX;
}

bool sodium_derive(std::span<const std::uint8_t> passphrase, std::span<const std::uint8_t> salt, const KdfParams& p,
                   DataKey& key) {
    if (sodium_init() < 0) return false;
    auto out = key.mutable_bytes();
    // An empty span may carry a null pointer, which crypto_pwhash declares it never takes.
    const char no_passphrase = 0;
    const char* passwd = passphrase.empty() ? &no_passphrase : reinterpret_cast<const char*>(passphrase.data());
    return crypto_pwhash(out.data(), out.size(), passwd, passphrase.size(),
                         salt.data(), p.t_cost, static_cast<std::size_t>(std::uint64_t{p.m_cost} * 1024),
                         crypto_pwhash_ALG_ARGON2ID13) == 0;
}

}  // namespace

static Result<DataKey, VaultError> derive_slot_key_body(std::span<const std::uint8_t> passphrase,
                                                        std::span<const std::uint8_t> salt, const KdfParams& params) {
    if (passphrase.size() > ARGON2_MAX_PWD_LENGTH) return fail(VaultError::kdf("password is too long"));
    if (salt.size() > ARGON2_MAX_SALT_LENGTH) return fail(VaultError::kdf("salt is too long"));
    if (params.p_cost >= 1 && argon2_memory_bytes(params) > argon2_memory_limit())
        return fail(VaultError::kdf("memory cost is more than this computer can reserve"));

    DataKey key;
    // Should libsodium refuse (memory it cannot reserve), libargon2 runs and names the reason.
    if (sodium_can_derive(passphrase, salt, params) && sodium_derive(passphrase, salt, params, key)) return key;
    key.wipe();

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    argon2_context ctx{};
    ctx.out = key.mutable_bytes().data();
    ctx.outlen = static_cast<std::uint32_t>(KEY_SIZE);
    // Argon2 only reads the password and salt unless asked to clear them (flags stay default).
    ctx.pwd = const_cast<std::uint8_t*>(passphrase.data());
    ctx.pwdlen = static_cast<std::uint32_t>(passphrase.size());
    ctx.salt = const_cast<std::uint8_t*>(salt.data());
    ctx.saltlen = static_cast<std::uint32_t>(salt.size());
    ctx.t_cost = params.t_cost;
    ctx.m_cost = params.m_cost;
    ctx.lanes = params.p_cost;
    // Same output for any thread count. libargon2 starts fresh threads for each of the 4 slices of
    // every pass; under about 8 MiB a slice is too short to pay for that (measured: 2 MiB with 96
    // passes took 1.7x as long on two threads as on one, 64 MiB with 3 passes 0.6x).
    const bool worth_threads = params.m_cost >= THREADED_ARGON2_MIN_KIB;
    ctx.threads = worth_threads ? std::max(1u, std::min(params.p_cost, cores)) : 1u;
    ctx.version = ARGON2_VERSION_13;
    ctx.flags = ARGON2_DEFAULT_FLAGS;

    const int rc = argon2_ctx(&ctx, Argon2_id);
    if (rc != ARGON2_OK) {
        key.wipe();
        return fail(VaultError::kdf(plain_argon2_text(rc)));
    }
    return key;
}

Result<DataKey, VaultError> derive_slot_key(std::span<const std::uint8_t> passphrase,
                                            std::span<const std::uint8_t> salt, const KdfParams& params) {
    return without_throwing([&] { return derive_slot_key_body(passphrase, salt, params); });
}

}  // namespace bvd
