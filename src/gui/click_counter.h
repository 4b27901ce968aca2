#pragma once
// Counts the presses of one pointer button that belong together: 1 for a single press, 2 for
// the second press of a double click, 3 for a triple click. The title bar reads a double click
// from it (through ImGui's click count, which the shell overrides with this one).

#include <cstdint>

namespace qv {

class ClickCounter {
  public:
    // A press follows the previous one when it comes within this time...
    static constexpr std::uint32_t kMaxGapMs = 400;
    // ...and within this distance of it, in points.
    static constexpr float kMaxDistance = 6.0f;

    // Records a press at `time_ms` (a millisecond clock that may wrap) and returns its count.
    int press(std::uint32_t time_ms, float x, float y);

    // Forgets the previous press, so that the next one counts 1. The shell calls it when the
    // window moves or changes size under the pointer (a drag, a maximise): the next press
    // starts afresh even if it lands on the same spot of the window.
    void reset() { count_ = 0; }

  private:
    int count_ = 0;
    std::uint32_t last_time_ = 0;
    float last_x_ = 0;
    float last_y_ = 0;
};

}  // namespace qv
