// Argon2id known answers through derive_slot_key, and the slot walk of unlock_data_key.
#include "bvd/vault.h"
#include "support/fixture_writer.h"

#include <gtest/gtest.h>

#include <chrono>

namespace bvd {
namespace {

using namespace fixtures;

// Writes two lowercase digits per byte, high half first, so 0x1a becomes "1a". The expected
// answers below are spelled the same way and can be compared as text.
std::string hex(std::span<const std::uint8_t> bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

// Argon2id version 0x13, 32-byte output. The first two were produced with the reference command
// line tool (Debian package argon2: `echo -n PASSWORD | argon2 SALT -id -v 13 -t T -m/-k M -p P -l 32 -r`);
// all three were confirmed with argon2-cffi's hash_secret_raw (Debian package python3-argon2).
struct Argon2Vector {
    const char* password;
    const char* salt;
    // The order is m_cost, t_cost, p_cost. Argon2 counts memory in KiB, so {65536, 2, 4} means 64
    // MiB, two passes and four lanes.
    KdfParams params;
    // 64 lowercase hex digits, two for each of the 32 key bytes.
    const char* expected_hex;
};

// The second vector has one lane and a 16-byte salt, the others have several lanes and 8-byte
// salts, so the set covers both kinds of slot that kdf_backends.cpp tells apart. The last one also
// has an empty password.
const Argon2Vector ARGON2_VECTORS[] = {
    {"password", "somesalt", {65536, 2, 4}, "1a91c6bd05ea44a559348a9432e48b500b057d789c531b14ed85e6dc567e0d16"},
    {"correct horse battery staple", "sal de mesa 1234", {64, 1, 1},
     "dc55938ef2637133fcd3a9ec93d2decee09b83dcaa7fbcb5d711c285bc0741ac"},
    {"", "saltsalt", {256, 3, 2}, "b565ac9239e9f612021c6a1a888b5c116fca8c950fd37d3d183aebb855b7fed7"},
};

TEST(DeriveSlotKey, MatchesKnownAnswers) {
    for (const auto& v : ARGON2_VECTORS) {
        auto key = derive_slot_key(bytes_of(v.password), bytes_of(v.salt), v.params);
        ASSERT_TRUE(key.ok()) << key.error().display();
        EXPECT_EQ(hex(key->bytes()), v.expected_hex) << v.password;
    }
}

// The m_cost is the largest 32-bit value, just under 4 TiB in KiB. The clock starts before the
// call, so the two seconds cover the whole refusal, including any attempt to reserve the memory.
TEST(DeriveSlotKey, RefusesMemoryItCannotReserveQuickly) {
    const auto started = std::chrono::steady_clock::now();
    auto key = derive_slot_key(bytes_of("pw"), bytes_of("saltsalt"), {4294967295u, 1, 1});
    ASSERT_FALSE(key.ok());
    EXPECT_EQ(key.error().kind, VaultErrorKind::Kdf);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

// Each set breaks one parameter: 7 KiB is under Argon2's least of 8 per lane, then zero passes,
// then zero lanes. Only the start of the message is compared, so the reason after it may differ
// from case to case.
TEST(DeriveSlotKey, ReportsArgon2ParameterErrorsAsKdf) {
    for (const KdfParams& p : {KdfParams{7, 1, 1}, KdfParams{64, 0, 1}, KdfParams{64, 1, 0}}) {
        auto key = derive_slot_key(bytes_of("pw"), bytes_of("saltsalt"), p);
        ASSERT_FALSE(key.ok());
        EXPECT_EQ(key.error().kind, VaultErrorKind::Kdf);
        EXPECT_TRUE(key.error().display().starts_with("key derivation failed: ")) << key.error().display();
    }
}

const KeyBytes DATA_KEY = test_key(3);

// Takes the slot by value, so the caller's good slot stays intact and can be the base of many
// broken ones. The plain function pointer accepts only lambdas without captures.
KeySlot with(KeySlot slot, void (*change)(KeySlot&)) {
    change(slot);
    return slot;
}

struct UnlockCase {
    const char* name;
    std::vector<KeySlot> slots;
    const char* passphrase;
    // When true, the key that comes back must also equal DATA_KEY.
    bool opens;
};

std::vector<UnlockCase> unlock_cases() {
    const KeySlot good = passphrase_slot(DATA_KEY, "uno");
    const KeySlot second = passphrase_slot(DATA_KEY, "dos");
    // The recovery and online slots wrap the same key under the same passphrase as the good slot.
    // Their kind is therefore the one thing that can keep "uno" from opening them.
    const KeySlot recovery = passphrase_slot(DATA_KEY, "uno", CHEAP_KDF, 16, SlotKind::Recovery);
    const KeySlot online = passphrase_slot(DATA_KEY, "uno", CHEAP_KDF, 16, SlotKind::Online);
    // Most rows spoil one part of the good slot. Where a second slot follows a broken one, "dos"
    // must still open it, which shows that the walk goes on after a failure. The slots wrapping 31
    // and 33 bytes are built with the right passphrase, so what is wrong with them is the length
    // of the key inside.
    return {
        {"recovery skipped, passphrase opens", {recovery, good}, "uno", true},
        {"only recovery and online slots", {recovery, online}, "uno", false},
        {"empty slot list", {}, "uno", false},
        {"first of two passphrases", {good, second}, "uno", true},
        {"second of two passphrases", {good, second}, "dos", true},
        {"wrong passphrase", {good, second}, "tres", false},
        {"nonce of 16 bytes, then a good slot",
         {with(good, [](KeySlot& s) { s.wrapped.nonce_b64 = base64(pattern(16)); }), second}, "dos", true},
        {"nonce of 16 bytes alone", {with(good, [](KeySlot& s) { s.wrapped.nonce_b64 = base64(pattern(16)); })}, "uno", false},
        {"t_cost 0", {with(good, [](KeySlot& s) { s.kdf.t_cost = 0; })}, "uno", false},
        {"m_cost 7", {with(good, [](KeySlot& s) { s.kdf.m_cost = 7; })}, "uno", false},
        {"m_cost under 8 per lane", {with(good, [](KeySlot& s) { s.kdf = {15, 1, 2}; })}, "uno", false},
        {"p_cost 2^24", {with(good, [](KeySlot& s) { s.kdf.p_cost = 1u << 24; })}, "uno", false},
        {"salt of 7 bytes", {with(good, [](KeySlot& s) { s.salt_b64 = base64(pattern(7)); })}, "uno", false},
        {"salt of 8 bytes", {passphrase_slot(DATA_KEY, "uno", CHEAP_KDF, 8)}, "uno", true},
        {"salt not Base64", {with(good, [](KeySlot& s) { s.salt_b64 = "not base64!"; })}, "uno", false},
        {"wrapped key not Base64", {with(good, [](KeySlot& s) { s.wrapped.ct_b64 = "%%%%"; })}, "uno", false},
        {"wrapped key shorter than a tag", {with(good, [](KeySlot& s) { s.wrapped.ct_b64 = base64(pattern(15)); })}, "uno", false},
        {"flipped byte in the wrapped key",
         {with(good, [](KeySlot& s) {
             auto ct = *base64_decode(s.wrapped.ct_b64);
             // Flipping one bit of the decoded bytes and encoding them again keeps the text valid
             // Base64 of the same length. The slot then has to fail at authentication and not at
             // decoding.
             ct[5] ^= 0x01;
             s.wrapped.ct_b64 = base64(ct);
         })},
         "uno", false},
        {"wrapped key of 31 bytes", {passphrase_slot(std::span(DATA_KEY).first(31), "uno")}, "uno", false},
        {"wrapped key of 33 bytes", {passphrase_slot(pattern(33), "uno")}, "uno", false},
        {"memory that cannot be reserved, then a good slot",
         {with(good, [](KeySlot& s) { s.kdf.m_cost = 4294967295u; }), second}, "dos", true},
        {"empty passphrase", {passphrase_slot(DATA_KEY, "")}, "", true},
    };
}

TEST(UnlockDataKey, WalksTheSlotsInOrder) {
    for (const auto& c : unlock_cases()) {
        // The whole list is passed in one call, so the choice of slot is left to unlock_data_key.
        auto key = unlock_data_key(c.slots, bytes_of(c.passphrase));
        if (c.opens) {
            ASSERT_TRUE(key.ok()) << c.name << ": " << key.error().display();
            EXPECT_EQ(hex(key->bytes()), hex(DATA_KEY)) << c.name;
        } else {
            ASSERT_FALSE(key.ok()) << c.name;
            // Whatever broke the slot, the caller only learns that the passphrase did not open it.
            EXPECT_EQ(key.error().display(), "authentication failed: wrong passphrase or corrupted data") << c.name;
        }
    }
}

// A moved-from DataKey must not keep a second copy of the key in memory. Its bytes() still yields
// 32 bytes, all zero, which hex() prints as 64 zeros. An explicit wipe() must leave the same
// state.
TEST(DataKeyOwnership, MovingLeavesTheSourceWiped) {
    DataKey a(DATA_KEY);
    DataKey b(std::move(a));
    EXPECT_EQ(hex(b.bytes()), hex(DATA_KEY));
    EXPECT_EQ(hex(a.bytes()), std::string(64, '0'));  // NOLINT(bugprone-use-after-move): checked on purpose
    b.wipe();
    EXPECT_EQ(hex(b.bytes()), std::string(64, '0'));
}

}  // namespace
}  // namespace bvd
