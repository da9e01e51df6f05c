// Palette, style, the animated background and the header with its logo.
#include "shell/theme.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "shell/halo.h"
#include "shell/layout.h"
#include "shell/probe.h"
#include "shell/texts.h"

namespace bvd::ui {
namespace {

constexpr float GRID_STEP = 34.0f;
// Both the logo's geometry and its centring in draw_header derive from this, so changing it
// rescales the two together.
constexpr float LOGO_SIZE = 46.0f;

// Unmultiplied alpha from a fraction of 255, clamped and truncated.
std::uint8_t alpha_of(float value) { return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f)); }

}  // namespace

ImU32 color(Rgb c, std::uint8_t alpha) { return IM_COL32(c.r, c.g, c.b, alpha); }

// Maps bytes to ImGui's 0..1 floats: 255 gives 1.0, and CHIP's red of 26 gives about 0.102.
ImVec4 color_vec(Rgb c, std::uint8_t alpha) {
    return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, alpha / 255.0f};
}

// Builds a complete style from ImGui's dark defaults and replaces the current one in a single
// assignment at the end, so any style change made before this call is lost. Needs a current ImGui
// context.
void install_style() {
    ImGuiStyle style;
    ImGui::StyleColorsDark(&style);
    ImVec4* colours = style.Colors;
    colours[ImGuiCol_Text] = color_vec(TEXT);
    colours[ImGuiCol_TextDisabled] = color_vec(MUTED);
    colours[ImGuiCol_WindowBg] = color_vec(BG, 0);  // the central panel lets the background through
    colours[ImGuiCol_ChildBg] = color_vec(BG, 0);
    colours[ImGuiCol_PopupBg] = color_vec(BG);
    for (ImGuiCol c : {ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive, ImGuiCol_Header,
                       ImGuiCol_HeaderHovered, ImGuiCol_HeaderActive, ImGuiCol_ScrollbarBg}) {
        colours[c] = color_vec(CHIP);
    }
    // Must follow the loop, which also writes ScrollbarBg; in the other order the track would be
    // opaque CHIP.
    colours[ImGuiCol_ScrollbarBg] = color_vec(CHIP, 0);
    for (ImGuiCol c : {ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive}) colours[c] = color_vec(INPUT);
    // PINK at 35 % over the dark fields reads as the intended (160, 70, 152); ImGui blends with
    // straight alpha, so the opacity is chosen for that result.
    colours[ImGuiCol_TextSelectedBg] = color_vec(PINK, 150);
    colours[ImGuiCol_Border] = color_vec(STROKE);
    style.FrameRounding = 10.0f;
    style.GrabRounding = 10.0f;
    style.FrameBorderSize = 0.0f;
    style.ItemSpacing = ImVec2(8.0f, 6.0f);
    // The status rows compute their heights from these two spacings: a Saved row takes 12 + 2 * 9
    // + 6 = 36 points.
    style.FramePadding = ImVec2(14.0f, 9.0f);
    style.WindowBorderSize = 0.0f;
    style.WindowRounding = 0.0f;
    ImGui::GetStyle() = style;
}

void DrawListPainter::rect_filled(ImVec2 min, ImVec2 max, ImU32 col) { list_->AddRectFilled(min, max, col); }
void DrawListPainter::line(ImVec2 a, ImVec2 b, ImU32 col, float thickness) { list_->AddLine(a, b, col, thickness); }
void DrawListPainter::circle_filled(ImVec2 centre, float radius, ImU32 col) {
    // Zero segments lets ImGui pick the count from the radius.
    list_->AddCircleFilled(centre, radius, col, 0);
}
void DrawListPainter::image(TextureId texture, ImVec2 min, ImVec2 max, ImU32 col) {
    list_->AddImage(reinterpret_cast<ImTextureID>(texture), min, max, {0, 0}, {1, 1}, col);
}

namespace {

// A sine moved into 0..1: 0.5 at t = 0, repeating about every 7.85 units of t.
float pulse_at(float t) { return std::sin(0.8f * t) * 0.5f + 0.5f; }
// Swings between 0 and 26, faster than the background pulse; t = 0 gives 13.
std::uint8_t logo_halo_alpha(float t) { return alpha_of((std::sin(1.4f * t) * 0.5f + 0.5f) * 26.0f); }

// The strongest alpha of a halo: its quad's, or its smallest circle's (every other circle's alpha
// follows from that one).
std::uint8_t halo_alpha(const HaloRings& rings, float pulse, const HaloTexture* texture) {
    // This test must match the one in paint_halo, or animated_look would report an opacity that is
    // not the one drawn.
    if (texture != nullptr && texture->id != 0) return halo_quad_alpha(texture->centre_opacity, pulse);
    return rings.alpha(1, pulse);
}

void paint_halo(Painter& painter, const HaloRings& rings, Rgb colour, ImVec2 centre, float pulse,
                const HaloTexture* texture) {
    if (texture != nullptr && texture->id != 0) {
        // Half the texture's side, so the quad spans one point per texel around the centre.
        const float r = static_cast<float>(halo_texture_size(rings)) / 2.0f;
        painter.image(texture->id, {centre.x - r, centre.y - r}, {centre.x + r, centre.y + r},
                      color(colour, halo_alpha(rings, pulse, texture)));
        return;
    }
    // Goes from the outermost ring inwards; the translucent discs overlap, so colour builds up
    // towards the centre.
    for (int i = rings.count; i >= 1; --i) painter.circle_filled(centre, rings.radius(i), color(colour, rings.alpha(i, pulse)));
}

}  // namespace

