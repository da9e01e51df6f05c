// The look shared by every screen: palette, faces, style, background, header and widget presets.
// Every widget preset records itself in the widget probe (probe.h) so tests can find it by label.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include <imgui.h>

#include "platform/platform.h"

namespace bvd::ui {

class BackgroundHalos;

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb BG{8, 9, 13};
inline constexpr Rgb CARD{18, 19, 27};
inline constexpr Rgb CHIP{26, 27, 37};
inline constexpr Rgb STROKE{40, 41, 54};
inline constexpr Rgb INPUT{12, 13, 18};
inline constexpr Rgb PINK{255, 116, 243};
inline constexpr Rgb TEAL{94, 234, 212};
inline constexpr Rgb TEXT{244, 244, 245};
inline constexpr Rgb MUTED{161, 161, 170};
inline constexpr Rgb RED{248, 113, 113};
inline constexpr Rgb LOGO_FILL{34, 16, 40};

// Straight (unmultiplied) alpha, as ImGui draws.
ImU32 color(Rgb c, std::uint8_t alpha = 255);
ImVec4 color_vec(Rgb c, std::uint8_t alpha = 255);

enum class Face { Regular, SemiBold, Mono };

// Loads every face and size the screens use into the atlas, crisp at `pixel_density` (1 or 2).
void install_fonts(ImGuiIO& io, float pixel_density);
void install_style();
// The loaded font closest to `size` points of that face.
ImFont* font(Face face, float size);

// Icons above U+FFFF live in the atlas under private-use code points; use these in labels.
inline constexpr const char* ICON_FOLDER = "\xEF\x80\x81";       // U+F001 for U+1F4C1 📁
inline constexpr const char* ICON_FOLDER_OPEN = "\xEF\x80\x82";  // U+F002 for U+1F4C2 📂
inline constexpr const char* ICON_PAGE = "\xEF\x80\x83";         // U+F003 for U+1F4C4 📄
inline constexpr const char* ICON_LOCK = "\xEF\x80\x84";         // U+F004 for U+1F512 🔒

// Drawing seam for the background, so its geometry can be checked without pixels.
class Painter {
public:
    virtual ~Painter() = default;
    virtual void rect_filled(ImVec2 min, ImVec2 max, ImU32 col) = 0;
    virtual void line(ImVec2 a, ImVec2 b, ImU32 col, float thickness) = 0;
    virtual void circle_filled(ImVec2 centre, float radius, ImU32 col) = 0;
    // The whole texture stretched over the rectangle, tinted by `col`.
    virtual void image(TextureId texture, ImVec2 min, ImVec2 max, ImU32 col) = 0;
};
// A painter onto an ImGui draw list.
class DrawListPainter final : public Painter {
public:
    explicit DrawListPainter(ImDrawList* list) : list_(list) {}
    void rect_filled(ImVec2 min, ImVec2 max, ImU32 col) override;
    void line(ImVec2 a, ImVec2 b, ImU32 col, float thickness) override;
    void circle_filled(ImVec2 centre, float radius, ImU32 col) override;
    void image(TextureId texture, ImVec2 min, ImVec2 max, ImU32 col) override;

private:
    ImDrawList* list_;
};

// With `halos`, each halo whose texture exists is one textured quad; otherwise its circles. A
// target already cleared to BG gets no fill (under software OpenGL that fill alone costs about a
// third of the idle frame).
void paint_background(Painter& painter, ImVec2 min, ImVec2 max, float t, const BackgroundHalos* halos = nullptr,
                      bool cleared_to_bg = false);
// What the background and the logo show that changes by itself: their opacities at time t. Two
// frames with the same look (and nothing else changed) are the same picture.
struct AnimatedLook {
    std::uint8_t pink = 0, teal = 0, logo = 0;
    bool operator==(const AnimatedLook&) const = default;
};
AnimatedLook animated_look(float t, const BackgroundHalos* halos = nullptr);
void draw_header(float t);
void draw_logo(float t);

// A text label at a size, colour and face; records itself in the probe under its text.
// Names and texts from outside are drawn in their display form (display_text.h).
void label(std::string_view text, float size, Rgb colour, Face face = Face::Regular);
// The same for a text already in display form (transforming it twice would reorder it back).
void display_label(std::string_view shown, float size, Rgb colour, Face face = Face::Regular);
// A framed button; disabled buttons use CARD fill, MUTED text and the faded look, and ignore clicks.
bool pill_button(std::string_view label, Rgb fill, Rgb text, float width, float height, float size,
                 bool enabled = true);
// The width pill_button takes: `width`, or more when the label needs it.
float pill_button_width(std::string_view label, float width, float size);
bool secondary_button(std::string_view label, float width);
// The preview panes' "Extraer": a pink pill of PANE_ACTION_HEIGHT, pane_action_width wide.
inline constexpr float PANE_ACTION_HEIGHT = 34.0f;
float pane_action_width(std::string_view label);
// Not enabled: its working state while the pane's task runs.
bool pane_action_button(std::string_view label, bool enabled = true);
// Text-only button (no fill, no border).
bool frameless_button(std::string_view label, float size, Rgb colour, Face face = Face::Regular);
// The same for a row that shows a name from outside: every byte of `text` is drawn (a "##" in a
// file name is part of the name), and the row's identity is the ID scope the caller pushed.
bool name_row_button(std::string_view text, float size, Rgb colour);
void step_heading(std::string_view number, std::string_view text);
// The width step_heading takes, to centre it before it is drawn.
float step_heading_width(std::string_view text);

bool tab_button_int(int& current, int value, std::string_view label);
template <class E>
bool tab_button(E& current, E value, std::string_view label) {
    int c = static_cast<int>(current);
    bool clicked = tab_button_int(c, static_cast<int>(value), label);
    current = static_cast<E>(c);
    return clicked;
}

// Frames around a body: the body runs inside, the frame is painted behind it.
void card_frame(const std::function<void()>& body);
void panel_frame(const std::function<void()>& body);

}  // namespace bvd::ui
