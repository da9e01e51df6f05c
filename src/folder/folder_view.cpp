// Drawing of the protected-folder mode: the unlock screen, then the browser (the tree column, a
// divider and the preview column, side by side). Every change of state goes through an action.
#include <algorithm>

#include <imgui.h>

#include "folder/folder_screen.h"
#include "shell/layout.h"
#include "shell/long_text.h"
#include "shell/progress.h"
#include "shell/texts.h"
#include "shell/theme.h"

namespace bvd {

namespace {

constexpr ImGuiWindowFlags COLUMN_FLAGS = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
// Both directions, each bar only when needed, the whole available size.
constexpr ImGuiWindowFlags SCROLL_AREA_FLAGS = ImGuiWindowFlags_HorizontalScrollbar;

// The buttons' requested sizes; the kit widens a button whose label needs more.
constexpr float CHOOSE_WIDTH = 190.0f;
constexpr float CHOOSE_TEXT_SIZE = 14.0f;
constexpr float OPEN_WIDTH = 160.0f;
constexpr float OPEN_HEIGHT = 40.0f;
constexpr float OPEN_TEXT_SIZE = 15.0f;
// Space between the preview column's edges and its header row.
constexpr float HEADER_MARGIN = 16.0f;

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

void vertical_divider(float height) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({1.0f, height});
    ImGui::GetWindowDrawList()->AddRectFilled(at, {at.x + 1.0f, at.y + height}, ui::color(ui::STROKE));
}

// A 1-point line across the column with 12 points of margin at both ends.
void horizontal_divider() {
    const float width = std::max(ImGui::GetContentRegionAvail().x - 24.0f, 0.0f);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({width, 1.0f});
    ImGui::GetWindowDrawList()->AddRectFilled({at.x + 12.0f, at.y}, {at.x + 12.0f + width, at.y + 1.0f},
                                              ui::color(ui::STROKE));
}

// A preview still being read and decoded: a muted "…" and, for a file of known size, the kit's bar
// with the bytes read, the speed and the time left.
void show_loading(const TaskProgress& progress) {
    ui::add_space_y(22);
    ui::add_space_x(16);
    ui::label(texts::PREVIEW_LOADING, 13, ui::MUTED);
    if (!progress.known()) return;
    const float width = std::max(ImGui::GetContentRegionAvail().x - 32, 40.0f);
    ui::add_space_x(16);
    ui::task_progress(progress, {}, width);
}

}  // namespace

void FolderScreen::show_unlock_screen() {
    centred_step_heading("1", texts::FOLDER_STEP_CHOOSE);
    ui::add_space_y(10);
    ui::centre_next(ui::pill_button_width(texts::FOLDER_CHOOSE_FOLDER, CHOOSE_WIDTH, CHOOSE_TEXT_SIZE));
    if (ui::secondary_button(texts::FOLDER_CHOOSE_FOLDER, CHOOSE_WIDTH)) choose_folder();

    if (chosen) {
        ui::add_space_y(6);
        const std::string name = chosen_folder_label(*chosen);
        const float room = ImGui::GetContentRegionAvail().x;
        ui::centre_next(ui::fitted_width(name, 13, ui::Face::Regular, room));
        ui::fitted_label(name, 13, ui::TEAL, ui::Face::Regular, room);
    }

    ui::add_space_y(16);
    centred_step_heading("2", texts::FOLDER_STEP_UNLOCK);
    ui::add_space_y(10);
    ui::centre_next(260);
    // Enter in the field does what "Abrir" does, when it could.
    if (ui::passphrase_field(texts::FOLDER_PASSPHRASE_FIELD, passphrase, {260, 38}, {10, 9}) && can_unlock()) unlock();
    ui::add_space_y(10);
    ui::centre_next(ui::pill_button_width(texts::FOLDER_OPEN, OPEN_WIDTH, OPEN_TEXT_SIZE));
    // While the store opens the button is in its working state: it takes no click.
    if (ui::pill_button(texts::FOLDER_OPEN, ui::PINK, ui::BG, OPEN_WIDTH, OPEN_HEIGHT, OPEN_TEXT_SIZE,
                        can_unlock()))
        unlock();
    ui::add_space_y(8);
    if (unlocking.active()) {
        ui::centre_next(260);
        ui::task_progress(unlocking.progress(), texts::TASK_CHECKING_PASSPHRASE, 260);
    }
    centred_status_row(status, platform);
}

