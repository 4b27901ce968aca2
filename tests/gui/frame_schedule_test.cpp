/*
 * Checks when the window loop should draw its next frame. Time is passed in as plain time points,
 * so nothing here sleeps. A request or input makes wait_time return a delay, and an empty result
 * means sleeping until input. Calling frame_started uses up the request and starts the minimum gap
 * before the next frame.
 */
#include "gui/frame_schedule.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace std::chrono_literals;
using Clock = FrameSchedule::Clock;

const Clock::time_point t0 = Clock::time_point() + 1000h;

// Runs the frames that are due at `now`, as the loop would without any input, and counts them.
int run_due_frames(FrameSchedule& schedule, Clock::time_point& now) {
    int frames = 0;
    while (const auto wait = schedule.wait_time(now)) {
        // A wait this long belongs to a delayed request, not to a settle frame. Stopping here
        // leaves the deadline pending for the caller to check, with `now` at the last frame run.
        if (*wait > 1s) break;
        now += *wait;
        EXPECT_TRUE(schedule.frame_due(now));
        schedule.frame_started(now);
        ++frames;
    }
    return frames;
}

TEST(FrameSchedule, IdleSleepsUntilInput) {
    FrameSchedule schedule;
    EXPECT_FALSE(schedule.wait_time(t0).has_value());
    EXPECT_FALSE(schedule.frame_due(t0));
}

TEST(FrameSchedule, InputRunsTheSettleFramesPacedByTheMinimumGap) {
    FrameSchedule schedule;
    schedule.on_input();
    EXPECT_TRUE(schedule.frame_due(t0));
    schedule.frame_started(t0);
    EXPECT_EQ(schedule.wait_time(t0), FrameSchedule::kMinFrameGap);
    Clock::time_point now = t0;
    // The frame started by hand above was the first settle frame, so one fewer remains.
    EXPECT_EQ(run_due_frames(schedule, now), FrameSchedule::kSettleFrames - 1);
    EXPECT_EQ(now, t0 + (FrameSchedule::kSettleFrames - 1) * FrameSchedule::kMinFrameGap);
    EXPECT_FALSE(schedule.wait_time(now).has_value());
}

TEST(FrameSchedule, AFrameLongAfterTheLastRunsAtOnce) {
    FrameSchedule schedule;
    schedule.frame_started(t0);
    schedule.request_now();
    EXPECT_EQ(schedule.wait_time(t0 + 1s), Clock::duration::zero());
}

TEST(FrameSchedule, EarliestDelayedRequestWinsAndIsConsumed) {
    FrameSchedule schedule;
    schedule.frame_started(t0);
    schedule.request_at(t0 + 1800s);
    schedule.request_at(t0 + 10s);
    schedule.request_at(t0 + 60s);
    // Only the earliest of the three times counts, whatever order they were asked in.
    EXPECT_EQ(schedule.wait_time(t0), 10s);
    EXPECT_FALSE(schedule.frame_due(t0 + 9s));
    EXPECT_TRUE(schedule.frame_due(t0 + 10s));
    schedule.frame_started(t0 + 10s);
    // The later requests were folded into the one that has run; the frame asks again.
    EXPECT_FALSE(schedule.wait_time(t0 + 10s).has_value());
}

TEST(FrameSchedule, InputDoesNotDropAPendingDeadline) {
    FrameSchedule schedule;
    schedule.frame_started(t0);
    schedule.request_at(t0 + 1800s);
    schedule.on_input();
    Clock::time_point now = t0;
    // The frame at t0 came before the input, so the full number of settle frames still follows.
    EXPECT_EQ(run_due_frames(schedule, now), FrameSchedule::kSettleFrames);
    EXPECT_EQ(schedule.wait_time(now), t0 + 1800s - now);
}

TEST(FrameSchedule, RepaintNowEveryFrameIsPaced) {
    FrameSchedule schedule;
    Clock::time_point now = t0;
    for (int i = 0; i < 5; ++i) {
        schedule.frame_started(now);
        schedule.request_now();  // an animation asks on every frame
        const auto wait = schedule.wait_time(now);
        ASSERT_TRUE(wait.has_value());
        // Without the gap, a request on every frame would make the loop spin with no wait at all.
        EXPECT_EQ(*wait, FrameSchedule::kMinFrameGap);
        now += *wait;
    }
}

}  // namespace
}  // namespace qv
