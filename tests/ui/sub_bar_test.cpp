// The sub bar in whole window frames: when it shows, the result tabs and their states, the
// status line and its "Dismiss".

#include <gtest/gtest.h>

#include "support/window_harness.h"
#include "ui/icon_shapes.h"
#include "ui/sub_bar.h"
#include "ui/title_bar.h"

namespace qv {
namespace {

using test::Image;
using test::Pixel;
using test::WindowHarness;

bool greenish(Pixel p) {
    return p.g > p.r + 60 && p.g > p.b + 40;
}
bool reddish(Pixel p) {
    return p.r > p.g + 80 && p.r > p.b + 80;
}
bool near(Pixel p, Rgba c, int tolerance = 12) {
    return std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance &&
           std::abs(p.b - c.b) <= tolerance;
}

// Whether any pixel of the rectangle passes the test.
template <class F>
bool any_in(const Image& img, int x0, int y0, int x1, int y1, F&& test) {
    for (int y = std::max(y0, 0); y < std::min(y1, img.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, img.width); ++x)
            if (test(img.at(x, y))) return true;
    return false;
}

enum class Mark { None, Check, Error };

// The tabs along the row at y: runs of pixels that differ from the panel fill, and the mark
// that each one's icon shows.
std::vector<Mark> tab_marks(const WindowHarness& h, const Image& img, int y) {
    const Pixel fill = h.pixel_of(h.ui.theme.palette().tone1);
    std::vector<Mark> marks;
    int x = static_cast<int>(kSubBarMarginX);
    while (x < img.width - 1) {
        if (img.at(x, y) == fill) {
            ++x;
            continue;
        }
        const int start = x;
        while (x < img.width - 1 && !(img.at(x, y) == fill)) ++x;
        if (x - start < 20) continue;
        // The icon's square: 8 from the left, 14 wide, centred on the row.
        const auto in_icon = [&](auto test) {
            return any_in(img, start + 8, y - 7, start + 22, y + 7, test);
        };
        marks.push_back(in_icon(greenish)  ? Mark::Check
                        : in_icon(reddish) ? Mark::Error
                                           : Mark::None);
    }
    return marks;
}

TEST(SubBar, ResultTabsStayInSiteOrderAndShowEachSlotsState) {
    WindowHarness h;
    h.fail_searches_on(Site::PyPI);
    start_search(*h.app, SearchRequest{"react", {true, true, true, true}, Kind::Package}, true);
    h.frame();
    const SubBarLayout l = sub_bar_layout(*h.app);
    ASSERT_TRUE(l.tabs);
    const int row_y = static_cast<int>(kTitleBarHeight + l.tabs_y + l.tabs_height / 2);
    EXPECT_EQ(tab_marks(h, h.image(), row_y), std::vector<Mark>(4, Mark::None));

    // crates.io, then PyPI, then GitHub answer; npm is still loading.
    h.env->run_last();
    h.env->run_last();
    h.env->run_first();
    h.frame();
    EXPECT_EQ(tab_marks(h, h.image(), row_y),
              (std::vector<Mark>{Mark::Check, Mark::None, Mark::Error, Mark::Check}));
}

TEST(SubBar, StatusLineShowsInRedForAnErrorAndDismissClearsIt) {
    WindowHarness h;
    h.app->set_status("Could not save history: No space left on device (os error 28)", true);
    h.frame();
    const SubBarLayout l = sub_bar_layout(*h.app);
    ASSERT_TRUE(l.status);
    const float row_y = kTitleBarHeight + l.status_y + l.status_height / 2;
    const int y = static_cast<int>(row_y);
    EXPECT_TRUE(any_in(h.image(), 14, y - 7, 28, y + 7, reddish));  // the info icon

    // "Dismiss" is the row's one control with a hover text.
    float x = h.size().x - kSubBarMarginX;
    for (; x > kSubBarMarginX; x -= 4) {
        h.hover(ImVec2(x, row_y));
        if (WindowHarness::tooltip_shown()) break;
    }
    ASSERT_GT(x, kSubBarMarginX);
    h.click(ImVec2(x, row_y));
    EXPECT_FALSE(h.app->status.has_value());

    // A notice is drawn in the text colour.
    h.app->set_status("Already following someone everywhere.", false);
    h.frame();
    EXPECT_FALSE(any_in(h.image(), 14, y - 7, 28, y + 7, reddish));
    EXPECT_TRUE(any_in(h.image(), 14, y - 7, 28, y + 7,
                       [&](Pixel p) { return near(p, h.ui.theme.visuals().text(), 40); }));
}

TEST(SubBar, ShowsOnTheSearchPageAndElsewhereOnlyWithAStatus) {
    WindowHarness h;
    const Rgba npm_badge = badge_look(Site::Npm).colour;
    const auto band = [&](auto test) {
        return any_in(h.image(), 2, static_cast<int>(kTitleBarHeight), 600, 100, test);
    };
    h.frame();
    EXPECT_TRUE(band([&](Pixel p) { return near(p, npm_badge, 2); }));

    h.app->view = View::Following;
    h.frame();
    // The page's own content starts below the central panel's top margin, where a sub bar
    // would have its content.
    EXPECT_FALSE(any_in(h.image(), 2, static_cast<int>(kTitleBarHeight), 600,
                        static_cast<int>(kTitleBarHeight + kCentralMarginY),
                        [&](Pixel p) { return !(p == h.pixel_of(h.ui.theme.palette().tone1)); }));

    h.app->set_status("Could not save followed list: Is a directory (os error 21)", true);
    h.frame();
    EXPECT_TRUE(band(reddish));
    EXPECT_FALSE(band([&](Pixel p) { return near(p, npm_badge, 2); }));
}

TEST(SubBar, ChipsChooseTheServicesOfTheNextSearch) {
    WindowHarness h;
    const SubBarLayout l = [&] {
        h.frame();
        return sub_bar_layout(*h.app);
    }();
    const float row_y = kTitleBarHeight + l.chips_y + l.chips_height / 2;
    // The first check box follows "Sources:" and the GitHub badge; find it by its effect.
    for (float x = kSubBarMarginX; x < 300 && h.app->sources[0]; x += 3) h.click(ImVec2(x, row_y));
    EXPECT_FALSE(h.app->sources[0]);
    EXPECT_TRUE(h.app->sources[1] && h.app->sources[2] && h.app->sources[3]);
    EXPECT_EQ(h.app->generation, 0u);
}

}  // namespace
}  // namespace qv
