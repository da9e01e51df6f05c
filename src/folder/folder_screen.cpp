// The folder selection and unlock: the chosen folder, the passphrase and the open store's tree.
#include "folder/folder_screen.h"

#include <cstring>
#include <system_error>

#include "shell/unicode_text.h"

namespace bvd {

std::string chosen_folder_label(const std::filesystem::path& folder) {
    std::string text = folder.native();
    // "/Volumes/USB/" names the same folder as "/Volumes/USB".
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    const std::filesystem::path trimmed(text);
    const std::string last = trimmed.filename().native();
    return lossy_utf8(last.empty() ? text : last);
}

FolderUnlockOutcome unlock_folder(const std::filesystem::path& chosen, std::span<const std::uint8_t> passphrase,
                                  TaskControl& control) {
    // Argon2id and the index cannot be stopped half-way; a cancel is honoured once they return.
    auto opened = open_vault(chosen, passphrase);
    if (!opened) return {std::nullopt, {}, OpStatus::failed(user_message(opened.error().display()))};
    if (control.cancelled()) return {};
    TreeFolder tree = build_tree(opened.value());
    return {std::move(opened).value(), std::move(tree), {}};
}

void FolderScreen::choose_folder() try {
    if (busy()) return;
    folder_dialog.start(platform, DialogRequest::choose_folder());
    take_dialog_answers();
} catch (...) {
    fail_from_escape(status);
}

void FolderScreen::take_dialog_answers() {
    if (auto answer = folder_dialog.take(); answer && answer->path) chosen = std::move(*answer->path);
    if (auto answer = save_dialog.take()) {
        if (answer->path) {
            extract_to(*answer->path);
        } else {
            // A cancel drops the verified copy; nothing was written.
            extract_pending = false;
            extract_kept.reset();
        }
    }
}

void FolderScreen::accept_drop(const std::filesystem::path& path) {
    if (busy()) return;
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) chosen = path;  // follows symlinks
}

void FolderScreen::unlock() try {
    // Once a store is open it stays open; the unlock screen is not shown again.
    if (vault || !can_unlock()) return;
    SecretBytes secret(passphrase.size());
    std::memcpy(secret.data(), passphrase.bytes().data(), passphrase.size());
    unlocking.start([folder = *chosen, secret = std::move(secret)](TaskControl& control) {
        return unlock_folder(folder, secret.bytes(), control);
    });
} catch (...) {
    fail_from_escape(status);
}

void FolderScreen::take_outcomes() try {
    take_dialog_answers();
    if (auto outcome = unlocking.take()) {
        if (outcome->vault) {
            tree = std::move(outcome->tree);
            vault = std::move(outcome->vault);
            status = OpStatus::none();
            selected.reset();
            platform.play_chime();
        } else if (outcome->failure.kind != OpStatus::Kind::None) {
            tree = {};
            status = std::move(outcome->failure);
        }
    }
    take_preview();
    take_extract_outcomes();
} catch (...) {
    fail_from_escape(status);
}

void FolderScreen::cancel() {
    unlocking.cancel();
    checking.cancel();
    saving.cancel();
}

std::optional<std::uint64_t> FolderScreen::selected_ino() const {
    if (!selected) return std::nullopt;
    return selected->ino;
}

}  // namespace bvd
