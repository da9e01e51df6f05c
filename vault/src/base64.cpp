// Strict RFC 4648 Base64: standard alphabet, "=" padding required, canonical encoding only.
// Anything a careful encoder would not produce is rejected, so one byte string has one text.
#include "bvd/vault.h"
#include "no_throw.h"

#include <array>

namespace bvd {
namespace {

constexpr std::uint8_t INVALID = 0xFF;

// Inverts the alphabet at compile time, so decoding is one lookup per byte. Bytes outside it, '='
// included, stay INVALID.
constexpr std::array<std::uint8_t, 256> make_decode_table() {
    std::array<std::uint8_t, 256> table{};
    table.fill(INVALID);
    constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = i;
    return table;
}

constexpr auto DECODE_TABLE = make_decode_table();

// Bytes outside printable ASCII are shown as hex, so a newline reads \x0a in the message.
std::string invalid_symbol(unsigned char c, std::size_t offset) {
    std::string shown = (c >= 0x20 && c < 0x7F) ? std::string(1, static_cast<char>(c)) : "\\x" + [c] {
        constexpr char hex[] = "0123456789abcdef";
        return std::string{hex[c >> 4], hex[c & 0xF]};
    }();
    return "invalid symbol `" + shown + "` at offset " + std::to_string(offset);
}

}  // namespace

static Result<std::vector<std::uint8_t>, std::string> base64_decode_body(std::string_view text) {
    if (text.size() % 4 != 0) return fail(std::string("invalid length"));
    std::size_t padding = 0;
    // A non-empty text has at least four characters here, so size() - 2 is in range.
    if (!text.empty() && text.back() == '=') padding = (text[text.size() - 2] == '=') ? 2 : 1;
    const std::size_t data_len = text.size() - padding;

    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < data_len; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::uint8_t v = DECODE_TABLE[c];
        if (v == INVALID) {
            // At most two trailing '=' were cut off, so one met here is misplaced: "A===" fails at
            // its second character.
            if (c == '=') return fail(std::string("invalid padding"));
            return fail(invalid_symbol(c, i));
        }
        // acc carries the bits not yet output. For "TWE=", 19 then 22 give 1238 in 12 bits: 77
        // goes out and 6 stays; 4 then makes 388, giving 97 and leaving 0.
        acc = (acc << 6) | v;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(acc >> bits));
            // Keeps only the unused low bits, which the check after the loop needs: "TWF=" would
            // leave 1 and be rejected.
            acc &= (1u << bits) - 1;
        }
    }
    // Canonical form: the bits left over under the padding must be zero.
    if (acc != 0) return fail("invalid last symbol at offset " + std::to_string(data_len - 1));
    return out;
}

Result<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text) {
    return without_throwing([&] { return base64_decode_body(text); });
}

}  // namespace bvd
