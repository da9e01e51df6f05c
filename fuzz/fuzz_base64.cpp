// Strict Base64: whatever it accepts must be the one canonical text of the bytes it returns.
#include <bvd/vault.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

std::string encode(const std::vector<std::uint8_t>& bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        const std::uint32_t v = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto decoded = bvd::base64_decode(text);
    if (decoded) {
        if (encode(*decoded) != text) std::abort();
    } else if (decoded.error().empty()) {
        std::abort();  // a refusal always says why
    }

    // The nonce prefix path on the same text: Decode or Format, or exactly 8 bytes.
    auto prefix = bvd::decode_nonce_prefix(text);
    const bool eight_bytes = decoded && decoded->size() == bvd::NONCE_PREFIX_SIZE;
    if (prefix.ok() != eight_bytes) std::abort();
    if (prefix && !std::equal(prefix->begin(), prefix->end(), decoded->begin())) std::abort();
    if (!prefix && prefix.error().kind != bvd::VaultErrorKind::Decode &&
        prefix.error().kind != bvd::VaultErrorKind::Format)
        std::abort();
    return 0;
}
