#include "gcm.h"

#include "bvd/contract.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <climits>

namespace bvd {

GcmDecryptor::GcmDecryptor(std::span<const std::uint8_t, KEY_SIZE> key) : ctx_(EVP_CIPHER_CTX_new()) {
    // The key schedule is expanded here once; open() only sets a fresh nonce.
    ready_ = ctx_ != nullptr && EVP_DecryptInit_ex(ctx_, EVP_aes_256_gcm(), nullptr, key.data(), nullptr) == 1;
}

GcmDecryptor::~GcmDecryptor() { EVP_CIPHER_CTX_free(ctx_); }

bool GcmDecryptor::open(std::span<const std::uint8_t, GCM_NONCE_SIZE> nonce, std::span<const std::uint8_t> aad,
                        std::span<const std::uint8_t> sealed, std::span<std::uint8_t> out_span) {
    if (!ready_ || sealed.size() < GCM_TAG_SIZE || sealed.size() - GCM_TAG_SIZE > INT_MAX) return false;
    const std::size_t ct_len = sealed.size() - GCM_TAG_SIZE;
    // OpenSSL writes ct_len bytes wherever it is pointed: a short buffer would be overrun, and an
    // overlap other than exact in-place decryption would read plaintext back as ciphertext.
    BVD_ASSERT(out_span.size() == ct_len);
    BVD_ASSERT(out_span.data() == sealed.data() || out_span.data() + ct_len <= sealed.data() ||
               sealed.data() + sealed.size() <= out_span.data());
    std::uint8_t* out = out_span.data();
    int len = 0;
    bool ok = EVP_DecryptInit_ex(ctx_, nullptr, nullptr, nullptr, nonce.data()) == 1;
    if (ok && !aad.empty()) ok = EVP_DecryptUpdate(ctx_, nullptr, &len, aad.data(), static_cast<int>(aad.size())) == 1;
    if (ok && ct_len > 0) ok = EVP_DecryptUpdate(ctx_, out, &len, sealed.data(), static_cast<int>(ct_len)) == 1;
    if (ok) {
        // The tag is an input here; OpenSSL's signature just lacks the const.
        auto* tag = const_cast<std::uint8_t*>(sealed.data() + ct_len);
        ok = EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_GCM_SET_TAG, static_cast<int>(GCM_TAG_SIZE), tag) == 1;
    }
    if (ok) ok = EVP_DecryptFinal_ex(ctx_, out + ct_len, &len) == 1;
    if (!ok && ct_len > 0) OPENSSL_cleanse(out, ct_len);
    return ok;
}

}  // namespace bvd
