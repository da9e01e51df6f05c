#include "shell/unicode_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <utf8proc.h>

namespace bvd {
namespace {

// The bytes a sequence starting at `i` needs (Unicode Table 3-7), and how many of them from `i`
// on are well-formed so far: equal when the sequence is whole, at least 1 otherwise (the maximal
// subpart that one U+FFFD replaces).
struct Sequence {
    std::size_t needed;
    std::size_t well_formed;
};

Sequence sequence_at(std::span<const unsigned char> s, std::size_t i) {
    const unsigned char b0 = s[i];
    if (b0 < 0x80) return {1, 1};
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0) lo = 0xA0;  // overlong
        if (b0 == 0xED) hi = 0x9F;  // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) lo = 0x90;  // overlong
        if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
        return {1, 0};
    }
    std::size_t k = 1;
    for (; k < len && i + k < s.size(); ++k) {
        const unsigned char b = s[i + k];
        if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) break;
    }
    return {len, k};
}

// Length of the well-formed sequence at `i`, or 0.
std::size_t sequence_length(std::span<const unsigned char> s, std::size_t i) {
    const Sequence seq = sequence_at(s, i);
    return seq.well_formed == seq.needed ? seq.needed : 0;
}

void append_code_point(std::string& out, std::int32_t cp) {
    utf8proc_uint8_t buf[4];
    auto n = utf8proc_encode_char(cp, buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

}  // namespace

bool is_valid_utf8(std::span<const unsigned char> bytes) {
    constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ull;
    for (std::size_t i = 0; i < bytes.size();) {
        // Eight ASCII bytes at a time: a 512 KiB text preview is checked in tens of microseconds.
        if (i + 8 <= bytes.size()) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes.data() + i, 8);
            if ((word & HIGH_BITS) == 0) {
                i += 8;
                continue;
            }
        }
        std::size_t n = sequence_length(bytes, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string lossy_utf8(std::string_view text) {
    std::span<const unsigned char> s{reinterpret_cast<const unsigned char*>(text.data()), text.size()};
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < s.size();) {
        const Sequence seq = sequence_at(s, i);
        if (seq.well_formed == seq.needed) {
            out.append(text.substr(i, seq.needed));
        } else {
            out += "\xEF\xBF\xBD";  // one for each maximal subpart of an ill-formed sequence
        }
        i += std::max<std::size_t>(seq.well_formed, 1);
    }
    return out;
}

std::string lowercase_utf8(std::string_view text) {
    const std::string valid = is_valid_utf8(text) ? std::string(text) : lossy_utf8(text);
    std::string out;
    out.reserve(valid.size());
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(valid.data());
    utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(valid.size());
    while (left > 0) {
        utf8proc_int32_t cp = 0;
        utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
        if (n <= 0) break;  // cannot happen on valid input
        if (cp == 0x0130) {
            append_code_point(out, 0x69);
            append_code_point(out, 0x307);
        } else {
            append_code_point(out, utf8proc_tolower(cp));
        }
        p += n;
        left -= n;
    }
    return out;
}

}  // namespace bvd
