// The folder selection and unlock: the chosen folder, the passphrase and the open store's tree.
#include "folder/folder_screen.h"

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

void FolderScreen::choose_folder() {
    folder_dialog.start(platform, DialogRequest::choose_folder());
    take_dialog_answers();
}

void FolderScreen::take_dialog_answers() {
    if (auto answer = folder_dialog.take(); answer && answer->path) chosen = std::move(*answer->path);
    if (auto answer = save_dialog.take()) {
        // A cancel drops the verified copy; nothing was written.
        auto extraction = std::move(pending_extraction);
        pending_extraction.reset();
        if (answer->path && extraction) save_extraction(std::move(*extraction), *answer->path);
    }
}

void FolderScreen::unlock() try {
    // Once a store is open it stays open; the unlock screen is not shown again.
    if (vault || !can_unlock()) return;
    auto opened = open_vault(*chosen, passphrase.bytes());
    if (!opened) {
        tree.clear();
        status = OpStatus::failed(user_message(opened.error().display()));
        return;
    }
    tree = build_tree(opened.value(), ROOT_INO);
    vault = std::move(opened).value();
    status = OpStatus::none();
    selected.reset();
    platform.play_chime();
} catch (...) {
    fail_from_escape(status);
}

std::optional<std::uint64_t> FolderScreen::selected_ino() const {
    if (!selected) return std::nullopt;
    return selected->ino;
}

}  // namespace bvd
