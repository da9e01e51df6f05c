// The folder selection and unlock screen.
#include "folder/folder_screen.h"

#include <algorithm>

#include <imgui.h>

#include "shell/unicode_text.h"
#include "shell/layout.h"
#include "shell/long_text.h"
#include "shell/theme.h"

namespace bvd {

namespace {

constexpr std::string_view STEP_ONE = "Elegí la carpeta o el USB protegido";
constexpr std::string_view STEP_TWO = "Contraseña y abrir";
constexpr std::string_view CHOOSE_LABEL = "Elegir carpeta…";
constexpr std::string_view OPEN_LABEL = "Abrir";

void centred_step_heading(std::string_view number, std::string_view title) {
    // The heading leaves the cursor at its own left edge; the next line starts at the column's.
    const float line_start = ImGui::GetCursorPosX();
    ui::centre_next(ui::step_heading_width(title));
    ui::step_heading(number, title);
    ImGui::SetCursorPosX(line_start);
}

void centred_status_row(const OpStatus& status, Platform& platform) {
    // Only failures are ever shown on this screen; a saved notice keeps its own layout.
    if (status.kind == OpStatus::Kind::Failed) ui::centre_next(error_line_width(status.message));
    status_row(status, platform);
}

}  // namespace

std::string chosen_folder_label(const std::filesystem::path& folder) {
    std::string text = folder.native();
    // "/Volumes/USB/" names the same folder as "/Volumes/USB".
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    const std::filesystem::path trimmed(text);
    const std::string last = trimmed.filename().native();
    return lossy_utf8(last.empty() ? text : last);
}

void FolderScreen::show_unlock_screen() {
    centred_step_heading("1", STEP_ONE);
    ui::add_space_y(10);
    ui::centre_next(190);
    if (ui::secondary_button(CHOOSE_LABEL, 190)) choose_folder();

    if (chosen) {
        ui::add_space_y(6);
        const std::string name = chosen_folder_label(*chosen);
        const float room = ImGui::GetContentRegionAvail().x;
        ui::centre_next(std::min(ui::text_width(name, 13), room));
        ui::fitted_label(name, 13, ui::TEAL, ui::Face::Regular, room);
    }

    ui::add_space_y(16);
    centred_step_heading("2", STEP_TWO);
    ui::add_space_y(10);
    ui::centre_next(260);
    ui::passphrase_field("##folder-passphrase", passphrase, {260, 38}, {10, 9});
    ui::add_space_y(10);
    ui::centre_next(160);
    if (ui::pill_button(OPEN_LABEL, ui::PINK, ui::BG, 160, 40, 15, can_unlock())) unlock();
    ui::add_space_y(8);
    centred_status_row(status, platform);
}

void FolderScreen::choose_folder() {
    if (auto folder = platform.choose_folder_dialog()) chosen = std::move(*folder);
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
