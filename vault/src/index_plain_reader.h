// A fast reader for the index in the plain shape its writers produce: one object with "next_ino"
// and "nodes", every node an object with only the known keys. Within that shape it accepts exactly
// what the strict record reader accepts, and reads it the same; outside it (array records, unknown
// keys) and on any fault (repeated keys, negative or fractional numbers, any syntax fault) it gives
// up, and the strict reader decides and words the error.
#pragma once

#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include "bvd/vault.h"
#include "index_record.h"

namespace bvd {

std::optional<IndexFile> read_plain_index(std::string_view text);

// The strict record reader alone, for a text the fast reader gave up on.
Result<IndexFile, VaultError> parse_index_file_strictly(std::string_view text);

// The same acceptance, read into records in array order (see index_record.h). Names with escapes
// (or too far from their node's start) are decoded into `names`. False where read_plain_index
// would give nothing. May throw std::bad_alloc.
bool read_plain_records(std::string_view text, std::uint64_t& next_ino, std::vector<IndexRecord>& records,
                        std::vector<std::string>& names);

// The node whose object starts at `at` in a text read_plain_records accepted, with its strings.
std::optional<Node> read_plain_node(std::string_view text, std::size_t at);

}  // namespace bvd
