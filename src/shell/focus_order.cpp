#include "shell/focus_order.h"

#include <imgui_internal.h>

namespace bvd::ui {
namespace {

// Kept in the storage of the root window (the whole screen's window), one set per context.
constexpr int MAX_STOPS = 256;

struct Keys {
    ImGuiID frame, count, focused, direction, target;
    ImGuiID stop(int i) const { return ImHashData(&i, sizeof i, frame); }
};

Keys keys() {
    static_assert(sizeof(ImGuiID) == 4);
    return {ImHashStr("##tab-frame"), ImHashStr("##tab-count"), ImHashStr("##tab-focused"),
            ImHashStr("##tab-direction"), ImHashStr("##tab-target")};
}

ImGuiStorage& storage() { return ImGui::GetCurrentWindow()->RootWindow->StateStorage; }

bool tab_pressed() {
    const ImGuiIO& io = ImGui::GetIO();
    return !io.KeyCtrl && !io.KeyAlt && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Tab));
}

// The first stop of a frame turns last frame's Tab into this frame's target, then starts afresh.
void begin_frame_if_new() {
    ImGuiStorage& s = storage();
    const Keys k = keys();
    const int frame = ImGui::GetFrameCount();
    if (s.GetInt(k.frame, -1) == frame) return;
    const int count = s.GetInt(k.count, 0);
    const int direction = s.GetInt(k.direction, 0);
    if (direction != 0 && count > 0) {
        const ImGuiID focused = static_cast<ImGuiID>(s.GetInt(k.focused, 0));
        int at = -1;
        for (int i = 0; i < count; ++i)
            if (static_cast<ImGuiID>(s.GetInt(k.stop(i), 0)) == focused) at = i;
        int next = at < 0 ? (direction > 0 ? 0 : count - 1) : (at + direction + count) % count;
        s.SetInt(k.target, s.GetInt(k.stop(next), 0));
    }
    s.SetInt(k.frame, frame);
    s.SetInt(k.count, 0);
    s.SetInt(k.focused, 0);
    s.SetInt(k.direction, 0);
}

bool has_focus(ImGuiID id) {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    return g.ActiveId == id || g.NavId == id;
}

}  // namespace

bool tab_wants_field(ImGuiID id) {
    begin_frame_if_new();
    ImGuiStorage& s = storage();
    const Keys k = keys();
    if (static_cast<ImGuiID>(s.GetInt(k.target, 0)) != id) return false;
    s.SetInt(k.target, 0);
    return true;
}

void tab_stop(ImGuiID id) {
    if (id == 0) return;
    begin_frame_if_new();
    ImGuiStorage& s = storage();
    const Keys k = keys();
    const int count = s.GetInt(k.count, 0);
    if (count < MAX_STOPS) {
        s.SetInt(k.stop(count), static_cast<int>(id));
        s.SetInt(k.count, count + 1);
    }
    if (has_focus(id)) s.SetInt(k.focused, static_cast<int>(id));
    if (tab_pressed()) s.SetInt(k.direction, ImGui::GetIO().KeyShift ? -1 : 1);

    if (static_cast<ImGuiID>(s.GetInt(k.target, 0)) == id) {
        s.SetInt(k.target, 0);
        ImGuiContext& g = *ImGui::GetCurrentContext();
        // A field being typed into lets go (it wipes its copies then); the button gets the ring.
        if (g.ActiveId != 0 && g.ActiveId != id) ImGui::ClearActiveID();
        ImGui::SetFocusID(id, ImGui::GetCurrentWindow());
        g.NavDisableHighlight = false;
        g.NavDisableMouseHover = true;
    }
}

bool entered_on(ImGuiID id) {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    if (g.NavId != id || g.NavDisableHighlight || g.ActiveId != 0) return false;
    return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) ||
           ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter));
}

}  // namespace bvd::ui
