// The folder browser: the tree column, a divider and the preview column, side by side.
#include <algorithm>

#include <imgui.h>

#include "folder/folder_screen.h"
#include "shell/layout.h"
#include "shell/long_text.h"
#include "shell/theme.h"

namespace bvd {

namespace {

constexpr ImGuiWindowFlags COLUMN_FLAGS = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
// Both directions, each bar only when needed, the whole available size.
constexpr ImGuiWindowFlags SCROLL_AREA_FLAGS = ImGuiWindowFlags_HorizontalScrollbar;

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

}  // namespace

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
    // texture that is released later in the same frame.
    if (click) load_preview(*click);
    show_preview_column(height);
}

void FolderScreen::show_tree_column(float width, float height, std::optional<FileClick>& click) {
    ImGui::BeginChild("##tree-column", {width, height}, false, COLUMN_FLAGS);
    ui::add_space_y(10);
    ui::add_space_x(12);
    ui::label("ARCHIVOS", 11, ui::MUTED, ui::Face::SemiBold);
    ui::add_space_y(4);
    ImGui::BeginChild("tree", {0, 0}, false, SCROLL_AREA_FLAGS);
    ui::add_space_y(2);
    show_tree_rows(tree, click, selected_ino());
    ImGui::EndChild();
    ImGui::EndChild();
}

void FolderScreen::show_preview_column(float height) {
    ImGui::BeginChild("##preview-column", {0, height}, false, COLUMN_FLAGS);
    ui::add_space_y(12);

    if (!selected) {
        ui::add_space_y(0.4f * ImGui::GetContentRegionAvail().y);
        ui::centre_next(ui::text_width(PREVIEW_PLACEHOLDER, 13));
        ui::label(PREVIEW_PLACEHOLDER, 13, ui::MUTED);
        ImGui::EndChild();
        return;
    }

    // Header row: name and size on the left, "Extraer" against the right edge, centred vertically.
    // A long name is shortened so the button keeps its place.
    bool extract_requested = false;
    ui::add_space_x(16);
    const float row_top = ImGui::GetCursorPosY();
    const float right_edge = ImGui::GetWindowContentRegionMax().x;
    const float name_room = right_edge - 16.0f - 110.0f - 16.0f - ImGui::GetCursorPosX();
    ImGui::BeginGroup();
    ui::fitted_label(selected->name, 15, ui::TEXT, ui::Face::SemiBold, name_room);
    ui::label(size_text(selected->size), 11, ui::MUTED);
    ImGui::EndGroup();
    const float block_height = ImGui::GetItemRectSize().y;
    ImGui::SameLine();
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right_edge - 16.0f - 110.0f));
    ImGui::SetCursorPosY(row_top + std::max(0.0f, (block_height - 34.0f) * 0.5f));
    if (ui::pill_button("Extraer", ui::PINK, ui::BG, 110, 34, 14)) extract_requested = true;

    ui::add_space_y(8);
    horizontal_divider();
    ui::add_space_y(10);

    const float status_room = status_row_height(status, ImGui::GetContentRegionAvail().x);
    const float below = 6.0f + 2.0f * ImGui::GetStyle().ItemSpacing.y + status_room;
    ImGui::BeginChild("preview", {0, -below}, false, SCROLL_AREA_FLAGS);
    show_preview(selected->preview, true);
    ImGui::EndChild();
    ui::add_space_y(6);
    status_row(status, platform);

    if (extract_requested) extract_selected();
    ImGui::EndChild();
}

}  // namespace bvd
