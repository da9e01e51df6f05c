// Layout of the start screen: tree column, divider, explore pane.
#include <algorithm>

#include <imgui.h>

#include "browse/explore_screen.h"
#include "shell/layout.h"
#include "shell/long_text.h"
#include "shell/progress.h"
#include "shell/texts.h"
#include "shell/theme.h"
#include "shell/unicode_text.h"

namespace bvd {
namespace {

// The running open or save under its action: the kit's bar with bytes, speed and time left (a
// moving bar while the passphrase is checked), and "Cancelar".
void task_row(ExploreScreen& explore) {
    const bool saving = explore.saving.active();
    const TaskProgress progress = saving ? explore.saving.progress() : explore.opening.progress();
    const char* working = saving ? texts::TASK_EXTRACTING
                          : explore.opening_report && explore.opening_report->unlocked.load()
                              ? texts::TASK_DECRYPTING
                              : texts::TASK_CHECKING_PASSPHRASE;
    const float width = std::max(ImGui::GetContentRegionAvail().x - 32.0f, 80.0f);
    ui::centre_next(width);
    ui::task_progress(progress, working, width);
    if (ui::cancel_button()) explore.cancel_task();
}

// What task_row takes: the bar with its line, the button, the gaps after each.
float task_row_height() { return ui::task_progress_height() + 30.0f + ImGui::GetStyle().ItemSpacing.y; }

}  // namespace

void ExploreScreen::show_pane() {
    take_outcomes();
    ImGui::Dummy({0, 12});
    if (!selected) {
        const ImVec2 avail = ImGui::GetContentRegionAvail();
        ImGui::Dummy({0, avail.y * 0.4f});
        ui::centre_next(ui::text_width(texts::EXPLORE_PICK_HINT, 13));
        ui::label(texts::EXPLORE_PICK_HINT, 13, ui::MUTED);
        return;
    }

    ImGui::Dummy({16, 0});
    ImGui::SameLine(0, 0);
    ui::fitted_label(selected->has_filename() ? lossy_utf8(selected->filename().string()) : std::string(), 15,
                     ui::TEXT, ui::Face::SemiBold, ImGui::GetContentRegionAvail().x - 16);
    ImGui::Dummy({0, 10});

    bool extract_clicked = false;
    if (!opened) {
        ImGui::Dummy({16, 0});
        ImGui::SameLine(0, 0);
        // Enter in the field does what "Abrir" does, when it could.
        const bool entered = ui::passphrase_field("##explore-passphrase", passphrase, {200, 36}, {10, 8});
        if (entered && !passphrase.empty() && !busy()) open_selected();
        ImGui::SameLine();
        if (ui::pill_button(texts::EXPLORE_OPEN, ui::PINK, ui::BG, 100, 36, 14, !passphrase.empty() && !busy()))
            open_selected();
        ImGui::Dummy({0, 8});
        if (busy()) task_row(*this);
    } else {
        // The name sits on the middle of the button's height and gives way to it: the button keeps
        // its place at the right edge, the name is shortened to what is left.
        const float button_width = ui::pane_action_width(texts::EXPLORE_EXTRACT);
        const float button_height = ui::PANE_ACTION_HEIGHT, right_space = 16;
        const ImVec2 row = ImGui::GetCursorPos();
        const float room = ImGui::GetContentRegionAvail().x;
        const float name_room = room - 16 - ImGui::GetStyle().ItemSpacing.x - button_width - 2 * right_space;
        ImGui::SetCursorPos({row.x + 16, row.y + (button_height - 13) / 2});
        ui::fitted_label(opened->original_name, 13, ui::TEAL, ui::Face::Regular, name_room);
        ImGui::SameLine();
        ImGui::SetCursorPos({std::max(ImGui::GetCursorPosX(), row.x + room - button_width - right_space), row.y});
        extract_clicked = ui::pane_action_button(texts::EXPLORE_EXTRACT, can_extract());
        ImGui::Dummy({0, 8});

        // The preview takes the rest of the column, leaving room for the status row below it.
        const ImVec2 avail = ImGui::GetContentRegionAvail();
        const float task_height = busy() ? task_row_height() : 0.0f;
        const float below = 6 + 2 * ImGui::GetStyle().ItemSpacing.y + status_row_height(status, avail.x) + task_height;
        const float height = std::max(avail.y - below, 64.0f);
        if (ImGui::BeginChild("exprev", {std::max(avail.x, 64.0f), height}, false,
                              ImGuiWindowFlags_HorizontalScrollbar))
            show_preview(opened->preview, false);
        ImGui::EndChild();
        ImGui::Dummy({0, 6});
        if (busy()) task_row(*this);
    }
    status_row(status, platform);
    if (extract_clicked && opened) extract_opened();
}

void show_explore_screen(ExploreScreen& explore) {
    explore.take_dialog_answers();
    explore.take_outcomes();
    // Esc stops a running open or save, as "Cancelar" does.
    if (explore.busy() && ImGui::IsKeyPressed(ImGuiKey_Escape, false)) explore.cancel_task();

    std::optional<std::filesystem::path> picked;
    ui::panel_frame([&] {
        const ImVec2 avail = ImGui::GetContentRegionAvail();
        const float height = std::max(avail.y, 300.0f);
        const float tree_width = std::min(std::max(avail.x * 0.42f, 220.0f), 360.0f);

        if (ImGui::BeginChild("explore-tree", {tree_width, height}, false, ImGuiWindowFlags_NoScrollbar))
            picked = show_fs_tree(explore.tree, explore.platform, explore.selected);
        ImGui::EndChild();

        ImGui::SameLine(0, 0);
        const ImVec2 divider = ImGui::GetCursorScreenPos();
        ImGui::GetWindowDrawList()->AddRectFilled(divider, {divider.x + 1, divider.y + height}, ui::color(ui::STROKE));
        ImGui::Dummy({1, height});
        ImGui::SameLine(0, 0);

        if (ImGui::BeginChild("explore-pane", {0, height}, false)) explore.show_pane();
        ImGui::EndChild();
    });
    if (picked) explore.pick_container(*picked);
}

}  // namespace bvd
