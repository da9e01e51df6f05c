// Layout of the "Un archivo" screen: the two steps, the file line and the status row.
#include <algorithm>
#include <string>
#include <string_view>

#include <imgui.h>

#include "browse/single_file_screen.h"
#include "shell/layout.h"
#include "shell/long_text.h"
#include "shell/progress.h"
#include "shell/texts.h"
#include "shell/theme.h"

namespace bvd {

namespace {

void show_card(SingleFileScreen& screen) {
    const float left = ImGui::GetCursorPosX();
    const float column = ImGui::GetContentRegionAvail().x;

    ui::step_heading("1", texts::SINGLE_STEP_CHOOSE);
    ui::add_space_y(ui::room_space(10, 4));

    {
        std::string line;
        ui::Rgb colour = ui::MUTED;
        if (screen.chosen) {
            line = display_file_name(*screen.chosen);
            colour = ui::TEAL;
        } else {
            line = screen.dragging ? texts::SINGLE_DROP_HERE : texts::SINGLE_NO_FILE;
        }
        ui::centre_next(ui::fitted_width(line, 13, ui::Face::Regular, column));
        ui::fitted_label(line, 13, colour, ui::Face::Regular, column);
    }
    ui::add_space_y(ui::room_space(10, 4));

    ui::centre_next(ui::pill_button_width(texts::SINGLE_CHOOSE_FILE, 180, 14));
    if (ui::secondary_button(texts::SINGLE_CHOOSE_FILE, 180)) screen.choose_with_dialog();
    ui::add_space_y(ui::room_space(16, 8));

    ImGui::SetCursorPosX(left);
    ui::step_heading("2", texts::SINGLE_STEP_DECRYPT);
    ui::add_space_y(ui::room_space(10, 4));

    ui::centre_next(260);
    // Enter in the field does what the button does, when the button could.
    const bool entered = ui::passphrase_field("##single-file-passphrase", screen.passphrase, ImVec2(260, 38), ImVec2(10, 9));
    if (entered && screen.can_decrypt()) screen.decrypt();
    ui::add_space_y(ui::room_space(10, 4));

    ui::centre_next(ui::pill_button_width(texts::SINGLE_DECRYPT, 160, 15));
    // While a step runs the button is in its working state: it takes no click.
    if (ui::pill_button(texts::SINGLE_DECRYPT, ui::PINK, ui::BG, 160, 40, 15, screen.can_decrypt())) screen.decrypt();
    ui::add_space_y(ui::room_space(8, 4));

    if (screen.unlocking.active()) {
        ui::centre_next(260);
        ui::task_progress(screen.unlocking.progress(), texts::TASK_CHECKING_PASSPHRASE, 260);
    } else if (screen.decrypting.active()) {
        ui::centre_next(260);
        ui::task_progress(screen.decrypting.progress(), texts::TASK_DECRYPTING, 260);
        if (ui::cancel_button()) screen.cancel();
    }

    ImGui::SetCursorPosX(left);
    status_row(screen.status, screen.platform);
}

}  // namespace

void show_single_file_screen(SingleFileScreen& screen) {
    screen.take_outcomes();
    // Esc stops a running decryption, as "Cancelar" does.
    if (screen.can_cancel() && ImGui::IsKeyPressed(ImGuiKey_Escape, false)) screen.cancel();
    ui::card_frame([&] { show_card(screen); });
}

}  // namespace bvd
