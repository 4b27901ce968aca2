// The side panel in whole window frames: its rows, the actions of its controls, reordering by
// dragging, and its slide in and out.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "render/render_state.h"
#include "support/drawn_text.h"
#include "support/window_harness.h"
#include "ui/frame.h"
#include "ui/sidebar.h"

namespace qv {
namespace {

using test::DrawnText;
using test::Pixel;
using test::WindowHarness;

Followed followed(Site site, Kind kind, std::string query, std::string title) {
    Followed f;
    f.source = site;
    f.kind = kind;
    f.query = std::move(query);
    f.title = std::move(title);
    return f;
}

Entry entry(Kind kind, std::string query, Sources sources, std::string at) {
    return Entry{kind, std::move(query), sources, std::move(at)};
}

History searches(std::size_t n) {
    History h;
    for (std::size_t i = 0; i < n; ++i)
        h.entries.push_back(entry(Kind::Package, "q" + std::to_string(i + 1),
                                  {false, true, false, false}, "2027-01-01 09:00"));
    return h;
}

// The texts a window of the frame drew, in drawing order.
std::vector<DrawnText> texts_of(ImGuiWindow* w) {
    if (!w) return {};
    ImDrawList* list = w->DrawList;
    ImDrawData data;
    data.Valid = true;
    data.CmdLists = &list;
    data.CmdListsCount = 1;
    return test::drawn_texts(&data, *ImGui::GetIO().Fonts);
}

// The side panel in the last frame, while it is drawn.
ImGuiWindow* panel_window() {
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->Active && std::string_view(w->Name).starts_with("##window/sidebar")) return w;
    return nullptr;
}

// The window with the side panel open from its first frame.
struct Panel : WindowHarness {
    explicit Panel(Store store = {}, History history = {}, Settings settings = {}) {
        env->stored_store = std::move(store);
        env->stored_history = std::move(history);
        env->stored_settings = std::move(settings);
        app = create_app(env);
        app->last_refresh = env->now();
        app->sidebar_open = true;
        frame();
    }

    [[nodiscard]] static std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const DrawnText& t : texts_of(panel_window())) out.push_back(t.text);
        return out;
    }
    // The middle of the row that shows the text, as the panel stands now.
    [[nodiscard]] ImVec2 row(std::string_view text) {
        ui.pointer_away();
        frame();
        for (const DrawnText& t : texts_of(panel_window()))
            if (t.text == text) return ImVec2(110, t.y + t.size / 2);
        ADD_FAILURE() << "no row " << text;
        return ImVec2(-1, -1);
    }
};

const Store kThree = {"",
                      {followed(Site::GitHub, Kind::Package, "brumvale/lumen", "brumvale/lumen"),
                       followed(Site::Npm, Kind::Package, "kestrel", "kestrel @ 4.2.0"),
                       followed(Site::PyPI, Kind::User, "orla", "orla")}};

TEST(SidePanel, RowsFollowTheStateAndTheMenuOrder) {
    {
        Panel p;
        EXPECT_EQ(Panel::texts(), (std::vector<std::string>{"Search", "Following (0)", "History",
                                                            "Add token", "Settings"}));
    }
    {
        Settings s;
        s.menu = {MenuItem::Settings, MenuItem::Token, MenuItem::History, MenuItem::Following,
                  MenuItem::Search};
        Panel p(kThree, searches(8), s);
        p.app->viewer = Viewer{"orla", "Orla", "https://github.com/orla"};
        p.frame();
        const std::vector<std::string> expected = {"Settings", "Token \xC2\xB7 @orla",
                                                   "History",  "Following (3)",
                                                   "Search",   "FOLLOWED",
                                                   "G",        "brumvale/lumen",
                                                   "n",        "kestrel @ 4.2.0",
                                                   "P",        "orla",
                                                   "HISTORY",  "q1",
                                                   "q2",       "q3",
                                                   "q4",       "q5",
                                                   "q6",       "q7",
                                                   "q8"};
        EXPECT_EQ(Panel::texts(), expected);
    }
    {
        Panel p({}, searches(9));
        const std::vector<std::string> texts = Panel::texts();
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts[texts.size() - 2], "q8");
        EXPECT_EQ(texts.back(), "Show all");
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "FOLLOWED"), 0);
    }
}

