#include "shell/long_text.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui_internal.h>

#include "shell/probe.h"

namespace bvd::ui {
namespace {

// A name stored in a container can be any length; a tooltip shows this much of it.
constexpr std::size_t TOOLTIP_CHARS = 600;
constexpr float TOOLTIP_WIDTH = 420.0f;

void name_tooltip(std::string_view text) {
    const std::string whole = shorten_middle(text, TOOLTIP_CHARS);
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(TOOLTIP_WIDTH);
    ImGui::TextUnformatted(whole.data(), whole.data() + whole.size());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
    probe_last_item("tooltip:" + whole);
}

}  // namespace

GlyphAdvance glyph_advance(ImFont* f) {
    if (f == nullptr) f = ImGui::GetFont();
    return {{f->IndexAdvanceX.Data, static_cast<std::size_t>(f->IndexAdvanceX.Size)},
            f->FallbackAdvanceX,
            f->Scale * ImGui::GetIO().FontGlobalScale};
}

void WrappedText::draw(std::string_view text, ImFont* f, Rgb colour) {
    ImGui::PushFont(f);
    ImGui::PushStyleColor(ImGuiCol_Text, color_vec(colour));
    // Wrapped as if the vertical scroll bar were there already: with and without it the line
    // count would differ, and the bar would come and go on every frame.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float bar = window->ScrollbarY ? 0.0f : ImGui::GetStyle().ScrollbarSize;
    const float width = std::max(std::floor(ImGui::GetContentRegionAvail().x - bar), 1.0f);
    if (width != width_) {
        // A text shown for the first time starts at its top, not where the pane's last one was left.
        if (width_ < 0) ImGui::SetScrollY(0.0f);
        lines_ = wrap_lines(text, width, glyph_advance(ImGui::GetFont()));
        width_ = width;
    }

    const float line_height = ImGui::GetTextLineHeight();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0.0f});
    ImGui::BeginGroup();
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(lines_.size()), line_height);
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const std::string_view line = text.substr(lines_[i].begin, lines_[i].end - lines_[i].begin);
            ImGui::TextUnformatted(line.data(), line.data() + line.size());
            probe_last_item(line, true, color(colour));
        }
    }
    clipper.End();
    ImGui::EndGroup();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

void fitted_label(std::string_view text, float size, Rgb colour, Face face, float max_width) {
    ImFont* f = font(face, size);
    const std::string shown = fit_width(text, std::max(max_width, 0.0f), glyph_advance(f));
    label(shown, size, colour, face);
    if (shown != text && ImGui::IsItemHovered()) name_tooltip(text);
}

}  // namespace bvd::ui
