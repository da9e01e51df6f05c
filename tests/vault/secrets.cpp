// Key material is wiped when it is released: the content key (DataKey), a slot's key-encryption key
// (also a DataKey), the buffer a wrapped key is decrypted into (SecretBytes), and SecretBytes on
// every path that gives a block back (clear, growth, destruction, move-assignment). DataKey is
// looked at in storage this test owns; heap blocks through the release watch, at the moment of
// their release.
#include "bvd/vault.h"
#include "support/fixture_writer.h"
#include "support/folder_fixture.h"
#include "support/release_watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>

BVD_RELEASE_WATCH_OPERATORS

namespace bvd {
namespace {

using namespace fixtures;
using test::ReleaseWatch;

constexpr std::string_view PASS = "una frase de paso";

Bytes secret(std::size_t n, std::uint8_t seed) { return pattern(n, seed); }
Bytes key_bytes(const KeyBytes& key) { return Bytes(key.begin(), key.end()); }
bool all_zero(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

TEST(SecretsKeys, DataKeyIsZeroInItsOwnStorageOnceDestroyedOrWiped) {
    const KeyBytes key = test_key(11);
    alignas(DataKey) std::uint8_t storage[sizeof(DataKey)];
    auto* placed = new (storage) DataKey(key);
    ASSERT_TRUE(std::equal(placed->bytes().begin(), placed->bytes().end(), key.begin()));
    placed->~DataKey();
    EXPECT_TRUE(all_zero(storage));

    // Moving hands the bytes over and wipes the source, in either form.
    alignas(DataKey) std::uint8_t source_storage[sizeof(DataKey)];
    auto* source = new (source_storage) DataKey(key);
    DataKey taken(std::move(*source));
    EXPECT_TRUE(all_zero(source_storage));
    source = new (source_storage) DataKey(key);
    DataKey assigned;
    assigned = std::move(*source);
    EXPECT_TRUE(all_zero(source_storage));
    EXPECT_TRUE(std::equal(assigned.bytes().begin(), assigned.bytes().end(), key.begin()));
    source->~DataKey();

    assigned.wipe();
    EXPECT_TRUE(all_zero(assigned.bytes()));
}

TEST(SecretsKeys, TheWatchSeesASecretLeftInAPlainBuffer) {
    // Shows the watch can fail a test: an ordinary vector is released with the secret still in it.
    const Bytes s = secret(48, 1);
    ReleaseWatch watch({s});
    { std::vector<std::uint8_t> plain(s.begin(), s.end()); }
    EXPECT_EQ(watch.released(), 1u);
    EXPECT_EQ(watch.leaked(), 1u);
}

TEST(SecretsKeys, SecretBytesWipesEveryBlockItGivesBack) {
    const Bytes s = secret(40, 2);
    ReleaseWatch watch({s});
    {
        SecretBytes grown(s.size());
        std::copy(s.begin(), s.end(), grown.data());
        grown.resize(5000);  // growth: the old block goes back
        grown.resize(20);    // shrink keeps the block, wipes the tail
        SecretBytes cleared(s.size());
        std::copy(s.begin(), s.end(), cleared.data());
        cleared.clear();
        SecretBytes target(s.size());
        std::copy(s.begin(), s.end(), target.data());
        target = std::move(grown);  // the target's own block goes back
        SecretBytes moved(std::move(target));
    }
    EXPECT_EQ(watch.released(), 4u);
    EXPECT_EQ(watch.leaked(), 0u) << "leaking block sizes: " << testing::PrintToString(watch.leaked_sizes());
}

// Unlocking touches the content key, the key-encryption key and the unwrapped-key buffer; once
// all of it is dropped, none of them went back to the allocator still readable. Wrapped secrets
// of the wrong length (31 and 48 bytes) go through the same buffer and must be wiped too.
TEST(SecretsKeys, UnlockReleasesNoKeyMaterial) {
    const KeyBytes key = test_key(12);
    const Bytes odd31 = secret(31, 3);
    const Bytes odd48 = secret(48, 4);
    const struct {
        const char* what;
        std::vector<KeySlot> slots;
        std::string_view passphrase;
        bool opens;
    } cases[] = {
        {"right passphrase", {passphrase_slot(key, PASS)}, PASS, true},
        {"wrong passphrase", {passphrase_slot(key, PASS)}, "otra", false},
        {"31-byte secret, then the key", {passphrase_slot(odd31, PASS), passphrase_slot(key, PASS)}, PASS, true},
        {"48-byte secret", {passphrase_slot(odd48, PASS)}, PASS, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Bytes> needles{key_bytes(key), odd31, Bytes(odd48.begin(), odd48.begin() + 32)};
        for (const auto& slot : c.slots) {  // each slot's key-encryption key, computed independently
            auto salt = base64_decode(slot.salt_b64);
            ASSERT_TRUE(salt);
            needles.push_back(argon2id(PASS, *salt, slot.kdf));
        }
        ReleaseWatch watch(needles);
        {
            auto unlocked = unlock_data_key(c.slots, bytes_of(c.passphrase));
            ASSERT_EQ(unlocked.ok(), c.opens);
            if (c.opens) {
                EXPECT_TRUE(std::equal(unlocked->bytes().begin(), unlocked->bytes().end(), key.begin()));
            }
        }
        EXPECT_GT(watch.released(), 0u);
        EXPECT_EQ(watch.leaked(), 0u) << "leaking block sizes: " << testing::PrintToString(watch.leaked_sizes());
    }
}

TEST(SecretsKeys, WholeDecryptionAndAnOpenFolderReleaseNoKeyMaterial) {
    const KeyBytes key = test_key(13);
    const NoncePrefix prefix{4, 4, 4, 4, 4, 4, 4, 4};
    const KeySlot slot = passphrase_slot(key, PASS);
    auto salt = base64_decode(slot.salt_b64);
    ASSERT_TRUE(salt);
    TempDir tmp;
    write_file(tmp / "c.bvd",
               container(file_header_json({slot}, base64(prefix), "a.bin"), chunk_stream(key, prefix, pattern(70'000))));

    test::FolderRecipe recipe;
    recipe.nodes = {test::file_node(2, ROOT_INO, "a.txt", pattern(5000))};
    const KeyBytes folder_key = test::write_folder(tmp / "store", recipe);
    auto folder_header = parse_vault_header(std::string(
        [&] { const Bytes b = read_file(tmp / "store" / "BRIMVOLDER"); return std::string(b.begin(), b.end()); }()));
    ASSERT_TRUE(folder_header);
    auto folder_salt = base64_decode(folder_header->slots.at(0).salt_b64);
    ASSERT_TRUE(folder_salt);

    ReleaseWatch watch({key_bytes(key), argon2id(PASS, *salt, slot.kdf), key_bytes(folder_key),
                        argon2id(recipe.passphrase, *folder_salt, folder_header->slots.at(0).kdf)});
    {
        auto file = decrypt_file_to_memory(tmp / "c.bvd", bytes_of(PASS));
        ASSERT_TRUE(file) << file.error().display();
        auto saved = decrypt_file_to_path(tmp / "c.bvd", tmp / "out.bin", bytes_of(PASS));
        ASSERT_TRUE(saved) << saved.error().display();
        auto vault = open_vault(tmp / "store", bytes_of(recipe.passphrase));
        ASSERT_TRUE(vault) << vault.error().display();
        auto read = read_node(*vault, 2, 5000, 5000);
        ASSERT_TRUE(read);
        // A Vault held in an optional on the heap, as the folder screen holds it.
        auto held = std::make_unique<std::optional<Vault>>(std::move(*vault));
    }
    EXPECT_GT(watch.released(), 0u);
    EXPECT_EQ(watch.leaked(), 0u) << "leaking block sizes: " << testing::PrintToString(watch.leaked_sizes());
}

}  // namespace
}  // namespace bvd
