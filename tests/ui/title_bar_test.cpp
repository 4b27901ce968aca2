// The title bar in whole window frames: layout by width, the query field, submitting, "Back",
// the window's drag handle and its buttons.

#include <gtest/gtest.h>

#include "support/window_harness.h"
#include "ui/title_bar.h"

namespace qv {
namespace {

using test::WindowHarness;

constexpr float kBarY = 20;

// In compact layouts every button before the query field has a fixed width.
const ImVec2 kMenu(21, kBarY), kBack(55, kBarY), kSearchTab(95, kBarY), kFollowingTab(133, kBarY),
    kPackageMode(223, kBarY);
constexpr float kCompactFieldLeft = 246;

SearchRequest request(std::string q) {
    return SearchRequest{std::move(q), {true, false, false, false}, Kind::Package};
}

// The query field's extent along the bar, found by where the pointer gets the text cursor.
struct Span {
    float left = -1, right = -1;
    [[nodiscard]] float width() const { return right - left; }
};
Span field_span(WindowHarness& h) {
    Span s;
    for (float x = 0.5f; x < h.size().x; x += 1.0f) {
        h.hover(ImVec2(x, kBarY));
        if (!WindowHarness::text_cursor()) continue;
        if (s.left < 0) s.left = x - 0.5f;
        s.right = x + 0.5f;
    }
    return s;
}

TEST(TitleBar, CompactBelowASearchAreaOf820) {
    WindowHarness normal(ImVec2(1008, 600));
    const Span wide = field_span(normal);
    WindowHarness compact(ImVec2(1007, 600));
    const Span narrow = field_span(compact);
    // The tab and mode buttons lose their texts: the field moves left to its compact place.
    EXPECT_NEAR(narrow.left, kCompactFieldLeft, 1);
    EXPECT_GT(wide.left, kCompactFieldLeft + 150);

    // In compact mode a tab's text is its hover text.
    compact.hover(kSearchTab);
    compact.hover(kSearchTab);
    EXPECT_TRUE(WindowHarness::tooltip_shown());
}

TEST(TitleBar, QueryFieldTakesTheRoomLeftLess100Within90To460) {
    struct Case {
        float window_width;
        float expected;  // < 0: the room left, from the search area's end, less 100
    };
    const Case cases[] = {{588, 90}, {1100, -1}, {1600, 460}};
    for (const Case& c : cases) {
        WindowHarness h(ImVec2(c.window_width, 500));
        const Span s = field_span(h);
        const float expected =
            c.expected > 0 ? c.expected : c.window_width - kSearchAreaInset - s.left - 100;
        EXPECT_NEAR(s.width(), expected, 1.5) << c.window_width;
    }
}

// Enter in the field and a click on "Go" together start the search once.
TEST(TitleBar, EnterAndGoInOneFrameStartOneSearch) {
    WindowHarness h(ImVec2(900, 600));
    h.click(ImVec2(400, kBarY));
    h.type("react");
    const ImVec2 go(640, kBarY);
    h.hover(go);
    h.enter([&] { h.ui.pointer(go, true); });
    h.release(go);
    EXPECT_EQ(h.app->generation, 1u);
    ASSERT_TRUE(h.app->current_search);
    EXPECT_EQ(h.app->current_search->query, "react");
    EXPECT_EQ(h.app->current_search->kind, Kind::User);
    EXPECT_EQ(h.app->search_history.entries.size(), 1u);
    EXPECT_TRUE(h.app->back_stack.empty());
    EXPECT_EQ(h.app->results.size(), 4u);
}

TEST(TitleBar, EnterSubmitsAndNothingToSearchKeepsTheText) {
    WindowHarness h(ImVec2(900, 600));
    h.app->sources = {false, false, false, false};
    h.click(ImVec2(400, kBarY));
    h.type("react");
    h.enter();
    EXPECT_EQ(h.app->generation, 0u);
    EXPECT_EQ(h.app->query_text, "react");
    EXPECT_TRUE(h.app->search_history.entries.empty());

    h.app->sources[static_cast<std::size_t>(Site::Npm)] = true;
    h.click(ImVec2(400, kBarY));
    h.enter();
    EXPECT_EQ(h.app->generation, 1u);
    ASSERT_EQ(h.app->results.size(), 1u);
    EXPECT_EQ(h.app->results[0].site, Site::Npm);
}

TEST(TitleBar, BackGoesOneSearchBackWithoutRecordingAndIsDisabledAtTheFirst) {
    WindowHarness h(ImVec2(900, 600));
    h.frame();
    h.click(kBack);
    EXPECT_EQ(h.app->generation, 0u);

    for (const char* q : {"a", "b", "c"}) start_search(*h.app, request(q), true);
    ASSERT_EQ(h.app->search_history.entries.size(), 3u);
    for (const char* expected : {"b", "a"}) {
        h.click(kBack);
        ASSERT_TRUE(h.app->current_search);
        EXPECT_EQ(h.app->current_search->query, expected);
        EXPECT_EQ(h.app->query_text, expected);
    }
    EXPECT_TRUE(h.app->back_stack.empty());
    EXPECT_EQ(h.app->generation, 5u);
    EXPECT_EQ(h.app->search_history.entries.size(), 3u);
    EXPECT_EQ(h.app->search_history.entries.front().query, "c");

    h.click(kBack);  // disabled again
    EXPECT_EQ(h.app->generation, 5u);
    EXPECT_EQ(h.app->current_search->query, "a");
}

TEST(TitleBar, TabsModesAndMenuChangeTheStateDirectly) {
    WindowHarness h(ImVec2(900, 600));
    h.app->store.followed.resize(2);
    h.click(kFollowingTab);
    EXPECT_EQ(h.app->view, View::Following);
    h.click(kSearchTab);
    EXPECT_EQ(h.app->view, View::Search);
    h.click(kPackageMode);
    EXPECT_EQ(h.app->kind, Kind::Package);
    h.click(kMenu);
    EXPECT_TRUE(h.app->sidebar_open);
    // None of them starts anything.
    EXPECT_EQ(h.app->generation, 0u);
}

TEST(TitleBar, EmptyPartsMoveTheWindowAndADoubleClickMaximisesOrRestores) {
    WindowHarness h;
    const ImVec2 empty(h.size().x - 180, kBarY);
    h.drag(empty, ImVec2(700, 300));
    EXPECT_GE(h.window.moves, 1);
    EXPECT_TRUE(h.window.resizes.empty());

    h.double_click(empty);
    EXPECT_EQ(h.window.maximize_requests, std::vector<bool>{true});
    h.window.maximized = true;
    h.double_click(empty);
    EXPECT_EQ(h.window.maximize_requests, (std::vector<bool>{true, false}));

    // Controls on the bar take their own clicks.
    const int moves = h.window.moves;
    h.double_click(ImVec2(21, kBarY));  // Menu
    h.drag(ImVec2(21, kBarY), ImVec2(300, 300));
    h.double_click(ImVec2(700, kBarY));  // the query field
    EXPECT_EQ(h.window.maximize_requests.size(), 2u);
    EXPECT_EQ(h.window.moves, moves);
}

TEST(TitleBar, APressInTheTopBandResizesUpwardsInsteadOfMoving) {
    WindowHarness h;
    h.drag(ImVec2(h.size().x - 180, 2), ImVec2(h.size().x - 180, -60));
    EXPECT_EQ(h.window.resizes, std::vector<ResizeDirection>{ResizeDirection::North});
    EXPECT_EQ(h.window.moves, 0);
}

TEST(TitleBar, WindowButtons) {
    WindowHarness h;
    const float w = h.size().x;
    h.click(ImVec2(w - 69, kBarY));
    EXPECT_EQ(h.window.maximize_requests, std::vector<bool>{true});
    h.window.maximized = true;
    h.click(ImVec2(w - 69, kBarY));  // now Restore
    EXPECT_EQ(h.window.maximize_requests, (std::vector<bool>{true, false}));
    h.click(ImVec2(w - 115, kBarY));
    EXPECT_EQ(h.window.minimizes, 1);
    h.click(ImVec2(w - 159, kBarY));
    EXPECT_TRUE(h.app->settings_open);
    h.click(ImVec2(w - 159, kBarY));
    EXPECT_FALSE(h.app->settings_open);
    EXPECT_FALSE(h.window.closed);
    h.click(ImVec2(w - 23, kBarY));
    EXPECT_TRUE(h.window.closed);
}

}  // namespace
}  // namespace qv
