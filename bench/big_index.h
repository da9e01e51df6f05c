// A protected folder's index as a writer would leave it after years of use: one folder "datos"
// holding many files with varied names (some non-ASCII), listed in no particular order.
#pragma once

#include <cstddef>
#include <string>

#include <bvd/vault.h>

namespace bvd::bench {

// Root (ino 1) -> folder "datos" (ino 2) -> `files` files.
IndexFile big_index(std::size_t files);

// Root -> `folders` folders "carpeta-N" -> `per_folder` files each, the same kind of names.
IndexFile big_nested_index(std::size_t folders, std::size_t per_folder);

// The index as compact JSON text, in the nodes' array order.
std::string index_text(const IndexFile& index);

}  // namespace bvd::bench
