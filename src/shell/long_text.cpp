#include "shell/long_text.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>

#include <imgui_internal.h>

#include "shell/display_text.h"
#include "shell/glyphs.h"
#include "shell/glyphs_line.h"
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

namespace {

// What the text's first frame composes: at least this much, and enough for the lines it shows
// whatever the script (a visual line holds at most MAX_CHARS_PER_LINE characters of up to 4 bytes).
constexpr std::size_t FIRST_PIECE_BYTES = 16 * 1024;

// Counts into `seen` (one bit per BMP code point) the characters of `piece` beyond ASCII not seen
// before; how many there are now.
std::size_t count_distinct(std::string_view piece, std::vector<std::uint64_t>& seen, std::size_t distinct) {
    if (seen.empty()) seen.resize(0x10000 / 64);
    const char* p = piece.data();
    const char* end = p + piece.size();
    while (p < end) {
        if (static_cast<unsigned char>(*p) < 0x80) {
            ++p;
            continue;
        }
        unsigned int c = 0;
        p += std::max(ImTextCharFromUtf8(&c, p, end), 1);
        if (c > 0xFFFF) continue;
        std::uint64_t& word = seen[c >> 6];
        const std::uint64_t bit = std::uint64_t{1} << (c & 63);
        distinct += (word & bit) == 0;
        word |= bit;
    }
    return distinct;
}

}  // namespace

void WrappedText::draw(std::string_view text, ImFont* f, Rgb colour) {
    ImGui::PushFont(f);
    ImGui::PushStyleColor(ImGuiCol_Text, color_vec(colour));
    // Wrapped as if the vertical scroll bar were there already: with and without it the line
    // count would differ, and the bar would come and go on every frame.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float bar = window->ScrollbarY ? 0.0f : ImGui::GetStyle().ScrollbarSize;
    const float width = std::max(std::floor(ImGui::GetContentRegionAvail().x - bar), 1.0f);
    const float line_height = ImGui::GetTextLineHeight();
    const bool first_frame = width_ < 0;
    // The lines this frame can show (the pane may still be scrolled where its last text was).
    const std::size_t shown_lines =
        static_cast<std::size_t>(std::ceil((ImGui::GetScrollY() + ImGui::GetWindowHeight()) / line_height)) + 2;

    if (composed_ < text.size()) {
        const std::size_t end =
            first_frame ? display_piece_end(text, std::max(FIRST_PIECE_BYTES, shown_lines * MAX_CHARS_PER_LINE * 4))
                        : text.size();
        const std::string piece = compose_for_display(text.substr(composed_, end - composed_));
        reordered_ = reordered_ || may_need_visual_order(piece);
        distinct_ = count_distinct(piece, seen_, distinct_);
        by_line_ = distinct_ > ON_DEMAND_GLYPHS_MONO;
        // The piece's glyphs all at once, so scrolling through it never waits for one.
        if (!by_line_) note_glyphs(ImGui::GetFont(), piece);
        shown_ += piece;
        composed_ = end;
        if (composed_ == text.size()) seen_ = {};
    }
    const unsigned generation = glyph_generation(ImGui::GetIO());
    if (width != width_ || generation != generation_) {
        // A text shown for the first time starts at its top, not where the pane's last one was left.
        if (first_frame) ImGui::SetScrollY(0.0f);
        lines_.clear();
        quads_.clear();
        next_ = 0;
        finished_ = false;
        width_ = width;
        generation_ = generation;
    }
    if (!finished_) {
        const WrapStep step = wrap_lines_from(shown_, next_, width, glyph_advance(ImGui::GetFont()), lines_,
                                              first_frame ? shown_lines : SIZE_MAX, composed_ == text.size());
        next_ = step.next;
        finished_ = step.finished;
    }
    // Until the rest is laid out, the scroll range is guessed from the share of the text so far.
    std::size_t count = lines_.size();
    if (!finished_ && next_ > 0) {
        const std::size_t total = shown_.size() + (text.size() - composed_);
        count = std::max(count, static_cast<std::size_t>(static_cast<double>(count) * static_cast<double>(total) /
                                                         static_cast<double>(next_)));
    }

    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0.0f});
    ImGui::BeginGroup();
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(count), line_height);
    while (clipper.Step()) {
        const int end = std::min(clipper.DisplayEnd, static_cast<int>(lines_.size()));
        for (int i = clipper.DisplayStart; i < end; ++i) {
            const std::string_view line = std::string_view(shown_).substr(lines_[i].begin, lines_[i].end - lines_[i].begin);
            const std::string visual = reordered_ ? visual_order(line) : std::string();
            const std::string_view drawn = reordered_ ? std::string_view(visual) : line;
            // The text's glyphs were all asked for with it (unless too many); Arabic takes its
            // joined forms only here.
            if (reordered_ || by_line_) note_glyphs(ImGui::GetFont(), drawn);
            quads_.draw(static_cast<std::size_t>(i), drawn);
            probe_last_item(line, true, color(colour), drawn);
        }
    }
    clipper.End();
    quads_.end_frame();
    ImGui::EndGroup();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

namespace {

// `whole` (display form) as fitted_label draws it in `f`.
std::string fitted_form(const std::string& whole, ImFont* f, float max_width) {
    return fit_width(whole, std::max(max_width, 0.0f), glyph_advance(f));
}

}  // namespace

void fitted_label(std::string_view text, float size, Rgb colour, Face face, float max_width) {
    const std::string whole = display_text(text);
    const std::string shown = fitted_form(whole, font(face, size), max_width);
    display_label(shown, size, colour, face);
    if (shown != whole && ImGui::IsItemHovered()) name_tooltip(text);
}

float fitted_width(std::string_view text, float size, Face face, float max_width) {
    ImFont* f = font(face, size);
    const std::string shown = fitted_form(display_text(text), f, max_width);
    return f->CalcTextSizeA(size, FLT_MAX, 0.0f, shown.data(), shown.data() + shown.size()).x;
}

}  // namespace bvd::ui
