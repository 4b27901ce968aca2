#pragma once
// The window commands of the application carried out on an SDL window.

#include <SDL.h>

#include <array>
#include <functional>

#include "platform/window.h"

namespace qv {

class SdlWindowCommands final : public WindowCommands {
  public:
    // `forget_clicks` runs whenever a command moves the window under the pointer (a move or
    // resize handed to the window manager, a maximise or restore): the next press there starts
    // a new click, not the second of a double click.
    SdlWindowCommands(SDL_Window* window, std::function<void()> forget_clicks);
    ~SdlWindowCommands() override;
    SdlWindowCommands(const SdlWindowCommands&) = delete;
    SdlWindowCommands& operator=(const SdlWindowCommands&) = delete;

    void start_move() override;
    void begin_resize(ResizeDirection direction) override;
    void set_maximized(bool maximized) override;
    void minimize() override;
    void close() override { close_requested_ = true; }
    [[nodiscard]] bool is_maximized() const override;
    void set_cursor(Cursor cursor) override { cursor_override_ = cursor; }

    [[nodiscard]] bool close_requested() const { return close_requested_; }
    // The primary button went down at (x, y): a drag hands over from that point.
    void pressed_at(int x, int y) { press_x_ = x, press_y_ = y; }
    // The primary button went up: the next press may hand the pointer over again.
    void drag_ended() { dragging_ = false; }
    // Shows the frame's cursor: the override when one was set, else ImGui's `fallback`, and
    // clears the override for the next frame.
    void finish_frame(Cursor fallback);

  private:
    void drag(std::optional<ResizeDirection> direction);
    SDL_Cursor* cursor_for(Cursor cursor);

    SDL_Window* window_;
    std::function<void()> forget_clicks_;
    bool close_requested_ = false;
    // One press hands the pointer to the window manager once, however many frames ask.
    bool dragging_ = false;
    int press_x_ = 0;
    int press_y_ = 0;
    std::optional<Cursor> cursor_override_;
    std::optional<Cursor> shown_;
    std::array<SDL_Cursor*, static_cast<std::size_t>(Cursor::ResizeNwSe) + 1> cursors_{};
};

// The closed hand of a grab, which SDL has no system cursor for: a 16 × 16 RGBA picture.
[[nodiscard]] SDL_Cursor* create_grabbing_cursor();

}  // namespace qv
