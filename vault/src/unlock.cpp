// Passphrase unlock: walk the slots in order; the first passphrase slot that yields a verified
// 32-byte key wins. Every way a slot can fail is the same outcome for the caller, so a damaged
// slot cannot be told from a wrong passphrase.
#include "bvd/vault.h"
#include "no_throw.h"
#include "gcm.h"
#include "no_throw.h"

#include <openssl/crypto.h>

namespace bvd {
namespace {

constexpr std::uint32_t MAX_LANES = (1u << 24) - 1;
constexpr std::size_t MIN_SALT_SIZE = 8;

Result<void, VaultError> check_costs(const KdfParams& p) {
    if (p.m_cost < 8 || std::uint64_t{p.m_cost} < 8 * std::uint64_t{p.p_cost})
        return fail(VaultError::kdf("memory cost is too small"));
    if (p.t_cost < 1) return fail(VaultError::kdf("time cost is too small"));
    if (p.p_cost < 1 || p.p_cost > MAX_LANES) return fail(VaultError::kdf("parallelism is out of range"));
    return {};
}

Result<DataKey, VaultError> try_slot_body(const KeySlot& slot, std::span<const std::uint8_t> passphrase) {
    auto salt = base64_decode(slot.salt_b64);
    if (!salt) return fail(VaultError::decode(salt.error()));
    if (auto costs = check_costs(slot.kdf); !costs) return fail(std::move(costs).error());
    if (salt->size() < MIN_SALT_SIZE) return fail(VaultError::kdf("salt is too short"));

    auto kek = derive_slot_key(passphrase, *salt, slot.kdf);
    if (!kek) return fail(std::move(kek).error());

    auto nonce = base64_decode(slot.wrapped.nonce_b64);
    if (!nonce) return fail(VaultError::decode(nonce.error()));
    auto sealed = base64_decode(slot.wrapped.ct_b64);
    if (!sealed) return fail(VaultError::decode(sealed.error()));
    if (nonce->size() != GCM_NONCE_SIZE) return fail(VaultError::format("wrapped key nonce must be 12 bytes"));
    if (sealed->size() < GCM_TAG_SIZE) return fail(VaultError::auth_failed());

    GcmDecryptor gcm(kek->bytes());
    SecretBytes plain(sealed->size() - GCM_TAG_SIZE);
    const std::span<const std::uint8_t, GCM_NONCE_SIZE> nonce_bytes(nonce->data(), GCM_NONCE_SIZE);
    const bool verified = gcm.open(nonce_bytes, {}, *sealed, plain.bytes());
    if (!verified || plain.size() != KEY_SIZE) return fail(VaultError::auth_failed());
    return DataKey(std::span<const std::uint8_t, KEY_SIZE>(plain.data(), KEY_SIZE));
}

// A slot whose sizes the memory cannot hold is one more slot that fails.
Result<DataKey, VaultError> try_slot(const KeySlot& slot, std::span<const std::uint8_t> passphrase) {
    return without_throwing([&] { return try_slot_body(slot, passphrase); });
}

}  // namespace

static Result<DataKey, VaultError> unlock_data_key_body(const std::vector<KeySlot>& slots,
                                                        std::span<const std::uint8_t> passphrase) {
    for (const KeySlot& slot : slots) {
        if (slot.kind != SlotKind::Passphrase) continue;
        auto key = try_slot(slot, passphrase);
        if (key) return key;
        // The reason this slot failed is deliberately dropped: the walk goes on.
    }
    return fail(VaultError::auth_failed());
}

Result<DataKey, VaultError> unlock_data_key(const std::vector<KeySlot>& slots,
                                            std::span<const std::uint8_t> passphrase) {
    return without_throwing([&] { return unlock_data_key_body(slots, passphrase); });
}

}  // namespace bvd
