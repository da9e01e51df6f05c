// AES-256-GCM decryption with one key schedule reused across many messages (every chunk of a
// stream, or one wrapped key). Plaintext is released only by a caller that checks the result.
#pragma once

#include "bvd/vault.h"

#include <memory>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace bvd {

inline constexpr std::size_t GCM_NONCE_SIZE = 12;
inline constexpr std::size_t GCM_TAG_SIZE = 16;

class GcmDecryptor {
public:
    explicit GcmDecryptor(std::span<const std::uint8_t, KEY_SIZE> key);
    ~GcmDecryptor();
    GcmDecryptor(const GcmDecryptor&) = delete;
    GcmDecryptor& operator=(const GcmDecryptor&) = delete;

    // False only when the cipher context could not be set up (out of memory).
    bool ready() const { return ready_; }

    // Decrypts `sealed` (ciphertext followed by its 16-byte tag) into `out`, which must be exactly
    // sealed.size() - 16 bytes and either apart from `sealed` or at its very start (in place).
    // Returns false when the tag does not verify or `sealed` is shorter than a tag; `out` is then
    // wiped.
    bool open(std::span<const std::uint8_t, GCM_NONCE_SIZE> nonce, std::span<const std::uint8_t> aad,
              std::span<const std::uint8_t> sealed, std::span<std::uint8_t> out);

private:
    EVP_CIPHER_CTX* ctx_ = nullptr;
    bool ready_ = false;
};

}  // namespace bvd