void FolderScreen::show_browser() {
    const ImVec2 room = ImGui::GetContentRegionAvail();
    const float height = std::max(room.y, 260.0f);
    const float tree_width = std::min(std::max(0.42f * room.x, 220.0f), 340.0f);

    std::optional<FileClick> click;
    show_tree_column(tree_width, height, click);
    ImGui::SameLine();
    vertical_divider(height);
    ImGui::SameLine();
    // The click is taken before the preview column is drawn, so the column never submits a
    // texture that is released later in the same frame. While an extraction reads the store, a
    // click on another file is not taken (nor kept for later): load_preview refuses it.
    if (click) load_preview(*click);
    show_preview_column(height);
}

void FolderScreen::show_tree_column(float width, float height, std::optional<FileClick>& click) {
    ImGui::BeginChild("##tree-column", {width, height}, false, COLUMN_FLAGS);
    ui::add_space_y(10);
    ui::add_space_x(12);
    ui::label(texts::FOLDER_FILES_HEADING, 11, ui::MUTED, ui::Face::SemiBold);
    ui::add_space_y(4);
    ImGui::BeginChild("tree", {0, 0}, false, SCROLL_AREA_FLAGS);
    ui::add_space_y(2);
    if (vault) show_tree_rows(*vault, tree, click, selected_ino());
    ImGui::EndChild();
    ImGui::EndChild();
}

void FolderScreen::show_preview_column(float height) {
    ImGui::BeginChild("##preview-column", {0, height}, false, COLUMN_FLAGS);
    ui::add_space_y(12);

    if (!selected) {
        ui::add_space_y(0.4f * ImGui::GetContentRegionAvail().y);
        ui::centre_next(ui::text_width(texts::FOLDER_PICK_HINT, 13));
        ui::label(texts::FOLDER_PICK_HINT, 13, ui::MUTED);
        ImGui::EndChild();
        return;
    }

    // Header row: name and size on the left, "Extraer" against the right edge, centred vertically.
    // A long name is shortened so the button keeps its place.
    bool extract_requested = false;
    ui::add_space_x(HEADER_MARGIN);
    const float row_top = ImGui::GetCursorPosY();
    const float right_edge = ImGui::GetWindowContentRegionMax().x;
    const float button_width = ui::pane_action_width(texts::FOLDER_EXTRACT);
    const float name_room = right_edge - HEADER_MARGIN - button_width - HEADER_MARGIN - ImGui::GetCursorPosX();
    ImGui::BeginGroup();
    ui::fitted_label(selected->name, 15, ui::TEXT, ui::Face::SemiBold, name_room);
    ui::label(size_text(selected->size), 11, ui::MUTED);
    ImGui::EndGroup();
    const float block_height = ImGui::GetItemRectSize().y;
    ImGui::SameLine();
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right_edge - HEADER_MARGIN - button_width));
    ImGui::SetCursorPosY(row_top + std::max(0.0f, (block_height - ui::PANE_ACTION_HEIGHT) * 0.5f));
    if (ui::pane_action_button(texts::FOLDER_EXTRACT, !busy()))
        extract_requested = true;

    ui::add_space_y(8);
    horizontal_divider();
    ui::add_space_y(10);

    const bool extracting = checking.active() || saving.active();
    if (extracting) {
        const float width = std::max(ImGui::GetContentRegionAvail().x - 2.0f * HEADER_MARGIN, 40.0f);
        ui::centre_next(width);
        ui::task_progress(checking.active() ? checking.progress() : saving.progress(), texts::TASK_EXTRACTING, width);
        if (ui::cancel_button()) cancel();
    }

    const float status_room = status_row_height(status, ImGui::GetContentRegionAvail().x);
    const float below = 6.0f + 2.0f * ImGui::GetStyle().ItemSpacing.y + status_room;
    ImGui::BeginChild("preview", {0, -below}, false, SCROLL_AREA_FLAGS);
    if (selected->loading)
        show_loading(previewing.progress());
    else
        show_preview(selected->preview, true);
    ImGui::EndChild();
    ui::add_space_y(6);
    status_row(status, platform);

    if (extract_requested) extract_selected();
    ImGui::EndChild();
}

void show_folder_screen(FolderScreen& screen) {
    screen.take_outcomes();
    // Esc stops a running extraction, as "Cancelar" does.
    if (screen.can_cancel() && ImGui::IsKeyPressed(ImGuiKey_Escape, false)) screen.cancel();
    if (!screen.vault) {
        ui::card_frame([&] { screen.show_unlock_screen(); });
    } else {
        ui::panel_frame([&] { screen.show_browser(); });
    }
}

}  // namespace bvd
