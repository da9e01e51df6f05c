#include "browse/single_file_screen.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <imgui.h>

#include <bvd/vault.h>

#include "shell/layout.h"
#include "shell/long_text.h"
#include "shell/os_error_text.h"
#include "shell/save_name.h"
#include "shell/unicode_text.h"
#include "shell/theme.h"

namespace bvd {
namespace {

// Places the next item of `width` in the middle of the column that starts at `left`.
void centre_next(float left, float column_width, float width) {
    ImGui::SetCursorPosX(left + std::max((column_width - width) * 0.5f, 0.0f));
}

}  // namespace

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
    if (auto path = platform.open_file_dialog("Brimvolder", "bvd")) choose_file(*path);
}

void SingleFileScreen::decrypt() try {
    if (!can_decrypt()) return;
    const std::filesystem::path source = *chosen;
    auto destination = platform.save_file_dialog(proposed_save_name(original_name, DECRYPTED_SAVE_NAME));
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
        status = OpStatus::failed(std::string(SAVE_ONTO_CONTAINER));
    } else {
        status = OpStatus::failed(user_message(result.error().display()));
    }
} catch (...) {
    fail_from_escape(status);
}

void SingleFileScreen::show_single_file(bool dragging) {
    const float left = ImGui::GetCursorPosX();
    const float column = ImGui::GetContentRegionAvail().x;

    ui::step_heading("1", "Arrastrá un archivo .bvd o elegilo");
    ui::add_space_y(10);

    {
        std::string line;
        ui::Rgb colour = ui::MUTED;
        if (chosen) {
            line = display_file_name(*chosen);
            colour = ui::TEAL;
        } else {
            line = dragging ? "Soltá el archivo aquí" : "Ningún archivo elegido";
        }
        centre_next(left, column, std::min(ui::text_width(line, 13), column));
        ui::fitted_label(line, 13, colour, ui::Face::Regular, column);
    }
    ui::add_space_y(10);

    static constexpr std::string_view CHOOSE = "Elegir archivo…";
    centre_next(left, column, ui::pill_button_width(CHOOSE, 180, 14));
    if (ui::secondary_button(CHOOSE, 180)) choose_with_dialog();
    ui::add_space_y(16);

    ImGui::SetCursorPosX(left);
    ui::step_heading("2", "Contraseña y descifrar");
    ui::add_space_y(10);

    centre_next(left, column, 260);
    ui::passphrase_field("##single-file-passphrase", passphrase, ImVec2(260, 38), ImVec2(10, 9));
    ui::add_space_y(10);

    static constexpr std::string_view DECRYPT = "Descifrar";
    centre_next(left, column, ui::pill_button_width(DECRYPT, 160, 15));
    if (ui::pill_button(DECRYPT, ui::PINK, ui::BG, 160, 40, 15, can_decrypt())) decrypt();
    ui::add_space_y(8);

    ImGui::SetCursorPosX(left);
    status_row(status, platform);
}

}  // namespace bvd
