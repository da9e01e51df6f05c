#include "shell/long_text.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui_internal.h>

#include "shell/display_text.h"
#include "shell/glyphs.h"
#include "shell/probe.h"

namespace bvd::ui {
namespace {

// A name stored in a container can be any length; a tooltip shows this much of it.
constexpr std::size_t TOOLTIP_CHARS = 600;
constexpr float TOOLTIP_WIDTH = 420.0f;

// The probe keeps the name as given; the drawn copy is its display form.
void name_tooltip(std::string_view text) {
    const std::string given = shorten_middle(text, TOOLTIP_CHARS);
    const std::string whole = display_text(given);
    note_glyphs(ImGui::GetFont(), whole);
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(TOOLTIP_WIDTH);
    ImGui::TextUnformatted(whole.data(), whole.data() + whole.size());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
    probe_last_item("tooltip:" + given, true, 0, whole);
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
    if (!composed_) {
        shown_ = compose_for_display(text);
        composed_ = true;
        reordered_ = may_need_visual_order(shown_);
        // Every glyph of the text at once, so scrolling through it never waits for one.
        note_glyphs(ImGui::GetFont(), shown_);
    }
    const unsigned generation = glyph_generation(ImGui::GetIO());
    if (width != width_ || generation != generation_) {
        // A text shown for the first time starts at its top, not where the pane's last one was left.
        if (width_ < 0) ImGui::SetScrollY(0.0f);
        lines_ = wrap_lines(shown_, width, glyph_advance(ImGui::GetFont()));
        width_ = width;
        generation_ = generation;
    }

    const float line_height = ImGui::GetTextLineHeight();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0.0f});
    ImGui::BeginGroup();
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(lines_.size()), line_height);
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const std::string_view line = std::string_view(shown_).substr(lines_[i].begin, lines_[i].end - lines_[i].begin);
            const std::string visual = reordered_ ? visual_order(line) : std::string();
            const std::string_view drawn = reordered_ ? std::string_view(visual) : line;
            // The text's glyphs were all asked for with it; Arabic takes its joined forms only here.
            if (reordered_) note_glyphs(ImGui::GetFont(), drawn);
            ImGui::TextUnformatted(drawn.data(), drawn.data() + drawn.size());
            probe_last_item(line, true, color(colour), drawn);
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
    const std::string whole = display_text(text);
    const std::string shown = fit_width(whole, std::max(max_width, 0.0f), glyph_advance(f));
    display_label(shown, size, colour, face);
    if (shown != whole && ImGui::IsItemHovered()) name_tooltip(text);
}

}  // namespace bvd::ui