TEST(SidePanel, EveryControlDoesItsPart) {
    History history = searches(9);
    history.entries[1] = entry(Kind::User, "orla", {true, false, true, false}, "2027-01-01 08:00");
    Panel p(kThree, history);

    p.click(p.row("Search"));
    EXPECT_EQ(p.app->view, View::Search);
    p.click(p.row("History"));
    EXPECT_EQ(p.app->view, View::History);
    p.click(p.row("Following (3)"));
    EXPECT_EQ(p.app->view, View::Following);
    p.click(p.row("Settings"));
    EXPECT_TRUE(p.app->settings_open);
    // The window opens where the toolkit puts new windows, over the menu: out of the way.
    p.frame();
    ImGui::SetWindowPos("Settings", ImVec2(700, 400));
    p.click(p.row("Settings"));
    EXPECT_FALSE(p.app->settings_open);
    // The token row shows the token page and asks for the rate limits.
    p.click(p.row("Add token"));
    EXPECT_EQ(p.app->view, View::Token);
    EXPECT_EQ(p.env->jobs.size(), 1u);

    p.click(p.row("kestrel @ 4.2.0"));
    EXPECT_EQ(p.app->current_search,
              (SearchRequest{"kestrel", {false, true, false, false}, Kind::Package}));
    p.click(p.row("orla"));  // the followed row comes first
    EXPECT_EQ(p.app->current_search,
              (SearchRequest{"orla", {false, false, true, false}, Kind::User}));
    // A history row runs its own search again, which puts it at the top.
    const ImVec2 history_row = p.row("q3");
    p.click(history_row);
    EXPECT_EQ(p.app->current_search,
              (SearchRequest{"q3", {false, true, false, false}, Kind::Package}));
    EXPECT_EQ(p.app->search_history.entries.front().query, "q3");

    p.app->view = View::Following;
    p.click(p.row("Show all"));
    EXPECT_EQ(p.app->view, View::History);
}

TEST(SidePanel, HoverTexts) {
    History history;
    history.entries = {
        entry(Kind::User, "velmora", {true, false, true, true}, "2027-01-01 08:00"),
        entry(Kind::Package, "none", {false, false, false, false}, "2026-12-29 08:00")};
    Panel p(kThree, history);
    const auto tooltip = [&](const char* row) {
        const ImVec2 at = p.row(row);
        p.hover(at);
        p.hover(at);
        std::vector<std::string> lines;
        for (const DrawnText& t : texts_of(ImGui::FindWindowByName("##Tooltip_00")))
            lines.push_back(t.text);
        return lines;
    };
    EXPECT_EQ(tooltip("kestrel @ 4.2.0"),
              (std::vector<std::string>{"npm \xC2\xB7 kestrel @ 4.2.0", "Drag to reorder"}));
    EXPECT_EQ(tooltip("velmora"),
              (std::vector<std::string>{"2027-01-01 08:00 \xC2\xB7 GitHub, PyPI, crates.io"}));
    // No service: the separator ends the text (its blank paints nothing).
    EXPECT_EQ(tooltip("none"), (std::vector<std::string>{"2026-12-29 08:00 \xC2\xB7"}));
}

// --- Dragging -------------------------------------------------------------------------------

bool accent_at(const WindowHarness& h, const test::Image& img, int x, int y) {
    const Pixel p = img.at(x, y);
    const Rgb a = h.ui.theme.accent;
    return p.r == a.r && p.g == a.g && p.b == a.b;
}

// The rows of accent colour down the panel's content at x, in the last frame.
std::vector<int> accent_rows(const WindowHarness& h, const test::Image& img, int x) {
    std::vector<int> rows;
    ImGuiWindow* panel = panel_window();
    if (!panel) return rows;
    for (int y = static_cast<int>(panel->Pos.y); y < static_cast<int>(panel->Pos.y + 500); ++y)
        if (accent_at(h, img, x, y)) rows.push_back(y);
    return rows;
}

// Presses on a row, moves sideways past the drag threshold, then to `to`, held for a frame
// there; `held` looks at that frame; then lets go (at `to`, or with the pointer away).
template <class F>
void drag_row(WindowHarness& h, ImVec2 from, ImVec2 to, F&& held, bool release_away = false) {
    h.hover(from);
    h.press(from);
    h.ui.pointer(ImVec2(from.x + 40, from.y), true);
    h.frame();
    h.ui.pointer(to, true);
    h.frame();
    held();
    if (release_away)
        h.ui.pointer_away();
    else
        h.ui.pointer(to, false);
    h.frame();
}

