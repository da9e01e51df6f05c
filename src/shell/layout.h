// Small layout steps with the spacing rules the screens are written in: "N points of space" adds
// exactly N beyond the usual gap between items.
#pragma once

#include <string_view>

#include <imgui.h>

#include "shell/theme.h"

namespace bvd::ui {

// A vertical space that gives way in a short window: `full` points at the start height (660) and
// above, down to `tight` at the smallest (560), in proportion between, so that the drop screens'
// cards fit the smallest window whole.
float room_space(float full, float tight);
// Vertical space of exactly `points` before the next item.
void add_space_y(float points);
// Horizontal space at the cursor; keeps the next item on the same line.
void add_space_x(float points);
// Width in points of `text` set in `face` at `size` points (up to any "##").
float text_width(std::string_view text, float size, Face face = Face::Regular);
// Moves the cursor so that an item `width` points wide is centred in the rest of the row.
void centre_next(float width);
// The text before "##" (ImGui's hidden-id convention).
std::string_view visible_text(std::string_view label);

}  // namespace bvd::ui
