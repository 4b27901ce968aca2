#include "gui/pointer_input.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv {
namespace {

SDL_Event button(Uint32 type, Uint8 which, int x, int y, Uint32 time_ms) {
    SDL_Event e{};
    e.type = type;
    e.button.button = which;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    e.button.timestamp = time_ms;
    return e;
}

SDL_Event press(int x, int y, Uint32 t) {
    return button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x, y, t);
}
SDL_Event release(int x, int y, Uint32 t) {
    return button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, x, y, t);
}

SDL_Event motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

SDL_Event window_event(SDL_WindowEventID id) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = static_cast<Uint8>(id);
    return e;
}

// What ImGui sees in each frame when the loop feeds `events` as they fit.
struct FrameView {
    bool down;
    int press_count;
    float x;
};

std::vector<FrameView> frames_for(PointerInput& input, std::vector<SDL_Event> events) {
    std::vector<FrameView> frames;
    std::size_t next = 0;
    while (next < events.size()) {
        while (next < events.size() && input.fits_in_frame()) input.feed(events[next++]);
        const auto at = input.position();
        frames.push_back({input.down(0), input.primary_press_count(), at ? (*at)[0] : -1.0f});
        input.frame_done();
    }
    return frames;
}

// A fast double click whose four events all arrive before one frame: ImGui must still see
// down, up, down (a double click), up.
TEST(PointerInput, EachButtonChangeGetsAFrameOfItsOwn) {
    PointerInput input;
    const auto frames =
        frames_for(input, {motion(40, 10), press(40, 10, 100), release(40, 10, 130), motion(41, 10),
                           press(41, 10, 180), release(41, 10, 210)});
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_TRUE(frames[0].down);
    EXPECT_EQ(frames[0].press_count, 1);
    EXPECT_FALSE(frames[1].down);
    EXPECT_TRUE(frames[2].down);
    EXPECT_EQ(frames[2].press_count, 2);
    EXPECT_FALSE(frames[3].down);
    EXPECT_EQ(frames[3].press_count, 0);
}

// A press followed at once by a drag: the press frame shows where the press was, so that a
// press in the resize band is not taken for one further inside.
TEST(PointerInput, APressFrameKeepsThePressPosition) {
    PointerInput input;
    const auto frames = frames_for(
        input, {motion(10, 10), press(1098, 400, 100), motion(900, 400), motion(200, 400)});
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(frames[0].down);
    EXPECT_EQ(frames[0].x, 1098.0f);
    EXPECT_EQ(frames[1].x, 200.0f);
}

TEST(PointerInput, OtherButtonsAreTrackedApart) {
    PointerInput input;
    input.feed(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 5, 5, 10));
    EXPECT_TRUE(input.down(1));
    EXPECT_FALSE(input.down(0));
    EXPECT_EQ(input.primary_press_count(), 0);
    EXPECT_FALSE(input.fits_in_frame());
}

TEST(PointerInput, LeavingTheWindowHidesThePointerUnlessAButtonIsHeld) {
    PointerInput input;
    EXPECT_FALSE(input.position().has_value());
    input.feed(motion(12, 34));
    ASSERT_TRUE(input.position().has_value());
    EXPECT_EQ((*input.position())[0], 12.0f);
    input.feed(window_event(SDL_WINDOWEVENT_LEAVE));
    EXPECT_FALSE(input.position().has_value());

    // A drag that leaves the window keeps its position until the button goes up outside.
    input.feed(window_event(SDL_WINDOWEVENT_ENTER));
    input.feed(press(12, 34, 100));
    input.frame_done();
    input.feed(window_event(SDL_WINDOWEVENT_LEAVE));
    input.feed(motion(-30, 34));
    ASSERT_TRUE(input.position().has_value());
    EXPECT_EQ((*input.position())[0], -30.0f);
    input.feed(release(-30, 34, 200));
    EXPECT_TRUE(input.primary_released());
    EXPECT_FALSE(input.position().has_value());
}

TEST(PointerInput, ForgettingClicksAfterAMoveStopsADoubleClick) {
    PointerInput input;
    input.feed(press(40, 10, 100));
    input.frame_done();
    input.forget_clicks();
    input.feed(release(40, 10, 150));
    input.frame_done();
    input.feed(press(40, 10, 200));
    EXPECT_EQ(input.primary_press_count(), 1);
}

// After a window-manager move the window sits elsewhere under a still pointer, but SDL reports
// the next clicks where the drag began: they are moved to where the pointer really is, until
// the pointer moves and SDL knows again.
TEST(PointerInput, ButtonsAfterTheWindowMovedUnderThePointerLandWhereItIs) {
    PointerInput input;
    const auto frames = frames_for(input, {motion(720, 110), press(720, 110, 100)});
    ASSERT_EQ(frames.size(), 1u);
    input.pointer_at(920, 20);
    EXPECT_EQ((*input.position())[0], 920.0f);
    input.feed(release(720, 110, 150));
    input.frame_done();
    input.feed(press(720, 110, 200));
    EXPECT_EQ((*input.position())[0], 920.0f);
    EXPECT_EQ((*input.position())[1], 20.0f);
    input.frame_done();
    input.feed(motion(930, 25));
    input.feed(release(930, 25, 250));
    EXPECT_EQ((*input.position())[0], 930.0f);
    EXPECT_EQ((*input.position())[1], 25.0f);
}

}  // namespace
}  // namespace qv
