#pragma once
// When the event loop runs its next frame. The window draws only when something happened:
// input, a worker's wake-up, or a repaint the last frame asked for; in between it sleeps.

#include <chrono>
#include <optional>

namespace qv {

class FrameSchedule {
  public:
    using Clock = std::chrono::steady_clock;

    // Frames run after each input: ImGui needs a frame or two to settle hover states, popups
    // and table sizes after an event, and the last of these frames shows the settled result.
    static constexpr int kSettleFrames = 3;
    // Frames back to back never come closer than this, so that a frame that asks for another
    // at once on every frame (an animation) cannot spin where there is no vsync to pace it.
    static constexpr std::chrono::milliseconds kMinFrameGap{8};

    // Something came in (input, a wake-up): run the settle frames.
    void on_input();
    // A frame asked to run another at once.
    void request_now();
    // A frame asked for another no later than `when`; the earliest request wins.
    void request_at(Clock::time_point when);

    // How long the loop may sleep before the next frame is due, or none to sleep until input.
    [[nodiscard]] std::optional<Clock::duration> wait_time(Clock::time_point now) const;
    [[nodiscard]] bool frame_due(Clock::time_point now) const;
    // Call at the start of each frame; requests made during the frame count for the next.
    void frame_started(Clock::time_point now);

  private:
    [[nodiscard]] std::optional<Clock::time_point> due() const;

    int frames_owed_ = 0;
    std::optional<Clock::time_point> deadline_;
    std::optional<Clock::time_point> last_frame_;
};

}  // namespace qv
