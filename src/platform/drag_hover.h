// Tells whether files are being dragged over the window. SDL reports drops but not hovering, so
// this watches the window system's own drag-and-drop messages where it can.
#pragma once

#include <SDL.h>

namespace bvd::platform {

// Lives no longer than the window it is attached to (the window may hold on to it until then).
class DragHover {
public:
    DragHover() = default;
    ~DragHover();
    DragHover(const DragHover&) = delete;
    DragHover& operator=(const DragHover&) = delete;

    // Called once after the window exists (enables the window-system events it needs).
    void attach(SDL_Window* window);
    // Called for every SDL event of the frame.
    void handle_event(const SDL_Event& event);
    bool dragging() const { return dragging_; }

private:
    SDL_Window* window_ = nullptr;
    bool dragging_ = false;
};

}  // namespace bvd::platform
