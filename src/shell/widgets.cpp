// The widget presets every screen uses. Each one records itself in the widget probe.
#include <algorithm>
#include <string>

#include <imgui_internal.h>

#include "shell/display_text.h"
#include "shell/focus_order.h"
#include "shell/glyphs.h"
#include "shell/layout.h"
#include "shell/probe.h"
#include "shell/theme.h"

namespace bvd::ui {
namespace {

// Used for the fill and both borders of a pill, so the outline follows the edge of the fill.
constexpr float BUTTON_ROUNDING = 10.0f;
constexpr Rgb HOVER_BORDER{150, 150, 150};
constexpr Rgb PRESS_BORDER{255, 255, 255};

// Colour at the current style alpha, so the disabled look fades hand-painted parts as well.
ImU32 faded(Rgb c, std::uint8_t alpha = 255) { return ImGui::GetColorU32(color_vec(c, alpha)); }

ImVec2 operator+(ImVec2 a, ImVec2 b) { return {a.x + b.x, a.y + b.y}; }
ImVec2 operator-(ImVec2 a, ImVec2 b) { return {a.x - b.x, a.y - b.y}; }

// A frame painted behind its body. The body is laid out inside the margin: the left and top by
// starting a group there, the right and bottom by narrowing the window's content region while the
// body runs, so the body's "available" width and height already leave the margin free.
void framed(const std::function<void()>& body, float margin, float rounding, ImU32 fill, ImU32 border) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImDrawList* list = window->DrawList;
    ImVec2 outer_min = window->DC.CursorPos;
    // The right edge comes from the work area, not from the body, so a frame spans the full width
    // however little is inside. The floor of two margins keeps the rectangle from turning inside
    // out: with margin 2, a start at x 100 and a work area ending at 102, the edge goes to 104.
    float outer_right = std::max(window->WorkRect.Max.x, outer_min.x + 2.0f * margin);

    // The frame's height is known only after the body has run, yet the frame must lie underneath.
    // The body draws into channel 1, the frame later into channel 0, and Merge puts channel 0
    // first. A local splitter, rather than the list's own, lets one frame sit inside another.
    ImDrawListSplitter splitter;
    splitter.Split(list, 2);
    splitter.SetCurrentChannel(list, 1);

    // Saved whole and put back after the body, so whatever follows the frame, or an enclosing
    // frame, gets its full width again.
    ImRect saved_work = window->WorkRect;
    ImRect saved_content = window->ContentRegionRect;
    window->WorkRect.Max.x -= margin;
    window->WorkRect.Max.y -= margin;
    window->ContentRegionRect.Max.x -= margin;
    window->ContentRegionRect.Max.y -= margin;
    ImGui::SetCursorScreenPos(outer_min + ImVec2(margin, margin));
    // The group fixes the inset x as the place where the body's new lines begin, and gives the
    // body one bounding box to measure.
    ImGui::BeginGroup();
    body();
    ImGui::EndGroup();
    window->WorkRect = saved_work;
    window->ContentRegionRect = saved_content;
    // Reads the group just closed, so no other item may come between EndGroup and this line.
    ImVec2 outer_max{outer_right, ImGui::GetItemRectMax().y + margin};

    splitter.SetCurrentChannel(list, 0);
    list->AddRectFilled(outer_min, outer_max, fill, rounding);
    list->AddRect(outer_min, outer_max, border, rounding, 0, 1.0f);
    splitter.Merge(list);

    // The group ends one margin short of the frame. A dummy over the whole outer rectangle makes
    // the parent's layout count the margins, so the next item starts below the border and not on
    // it.
    ImGui::SetCursorScreenPos(outer_min);
    ImGui::Dummy(outer_max - outer_min);
}

}  // namespace

namespace {

// `text` is the key the probe gets and `shown` is what is drawn. The probe call has to follow the
// text directly, because it records the last item.
void draw_label(std::string_view text, std::string_view shown, float size, Rgb colour, Face face) {
    note_glyphs(font(face, size), shown);
    ImGui::PushFont(font(face, size));
    ImGui::PushStyleColor(ImGuiCol_Text, color_vec(colour));
    ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
    ImGui::PopStyleColor();
    ImGui::PopFont();
    probe_last_item(text, true, color(colour), shown);
}

}  // namespace

void label(std::string_view text, float size, Rgb colour, Face face) {
    // The display form is a temporary that lives until this full expression ends, long enough for
    // the view passed down.
    draw_label(text, display_text(text), size, colour, face);
}

