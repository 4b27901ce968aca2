#include "gui/click_counter.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

struct Press {
    std::uint32_t time_ms;
    float x, y;
    int expected;
};

void expect_counts(ClickCounter& counter, std::initializer_list<Press> presses) {
    for (const Press& p : presses) {
        EXPECT_EQ(counter.press(p.time_ms, p.x, p.y), p.expected)
            << "press at " << p.time_ms << " ms, (" << p.x << ", " << p.y << ")";
    }
}

TEST(ClickCounter, CountsPressesCloseInTimeAndPlace) {
    ClickCounter counter;
    expect_counts(counter, {
                               {1000, 50, 20, 1},
                               {1400, 53, 24, 2},  // 400 ms and 5 points: still together
                               {1500, 53, 24, 3},  // a triple click is not a second double
                               {1901, 53, 24, 1},  // 401 ms later: a new single click
                               {2000, 60, 24, 1},  // 7 points away
                               {2100, 60, 24, 2},
                           });
}

TEST(ClickCounter, SurvivesTheClockWrapping) {
    ClickCounter counter;
    expect_counts(counter, {{0xFFFFFF00u, 10, 10, 1}, {0x00000010u, 10, 10, 2}});
}

TEST(ClickCounter, ResetStartsAfresh) {
    ClickCounter counter;
    EXPECT_EQ(counter.press(100, 10, 10), 1);
    counter.reset();  // the press became a window move
    EXPECT_EQ(counter.press(200, 10, 10), 1);
    EXPECT_EQ(counter.press(300, 10, 10), 2);
}

}  // namespace
}  // namespace qv
