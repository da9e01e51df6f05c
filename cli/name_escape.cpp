/*
 * Turns stored names into text that fits on one line, and a typed path back into names.
 * escape_name asks utf8_length at each position whether a valid sequence starts there; bytes it
 * cannot show as they are become \xHH, and a backslash is doubled. unescape_path splits at each
 * bare "/" and decodes the escapes, so a name escaped with `slash` set comes back unchanged even
 * if it holds a "/".
 */
#include "name_escape.h"

#include <cstdint>

namespace bvd::cli {
namespace {

constexpr char HEX[] = "0123456789abcdef";

void put_escaped(std::string& out, unsigned char byte) {
    out += "\\x";
    out += HEX[byte >> 4];
    out += HEX[byte & 0xF];
}

// The length of the valid UTF-8 sequence at `at` (overlong forms, surrogates and values past
// U+10FFFF are not valid), or 0.
std::size_t utf8_length(std::string_view s, std::size_t at) {
    // b does not check bounds but cont does, so a later byte is read only after cont has accepted
    // it. `at` itself must be inside the string.
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[at + i]); };
    const auto cont = [&](std::size_t i) { return at + i < s.size() && (b(i) & 0xC0) == 0x80; };
    const unsigned char lead = b(0);
    if (lead < 0x80) return 1;
    // C0 and C1 could only begin overlong forms, so they fall through to 0, as does a stray
    // continuation byte.
    if (lead >= 0xC2 && lead <= 0xDF) return cont(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        if (lead == 0xE0 && b(1) < 0xA0) return 0;  // overlong
        if (lead == 0xED && b(1) >= 0xA0) return 0;  // surrogate
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        if (lead == 0xF0 && b(1) < 0x90) return 0;  // overlong
        if (lead == 0xF4 && b(1) >= 0x90) return 0;  // past U+10FFFF
        return 4;
    }
    return 0;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string escape_name(std::string_view name, bool slash) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        const auto byte = static_cast<unsigned char>(name[at]);
        const std::size_t length = utf8_length(name, at);
        // Only one byte is consumed, so decoding resumes at the next: FF 41 becomes "\xffA".
        if (length == 0) {
            put_escaped(out, byte);
            ++at;
        } else if (length == 1) {
            if (byte == '\\')
                out += "\\\\";
            else if (byte < 0x20 || byte == 0x7F || (slash && byte == '/'))
                put_escaped(out, byte);
            else
                out += static_cast<char>(byte);
            ++at;
        } else {
            // U+0080-U+009F are C2 80-C2 9F: the C1 controls.
            const bool c1 = length == 2 && byte == 0xC2 && static_cast<unsigned char>(name[at + 1]) <= 0x9F;
            // Both bytes of a C1 control are escaped: C2 85 becomes "\xc2\x85".
            for (std::size_t i = 0; i < length; ++i) {
                if (c1)
                    put_escaped(out, static_cast<unsigned char>(name[at + i]));
                else
                    out += name[at + i];
            }
            at += length;
        }
    }
    return out;
}

// The path `a\x2fb/c` gives "a/b" and "c". Empty names are kept: an empty path gives one, and "a/"
// ends with one.
std::optional<std::vector<std::string>> unescape_path(std::string_view path) {
    std::vector<std::string> names(1);
    for (std::size_t at = 0; at < path.size(); ++at) {
        const char c = path[at];
        if (c == '/') {
            names.emplace_back();
        } else if (c != '\\') {
            names.back() += c;
        } else if (at + 1 < path.size() && path[at + 1] == '\\') {
            names.back() += '\\';
            ++at;
        } else if (at + 3 < path.size() && path[at + 1] == 'x' && hex_value(path[at + 2]) >= 0 &&
                   hex_value(path[at + 3]) >= 0) {
            names.back() += static_cast<char>(hex_value(path[at + 2]) * 16 + hex_value(path[at + 3]));
            at += 3;
        } else {
            // A lone backslash or an incomplete \xHH refuses the whole path.
            return std::nullopt;
        }
    }
    return names;
}

}  // namespace bvd::cli
