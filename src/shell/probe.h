// A record of the widgets drawn in a frame, by label, for tests that click what a user would click.
// Off unless a test installs one; then every widget preset and label records itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

namespace bvd::ui {

struct ProbeItem {
    std::string label;
    ImVec2 min;
    ImVec2 max;
    bool enabled = true;
    ImU32 colour = 0;  // text colour where it has one
    std::string shown;  // the characters drawn, where the kit made a display form of the label
};

struct WidgetProbe {
    std::vector<ProbeItem> items;  // this frame's, in drawing order
};

// Installs the probe for the current ImGui context (nullptr removes it).
void set_probe(WidgetProbe* probe);
// Records the last ImGui item under `label` if a probe is installed.
void probe_last_item(std::string_view label, bool enabled = true, ImU32 colour = 0, std::string_view shown = {});

}  // namespace bvd::ui
