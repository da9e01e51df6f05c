// Building an open folder's index and finding things in it; not part of the public interface.
#pragma once

#include "bvd/vault.h"
#include "index_record.h"

#include <optional>
#include <span>

namespace bvd::folder {

// Makes `bytes` (the index text at [text_at, text_at + text_size)) the vault's index, read by the
// fast reader, or by the strict one where the text is not in the plain shape. The strict reader's
// errors come back as they are; allocation failure is an Io error.
Result<void, FsError> load_index_text(Vault& vault, SecretBytes bytes, std::size_t text_at, std::size_t text_size);

// The last record the index gives for `ino`, or null.
const IndexRecord* last_record(const FolderIndex& index, std::uint64_t ino);
// The records whose parent is `parent`, ordered by name bytes (repeats and the root included).
std::span<const IndexRecord> children_range(const FolderIndex& index, std::uint64_t parent);
// True when `ino` can be listed: the root, any node's parent, or an ino some node calls a folder.
bool has_listing(const FolderIndex& index, std::uint64_t ino);
// The record's node with all its strings (for reading its content); nothing when it cannot be read.
std::optional<Node> whole_node(const FolderIndex& index, const IndexRecord& record);

}  // namespace bvd::folder
