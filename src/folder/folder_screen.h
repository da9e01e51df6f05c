// The protected-folder mode: choosing and unlocking a folder, then browsing, previewing and
// extracting its files. The actions hold the logic and make no ImGui call (folder_screen.cpp,
// folder_preview.cpp); the drawing (folder_view.cpp) calls them, and so do the tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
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
#include "shell/task.h"

namespace bvd {

// What the folder's unlock hands back to the frame: the open store and its tree, or the failure.
struct FolderUnlockOutcome {
    std::optional<Vault> vault;
    TreeFolder tree;
    OpStatus failure;
};
// The steps of "Extraer": the file verified (and, within the budget, kept), then saved.
struct ExtractCheckOutcome {
    bool verified = false;
    std::optional<std::vector<std::uint8_t>> kept;  // the plaintext, when it fits the budget
    OpStatus failure;
};
struct ExtractSaveOutcome {
    OpStatus status;
    bool cancelled = false;  // the destination is as it was; the status stays what it was
};

// Runs on a worker: open_vault and the tree, the store's failure in Spanish.
FolderUnlockOutcome unlock_folder(const std::filesystem::path& chosen, std::span<const std::uint8_t> passphrase,
                                  TaskControl& control);

struct FolderScreen {
    explicit FolderScreen(Platform& platform) : platform(platform) {}

    // Drawing: the selection and unlock screen (while no vault is open).
    void show_unlock_screen();
    // Drawing: the tree beside the preview column (once a vault is open).
    void show_browser();

    // Shows the folder picker; the folder it answers replaces `chosen`, a cancel changes nothing.
    void choose_folder();
    // A folder dropped on the screen becomes `chosen` (a file is not taken); not while a task runs.
    void accept_drop(const std::filesystem::path& path);
    bool can_unlock() const { return chosen.has_value() && !passphrase.empty() && !busy(); }
    // Opens the chosen folder with the passphrase on a worker; take_outcomes() then puts up the
    // tree, chimes and empties the status on success, or shows the Spanish message on failure,
    // keeping folder and passphrase.
    void unlock();
    // At the start of each frame: applies a closed dialog's answer and what a finished task handed back.
    void take_outcomes();
    void take_dialog_answers();
    // "Cancelar" (and Esc): stops a running extraction; the destination stays as it was.
    void cancel();
    // One task at a time touches the open store (its reads are not shared between threads).
    bool busy() const {
        return unlocking.active() || previewing.active() || checking.active() || extract_pending || saving.active() ||
               folder_dialog.waiting();
    }
    bool can_cancel() const { return checking.active() || saving.active(); }
    // Replaces `selected` with the clicked file and starts reading and decoding its preview off
    // the frame (an unsupported kind is shown at once, unread).
    void load_preview(const FileClick& click);
    // At the start of each frame: puts up the preview that finished loading.
    void take_preview();
    // Verifies the selected file decrypts, asks where to save it, and saves it there, each long step
    // on a worker: a file recorded at up to `extract_memory_budget` bytes is decrypted once and
    // saved from memory; a larger one is verified whole first and then streamed (decrypted a
    // second time).
    void extract_selected();
    // The verified file's save dialog, then the save on a worker.
    void ask_where_to_extract();
    void extract_to(const std::filesystem::path& destination);
    void take_extract_outcomes();

    std::optional<std::uint64_t> selected_ino() const;

    Platform& platform;
    // The window's registry of hidden temporary files, given to every save (removed on close).
    std::shared_ptr<TemporaryNames> temporaries;
    std::optional<std::filesystem::path> chosen;
    SecretText passphrase;
    std::optional<Vault> vault;
    TreeFolder tree;  // its files are read from `vault`
    std::optional<SelectedFile> selected;
    OpStatus status;
    std::uint64_t extract_memory_budget = EXTRACT_MEMORY_BUDGET;

    DialogWait folder_dialog;
    DialogWait save_dialog;
    // Declared after the store they read, so they are stopped and joined before it goes.
    Task<FolderUnlockOutcome> unlocking;
    Task<PreparedPreview> previewing;
    Task<ExtractCheckOutcome> checking;
    bool extract_pending = false;  // verified, its save dialog not yet answered
    std::optional<std::vector<std::uint8_t>> extract_kept;
    std::uint64_t extract_ino = 0, extract_size = 0;
    std::string extract_name;
    Task<ExtractSaveOutcome> saving;

private:
    void show_tree_column(float width, float height, std::optional<FileClick>& click);
    void show_preview_column(float height);
};

// The screen's one door: takes finished outcomes, then the unlock card or the browser panel.
void show_folder_screen(FolderScreen& screen);

// The folder's own name as shown under the button: its last component (the whole path when it has
// none, like "/"), with ill-formed UTF-8 replaced.
std::string chosen_folder_label(const std::filesystem::path& folder);

}  // namespace bvd
