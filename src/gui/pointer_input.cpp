/*
 * Turns SDL events into a pointer position, button states and click facts for one frame. The
 * caller checks fits_in_frame before each feed, runs the frame, then calls frame_done, which
 * clears the click facts but keeps the position and held buttons.
 */
#include "gui/pointer_input.h"

namespace qv {

namespace {

// ImGui's button index of an SDL button, or -1 for a button ImGui has no slot for.
int imgui_button(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        case SDL_BUTTON_X1:
            return 3;
        case SDL_BUTTON_X2:
            return 4;
        default:
            return -1;
    }
}

}  // namespace

bool PointerInput::fits_in_frame() const {
    return !button_changed_;
}

void PointerInput::feed(const SDL_Event& event) {
    switch (event.type) {
        case SDL_MOUSEMOTION:
            if (event.motion.which == SDL_TOUCH_MOUSEID) break;
            position_ = {static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)};
            reported_ = position_;
            // A motion event brings a fresh position, which the old correction would only shift
            // away from the pointer.
            correction_ = {};
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const int button = imgui_button(event.button.button);
            if (button < 0 || event.button.which == SDL_TOUCH_MOUSEID) break;
            const bool pressed = event.type == SDL_MOUSEBUTTONDOWN;
            // Kept without the correction, so that a later pointer_at measures from SDL's own
            // coordinates.
            reported_ = {static_cast<float>(event.button.x), static_cast<float>(event.button.y)};
            const float x = (*reported_)[0] + correction_[0];
            const float y = (*reported_)[1] + correction_[1];
            position_ = {x, y};
            down_[static_cast<std::size_t>(button)] = pressed;
            button_changed_ = true;
            if (button == 0 && pressed)
                primary_press_count_ = clicks_.press(event.button.timestamp, x, y);
            if (button == 0 && !pressed) primary_released_ = true;
            // A leave during a hold kept the position, so the last release outside drops it. This
            // button must already be cleared in down_, or any_held would still count it.
            if (!pressed && !inside_ && !any_held()) position_.reset();
            break;
        }
        case SDL_WINDOWEVENT:
            // While a button is held the window keeps the pointer, outside or not.
            if (event.window.event == SDL_WINDOWEVENT_LEAVE) {
                inside_ = false;
                if (!any_held()) position_.reset();
            } else if (event.window.event == SDL_WINDOWEVENT_ENTER) {
                inside_ = true;
            }
            break;
        default:
            break;
    }
}

void PointerInput::pointer_at(float x, float y) {
    if (!reported_) return;
    // If SDL last reported (300, 20) and the pointer is now at (500, 20), the correction is (200,
    // 0), and a release reported at (300, 20) counts at (500, 20).
    correction_ = {x - (*reported_)[0], y - (*reported_)[1]};
    // A pointer that has left the window stays without a position.
    if (position_) position_ = {x, y};
}

bool PointerInput::any_held() const {
    for (bool d : down_)
        if (d) return true;
    return false;
}

void PointerInput::frame_done() {
    button_changed_ = false;
    primary_press_count_ = 0;
    primary_released_ = false;
}

}  // namespace qv
