// The preview column of the folder browser: the selected file, its size, its preview and extraction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

inline constexpr std::string_view MESSAGE_OPEN_FAILED = "No se pudo abrir el archivo.";
inline constexpr std::string_view MESSAGE_DESTINATION_IN_STORE = "ese archivo es parte de la carpeta protegida.";
inline constexpr std::string_view PREVIEW_PLACEHOLDER = "Elegí un archivo para previsualizarlo";

// Files recorded at up to this size are extracted from one decryption held in memory.
inline constexpr std::uint64_t EXTRACT_MEMORY_BUDGET = 64ull * 1024 * 1024;

// "1023 B", "1.0 KB", "1.5 KB", "1.0 MB", … up to TB, which is never exceeded ("5120.0 TB").
std::string size_text(std::uint64_t size);

// The first min(requested, limit) bytes of a file's plaintext, once the whole file has verified;
// nothing on any failure (no vault, unknown ino, damaged blob…). Memory stays bounded by `limit`.
std::optional<std::vector<std::uint8_t>> read_file_prefix(Vault* vault, std::uint64_t ino, std::uint64_t requested,
                                                          std::uint64_t limit);

}  // namespace bvd
