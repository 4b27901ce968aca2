#include "gui/click_counter.h"

namespace qv {

int ClickCounter::press(std::uint32_t time_ms, float x, float y) {
    const float dx = x - last_x_;
    const float dy = y - last_y_;
    // Unsigned subtraction measures the gap correctly across a wrap of the clock.
    const bool follows = count_ > 0 && time_ms - last_time_ <= kMaxGapMs &&
                         dx * dx + dy * dy <= kMaxDistance * kMaxDistance;
    count_ = follows ? count_ + 1 : 1;
    last_time_ = time_ms;
    last_x_ = x;
    last_y_ = y;
    return count_;
}

}  // namespace qv
