// On X11 SDL writes the UTF-8 _NET_WM_NAME that window managers read (given a UTF-8 character
// locale), and the older WM_NAME typed as the locale's own encoding name ("UTF-8"): a type that
// programs reading WM_NAME outside a UTF-8 locale cannot convert, so to them the window has no
// name. WM_NAME is rewritten as UTF8_STRING, which every Xlib reader converts in any locale.
#include "platform/window_title.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>

namespace bvd::platform {

void settle_window_title(SDL_Window* window, const char* title) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, info.info.x11.window, XA_WM_NAME, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
    XFlush(display);
}

}  // namespace bvd::platform
