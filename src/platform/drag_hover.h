// Tells whether files are being dragged over the window. SDL reports drops but not hovering, so
// this watches the window system's own drag-and-drop messages where it can.
#pragma once

#include <SDL.h>

namespace bvd::platform {

class DragHover {
public:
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
