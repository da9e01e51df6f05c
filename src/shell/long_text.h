// Texts of any length on screen: a wrapped text that draws only its visible lines, and names
// shortened with "…" to the room they have, whole in a tooltip.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "shell/text_layout.h"
#include "shell/theme.h"

namespace bvd::ui {

// The advances of `f` as it is drawn (its own size, under the global font scale).
GlyphAdvance glyph_advance(ImFont* f);

// A text of up to hundreds of thousands of lines, wrapped at the room left on the right and drawn
// through a list clipper: a frame costs the visible lines only. The layout is made again only when
// that room changes; the owner keeps this beside the text it was made for and drops it with it.
class WrappedText {
public:
    void draw(std::string_view text, ImFont* f, Rgb colour);
    std::size_t line_count() const { return lines_.size(); }

private:
    float width_ = -1;
    std::vector<TextSpan> lines_;
};

// A name from outside (a file name, a name stored in a container) in at most `max_width` points:
// shortened in the middle with "…" when it does not fit, and then shown whole (within reason) in
// a tooltip while hovered.
void fitted_label(std::string_view text, float size, Rgb colour, Face face, float max_width);

}  // namespace bvd::ui
