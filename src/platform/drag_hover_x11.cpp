// Drag hovering on X11. A drag source talks to the window under the pointer with XDND client
// messages: XdndEnter when it arrives, XdndLeave when it goes away (or the drag is cancelled), and
// XdndDrop when the user lets go. SDL turns the drop into SDL_DROPFILE but says nothing about the
// rest; with SDL_SYSWMEVENT enabled it hands us every X event before handling it itself.
// On any other window system (Wayland without XWayland, the offscreen driver) the flag stays false.
#include "platform/drag_hover.h"

#include <SDL_syswm.h>

namespace bvd::platform {

DragHover::~DragHover() = default;

void DragHover::attach(SDL_Window* window) {
    window_ = window;
    dragging_ = false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
}

void DragHover::handle_event(const SDL_Event& event) {
    switch (event.type) {
        case SDL_DROPFILE:
        case SDL_DROPTEXT:
        case SDL_DROPCOMPLETE:
            dragging_ = false;
            return;
        case SDL_SYSWMEVENT:
            break;
        default:
            return;
    }
#if defined(SDL_VIDEO_DRIVER_X11)
    const SDL_SysWMmsg* msg = event.syswm.msg;
    if (!msg || msg->subsystem != SDL_SYSWM_X11) return;
    const XEvent& x = msg->msg.x11.event;
    if (x.type != ClientMessage) return;
    Display* display = x.xclient.display;
    // Xlib keeps interned atoms in a client-side cache, so only the first lookup goes to the server.
    const Atom type = x.xclient.message_type;
    if (type == XInternAtom(display, "XdndEnter", False)) {
        dragging_ = true;
    } else if (type == XInternAtom(display, "XdndLeave", False) || type == XInternAtom(display, "XdndDrop", False)) {
        dragging_ = false;
    }
#endif
}

}  // namespace bvd::platform
