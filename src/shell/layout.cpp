/*
 * Spaces and centres items by moving the current ImGui window's cursor directly, and measures the
 * text that such centring depends on.
 */
#include "shell/layout.h"

#include <imgui_internal.h>

namespace bvd::ui {

void add_space_y(float points) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    window->DC.CursorPos.y += points;
    // Raising the maximum as well makes the space count towards the window's content size even
    // when no item follows.
    window->DC.CursorMaxPos.y = ImMax(window->DC.CursorMaxPos.y, window->DC.CursorPos.y);
}

float room_space(float full, float tight) {
    constexpr float START_HEIGHT = 660.0f, SMALLEST_HEIGHT = 560.0f;
    const float height = ImGui::GetMainViewport()->Size.y;
    const float share = ImClamp((height - SMALLEST_HEIGHT) / (START_HEIGHT - SMALLEST_HEIGHT), 0.0f, 1.0f);
    // At a height of 610 the share is 0.5, so full 40 and tight 20 give 30.
    return tight + (full - tight) * share;
}

void add_space_x(float points) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    window->DC.CursorPos.x += points;
    window->DC.CursorMaxPos.x = ImMax(window->DC.CursorMaxPos.x, window->DC.CursorPos.x);
}

std::string_view visible_text(std::string_view label) { return label.substr(0, label.find("##")); }

float text_width(std::string_view text, float size, Face face) {
    ImFont* f = font(face, size);
    if (f == nullptr) f = ImGui::GetFont();
    std::string_view shown = visible_text(text);
    return f->CalcTextSizeA(size, FLT_MAX, 0.0f, shown.data(), shown.data() + shown.size()).x;
}

void centre_next(float width) {
    const float room = ImGui::GetContentRegionAvail().x;
    // An item wider than the room stays at the left edge instead of moving back.
    if (room > width) add_space_x((room - width) * 0.5f);
}

}  // namespace bvd::ui
