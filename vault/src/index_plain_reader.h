// A fast reader for the index in the plain shape its writers produce: one object with "next_ino"
// and "nodes", every node an object with only the known keys. It accepts a text only when the
// strict record reader would accept it and give the same IndexFile; anything else (array records,
// unknown or repeated keys, negative or fractional numbers, surrogate escapes, any syntax fault)
// makes it give up, and the strict reader decides and words the error.
#pragma once

#include <optional>
#include <string_view>

#include "bvd/vault.h"

namespace bvd {

std::optional<IndexFile> read_plain_index(std::string_view text);

}  // namespace bvd
