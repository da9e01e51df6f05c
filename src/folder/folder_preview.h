// The preview column's state: the selected file with its preview, its size as shown, and the bounded
// reads behind previews and extraction (FolderScreen::load_preview and extract_selected).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <bvd/vault.h>

#include "browse/preview.h"
#include "folder/folder_tree.h"
#include "shell/task.h"

namespace bvd {

// The file shown in the preview column. While `loading`, its preview is being read and decoded off
// the frame, and the column shows that instead.
struct SelectedFile {
    PreviewContent preview;
    std::string name;
    std::uint64_t ino = 0;
    std::uint64_t size = 0;
    bool loading = false;
};

// Files recorded at up to this size are extracted from one decryption held in memory.
inline constexpr std::uint64_t EXTRACT_MEMORY_BUDGET = 64ull * 1024 * 1024;

// "1023 B", "1.0 KB", "1.5 KB", "1.0 MB", … up to TB, which is never exceeded ("5120.0 TB").
std::string size_text(std::uint64_t size);

// The first min(requested, limit) bytes of a file's plaintext, once the whole file has verified;
// nothing on any failure (no vault, unknown ino, damaged blob…). Memory stays bounded by `limit`.
std::optional<std::vector<std::uint8_t>> read_file_prefix(Vault* vault, std::uint64_t ino, std::uint64_t requested,
                                                          std::uint64_t limit);

// What a preview load takes to its worker: the store stays the screen's, and no other task uses it
// meanwhile (FolderScreen::busy).
struct PreviewRequest {
    FileClick click;
    PreviewKind kind;
    int max_texture_side = 0;  // asked on the frame's thread
    std::uint64_t memory_room = UINT64_MAX;
};
// Runs on a worker: reads the bytes the preview looks at (a text's first TEXT_PREVIEW_LIMIT, a
// picture whole up to IMAGE_DECODE_BYTE_LIMIT) once the whole file has verified, and decodes them.
// A picture that needs more memory than there is shows MESSAGE_IMAGE_TOO_LARGE, unread.
PreparedPreview read_preview(Vault& vault, const PreviewRequest& request, TaskControl& control);

}  // namespace bvd
