// The window's title as the window system keeps it, beyond what SDL sets.
#pragma once

#include <SDL.h>

namespace bvd::platform {

// Call once after SDL has set the title (at window creation), with that same UTF-8 title.
void settle_window_title(SDL_Window* window, const char* title);

}  // namespace bvd::platform
