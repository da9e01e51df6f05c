// A long text's visual lines, kept beside the text they were made for; declared apart from the
// drawing kit so a screen's state can hold one without taking in the toolkit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/glyphs_line.h"
#include "shell/text_layout.h"

struct ImFont;

namespace bvd::ui {

struct Rgb;

// A text of up to hundreds of thousands of lines, wrapped at the room left on the right and drawn
// through a list clipper: a frame costs the visible lines only. The text's display form (composed,
// astral characters as stand-ins) is made once, and each visible line is put in visual order as it
// is drawn. The text's first frame makes the display form and the layout of what it shows only
// (the first piece of the text); the next frame does the rest, so a long text appears at once.
// The layout is made again, whole, when the room or the atlas changes; the owner keeps this beside
// the text it was made for and drops it with it.
class WrappedText {
public:
    // Defined in long_text.cpp, with the other drawing of long texts.
    void draw(std::string_view text, ImFont* f, Rgb colour);
    std::size_t line_count() const { return lines_.size(); }
    // Every line is laid out (from the text's second frame on).
    bool laid_out() const { return finished_; }

private:
    float width_ = -1;
    unsigned generation_ = 0;
    std::size_t composed_ = 0;  // bytes of the text whose display form is in shown_
    bool reordered_ = false;    // some line may be right to left
    // More different characters than the preview's face keeps: the glyphs are asked for by the lines
    // drawn, not for the whole text (whose first ones by code point would fill the face).
    bool by_line_ = false;
    std::vector<std::uint64_t> seen_;  // one bit per BMP code point, while the text is composed
    std::size_t distinct_ = 0;
    std::string shown_;
    std::vector<TextSpan> lines_;
    std::size_t next_ = 0;  // where in shown_ the layout goes on
    bool finished_ = false;
    LineQuads quads_;  // of the lines on screen
};

}  // namespace bvd::ui
