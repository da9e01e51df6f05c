// A fast reader for the index in the plain shape its writers produce: one object with "next_ino"
// and "nodes", every node an object with only the known keys. Within that shape it accepts exactly
// what the strict record reader accepts, and reads it the same; outside it (array records, unknown
// keys) and on any fault (repeated keys, negative or fractional numbers, any syntax fault) it gives
// up, and the strict reader decides and words the error.
#pragma once

#include <optional>
#include <string_view>

#include "bvd/vault.h"

namespace bvd {

std::optional<IndexFile> read_plain_index(std::string_view text);

// The strict record reader alone (parse_index_file tries the fast reader first).
Result<IndexFile, VaultError> parse_index_file_strictly(std::string_view text);

}  // namespace bvd
