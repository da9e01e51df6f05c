// One visual line of a long text drawn as one item. The toolkit's own text call measures a line and
// then draws it, decoding every character twice and looking its glyph up twice: a screen of
// ideographs (three bytes each) cost half again a screen of Latin. Here each character is decoded
// and looked up once, and the line's quads go straight into the window's draw list.
#pragma once

#include <string_view>

namespace bvd::ui {

// Draws `line` (display text, no line breaks) at the cursor in the current font and text colour, as
// ImGui::TextUnformatted would: the same item size, the same quads, clipped the same way.
void text_line(std::string_view line);

}  // namespace bvd::ui