void display_label(std::string_view shown, float size, Rgb colour, Face face) {
    draw_label(shown, shown, size, colour, face);
}

// Measured in the same face pill_button draws with. With side padding of 10, a text 100 wide needs
// 120, so a requested 110 grows to 120 while a requested 170 stays.
float pill_button_width(std::string_view label_text, float width, float size) {
    return std::max(width, text_width(label_text, size, Face::SemiBold) + 2.0f * ImGui::GetStyle().FramePadding.x);
}

// An invisible button takes the input and the looks are painted by hand over its rectangle. The
// whole label is the ID, while only its visible part is drawn and recorded.
bool pill_button(std::string_view label_text, Rgb fill, Rgb text, float width, float height, float size,
                 bool enabled) {
    ImFont* f = font(Face::SemiBold, size);
    std::string_view shown = visible_text(label_text);
    ImVec2 text_size{text_width(label_text, size, Face::SemiBold), size};
    ImVec2 padding = ImGui::GetStyle().FramePadding;
    ImVec2 box{pill_button_width(label_text, width, size), std::max(height, text_size.y + 2.0f * padding.y)};

    ImGui::BeginDisabled(!enabled);
    // A string_view need not end in a null, which ImGui's ID parameter requires.
    std::string id(label_text);
    bool clicked = ImGui::InvisibleButton(id.c_str(), box);
    // A stop for Tab while it can be pressed; Enter presses it too once it has the focus.
    const ImGuiID item = ImGui::GetItemID();
    // The item flag also catches a disabled scope opened by the caller, which `enabled` knows
    // nothing about.
    const bool takes_input = enabled && (ImGui::GetItemFlags() & ImGuiItemFlags_Disabled) == 0;
    if (takes_input) {
        tab_stop(item);
        clicked = clicked || entered_on(item);
    }
    // ImGui reports a disabled item as not hovered, so a disabled button neither grows nor gets a
    // border.
    bool hovered = ImGui::IsItemHovered();
    bool active = ImGui::IsItemActive();
    Rgb fill_colour = enabled ? fill : CARD;
    Rgb text_colour = enabled ? text : MUTED;

    ImDrawList* list = ImGui::GetWindowDrawList();
    ImVec2 min = ImGui::GetItemRectMin();
    ImVec2 max = ImGui::GetItemRectMax();
    // Hovered and pressed buttons grow by a point and get a thin border.
    ImVec2 grow = (hovered || active) ? ImVec2(1.0f, 1.0f) : ImVec2(0.0f, 0.0f);
    list->AddRectFilled(min - grow, max + grow, faded(fill_colour), BUTTON_ROUNDING);
    // A pressed button is usually hovered too, so the press is tested first.
    if (active) {
        list->AddRect(min - grow, max + grow, faded(PRESS_BORDER), BUTTON_ROUNDING, 0, 1.0f);
    } else if (hovered) {
        list->AddRect(min - grow, max + grow, faded(HOVER_BORDER), BUTTON_ROUNDING, 0, 1.0f);
    }
    // In a box of 170 by 36, a text 50 wide at size 14 starts 60 from the left and 11 from the
    // top.
    ImVec2 text_pos{min.x + (box.x - text_size.x) / 2.0f, min.y + (box.y - text_size.y) / 2.0f};
    list->AddText(f, size, text_pos, faded(text_colour), shown.data(), shown.data() + shown.size());
    // The keyboard's focus ring (drawn only while the keyboard moved the focus here).
    if (takes_input) ImGui::RenderNavHighlight(ImRect(min, max), item);
    // Closed only after the painting, since faded() reads the style alpha that the disabled scope
    // lowers.
    ImGui::EndDisabled();

    probe_last_item(shown, enabled, color(text_colour));
    return clicked && enabled;
}

bool secondary_button(std::string_view label_text, float width) {
    bool clicked = pill_button(label_text, CHIP, TEXT, width, 40.0f, 14.0f);
    // Relies on pill_button leaving its own button as the last item.
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    return clicked;
}

namespace {
constexpr float PANE_ACTION_WIDTH = 110.0f;
constexpr float PANE_ACTION_TEXT_SIZE = 14.0f;
}  // namespace

float pane_action_width(std::string_view label_text) {
    return pill_button_width(label_text, PANE_ACTION_WIDTH, PANE_ACTION_TEXT_SIZE);
}

