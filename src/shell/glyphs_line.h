// One visual line of a long text drawn as one item. The toolkit's own text call measures a line and
// then draws it, decoding every character twice and looking its glyph up twice: a screen of
// ideographs (three bytes each) cost half again a screen of Latin. Here each character is decoded
// and looked up once, and the line's quads go straight into the window's draw list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace bvd::ui {

// The quads of the lines a long text drew in its last frame, so a frame that shows them again
// copies them (a few kilobytes in a row) instead of finding each glyph again in the font's tables
// (a screen of ideographs is thousands of scattered glyphs).
class LineQuads {
public:
    // Draws visual line `index` of the text, `line` its bytes as drawn (display text, no line
    // breaks), at the cursor in the current font and text colour, as ImGui::TextUnformatted would:
    // the same item size, the same quads, clipped the same way.
    void draw(std::size_t index, std::string_view line);
    // After a frame's lines: forgets those it did not draw.
    void end_frame();
    // The atlas or the layout changed: nothing kept holds.
    void clear() { lines_.clear(); }

    struct Quad {
        float pen;             // the pen's advance from the line's origin
        float x1, x2, y1, y2;  // the glyph's box from the pen
        float u0, v0, u1, v1;
        bool coloured;
    };

private:
    struct Line {
        std::string bytes;
        const void* font = nullptr;
        float size = 0;
        float width = 0;
        std::vector<Quad> quads;
        bool drawn = false;
    };
    std::unordered_map<std::size_t, Line> lines_;
};

}  // namespace bvd::ui