TEST(SidePanel, DraggingAMenuRowMovesItOnlyWhenLetGoAtANewPlace) {
    using M = MenuItem;
    constexpr float kRowHalf = 15;
    struct Case {
        const char* name;
        std::size_t from;
        // Where the pointer goes: a row's middle and an offset from it.
        std::size_t at_row;
        float dy;
        std::optional<int> line_y;  // from the top of row at_row; none: no line
        std::vector<M> menu;
    };
    const std::vector<M> unchanged(kDefaultMenu.begin(), kDefaultMenu.end());
    const Case cases[] = {
        {"first below the last",
         0,
         4,
         5,
         30 + 1,
         {M::Following, M::History, M::Token, M::Settings, M::Search}},
        {"third above the first",
         2,
         0,
         -5,
         -1,
         {M::History, M::Search, M::Following, M::Token, M::Settings}},
        {"fourth between the first two",
         3,
         1,
         -5,
         -1,
         {M::Search, M::Token, M::Following, M::History, M::Settings}},
        // A middle on the pointer's height is not below it.
        {"first onto the third's middle",
         0,
         2,
         0,
         32 - 1,
         {M::Following, M::History, M::Search, M::Token, M::Settings}},
        {"on its own place", 1, 1, -5, std::nullopt, unchanged},
        {"just below itself", 1, 1, 5, std::nullopt, unchanged},
    };
    const char* const texts[] = {"Search", "Following (0)", "History", "Add token", "Settings"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panel p;
        const ImVec2 from = p.row(texts[c.from]);
        const ImVec2 mid = p.row(texts[c.at_row]);
        const float row_top = mid.y - kRowHalf;
        drag_row(p, from, ImVec2(mid.x, mid.y + c.dy), [&] {
            EXPECT_EQ(p.window.cursor, Cursor::Grabbing);
            // The dragged row is tinted with the accent at alpha 31 over its own ground: the
            // selection for the page shown (the first row), the pressed fill under the pointer.
            const test::Image img = p.image();
            const Pixel tint = img.at(200, static_cast<int>(from.y));
            const Visuals v = p.ui.theme.visuals();
            const Rgba below = c.from == 0          ? v.selection.fill
                               : c.at_row == c.from ? v.pressed.weak_fill
                                                    : p.ui.theme.palette().tone1;
            const Rgba a = scale_colour(opaque(p.ui.theme.accent), 0.12f);
            EXPECT_EQ(a.a, 31);
            EXPECT_NEAR(tint.r, a.r + below.r * (255 - a.a) / 255.0, 1.5);
            EXPECT_NEAR(tint.g, a.g + below.g * (255 - a.a) / 255.0, 1.5);
            // A 2-point line centred on the place, across the dragged row.
            std::vector<int> expected;
            if (c.line_y) {
                const int y = static_cast<int>(row_top) + *c.line_y;
                expected = {y - 1, y};
            }
            EXPECT_EQ(accent_rows(p, img, 100), expected);
            // From the row's left edge to its right one.
            if (!expected.empty()) {
                const int y = expected[0];
                EXPECT_TRUE(accent_at(p, img, 8, y) && accent_at(p, img, 211, y));
                EXPECT_FALSE(accent_at(p, img, 7, y) || accent_at(p, img, 212, y));
            }
        });
        EXPECT_EQ(p.app->settings.menu, c.menu);
        EXPECT_EQ(p.env->settings_saves, c.menu == unchanged ? 0 : 1);
        if (c.menu != unchanged) {
            EXPECT_EQ(p.env->stored_settings.menu, c.menu);
        }
        // Nothing was clicked on the way.
        EXPECT_EQ(p.app->view, View::Search);
        EXPECT_FALSE(p.app->settings_open);
    }
}

TEST(SidePanel, DraggingAFollowedRowReordersTheStore) {
    Panel p(kThree);
    // Above the third row's middle: before it.
    const ImVec2 third = p.row("orla");
    drag_row(p, p.row("brumvale/lumen"), ImVec2(third.x, third.y - 5), [] {});
    ASSERT_EQ(p.app->store.followed.size(), 3u);
    EXPECT_EQ(p.app->store.followed[0].query, "kestrel");
    EXPECT_EQ(p.app->store.followed[1].query, "brumvale/lumen");
    EXPECT_EQ(p.app->store.followed[2].query, "orla");
    EXPECT_EQ(p.env->store_saves, 1);
    EXPECT_EQ(p.env->stored_store.followed[1].query, "brumvale/lumen");
    EXPECT_FALSE(p.app->current_search);
}

