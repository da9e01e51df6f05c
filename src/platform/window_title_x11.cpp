// On X11 SDL writes the UTF-8 _NET_WM_NAME that window managers read only where Xlib can convert
// UTF-8 in the current locale (its locale files found), and the older WM_NAME typed as the locale's
// own encoding name ("UTF-8"): a type that programs reading WM_NAME outside a UTF-8 locale cannot
// convert, so to them the window has no name. Both are written here as UTF8_STRING, which needs no
// conversion on our side and which every Xlib reader converts in any locale.
#include "platform/window_title.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>
#include <initializer_list>

namespace bvd::platform {

void settle_window_title(SDL_Window* window, const char* title) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const auto* text = reinterpret_cast<const unsigned char*>(title);
    const int length = static_cast<int>(std::strlen(title));
    for (Atom property : {XInternAtom(display, "_NET_WM_NAME", False), Atom{XA_WM_NAME}})
        XChangeProperty(display, info.info.x11.window, property, utf8, 8, PropModeReplace, text, length);
    XFlush(display);
}

}  // namespace bvd::platform
