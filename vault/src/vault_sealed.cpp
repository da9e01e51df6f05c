// Sealed blobs (the index's framing) and the small file helpers of the protected-folder reader.
#include "folder_internal.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace bvd::folder {

namespace {

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

}  // namespace

Result<SecretBytes, VaultError> open_sealed_blob(const DataKey& key, std::span<const std::uint8_t> sealed) {
    if (sealed.size() < SEALED_NONCE_SIZE) return fail(VaultError::format("sealed blob too short"));
    // A blob holding the nonce but not a whole tag cannot verify: that is an authentication failure.
    if (sealed.size() < SEALED_NONCE_SIZE + SEALED_TAG_SIZE) return fail(VaultError::auth_failed());
    if (sealed.size() - SEALED_NONCE_SIZE - SEALED_TAG_SIZE > static_cast<std::size_t>(INT_MAX))
        return fail(VaultError::auth_failed());

    const auto nonce = sealed.first(SEALED_NONCE_SIZE);
    const auto body = sealed.subspan(SEALED_NONCE_SIZE, sealed.size() - SEALED_NONCE_SIZE - SEALED_TAG_SIZE);
    const auto tag = sealed.last(SEALED_TAG_SIZE);

    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return fail(VaultError::auth_failed());
    SecretBytes plain(body.size());
    int len = 0;
    std::uint8_t tag_copy[SEALED_TAG_SIZE];
    std::copy(tag.begin(), tag.end(), tag_copy);
    const bool ok =
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(SEALED_NONCE_SIZE), nullptr) == 1 &&
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes().data(), nonce.data()) == 1 &&
        EVP_DecryptUpdate(ctx.get(), plain.data(), &len, body.data(), static_cast<int>(body.size())) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(SEALED_TAG_SIZE), tag_copy) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), plain.data() + len, &len) == 1;
    if (!ok) return fail(VaultError::auth_failed());  // `plain` is wiped as it goes
    return plain;
}

Result<std::vector<std::uint8_t>, VaultError> read_whole_file(const std::filesystem::path& path) {
    auto reader = FileReader::open(path);
    if (!reader) return fail(std::move(reader.error()));
    std::vector<std::uint8_t> content;
    std::uint8_t buffer[IO_BUFFER_SIZE];
    for (;;) {
        auto got = reader->read(buffer);
        if (!got) return fail(std::move(got.error()));
        if (*got == 0) return content;
        content.insert(content.end(), buffer, buffer + *got);
    }
}

bool entry_exists(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool is_plain_blob_name(std::string_view blob_id) {
    if (blob_id.empty() || blob_id == "." || blob_id == "..") return false;
    return blob_id.find('/') == std::string_view::npos && blob_id.find('\0') == std::string_view::npos;
}

}  // namespace bvd::folder
