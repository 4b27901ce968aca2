/*
 * Finds Mesa's GLX sub-buffer copy at run time and calls it through a stored pointer. A successful
 * find() gathers the X display, drawable and entry point that window_size() and copy() work from.
 * Without SDL's X11 driver, find() always returns none.
 */
#include "gui/sub_buffer.h"

#include <SDL.h>
#include <SDL_syswm.h>

#ifdef SDL_VIDEO_DRIVER_X11
#include <GL/glx.h>
#endif

#include <cstring>

namespace qv {

#ifdef SDL_VIDEO_DRIVER_X11

namespace {

using CopyFn = void (*)(Display*, GLXDrawable, int, int, int, int);

// Matches whole names only: a search for "GLX_a" passes over "GLX_a_b", since '_' follows the hit.
// A null list gives false.
bool has_extension(const char* list, const char* name) {
    const std::size_t n = std::strlen(name);
    for (const char* p = list; p && (p = std::strstr(p, name)); p += n)
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}

}  // namespace

std::optional<SubBufferCopy> SubBufferCopy::find(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL checks this version to know the caller's struct layout, so it must be set before the
    // query.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
    Display* display = info.info.x11.display;
    if (!has_extension(glXQueryExtensionsString(display, DefaultScreen(display)),
                       "GLX_MESA_copy_sub_buffer"))
        return std::nullopt;
    // GLX may return a non-null pointer for an unsupported function, so the extension check comes
    // first.
    void* fn = SDL_GL_GetProcAddress("glXCopySubBufferMESA");
    if (!fn) return std::nullopt;
    SubBufferCopy c;
    c.display_ = display;
    c.drawable_ = info.info.x11.window;
    c.copy_ = fn;
    return c;
}

std::optional<std::pair<int, int>> SubBufferCopy::window_size() const {
    Window root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    // Asks the X server itself, so a resize counts even before SDL has reported it.
    if (!XGetGeometry(static_cast<Display*>(display_), drawable_, &root, &x, &y, &width, &height,
                      &border, &depth))
        return std::nullopt;
    return std::pair<int, int>(static_cast<int>(width), static_cast<int>(height));
}

void SubBufferCopy::copy(int x, int y, int width, int height) const {
    reinterpret_cast<CopyFn>(copy_)(static_cast<Display*>(display_),
                                    static_cast<GLXDrawable>(drawable_), x, y, width, height);
}

#else

std::optional<SubBufferCopy> SubBufferCopy::find(SDL_Window*) {
    return std::nullopt;
}

std::optional<std::pair<int, int>> SubBufferCopy::window_size() const {
    return std::nullopt;
}

void SubBufferCopy::copy(int, int, int, int) const {}

#endif

}  // namespace qv
