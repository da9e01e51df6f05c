// The faces glyphs come from, in the order they are tried: the embedded ones (Poppins or DejaVu
// Sans Mono first, then DejaVu Sans, then the emoji face), then the system's own fonts for what is
// still missing. Internal to the font code of the kit.
#pragma once

#include <optional>
#include <span>
#include <vector>

namespace bvd::ui::faces {

enum Id : int { NONE = -1, POPPINS_REGULAR = 0, POPPINS_SEMIBOLD, DEJAVU, DEJAVU_MONO, EMOJI, FIRST_SYSTEM };

// A face's file as the atlas takes it (owned by this registry for the whole run).
struct Data {
    void* bytes = nullptr;
    int size = 0;
    int index = 0;  // the face in a collection
};
Data data(int face);

// Answers, for each code point (the real one, astral included), the first face of the chain that
// starts at `primary` with a glyph for it; NONE when no face has one. Embedded faces are read
// directly; the system's are asked once per code point, in one batch, and remembered.
std::vector<int> resolve(std::span<const char32_t> code_points, int primary);

// The pixel size (the atlas's: ascent to descent) at which `face`'s letters have the em DejaVu Sans
// has at `pixels`: faces with tall line boxes (Thai, Devanagari) would otherwise look small.
float matching_size(int face, float pixels);

// The system faces loaded so far and their bytes (for the figures).
std::size_t system_face_count();
std::size_t system_face_bytes();

// A glyph drawn by this code rather than the atlas builder (astral characters behind their
// stand-ins): the emoji face sized by its em like the icons, others like the atlas sizes them.
struct Box {
    int width = 0, height = 0;
    int x0 = 0, y0 = 0;  // bitmap origin relative to the pen and the baseline
    float advance = 0;
    float scale = 0;
};
std::optional<Box> glyph_box(int face, char32_t code_point, float pixels);
void draw_glyph(int face, char32_t code_point, const Box& box, unsigned char* target, int stride);

}  // namespace bvd::ui::faces
