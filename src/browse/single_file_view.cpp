// Layout of the "Un archivo" screen: the two steps, the file line and the status row.
#include <algorithm>
#include <string>
#include <string_view>

#include <imgui.h>

#include "browse/single_file_screen.h"
#include "shell/layout.h"
#include "shell/long_text.h"
#include "shell/texts.h"
#include "shell/theme.h"

namespace bvd {

void SingleFileScreen::show_single_file(bool dragging) {
    take_dialog_answers();
    const float left = ImGui::GetCursorPosX();
    const float column = ImGui::GetContentRegionAvail().x;

    ui::step_heading("1", texts::SINGLE_STEP_CHOOSE);
    ui::add_space_y(ui::room_space(10, 4));

    {
        std::string line;
        ui::Rgb colour = ui::MUTED;
        if (chosen) {
            line = display_file_name(*chosen);
            colour = ui::TEAL;
        } else {
            line = dragging ? texts::SINGLE_DROP_HERE : texts::SINGLE_NO_FILE;
        }
        ui::centre_next(std::min(ui::text_width(line, 13), column));
        ui::fitted_label(line, 13, colour, ui::Face::Regular, column);
    }
    ui::add_space_y(ui::room_space(10, 4));

    ui::centre_next(ui::pill_button_width(texts::SINGLE_CHOOSE_FILE, 180, 14));
    if (ui::secondary_button(texts::SINGLE_CHOOSE_FILE, 180)) choose_with_dialog();
    ui::add_space_y(ui::room_space(16, 8));

    ImGui::SetCursorPosX(left);
    ui::step_heading("2", texts::SINGLE_STEP_DECRYPT);
    ui::add_space_y(ui::room_space(10, 4));

    ui::centre_next(260);
    // Enter in the field does what the button does, when the button could.
    const bool entered = ui::passphrase_field("##single-file-passphrase", passphrase, ImVec2(260, 38), ImVec2(10, 9));
    if (entered && can_decrypt()) decrypt();
    ui::add_space_y(ui::room_space(10, 4));

    ui::centre_next(ui::pill_button_width(texts::SINGLE_DECRYPT, 160, 15));
    if (ui::pill_button(texts::SINGLE_DECRYPT, ui::PINK, ui::BG, 160, 40, 15, can_decrypt())) decrypt();
    ui::add_space_y(ui::room_space(8, 4));

    ImGui::SetCursorPosX(left);
    status_row(status, platform);
}

}  // namespace bvd
