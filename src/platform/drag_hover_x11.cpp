// Placeholder until drag hovering lands.
#include "platform/drag_hover.h"

namespace bvd::platform {

void DragHover::attach(SDL_Window* window) { window_ = window; }
void DragHover::handle_event(const SDL_Event&) {}

}  // namespace bvd::platform
