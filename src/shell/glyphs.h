// Glyphs on demand. The atlas holds a small fixed set (Latin, Greek, Cyrillic, punctuation, the
// icons) and, beyond it, the characters of the names and texts drawn lately: whatever a frame draws
// that the atlas lacks is asked for, and the atlas is made again before the next frame (never inside
// one: it is locked between NewFrame and Render). Each font keeps at most ON_DEMAND_GLYPHS of its
// own beyond the fixed set; past that, a rebuild keeps those drawn in the last frame and drops the
// rest, and what still does not fit is drawn as the replacement glyph, as is a character no face has.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <imgui.h>

#include "shell/theme.h"

namespace bvd::ui {

inline constexpr std::size_t ON_DEMAND_GLYPHS = 2048;
// The text preview's face: a 512 KiB Chinese text holds a few thousand different characters.
inline constexpr std::size_t ON_DEMAND_GLYPHS_MONO = 8192;

// The one call a view makes for a name or text it draws itself: its display form (display_text.h)
// in that face and size, with its glyphs asked for.
std::string shown_text(std::string_view text, Face face, float size);

// Asks for the glyphs of `shown` (already in display form) that `f` lacks.
void note_glyphs(ImFont* f, std::string_view shown);

// True when a glyph was asked for since the atlas was made: the next frame must be drawn, and
// refresh_glyphs will rebuild the atlas before it.
bool glyphs_wanted(const ImGuiIO& io);

// Between frames: makes the atlas again when glyphs were asked for. True when it did; the renderer
// must then upload the font texture again (every ImFont* is new as well).
bool refresh_glyphs(ImGuiIO& io);

// How many times this atlas was made: a layout measured with its advances is stale once it moves.
unsigned glyph_generation(const ImGuiIO& io);

struct AtlasFigures {
    int width = 0, height = 0;
    std::size_t glyphs = 0;            // in every font together
    std::size_t on_demand = 0;         // of those, beyond the fixed set
    std::size_t texture_bytes = 0;     // alpha and RGBA copies the atlas keeps
    std::size_t system_face_bytes = 0; // font files of the system read into memory
};
AtlasFigures atlas_figures(const ImGuiIO& io);

}  // namespace bvd::ui
