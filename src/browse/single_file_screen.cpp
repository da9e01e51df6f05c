// State and actions of the "Un archivo" screen; its drawing is in single_file_view.cpp.
#include "browse/single_file_screen.h"

#include <bvd/vault.h>

#include "shell/os_error_text.h"
#include "shell/save_name.h"
#include "shell/texts.h"
#include "shell/unicode_text.h"

namespace bvd {

std::string display_file_name(const std::filesystem::path& path) {
    std::filesystem::path last;
    for (const auto& part : path) {
        if (part.empty() || part == ".") continue;  // "a/b/" and "a/b/." still name "b"
        last = part;
    }
    if (last.empty() || last == ".." || last == last.root_path()) return {};
    return lossy_utf8(last.native());
}

void SingleFileScreen::choose_file(const std::filesystem::path& path) try {
    std::string name;
    if (auto reader = FileReader::open(path)) {
        if (auto header = read_file_header(*reader)) name = std::move(header->original_name);
    }
    original_name = std::move(name);
    chosen = path;
    status = OpStatus::none();
} catch (...) {
    fail_from_escape(status);
}

void SingleFileScreen::choose_with_dialog() {
    // The click that opened it completed on the button's release, so no widget is left active
    // behind the dialog; the window takes no input until it has closed.
    open_dialog.start(platform, DialogRequest::open_file(texts::OPEN_DIALOG_TITLE, "bvd"));
    take_dialog_answers();
}

void SingleFileScreen::decrypt() try {
    if (!can_decrypt() || save_dialog.waiting()) return;
    save_source = *chosen;
    save_dialog.start(platform, DialogRequest::save_file(proposed_save_name(original_name, texts::DECRYPTED_SAVE_NAME)));
    take_dialog_answers();
} catch (...) {
    fail_from_escape(status);
}

void SingleFileScreen::take_dialog_answers() {
    if (auto answer = open_dialog.take(); answer && answer->path) choose_file(*answer->path);
    // A cancelled save changes nothing.
    if (auto answer = save_dialog.take(); answer && answer->path) decrypt_to(save_source, *answer->path);
}

void SingleFileScreen::decrypt_to(const std::filesystem::path& source, const std::filesystem::path& destination) try {
    // The library writes through a temporary file renamed into place only once every chunk has
    // verified: a failure leaves an existing file at the destination exactly as it was.
    auto result = decrypt_file_to_path(source, destination, passphrase.bytes());
    if (result) {
        status = OpStatus::saved(destination);
        passphrase.clear();
        platform.play_chime();
    } else if (result.error().kind == VaultErrorKind::Io && result.error().detail == OUTPUT_IS_INPUT_TEXT) {
        // The library refused to write over the container: the same words as on the start screen.
        status = OpStatus::failed(texts::SAVE_ONTO_CONTAINER);
    } else {
        status = OpStatus::failed(user_message(result.error().display()));
    }
} catch (...) {
    fail_from_escape(status);
}

}  // namespace bvd
