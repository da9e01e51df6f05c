// Headless screens: an ImGui context with the real fonts and style and no renderer, real frames,
// injected mouse, keys and text, and the widget probe to find what was drawn by its label.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "shell/probe.h"

namespace bvd::testing {

class UiHarness {
public:
    explicit UiHarness(ImVec2 display_size = {960, 660});
    ~UiHarness();
    UiHarness(const UiHarness&) = delete;
    UiHarness& operator=(const UiHarness&) = delete;

    // One whole frame around `draw` (which is expected to open its own window, or the body is
    // placed in a full-size borderless window when `wrap` is true). The frame is then checked as
    // the real renderer would take it: a draw list past 16-bit vertex indices fails the test
    // (and the frame is not rendered, so the test program does not abort).
    void frame(const std::function<void()>& draw, bool wrap = true);
    void frames(int count, const std::function<void()>& draw, bool wrap = true);
    // Frames until `done` holds, as the window would draw them while a task runs (a millisecond
    // apart); fails the test (ADD_FAILURE) and returns false past `seconds`. `done` is asked after
    // each frame, so the outcome has been taken and drawn by then.
    bool frames_until(const std::function<bool()>& done, const std::function<void()>& draw, bool wrap = true,
                      double seconds = 120.0);

    // This frame's recorded widgets.
    const ui::ProbeItem* find(std::string_view label) const;            // exact label
    const ui::ProbeItem* find_containing(std::string_view text) const;  // first label containing text
    bool shows(std::string_view label) const { return find(label) != nullptr; }

    // Moves to the widget found by label in the last frame, presses and releases over the next
    // frames. Fails the test (ADD_FAILURE) if the label is not on screen.
    void click(std::string_view label, const std::function<void()>& draw, bool wrap = true);
    void click_at(ImVec2 point, const std::function<void()>& draw, bool wrap = true);
    // Clicks into the field and types the text (UTF-8) as characters.
    void type_into(std::string_view label, std::string_view text, const std::function<void()>& draw,
                   bool wrap = true);
    void press_key(ImGuiKey key, const std::function<void()>& draw, bool wrap = true);
    // Turns the mouse wheel over `point` by `notches` (negative: towards the end), then lets the
    // scroll settle over two more frames.
    void wheel_at(ImVec2 point, float notches, const std::function<void()>& draw, bool wrap = true);

    // Vertices of the largest draw list in the last frame.
    int largest_draw_list() const { return largest_draw_list_; }

    void set_display_size(ImVec2 size);
    ImGuiContext* context() const { return context_; }
    const ui::WidgetProbe& probe() const { return probe_; }

private:
    bool check_draw_lists();

    ImGuiContext* context_ = nullptr;
    int largest_draw_list_ = 0;
    ui::WidgetProbe probe_;
    double time_ = 0.0;
};

}  // namespace bvd::testing
