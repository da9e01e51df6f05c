#include "shell/probe.h"

namespace bvd::ui {

// The probe lives in the context's io.UserData: one per ImGui context, nothing global.
void set_probe(WidgetProbe* probe) { ImGui::GetIO().UserData = probe; }

void probe_last_item(std::string_view label, bool enabled, ImU32 colour, std::string_view shown) {
    if (ImGui::GetCurrentContext() == nullptr) return;
    auto* probe = static_cast<WidgetProbe*>(ImGui::GetIO().UserData);
    if (probe == nullptr) return;
    probe->items.push_back({std::string(label), ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), enabled, colour,
                            std::string(shown.empty() ? label : shown)});
}

}  // namespace bvd::ui
