// Centring for the folder screens: the widths of items measured before they are drawn.
#pragma once

#include <string_view>

#include "shell/theme.h"

namespace bvd::layout {

// Moves the cursor so that an item `width` points wide is centred in the remaining row.
void centre_next(float width);

float text_width(std::string_view text, float size, ui::Face face = ui::Face::Regular);
// The widths of the shell's step heading and error line, to centre them before they are drawn.
float step_heading_width(std::string_view title);
float error_line_width(std::string_view message);

}  // namespace bvd::layout
