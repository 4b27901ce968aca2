/*
 * Checks how a pointer position maps to a window resize direction, how each direction maps to a
 * cursor shape, and how a repaint request reaches its callback through a `Waker` and its copy.
 */
#include "platform/window.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using D = ResizeDirection;

struct EdgeCase {
    float x, y;
    // Empty when the point lies in no edge band, so no resize is expected.
    std::optional<ResizeDirection> expected;
};

// A window of 800 × 600 at (100, 50): the band is the 5 points inside each edge, and 5.0 itself
// is already outside it.
TEST(ResizeDirection, BandsAndCorners) {
    const EdgeCase cases[] = {
        {104.9f, 52, D::NorthWest}, {105, 55, std::nullopt},  {500, 300, std::nullopt},
        {101, 400, D::West},        {101, 648, D::SouthWest}, {899, 51, D::NorthEast},
        {899, 300, D::East},        {896, 646, D::SouthEast}, {500, 50, D::North},
        {500, 645.1f, D::South},    {500, 645, std::nullopt}, {895, 300, std::nullopt},
        {99, 300, D::West},  // outside to the left still counts as that edge
    };
    for (const EdgeCase& c : cases) {
        // The last four arguments are edge coordinates, not a size: 900 is 100 + 800 and 650 is 50
        // + 600.
        EXPECT_EQ(resize_direction(c.x, c.y, 100, 50, 900, 650), c.expected)
            << "at " << c.x << ", " << c.y;
    }
}

TEST(ResizeDirection, LeftAndTopWinInATinyWindow) {
    // The point is 3 from all four edges, so every band matches and the order of precedence
    // decides.
    EXPECT_EQ(resize_direction(3, 3, 0, 0, 6, 6), D::NorthWest);
    // Here y = 20 is clear of the top and bottom bands, leaving only the tie between left and
    // right.
    EXPECT_EQ(resize_direction(3, 20, 0, 0, 6, 40), D::West);
    EXPECT_EQ(resize_direction(20, 3, 0, 0, 40, 6), D::North);
}

TEST(ResizeDirection, CursorShapes) {
    EXPECT_EQ(resize_cursor(D::North), Cursor::ResizeVertical);
    EXPECT_EQ(resize_cursor(D::South), Cursor::ResizeVertical);
    EXPECT_EQ(resize_cursor(D::East), Cursor::ResizeHorizontal);
    EXPECT_EQ(resize_cursor(D::West), Cursor::ResizeHorizontal);
    // Opposite corners share a shape because they drag along the same diagonal.
    EXPECT_EQ(resize_cursor(D::NorthEast), Cursor::ResizeNeSw);
    EXPECT_EQ(resize_cursor(D::SouthWest), Cursor::ResizeNeSw);
    EXPECT_EQ(resize_cursor(D::NorthWest), Cursor::ResizeNwSe);
    EXPECT_EQ(resize_cursor(D::SouthEast), Cursor::ResizeNwSe);
}

TEST(Waker, DefaultDoesNothingAndCopiesShareTheTarget) {
    // Passes simply by returning, as no callback was given.
    Waker().request_repaint();
    int calls = 0;
    // The lambda captures `calls` by reference, so requests through either object raise the same
    // counter.
    const Waker waker([&] { ++calls; });
    const Waker copy = waker;  // NOLINT: the copy is the point
    waker.request_repaint();
    copy.request_repaint();
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace qv
