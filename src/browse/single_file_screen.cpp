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
    // The dialog is modal: this returns only once the user has closed it. The click that opened
    // it completed on the button's release, so no widget is left active behind the dialog.
    if (auto path = platform.open_file_dialog(texts::OPEN_DIALOG_TITLE, "bvd")) choose_file(*path);
}

void SingleFileScreen::decrypt() try {
    if (!can_decrypt()) return;
    const std::filesystem::path source = *chosen;
    auto destination = platform.save_file_dialog(proposed_save_name(original_name, texts::DECRYPTED_SAVE_NAME));
    if (!destination) return;

    // The library writes through a temporary file renamed into place only once every chunk has
    // verified: a failure leaves an existing file at the destination exactly as it was.
    auto result = decrypt_file_to_path(source, *destination, passphrase.bytes());
    if (result) {
        status = OpStatus::saved(*destination);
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
