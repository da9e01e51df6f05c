// The preview column's state: the selected file with its preview, its size as shown, and the bounded
// reads behind previews and extraction (FolderScreen::load_preview and extract_selected).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <bvd/vault.h>

#include "browse/preview.h"

namespace bvd {

// The file shown in the preview column.
struct SelectedFile {
    PreviewContent preview;
    std::string name;
    std::uint64_t ino = 0;
    std::uint64_t size = 0;
};

// Files recorded at up to this size are extracted from one decryption held in memory.
inline constexpr std::uint64_t EXTRACT_MEMORY_BUDGET = 64ull * 1024 * 1024;

// "1023 B", "1.0 KB", "1.5 KB", "1.0 MB", … up to TB, which is never exceeded ("5120.0 TB").
std::string size_text(std::uint64_t size);

// The first min(requested, limit) bytes of a file's plaintext, once the whole file has verified;
// nothing on any failure (no vault, unknown ino, damaged blob…). Memory stays bounded by `limit`.
std::optional<std::vector<std::uint8_t>> read_file_prefix(Vault* vault, std::uint64_t ino, std::uint64_t requested,
                                                          std::uint64_t limit);

}  // namespace bvd
