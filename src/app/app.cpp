// One frame of the window: drops, background, header, tab rows, the selected screen.
#include "app/app.h"

#include <imgui_internal.h>

#include <algorithm>
#include <system_error>

#include "shell/layout.h"
#include "shell/texts.h"
#include "shell/theme.h"

namespace bvd {
namespace {

// Inner margin of the panel that holds everything: the background shows through around it.
const ImVec2 PANEL_MARGIN{34.0f, 26.0f};

// No scroll bar, so the layout never shifts; but in a window near its minimum size the lowest rows
// (the status under "Descifrar") are reached with the wheel instead of staying out of sight.
constexpr ImGuiWindowFlags PANEL_FLAGS = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                         ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                         ImGuiWindowFlags_NoBringToFrontOnFocus;

// A row of tabs centred by the room left beside `row_width`.
void centre_row(float row_width) { ui::add_space_x(std::max(ImGui::GetContentRegionAvail().x - row_width, 0.0f) / 2.0f); }

}  // namespace

DecryptorApp::DecryptorApp(Platform& p, float pixel_density)
    : platform(p), single(p), folder(p), explore(p, seeded_fs_tree()) {
    ui::install_fonts(ImGui::GetIO(), pixel_density);
    ui::install_style();
    // Tab, Shift+Tab, arrows and Space reach every field and button, with a focus ring.
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    single.temporaries = temporaries;
    folder.temporaries = temporaries;
    explore.temporaries = temporaries;
}

void DecryptorApp::wipe_secrets() {
    single.passphrase.clear();
    folder.passphrase.clear();
    explore.passphrase.clear();
}

ImVec4 DecryptorApp::clear_colour() { return ui::color_vec(ui::BG); }

ui::AnimatedLook DecryptorApp::animated_look(double time) const {
    return ui::animated_look(static_cast<float>(time), &halos);
}

void DecryptorApp::route_drop(const FrameInput& input) {
    // Several files dropped together: only the first counts.
    if (input.dropped.empty() || input.dropped.front().empty()) return;
    const std::filesystem::path& path = input.dropped.front();
    switch (drop_mode) {
        case DropMode::SingleFile:
            single.choose_file(path);
            break;
        case DropMode::ProtectedFolder:
            folder.accept_drop(path);
            break;
    }
}

void DecryptorApp::update(const FrameInput& input) {
    // While a native dialog is open the window keeps drawing and answering the desktop but acts on
    // nothing it is given: a click, key or drop meant for behind the dialog is dropped, not kept
    // for later. Judged once, before a screen takes the answer, so push and pop stay paired.
    const bool dialog_open = platform.dialog_open();
    if (!dialog_open) route_drop(input);

    const float t = static_cast<float>(input.time);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImVec2 screen_min = viewport->Pos;
    ImVec2 screen_max{viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y};
    ui::DrawListPainter background(ImGui::GetBackgroundDrawList());
    // The frame loop clears the window to clear_colour(), that is BG, before drawing.
    ui::paint_background(background, screen_min, screen_max, t, &halos, true);

    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, PANEL_MARGIN);
    ImGui::Begin("##central", nullptr, PANEL_FLAGS);
    ImGui::PopStyleVar();
    // Not the disabled look: nothing fades, the widgets only stop taking input.
    if (dialog_open) ImGui::PushItemFlag(ImGuiItemFlags_Disabled, true);

    ui::draw_header(t);
    ui::add_space_y(ui::room_space(18.0f, 4.0f));

    centre_row(380.0f);
    ui::tab_button(mode, AppMode::Explore, texts::TAB_EXPLORE);
    ImGui::SameLine();
    ui::tab_button(mode, AppMode::Drop, texts::TAB_DROP);
    ui::add_space_y(16.0f);

    if (mode == AppMode::Drop) {
        centre_row(360.0f);
        ui::tab_button(drop_mode, DropMode::SingleFile, texts::TAB_SINGLE_FILE);
        ImGui::SameLine();
        ui::tab_button(drop_mode, DropMode::ProtectedFolder, texts::TAB_PROTECTED_FOLDER);
        ui::add_space_y(ui::room_space(14.0f, 6.0f));
        if (drop_mode == DropMode::SingleFile) {
            single.dragging = input.dragging;
            show_single_file_screen(single);
        } else {
            show_folder_screen(folder);
        }
    } else {
        show_explore_screen(explore);
    }

    if (dialog_open) ImGui::PopItemFlag();
    ImGui::End();
}

}  // namespace bvd
