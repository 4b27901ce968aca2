#pragma once
// The pointer as SDL's events report it, handed to ImGui one frame at a time.
//
// ImGui's SDL backend of this version polls the button state once per frame, so a quick click
// whose press and release arrive between two frames is seen as nothing, and the second click
// of a fast double click as a held button. We feed ImGui from the events instead and end each
// frame's input with its button change: ImGui sees every press and release in a frame of its
// own, at the place where it happened, even when the pointer has moved on since.

#include <SDL.h>

#include <array>
#include <optional>

#include "gui/click_counter.h"

namespace qv {

class PointerInput {
  public:
    static constexpr int kButtons = 5;  // ImGui's: left, right, middle, and two extra

    // False once this frame has had a button change: `event` then waits for the next frame.
    [[nodiscard]] bool fits_in_frame() const;
    void feed(const SDL_Event& event);
    // After the frame has run: the next frame may take a button change again.
    void frame_done();
    // Called when the window moved or changed size under the pointer (see ClickCounter::reset).
    void forget_clicks() { clicks_.reset(); }
    // The window moved or changed size while the pointer stood still, which now is at (x, y) in
    // the window. SDL goes on reporting button events at the old spot until the pointer moves
    // (after a window-manager move, a release and the double click that follows would land
    // where the drag began); they are corrected by the difference until then.
    void pointer_at(float x, float y);

    // The position, or none while the pointer is outside the window with no button held.
    [[nodiscard]] std::optional<std::array<float, 2>> position() const { return position_; }
    [[nodiscard]] bool down(int button) const { return down_[static_cast<std::size_t>(button)]; }
    // The count of the primary button's press in this frame (2: a double click), 0 without one.
    [[nodiscard]] int primary_press_count() const { return primary_press_count_; }
    // The primary button went up in this frame.
    [[nodiscard]] bool primary_released() const { return primary_released_; }

  private:
    [[nodiscard]] bool any_held() const;

    std::optional<std::array<float, 2>> position_;
    std::optional<std::array<float, 2>> reported_;  // where SDL last put the pointer
    std::array<float, 2> correction_{};
    std::array<bool, kButtons> down_{};
    bool inside_ = true;
    bool button_changed_ = false;
    int primary_press_count_ = 0;
    bool primary_released_ = false;
    ClickCounter clicks_;
};

}  // namespace qv
