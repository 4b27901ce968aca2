/*
 * Merges a count of owed frames and one earliest deadline into a single due time, which both
 * wait_time and frame_due read, so the sleep and the check agree.
 */
#include "gui/frame_schedule.h"

#include <algorithm>

namespace qv {

void FrameSchedule::on_input() {
    frames_owed_ = std::max(frames_owed_, kSettleFrames);
}

void FrameSchedule::request_now() {
    frames_owed_ = std::max(frames_owed_, 1);
}

void FrameSchedule::request_at(Clock::time_point when) {
    if (!deadline_ || when < *deadline_) deadline_ = when;
}

std::optional<FrameSchedule::Clock::time_point> FrameSchedule::due() const {
    std::optional<Clock::time_point> at = deadline_;
    // Owed frames outrank the deadline. After a frame started at 100 ms an owed one falls due at
    // 108 ms; before the first frame it is due at once.
    if (frames_owed_ > 0) at = last_frame_ ? *last_frame_ : Clock::time_point::min();
    if (at && last_frame_) at = std::max(*at, *last_frame_ + kMinFrameGap);
    return at;
}

std::optional<FrameSchedule::Clock::duration> FrameSchedule::wait_time(
    Clock::time_point now) const {
    const auto at = due();
    if (!at) return std::nullopt;
    if (*at <= now) return Clock::duration::zero();
    return *at - now;
}

bool FrameSchedule::frame_due(Clock::time_point now) const {
    const auto at = due();
    return at && *at <= now;
}

void FrameSchedule::frame_started(Clock::time_point now) {
    if (frames_owed_ > 0) --frames_owed_;
    // A deadline still ahead outlives a frame that ran earlier for input.
    if (deadline_ && *deadline_ <= now) deadline_.reset();
    last_frame_ = now;
}

}  // namespace qv
