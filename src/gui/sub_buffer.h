#pragma once
// Showing part of the window's back buffer without a swap, where the system offers it (Mesa's
// GLX copy of a sub-buffer, which its software renderer has). Frames that never swap keep the
// whole picture in the back buffer, so a frame that changed a few points repaints and shows
// only those instead of the whole window.

#include <optional>
#include <utility>

struct SDL_Window;

namespace qv {

class SubBufferCopy {
  public:
    // The copy for the window's current OpenGL context, or none where the system lacks it.
    [[nodiscard]] static std::optional<SubBufferCopy> find(SDL_Window* window);

    // The window's size as the window system has it now (which the back buffer takes when a
    // frame paints), or none when it cannot tell.
    [[nodiscard]] std::optional<std::pair<int, int>> window_size() const;

    // Copies the rectangle of the back buffer (GL window coordinates: rows counted from the
    // bottom) to the window.
    void copy(int x, int y, int width, int height) const;

  private:
    void* display_ = nullptr;
    unsigned long drawable_ = 0;
    void* copy_ = nullptr;
};

}  // namespace qv
