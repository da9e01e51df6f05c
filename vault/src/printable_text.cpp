/*
 * Copies text sequence by sequence, so that what comes out holds no control characters and no
 * broken UTF-8. utf8_length measures the sequence at the cursor, and printable_text copies,
 * doubles or escapes it and moves on by that length, or by one byte where nothing valid starts.
 */
#include "bvd/printable_text.h"

namespace bvd {
namespace {

// The length of the valid UTF-8 sequence at `at` (no overlong forms, surrogates or values past
// U+10FFFF), or 0.
std::size_t utf8_length(std::string_view s, std::size_t at) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[at + i]); };
    const auto cont = [&](std::size_t i) { return at + i < s.size() && (b(i) & 0xC0) == 0x80; };
    const unsigned char lead = b(0);
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 are left out: they could only start overlong forms of values below 0x80.
    if (lead >= 0xC2 && lead <= 0xDF) return cont(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        // ED A0 80 would be U+D800, a surrogate, so it gives 0.
        if ((lead == 0xE0 && b(1) < 0xA0) || (lead == 0xED && b(1) >= 0xA0)) return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        if ((lead == 0xF0 && b(1) < 0x90) || (lead == 0xF4 && b(1) >= 0x90)) return 0;
        return 4;
    }
    return 0;
}

void put_escaped(std::string& out, unsigned char byte) {
    constexpr char HEX[] = "0123456789abcdef";
    out += "\\x";
    out += HEX[byte >> 4];
    out += HEX[byte & 0xF];
}

}  // namespace

std::string printable_text(std::string_view text, bool escape_slash) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const std::size_t length = utf8_length(text, at);
        // U+009B arrives as C2 9B and leaves as \xc2\x9b.
        const bool c1 = length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
        if (length == 0 || c1 || (length == 1 && (byte < 0x20 || byte == 0x7F || (escape_slash && byte == '/')))) {
            for (std::size_t i = 0; i < (length == 0 ? 1 : length); ++i)
                put_escaped(out, static_cast<unsigned char>(text[at + i]));
        } else if (byte == '\\') {
            // Doubled, so that a literal \x1b in the input cannot be confused with an escaped
            // byte.
            out += "\\\\";
        } else {
            out.append(text.substr(at, length));
        }
        at += length == 0 ? 1 : length;
    }
    return out;
}

}  // namespace bvd
