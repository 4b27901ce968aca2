// Window moves and resizes on X11: the window has no frame for the window manager to grab, so
// we ask the manager to run its own move or resize loop through _NET_WM_MOVERESIZE.

#include "platform/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

// Xlib's macro would otherwise rename qv::Status.
#undef Status

namespace qv::native {

namespace {

// The directions of _NET_WM_MOVERESIZE.
enum : long {
    kSizeTopLeft = 0,
    kSizeTop = 1,
    kSizeTopRight = 2,
    kSizeRight = 3,
    kSizeBottomRight = 4,
    kSizeBottom = 5,
    kSizeBottomLeft = 6,
    kSizeLeft = 7,
    kMove = 8,
};

long wm_direction(std::optional<ResizeDirection> direction) {
    if (!direction) return kMove;
    switch (*direction) {
        case ResizeDirection::North:
            return kSizeTop;
        case ResizeDirection::South:
            return kSizeBottom;
        case ResizeDirection::East:
            return kSizeRight;
        case ResizeDirection::West:
            return kSizeLeft;
        case ResizeDirection::NorthEast:
            return kSizeTopRight;
        case ResizeDirection::NorthWest:
            return kSizeTopLeft;
        case ResizeDirection::SouthEast:
            return kSizeBottomRight;
        case ResizeDirection::SouthWest:
            return kSizeBottomLeft;
    }
    return kMove;
}

// The pointer as the X server sees it, relative to the root and to `xwindow`.
struct PointerState {
    ::Window root = 0;
    int root_x = 0, root_y = 0;
    int window_x = 0, window_y = 0;
    unsigned int buttons = 0;
};

std::optional<PointerState> query_pointer(Display* display, ::Window xwindow) {
    PointerState p;
    ::Window child = 0;
    if (!XQueryPointer(display, xwindow, &p.root, &child, &p.root_x, &p.root_y, &p.window_x,
                       &p.window_y, &p.buttons))
        return std::nullopt;
    return p;
}

}  // namespace

Status start_window_drag(SDL_Window* window, std::optional<ResizeDirection> direction, int grab_x,
                         int grab_y) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return Error{SDL_GetError()};
    if (info.subsystem != SDL_SYSWM_X11) return Error{"the window system cannot move windows"};
    Display* display = info.info.x11.display;
    const ::Window xwindow = info.info.x11.window;

    const auto pointer = query_pointer(display, xwindow);
    if (!pointer) return Error{"the pointer is on another screen"};
    const auto [root, root_x, root_y, window_x, window_y, buttons] = *pointer;
    // Input may lag behind: when the button has gone up already, the manager would wait for a
    // release that never comes and drag the window along until the next click.
    if (!(buttons & Button1Mask)) return Error{"the button is no longer down"};

    // The press grabbed the pointer for us; the manager can take it only once we let go.
    XUngrabPointer(display, CurrentTime);

    // The real release goes to the manager, so SDL would keep the button down and drop the
    // next press as a repeat. Tell it the button is up.
    XEvent release{};
    release.xbutton.type = ButtonRelease;
    release.xbutton.display = display;
    release.xbutton.window = xwindow;
    release.xbutton.root = root;
    release.xbutton.subwindow = None;
    release.xbutton.time = CurrentTime;
    release.xbutton.x = window_x;
    release.xbutton.y = window_y;
    release.xbutton.x_root = root_x;
    release.xbutton.y_root = root_y;
    release.xbutton.state = buttons;
    release.xbutton.button = Button1;
    release.xbutton.same_screen = True;
    XSendEvent(display, xwindow, False, ButtonReleaseMask, &release);

    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.display = display;
    request.xclient.window = xwindow;
    request.xclient.message_type = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
    request.xclient.format = 32;
    request.xclient.data.l[0] = root_x - window_x + grab_x;
    request.xclient.data.l[1] = root_y - window_y + grab_y;
    request.xclient.data.l[2] = wm_direction(direction);
    request.xclient.data.l[3] = Button1;
    request.xclient.data.l[4] = 1;  // the request comes from a normal application
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(display);
    return ok_status();
}

std::optional<std::array<int, 2>> pointer_in_window(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
    const auto pointer = query_pointer(info.info.x11.display, info.info.x11.window);
    if (!pointer) return std::nullopt;
    return std::array<int, 2>{pointer->window_x, pointer->window_y};
}

}  // namespace qv::native
