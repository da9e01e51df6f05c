// derive_slot_key hands one-lane slots with 16-byte salts to libsodium and every other slot to
// libargon2 (lanes on parallel threads). Whichever computes it, the key must be the one that
// libargon2 computes on a single thread for the same inputs.
#include <argon2.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bvd/vault.h"

namespace bvd {
namespace {

struct KdfCase {
    const char* what;
    std::string passphrase;
    std::size_t salt_size;
    KdfParams kdf;
};

std::vector<std::uint8_t> salt_of(std::size_t size) {
    std::vector<std::uint8_t> salt(size);
    for (std::size_t i = 0; i < size; ++i) salt[i] = static_cast<std::uint8_t>(0xA0 + 13 * i);
    return salt;
}

std::string every_byte(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(i * 7);
    return s;
}

// The plain reference: libargon2, one thread, nothing else in the way.
std::vector<std::uint8_t> reference_key(const KdfCase& c, std::vector<std::uint8_t> salt) {
    std::vector<std::uint8_t> out(KEY_SIZE);
    std::string pwd = c.passphrase;
    argon2_context ctx{};
    ctx.out = out.data();
    ctx.outlen = static_cast<std::uint32_t>(out.size());
    ctx.pwd = reinterpret_cast<std::uint8_t*>(pwd.data());
    ctx.pwdlen = static_cast<std::uint32_t>(pwd.size());
    ctx.salt = salt.data();
    ctx.saltlen = static_cast<std::uint32_t>(salt.size());
    ctx.t_cost = c.kdf.t_cost;
    ctx.m_cost = c.kdf.m_cost;
    ctx.lanes = c.kdf.p_cost;
    ctx.threads = 1;
    ctx.version = ARGON2_VERSION_13;
    EXPECT_EQ(argon2_ctx(&ctx, Argon2_id), ARGON2_OK) << c.what;
    return out;
}

TEST(KdfBackends, EveryBackendGivesTheSingleThreadedReferenceKey) {
    const std::vector<KdfCase> cases = {
        // One lane, 16-byte salt: libsodium.
        {"typical slot", "clave de prueba", 16, {64, 1, 1}},
        {"least memory", "clave", 16, {8, 1, 1}},
        {"memory rounded down to whole segments", "clave", 16, {1001, 3, 1}},
        {"empty passphrase", "", 16, {64, 2, 1}},
        {"long passphrase of every byte value", every_byte(1000), 16, {256, 2, 1}},
        {"several passes over 16 MiB", "frase de paso", 16, {16 * 1024, 3, 1}},
        // Anything else: libargon2.
        {"salt of 8 bytes", "clave", 8, {64, 1, 1}},
        {"salt of 15 bytes", "clave", 15, {64, 1, 1}},
        {"salt of 17 bytes", "clave", 17, {64, 1, 1}},
        {"two lanes", "clave", 16, {64, 2, 2}},
        {"three lanes at their least memory", "clave", 16, {24, 1, 3}},
        {"four lanes over 16 MiB", "frase de paso", 16, {16 * 1024, 2, 4}},
        {"eight lanes, long salt", every_byte(40), 33, {1024, 1, 8}},
    };
    for (const KdfCase& c : cases) {
        const auto salt = salt_of(c.salt_size);
        const auto passphrase = std::span(reinterpret_cast<const std::uint8_t*>(c.passphrase.data()), c.passphrase.size());
        auto key = derive_slot_key(passphrase, salt, c.kdf);
        ASSERT_TRUE(key.ok()) << c.what << ": " << key.error().display();
        const auto expected = reference_key(c, salt);
        EXPECT_EQ(std::vector<std::uint8_t>(key->bytes().begin(), key->bytes().end()), expected) << c.what;
    }
}

TEST(KdfBackends, LimitsStillComeFromArgon2Texts) {
    // libsodium refuses these (below its least memory, or a lane count it lacks); the reason given is
    // still Argon2's own text, whichever library was asked first.
    const auto salt = salt_of(16);
    const std::vector<std::uint8_t> passphrase = {'x'};
    auto small = derive_slot_key(passphrase, salt, {7, 1, 1});
    ASSERT_FALSE(small.ok());
    EXPECT_EQ(small.error().kind, VaultErrorKind::Kdf);
    EXPECT_EQ(small.error().display(), "key derivation failed: memory cost is too small");
}

}  // namespace
}  // namespace bvd
