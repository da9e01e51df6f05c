#include "folder/layout.h"

#include <string>

#include <imgui.h>

#include "shell/layout.h"
#include "shell/status.h"

namespace bvd::layout {

void centre_next(float width) {
    const float room = ImGui::GetContentRegionAvail().x;
    if (room > width) ui::add_space_x((room - width) * 0.5f);
}

float text_width(std::string_view text, float size, ui::Face face) {
    return ui::text_width(ui::font(face, size), size, text);
}

// The badge, the usual gap, the title.
float step_heading_width(std::string_view title) {
    return 22.0f + ImGui::GetStyle().ItemSpacing.x + text_width(title, 13);
}

// 16 points, then "✕ " and the message.
float error_line_width(std::string_view message) { return 16.0f + text_width(error_line_text(message), 13); }

}  // namespace bvd::layout