// Paints back to front: fill, grid, then halos, which blend over the grid lines.
void paint_background(Painter& painter, ImVec2 min, ImVec2 max, float t, const BackgroundHalos* halos,
                      bool cleared_to_bg) {
    if (!cleared_to_bg) painter.rect_filled(min, max, color(BG));

    ImU32 grid = color(PINK, 6);
    // The first line lies on the edge and the far edge is excluded: a width of 100 gets lines at
    // 0, 34 and 68.
    for (float x = min.x; x < max.x; x += GRID_STEP) painter.line({x, min.y}, {x, max.y}, grid, 1.0f);
    for (float y = min.y; y < max.y; y += GRID_STEP) painter.line({min.x, y}, {max.x, y}, grid, 1.0f);

    // The two halos breathe in opposite phase.
    const float p = pulse_at(t);
    paint_halo(painter, PINK_HALO, PINK, {(min.x + max.x) / 2.0f, min.y + 40.0f}, p, halos ? &halos->pink() : nullptr);
    paint_halo(painter, TEAL_HALO, TEAL, {max.x - 60.0f, max.y - 40.0f}, 1.0f - p, halos ? &halos->teal() : nullptr);
}

// Repeats the pulses and phases of paint_background and draw_logo without drawing. A new animated
// element there needs a field here, or two different frames would compare equal. Opacities are
// whole bytes, so nearby times can give the same look.
AnimatedLook animated_look(float t, const BackgroundHalos* halos) {
    const float p = pulse_at(t);
    return {halo_alpha(PINK_HALO, p, halos ? &halos->pink() : nullptr),
            halo_alpha(TEAL_HALO, 1.0f - p, halos ? &halos->teal() : nullptr), logo_halo_alpha(t)};
}

void draw_logo(float t) {
    // Reserves the square in the layout and moves the cursor on; the drawing below is placed from
    // this item's rectangle.
    ImGui::InvisibleButton("##logo", ImVec2(LOGO_SIZE, LOGO_SIZE));
    ImDrawList* list = ImGui::GetWindowDrawList();
    ImVec2 min = ImGui::GetItemRectMin();
    ImVec2 c{min.x + LOGO_SIZE / 2.0f, min.y + LOGO_SIZE / 2.0f};
    const float r = 0.46f * LOGO_SIZE;

    // The radius is 1.5 * 0.46 * 46, about 31.7, more than the 23 from centre to edge, so the glow
    // spills outside the reserved square.
    list->AddCircleFilled(c, 1.5f * r, color(PINK, logo_halo_alpha(t)), 0);

    ImVec2 hexagon[6];
    // Screen y grows downwards, so rising angles run clockwise, the winding ImGui expects for
    // anti-aliased convex fills.
    for (int k = 0; k < 6; ++k) {
        float theta = (k * 60.0f - 90.0f) * std::numbers::pi_v<float> / 180.0f;  // first vertex straight up
        hexagon[k] = {c.x + r * std::cos(theta), c.y + r * std::sin(theta)};
    }
    list->AddConvexPolyFilled(hexagon, 6, color(LOGO_FILL));
    list->AddPolyline(hexagon, 6, color(PINK), ImDrawFlags_Closed, 2.0f);

    list->AddCircleFilled({c.x, c.y - 0.12f * r}, 0.18f * r, color(PINK), 0);
    // The bar runs from 0.01 r above the centre to 0.33 r below it, and the disc reaches 0.06 r
    // below, so they overlap and read as one shape.
    float bar_centre = c.y + 0.16f * r;
    list->AddRectFilled({c.x - 0.07f * r, bar_centre - 0.17f * r}, {c.x + 0.07f * r, bar_centre + 0.17f * r},
                        color(PINK), 2.0f);
}

void draw_header(float t) {
    // Taken once, before any item moves the cursor, so every row is centred in the same span.
    float left = ImGui::GetCursorPosX();
    float width = ImGui::GetContentRegionAvail().x;
    // An item wider than the space starts at the left edge instead of at a negative offset; in a
    // width of 400 the logo is shifted by 177.
    auto centre = [&](float item_width) { ImGui::SetCursorPosX(left + std::max(0.0f, (width - item_width) / 2.0f)); };

    centre(LOGO_SIZE);
    draw_logo(t);
    add_space_y(6.0f);
    // Size and face must match the label call that follows, or the name sits off centre.
    centre(text_width(texts::HEADER_NAME, 26.0f, Face::SemiBold));
    label(texts::HEADER_NAME, 26.0f, TEXT, Face::SemiBold);
    centre(text_width(texts::HEADER_TAGLINE, 13.0f));
    label(texts::HEADER_TAGLINE, 13.0f, MUTED);
}

}  // namespace bvd::ui
