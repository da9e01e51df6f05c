#include "folder/layout.h"

#include <algorithm>
#include <cfloat>
#include <string>

#include <imgui.h>

namespace bvd::layout {

void vspace(float height) { ImGui::Dummy({0.0f, height}); }

void hspace(float width) {
    ImGui::Dummy({width, 0.0f});
    ImGui::SameLine(0.0f, 0.0f);
}

void centre_next(float width) {
    const float room = ImGui::GetContentRegionAvail().x;
    if (room > width) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (room - width) * 0.5f);
}

float text_width(std::string_view text, float size, ui::Face face) {
    ImFont* f = ui::font(face, size);
    if (f == nullptr) return 0.0f;
    return f->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}

float step_heading_width(std::string_view title) {
    return 22.0f + ImGui::GetStyle().ItemSpacing.x + text_width(title, 13);
}

float error_line_width(std::string_view message) {
    return 16.0f + ImGui::GetStyle().ItemSpacing.x + text_width(std::string("✕ ") + std::string(message), 13);
}

}  // namespace bvd::layout
