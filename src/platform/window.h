#pragma once
// The window of a frameless program: what the application asks of it (commands, cursors,
// repaints), kept free of SDL and ImGui so that application logic can be tested without a
// window. The window shell (src/gui/shell.h) provides the real implementations.

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "result.h"

struct SDL_Window;

namespace qv {

// An edge or corner of the window that a resize starts from.
enum class ResizeDirection { North, South, East, West, NorthEast, NorthWest, SouthEast, SouthWest };

// Pointer shapes. The ImGui cursors map onto these; Grabbing is ours alone.
enum class Cursor {
    Hidden,
    Arrow,
    TextInput,
    PointingHand,
    Grabbing,
    Move,
    NotAllowed,
    ResizeVertical,    // north and south
    ResizeHorizontal,  // east and west
    ResizeNeSw,        // the diagonal rising to the right
    ResizeNwSe,        // the diagonal falling to the right
};

// Width of the band along the window's edges where a press resizes instead of clicking.
inline constexpr float kResizeBand = 5.0f;

// The edge under the pointer at (x, y) in a window spanning left..right and top..bottom, or
// none when the pointer is not within kResizeBand of an edge. Left wins over right and top over
// bottom, so a window narrower than two bands still has a definite answer.
[[nodiscard]] std::optional<ResizeDirection> resize_direction(float x, float y, float left,
                                                              float top, float right, float bottom);

// The pointer shape that announces a resize from that edge.
[[nodiscard]] Cursor resize_cursor(ResizeDirection direction);

// The commands of the window itself. Called on the GUI thread from within a frame.
class WindowCommands {
  public:
    virtual ~WindowCommands() = default;

    // Hands the pointer to the window manager, which moves the window until the primary button
    // is released. Call while that button is held (a drag that has just started).
    virtual void start_move() = 0;
    // The same for a resize from one edge or corner; the minimum size still holds.
    virtual void begin_resize(ResizeDirection direction) = 0;
    virtual void set_maximized(bool maximized) = 0;
    virtual void minimize() = 0;
    // Ends the event loop after the current frame; run() then returns success.
    virtual void close() = 0;
    // What the window system last reported; false until it reports a maximised state.
    [[nodiscard]] virtual bool is_maximized() const = 0;
    // The pointer shape for this frame, overriding the shape ImGui asks for. It holds for the
    // current frame only, so a caller sets it on every frame it wants it.
    virtual void set_cursor(Cursor cursor) = 0;
};

// Repaint requests of one frame. Without any, the window sleeps until the next input.
class Repaint {
  public:
    virtual ~Repaint() = default;
    // Run another frame at once (an animation, a state that settles next frame).
    virtual void repaint_now() = 0;
    // Run a frame no later than `delay` from now. The earliest of all requests wins.
    virtual void repaint_after(std::chrono::milliseconds delay) = 0;
};

// A handle that worker threads hold to wake the GUI thread after posting a result, so that the
// next frame runs at once and picks it up. Copyable and safe to call from any thread, also
// after the window has closed (it then does nothing). A default Waker does nothing.
class Waker {
  public:
    Waker() = default;
    explicit Waker(std::function<void()> wake)
        : wake_(std::make_shared<const std::function<void()>>(std::move(wake))) {}

    void request_repaint() const {
        if (wake_ && *wake_) (*wake_)();
    }

  private:
    std::shared_ptr<const std::function<void()>> wake_;
};

// What one frame gets from the window shell, besides ImGui's current context (input, display
// size, drawing). Valid for the duration of the frame; the waker may be copied and kept.
struct FrameContext {
    WindowCommands& window;
    Repaint& repaint;
    Waker waker;
};

namespace native {

// Hands the pointer to the window manager to move (no direction) or resize `window` until the
// primary button goes up. (grab_x, grab_y) is where the button went down, in window
// coordinates: the manager keeps that point under the pointer, so the window catches up with
// the motion made before the drag was recognised. Fails where the window system offers no such
// request, or when the button is up already.
[[nodiscard]] Status start_window_drag(SDL_Window* window, std::optional<ResizeDirection> direction,
                                       int grab_x, int grab_y);

// Where the pointer is now, in window coordinates, asked of the window system itself: SDL's
// own idea of it stays where it was when the window moves under a still pointer.
[[nodiscard]] std::optional<std::array<int, 2>> pointer_in_window(SDL_Window* window);

}  // namespace native

}  // namespace qv
