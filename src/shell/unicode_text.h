// Text helpers for names and decrypted bytes: strict UTF-8 checks, lossy display text, lower-casing.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace bvd {

// True when every byte belongs to a well-formed UTF-8 sequence: no overlong forms, no surrogates,
// nothing above U+10FFFF, no sequence cut short.
bool is_valid_utf8(std::span<const unsigned char> bytes);
inline bool is_valid_utf8(std::string_view text) {
    return is_valid_utf8({reinterpret_cast<const unsigned char*>(text.data()), text.size()});
}

// The text with each maximal subpart of an ill-formed sequence replaced by one U+FFFD (as
// Unicode recommends), so a name cut inside a character shows one mark, not several.
std::string lossy_utf8(std::string_view bytes);

// Full Unicode lower-casing (utf8proc's mappings plus the one unconditional multi-letter case,
// U+0130 to "i" and a combining dot). Ill-formed input is made lossy first.
std::string lowercase_utf8(std::string_view text);

}  // namespace bvd