TEST(SidePanel, ADragWhileThePointerIsAwayShowsAndMovesNothing) {
    Panel p(kThree);
    const ImVec2 from = p.row("Search");
    const ImVec2 last = p.row("Settings");
    // Held over the window at a new place, then let go outside it.
    drag_row(
        p, from, ImVec2(last.x, last.y + 5), [] {}, true);
    EXPECT_EQ(p.app->settings.menu,
              std::vector<MenuItem>(kDefaultMenu.begin(), kDefaultMenu.end()));
    EXPECT_EQ(p.env->settings_saves, 0);

    // Held outside the window: no grabbing hand, tint or line.
    p.hover(from);
    p.press(from);
    p.ui.pointer(ImVec2(from.x + 40, from.y), true);
    p.frame();
    p.ui.pointer(ImVec2(-FLT_MAX, -FLT_MAX), true);
    p.frame();
    EXPECT_FALSE(p.window.cursor.has_value());
    const test::Image img = p.image();
    EXPECT_TRUE(accent_rows(p, img, 100).empty());
    EXPECT_TRUE(accent_rows(p, img, 200).empty());
}

// --- Sliding --------------------------------------------------------------------------------

// The right edge of the panel in the last frame; none while it is not drawn.
std::optional<float> panel_right() {
    if (ImGuiWindow* w = panel_window()) return w->Pos.x + w->Size.x;
    return std::nullopt;
}

// Frames until one asks for no other; the panel's right edge in each.
std::vector<float> slide(WindowHarness& h) {
    std::vector<float> edges;
    for (int f = 0; f < 60; ++f) {
        h.repaint.after.clear();
        h.frame();
        edges.push_back(panel_right().value_or(0));
        if (h.repaint.after.empty()) break;
    }
    return edges;
}

TEST(SidePanel, SlidesInAndOutOverItsAnimationTimeWithFramesOnlyWhileItMoves) {
    WindowHarness h;
    h.frame();
    EXPECT_FALSE(panel_right());
    h.click(ImVec2(21, 20));  // the menu button
    ASSERT_TRUE(h.app->sidebar_open);
    std::vector<float> in = slide(h);
    // 0.18 s at 60 frames a second, and the first frame of it was the click's.
    ASSERT_EQ(in.size(), 10u);
    EXPECT_TRUE(std::is_sorted(in.begin(), in.end()));
    EXPECT_EQ(in.back(), kSidePanelWidth);
    EXPECT_EQ(slide(h).size(), 1u);  // still: no frame asked for

    h.app->sidebar_open = false;
    std::vector<float> out = slide(h);
    ASSERT_EQ(out.size(), 11u);
    EXPECT_TRUE(std::is_sorted(out.rbegin(), out.rend()));
    EXPECT_GT(out[5], 0);
    EXPECT_FALSE(panel_right());
    EXPECT_EQ(slide(h).size(), 1u);
}

TEST(SidePanel, ALongWaitBeforeAFrameDoesNotSkipTheSlide) {
    WindowHarness h;
    h.frame();
    h.app->sidebar_open = true;
    ImGui::GetIO().DeltaTime = 5.0f;
    h.frame();
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ASSERT_TRUE(panel_right());
    EXPECT_LT(*panel_right(), kSidePanelWidth / 2);
}

// --- The fixture pictures -------------------------------------------------------------------

test::Rendered render(const std::string& name) {
    auto state = test::load_render_state(std::string(QV_RENDER_FIXTURES) + "/" + name + ".json");
    EXPECT_TRUE(state) << state.error();
    return state ? test::render_state(std::move(state).value()) : test::Rendered{};
}

bool drawn(const test::Rendered& r, std::string_view text) {
    return std::any_of(r.texts.begin(), r.texts.end(),
                       [&](const DrawnText& t) { return t.text == text; });
}

TEST(SidePanel, FixturePictures) {
    const auto panel = render("sidebar_panel");
    for (const char* text :
         {"Following (4)", "Add token", "FOLLOWED", "kestrel @ 4.2.0", "HISTORY", "velmora",
          "Show all", "GitHub \xC2\xB7 brumvale/lumen", "Drag to reorder"})
        EXPECT_TRUE(drawn(panel, text)) << text << "\n" << test::joined_texts(panel.texts);
    EXPECT_FALSE(drawn(panel, "paper-lanterns"));  // the ninth search

    // "Search" held over "Add token": the line lies above that row (rows 32 apart from 50).
    const auto drag = render("sidebar_drag");
    const Rgb a = kDefaultAccentRgb;
    for (int y : {144, 145})
        for (int x : {8, 110, 211}) {
            const Pixel p = drag.image.at(x, y);
            EXPECT_TRUE(p.r == a.r && p.g == a.g && p.b == a.b) << x << "," << y;
        }
}

}  // namespace
}  // namespace qv
