// Texts of any length on screen: a wrapped text that draws only its visible lines, and names
// shortened with "…" to the room they have, whole in a tooltip.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "shell/text_layout.h"
#include "shell/theme.h"
#include "shell/wrapped_text.h"

namespace bvd::ui {

// The advances of `f` as it is drawn (its own size, under the global font scale).
GlyphAdvance glyph_advance(ImFont* f);

// A name from outside (a file name, a name stored in a container) in at most `max_width` points:
// shortened in the middle with "…" when it does not fit, and then shown whole (within reason) in
// a tooltip while hovered.
void fitted_label(std::string_view text, float size, Rgb colour, Face face, float max_width);
// The width fitted_label takes for the same arguments: to centre it, measure it by this (the name as
// drawn, composed, joined and shortened), not by its bytes.
float fitted_width(std::string_view text, float size, Face face, float max_width);

}  // namespace bvd::ui
