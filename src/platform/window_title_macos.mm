// macOS takes the title SDL gives it as Unicode text: nothing to settle.
#include "platform/window_title.h"

namespace bvd::platform {

void settle_window_title(SDL_Window*, const char*) {}

}  // namespace bvd::platform
