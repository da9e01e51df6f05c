// The protected-folder mode: choosing and unlocking a folder, then browsing, previewing and
// extracting its files. The actions hold the logic and make no ImGui call (folder_screen.cpp,
// folder_preview.cpp); the drawing (folder_view.cpp) calls them, and so do the tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <bvd/vault.h>

#include "folder/folder_preview.h"
#include "folder/folder_tree.h"
#include "platform/platform.h"
#include "shell/dialog_wait.h"
#include "shell/secret_text.h"
#include "shell/status.h"

namespace bvd {

struct FolderScreen {
    explicit FolderScreen(Platform& platform) : platform(platform) {}

    // Drawing: the selection and unlock screen (while no vault is open).
    void show_unlock_screen();
    // Drawing: the tree beside the preview column (once a vault is open).
    void show_browser();

    // Shows the folder picker; the folder it answers replaces `chosen`, a cancel changes nothing.
    void choose_folder();
    bool can_unlock() const { return chosen.has_value() && !passphrase.empty(); }
    // Opens the chosen folder with the passphrase: tree, chime and an empty status on success;
    // the Spanish message in `status` on failure, keeping folder and passphrase.
    void unlock();
    // Replaces `selected` with the clicked file and starts reading and decoding its preview off
    // the frame (an unsupported kind is shown at once, unread).
    void load_preview(const FileClick& click);
    // At the start of each frame: puts up the preview that finished loading.
    void take_preview();
    // Verifies the selected file decrypts, asks where to save it, and saves it there once the
    // dialog answers: a file recorded at up to `extract_memory_budget` bytes is decrypted once and
    // saved from memory; a larger one is verified whole first and then streamed (decrypted a
    // second time).
    void extract_selected();
    // First thing in each frame: acts on the answer of a dialog that has closed since.
    void take_dialog_answers();

    std::optional<std::uint64_t> selected_ino() const;
    // One task at a time touches the open store (its reads are not shared between threads).
    bool busy() const { return previewing.active(); }

    Platform& platform;
    std::optional<std::filesystem::path> chosen;
    SecretText passphrase;
    std::optional<Vault> vault;
    std::vector<TreeNode> tree;
    std::optional<SelectedFile> selected;
    OpStatus status;
    std::uint64_t extract_memory_budget = EXTRACT_MEMORY_BUDGET;
    // Declared after the store it reads, so it is stopped and joined before the store goes.
    Task<PreparedPreview> previewing;

    DialogWait folder_dialog;
    DialogWait save_dialog;
    // A verified file waiting for the save dialog's answer.
    struct PendingExtraction {
        std::string name;
        std::uint64_t ino = 0;
        std::uint64_t size = 0;
        bool in_memory = false;
        std::vector<std::uint8_t> verified;  // in memory: the whole plaintext
    };
    std::optional<PendingExtraction> pending_extraction;

private:
    void save_extraction(PendingExtraction extraction, const std::filesystem::path& destination);
    void show_tree_column(float width, float height, std::optional<FileClick>& click);
    void show_preview_column(float height);
};

// The folder's own name as shown under the button: its last component (the whole path when it has
// none, like "/"), with ill-formed UTF-8 replaced.
std::string chosen_folder_label(const std::filesystem::path& folder);

}  // namespace bvd