bool pane_action_button(std::string_view label_text, bool enabled) {
    return pill_button(label_text, PINK, BG, PANE_ACTION_WIDTH, PANE_ACTION_HEIGHT, PANE_ACTION_TEXT_SIZE, enabled);
}

namespace {

// Draws all of `text`, "##" included; a caller that wants the ID part hidden strips it first. The
// width is measured on the display form, so the clickable box matches what is drawn.
bool text_button(const char* id, std::string_view text, float size, Rgb colour, Face face) {
    ImFont* f = font(face, size);
    if (f == nullptr) f = ImGui::GetFont();
    const std::string shown = display_text(text);
    note_glyphs(f, shown);
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    const float width = f->CalcTextSizeA(size, FLT_MAX, 0.0f, shown.data(), shown.data() + shown.size()).x;
    const bool clicked = ImGui::InvisibleButton(id, ImVec2(width, size) + ImVec2(2.0f * padding.x, 2.0f * padding.y));
    const ImVec2 min = ImGui::GetItemRectMin();
    ImGui::GetWindowDrawList()->AddText(f, size, min + padding, faded(colour), shown.data(),
                                        shown.data() + shown.size());
    probe_last_item(text, true, color(colour), shown);
    return clicked;
}

}  // namespace

bool frameless_button(std::string_view label_text, float size, Rgb colour, Face face) {
    const std::string id(label_text);
    return text_button(id.c_str(), visible_text(label_text), size, colour, face);
}

bool name_row_button(std::string_view text, float size, Rgb colour) {
    // A fixed ID, because ImGui would read "###" inside a name as a restart of the ID. Two rows in
    // the same ID scope would therefore collide.
    return text_button("row", text, size, colour, Face::Regular);
}

namespace {
constexpr float STEP_BADGE = 22.0f;
constexpr float STEP_TEXT_SIZE = 13.0f;
}  // namespace

float step_heading_width(std::string_view text) {
    return STEP_BADGE + ImGui::GetStyle().ItemSpacing.x + text_width(text, STEP_TEXT_SIZE);
}

void step_heading(std::string_view number, std::string_view text) {
    constexpr float BADGE = STEP_BADGE;
    constexpr float TEXT_SIZE = STEP_TEXT_SIZE;
    // Built from the number, so headings within one ID scope need different numbers.
    std::string id = "##step" + std::string(number);
    ImVec2 start = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton(id.c_str(), ImVec2(BADGE, BADGE));
    ImVec2 centre = start + ImVec2(BADGE / 2.0f, BADGE / 2.0f);
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddCircleFilled(centre, BADGE / 2.0f, faded(PINK), 0);
    ImFont* number_font = font(Face::Regular, 12.0f);
    float number_width = text_width(number, 12.0f);
    // Half of the 12-point size lifts the number to the badge's middle.
    list->AddText(number_font, 12.0f, centre - ImVec2(number_width / 2.0f, 6.0f), faded(BG), number.data(),
                  number.data() + number.size());

    // The title sits centred on the badge, as in a row whose items are centred vertically.
    ImGui::SameLine();
    // Keeps the x SameLine chose and sets only y: (22 - 13) / 2 puts the title 4.5 below the
    // badge's top.
    ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, start.y + (BADGE - TEXT_SIZE) / 2.0f});
    label(text, TEXT_SIZE, TEXT);
    // The title ends above the badge's bottom, so its own cursor would let the next item overlap
    // the badge. With a spacing of 8 the next row starts at least 30 below the top.
    ImGui::SetCursorScreenPos({start.x, std::max(ImGui::GetCursorScreenPos().y,
                                                 start.y + BADGE + ImGui::GetStyle().ItemSpacing.y)});
}

bool tab_button_int(int& current, int value, std::string_view label_text) {
    bool selected = current == value;
    // Colours are picked before the click is known, so a newly chosen tab turns pink on the next
    // frame.
    bool clicked = pill_button(label_text, selected ? PINK : CHIP, selected ? BG : MUTED, 170.0f, 36.0f, 14.0f);
    if (clicked) current = value;
    // True also for a click on the tab already selected.
    return clicked;
}

void card_frame(const std::function<void()>& body) {
    framed(body, room_space(24.0f, 14.0f), 16.0f, color(CARD), color(PINK, 40));
}

void panel_frame(const std::function<void()>& body) { framed(body, 2.0f, 14.0f, color(CARD), color(STROKE)); }

}  // namespace bvd::ui
