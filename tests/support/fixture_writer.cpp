/*
 * Builds encrypted test input from the inside out with no random source, so the same arguments
 * give the same bytes. A passphrase goes through argon2id to a wrapping key, gcm_seal encrypts the
 * data key under it, and the resulting slot becomes JSON in the header. Plaintext takes a separate
 * path through chunk_stream and chunk, which use the data key directly, and container joins the
 * two. Header and stream match only when the caller gives both the same key and nonce prefix, as
 * simple_container does.
 */
#include "support/fixture_writer.h"

#include <argon2.h>
#include <openssl/evp.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace bvd::fixtures {
namespace {

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("fixture writer: ") + what);
}

// Most significant byte first: 0x00000102 is appended as 00 00 01 02.
void put_be32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

const char* kind_text(SlotKind kind) {
    switch (kind) {
        case SlotKind::Passphrase: return "passphrase";
        case SlotKind::Recovery: return "recovery";
        case SlotKind::Online: return "online";
    }
    return "";
}

nlohmann::json slot_value(const KeySlot& s) {
    return {{"kind", kind_text(s.kind)},
            {"kdf", {{"m_cost", s.kdf.m_cost}, {"t_cost", s.kdf.t_cost}, {"p_cost", s.kdf.p_cost}}},
            {"salt_b64", s.salt_b64},
            {"wrapped", {{"nonce_b64", s.wrapped.nonce_b64}, {"ct_b64", s.wrapped.ct_b64}}}};
}

}  // namespace

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string base64(std::span<const std::uint8_t> bytes) {
    // Four characters for each started group of three bytes, plus one for the NUL that
    // EVP_EncodeBlock writes. 16 bytes need 25 here; n leaves the NUL out, so the resize cuts to
    // 24.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

KeyBytes test_key(std::uint8_t seed) {
    KeyBytes key{};
    // The sum is cut to its low 8 bits: seed 7 gives 218, 225, 232 and so on, wrapping from 253 to
    // 4. Since 31 is odd, two different seeds differ in every byte.
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(seed * 31 + i * 7 + 1);
    return key;
}

Bytes pattern(std::size_t size, std::uint8_t seed) {
    Bytes out(size);
    std::uint32_t x = 0x9E3779B9u ^ seed;
    for (auto& b : out) {
        x = x * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after very few
        // steps.
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return out;
}

Bytes argon2id(std::string_view passphrase, std::span<const std::uint8_t> salt, const KdfParams& kdf) {
    Bytes out(32);
    // libargon2 takes the pass count before the memory cost, the reverse of KdfParams. It rejects
    // salts shorter than 8 bytes, so a tiny salt_size in passphrase_slot ends in an exception.
    const int rc = argon2id_hash_raw(kdf.t_cost, kdf.m_cost, kdf.p_cost, passphrase.data(), passphrase.size(),
                                     salt.data(), salt.size(), out.data(), out.size());
    check(rc == ARGON2_OK, "argon2id");
    return out;
}

Bytes gcm_seal(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
               std::span<const std::uint8_t> aad, std::span<const std::uint8_t> plaintext) {
    // The init call below gets bare pointers without lengths, so a short span would be read past
    // its end. Checking before the context exists also means this throw leaks nothing.
    check(key.size() == 32 && nonce.size() == 12, "gcm key or nonce size");
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // GCM ciphertext is as long as the plaintext, and the tag takes the last 16 bytes: a 32-byte
    // key seals to 48.
    Bytes out(plaintext.size() + 16);
    int len = 0;
    bool ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) == 1;
    // A null output buffer marks the input as authenticated data, which must go in before any
    // plaintext.
    ok = ok && EVP_EncryptUpdate(ctx, nullptr, &len, aad.data(), static_cast<int>(aad.size())) == 1;
    ok = ok && EVP_EncryptUpdate(ctx, out.data(), &len, plaintext.data(), static_cast<int>(plaintext.size())) == 1;
    ok = ok && EVP_EncryptFinal_ex(ctx, out.data() + plaintext.size(), &len) == 1;
    // The tag exists only once the final call has run; that call adds no ciphertext in GCM mode.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out.data() + plaintext.size()) == 1;
    // Freed before the check, so a failed step throws without leaking the context.
    EVP_CIPHER_CTX_free(ctx);
    check(ok, "gcm seal");
    return out;
}

KeySlot passphrase_slot(std::span<const std::uint8_t> data_key, std::string_view passphrase, const KdfParams& kdf,
                        std::size_t salt_size, SlotKind kind) {
    // Both seeds come from the passphrase's length: "pw" gives 13 for the salt and 25 for the
    // nonce. Passphrases of equal length therefore share a salt, but still derive different keys.
    const Bytes salt = pattern(salt_size, static_cast<std::uint8_t>(passphrase.size() + 11));
    const Bytes nonce = pattern(12, static_cast<std::uint8_t>(passphrase.size() + 23));
    const Bytes kek = argon2id(passphrase, salt, kdf);
    KeySlot slot;
    slot.kind = kind;
    slot.kdf = kdf;
    slot.salt_b64 = base64(salt);
    slot.wrapped = {base64(nonce), base64(gcm_seal(kek, nonce, {}, data_key))};
    return slot;
}

std::string slot_json(const KeySlot& slot) { return slot_value(slot).dump(); }

std::string slots_json(const std::vector<KeySlot>& slots) {
    nlohmann::json arr = nlohmann::json::array();
    for (const auto& s : slots) arr.push_back(slot_value(s));
    return arr.dump();
}

std::string file_header_json(const std::vector<KeySlot>& slots, std::string_view nonce_prefix_b64,
                             std::string_view original_name, std::optional<std::string_view> export_id) {
    // Joined by hand to keep this key order, since nlohmann's default object sorts its keys. Each
    // string value still goes through dump for quoting and escaping, and an absent export_id drops
    // the key instead of writing null.
    return "{\"slots\":" + slots_json(slots) + ",\"nonce_prefix_b64\":" + nlohmann::json(nonce_prefix_b64).dump() +
           ",\"original_name\":" + nlohmann::json(original_name).dump() +
           (export_id ? ",\"export_id\":" + nlohmann::json(*export_id).dump() : std::string()) + "}";
}

Bytes container(std::string_view header_json, std::span<const std::uint8_t> stream, std::uint16_t version) {
    // Neither the header text nor the stream is checked, so malformed ones pass through unchanged.
    // The header starts at offset 10: four magic bytes, two for the version and four for the
    // length.
    Bytes out = {'B', 'V', 'D', 'X', static_cast<std::uint8_t>(version >> 8), static_cast<std::uint8_t>(version)};
    put_be32(out, static_cast<std::uint32_t>(header_json.size()));
    out.insert(out.end(), header_json.begin(), header_json.end());
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

Bytes chunk(std::span<const std::uint8_t> key, const NoncePrefix& prefix, std::uint32_t counter, bool final_chunk,
            std::span<const std::uint8_t> plaintext) {
    // The prefix must supply 8 bytes, because the counter adds 4 and gcm_seal refuses any nonce
    // that is not 12.
    Bytes nonce(prefix.begin(), prefix.end());
    put_be32(nonce, counter);
    // Authenticating the counter and flag makes a moved chunk or a flipped final flag fail
    // decryption. Counter 3 on a final chunk gives 00 00 00 03 01.
    Bytes aad;
    put_be32(aad, counter);
    aad.push_back(final_chunk ? 1 : 0);
    const Bytes body = gcm_seal(key, nonce, aad, plaintext);
    Bytes out = {static_cast<std::uint8_t>(final_chunk ? 1 : 0)};
    // The length includes the tag, so 10 plaintext bytes record 26. The counter is not stored; a
    // reader has to count chunks itself.
    put_be32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Precondition: piece is at least 1, as the loop advances by it. Ten bytes with piece 4 give
// chunks of 4, 4 and a final 2; eight bytes give 4, 4 and an empty final one.
Bytes chunk_stream(std::span<const std::uint8_t> key, const NoncePrefix& prefix, std::span<const std::uint8_t> plaintext,
                   std::size_t piece) {
    Bytes out;
    std::uint32_t counter = 0;
    std::size_t offset = 0;
    // Full pieces are never final: the final piece is always shorter than `piece`, maybe empty.
    while (plaintext.size() - offset >= piece) {
        const Bytes c = chunk(key, prefix, counter++, false, plaintext.subspan(offset, piece));
        out.insert(out.end(), c.begin(), c.end());
        offset += piece;
    }
    const Bytes last = chunk(key, prefix, counter, true, plaintext.subspan(offset));
    out.insert(out.end(), last.begin(), last.end());
    return out;
}

Bytes sealed_blob(std::span<const std::uint8_t> key, std::span<const std::uint8_t> plaintext, std::uint8_t nonce_seed) {
    Bytes out = pattern(12, nonce_seed);
    // The nonce is read from the front of out, so sealing has to finish before the insert, which
    // may move that buffer.
    const Bytes sealed = gcm_seal(key, out, {}, plaintext);
    out.insert(out.end(), sealed.begin(), sealed.end());
    return out;
}

Bytes simple_container(std::string_view passphrase, std::span<const std::uint8_t> plaintext,
                       std::string_view original_name) {
    const KeyBytes key = test_key(42);
    const NoncePrefix prefix = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::string header = file_header_json({passphrase_slot(key, passphrase)}, base64(prefix), original_name);
    return container(header, chunk_stream(key, prefix, plaintext));
}

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state and the write does nothing, so this one
    // check covers both.
    check(out.good(), "write_file");
}

Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty result, not an error.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    unsigned char digest[32];
    unsigned int len = 0;
    check(EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr) == 1, "sha256");
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0xF];
    }
    return out;
}

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "bvd-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in place and creates the folder, hence the writable
    // string that is read back afterwards.
    check(::mkdtemp(tmpl.data()) != nullptr, "mkdtemp");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> TempDir::entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename().string());
    // Directory iteration has no specified order; sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace bvd::fixtures
