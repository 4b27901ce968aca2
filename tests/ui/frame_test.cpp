// Whole frames of the window: the resize band, the outline, the one action of a frame, and
// which page the central panel shows.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "support/drawn_text.h"
#include "support/window_harness.h"
#include "ui/icon_shapes.h"
#include "ui/sub_bar.h"
#include "ui/title_bar.h"

namespace qv {
namespace {

using test::Image;
using test::Pixel;
using test::WindowHarness;

TEST(Frame, APressInTheBandBeginsOneResizeWithItsCursor) {
    struct Case {
        ImVec2 at;
        ResizeDirection direction;
        Cursor cursor;
    };
    const Case cases[] = {
        {ImVec2(2, 400), ResizeDirection::West, Cursor::ResizeHorizontal},
        {ImVec2(4.9f, 2), ResizeDirection::NorthWest, Cursor::ResizeNwSe},
        {ImVec2(1098, 798), ResizeDirection::SouthEast, Cursor::ResizeNwSe},
        {ImVec2(1097, 2), ResizeDirection::NorthEast, Cursor::ResizeNeSw},
        {ImVec2(600, 796), ResizeDirection::South, Cursor::ResizeVertical},
    };
    for (const Case& c : cases) {
        WindowHarness h;
        h.hover(c.at);
        EXPECT_EQ(h.window.cursor, c.cursor);
        EXPECT_TRUE(h.window.resizes.empty());
        h.press(c.at);
        h.press(c.at);  // held, not pressed again
        EXPECT_EQ(h.window.resizes, std::vector<ResizeDirection>{c.direction});
        h.release(c.at);
        // The close button under the north-east corner does not take the release as a click.
        EXPECT_FALSE(h.window.closed);
    }

    WindowHarness h;
    h.hover(ImVec2(5, 5));  // 5 points from two edges is outside the band
    EXPECT_FALSE(h.window.cursor.has_value());
    h.window.maximized = true;
    h.click(ImVec2(2, 400));
    EXPECT_FALSE(h.window.cursor.has_value());
    EXPECT_TRUE(h.window.resizes.empty());
}

TEST(Frame, OutlineAlongTheEdgeUnlessMaximised) {
    WindowHarness h(ImVec2(700, 500));
    const Pixel outline = h.pixel_of(h.ui.theme.palette().tone9);
    const Pixel fill = h.pixel_of(h.ui.theme.palette().tone1);
    h.frame();
    Image img = h.image();
    for (const auto& [x, y] : {std::pair{0, 300}, {699, 300}, {350, 499}, {0, 0}, {699, 499}})
        EXPECT_EQ(img.at(x, y), outline) << x << "," << y;
    EXPECT_EQ(img.at(1, 300), fill);
    EXPECT_EQ(img.at(350, 498), fill);

    h.window.maximized = true;
    h.frame();
    img = h.image();
    EXPECT_EQ(img.at(0, 300), fill);
    EXPECT_EQ(img.at(350, 499), fill);
}

TEST(Frame, TheSidePanelsActionIsCarriedOut) {
    WindowHarness h;
    int drawn = 0;
    h.side_panel = [&](App&, const Theme&) -> std::optional<Action> {
        ++drawn;
        return act::RunSearch{SearchRequest{"serde", {false, false, false, true}, Kind::Package}};
    };
    h.frame();
    EXPECT_EQ(drawn, 0);  // closed
    h.app->sidebar_open = true;
    h.frame();
    EXPECT_EQ(drawn, 1);
    ASSERT_TRUE(h.app->current_search);
    EXPECT_EQ(h.app->current_search->query, "serde");
    EXPECT_EQ(h.app->search_history.entries.size(), 1u);
}

// The welcome page is told by its row of service badges under the sub bar: a report shows
// only its own service's badge.
bool welcome_shown(WindowHarness& h) {
    h.frame();
    const float top = kTitleBarHeight + sub_bar_layout(*h.app).height;
    const Image img = h.image();
    auto shows = [&](Site site) {
        const Rgba c = badge_look(site).colour;
        for (int y = static_cast<int>(top) + 1; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                const Pixel p = img.at(x, y);
                if (p.r == c.r && p.g == c.g && p.b == c.b) return true;
            }
        return false;
    };
    return shows(Site::Npm) && shows(Site::Crates);
}

TEST(Frame, TheSearchPageShowsTheSelectedReportOrElseTheWelcomePage) {
    WindowHarness h;
    EXPECT_TRUE(welcome_shown(h));
    start_search(*h.app, SearchRequest{"react", {true, true, false, false}, Kind::Package}, true);
    h.env->run_all();
    EXPECT_FALSE(welcome_shown(h));
    h.app->selected_tab = 2;  // past the end
    EXPECT_TRUE(welcome_shown(h));

    // A search that starts nothing leaves the results and their tabs.
    h.app->selected_tab = 1;
    start_search(*h.app, SearchRequest{"   ", {true, true, false, false}, Kind::Package}, true);
    EXPECT_EQ(h.app->results.size(), 2u);
    EXPECT_FALSE(welcome_shown(h));
}

// The report scroll area shown in the last frame.
ImGuiWindow* shown_report_area() {
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->Active && std::strstr(w->Name, "/results_")) return w;
    return nullptr;
}

TEST(Frame, EachResultTabKeepsItsOwnScrollPosition) {
    WindowHarness h;
    h.env->fetch = [](Site, Kind, const std::string& q, const std::optional<std::string>&) {
        Report r;
        r.title = q;
        for (int i = 0; i < 60; ++i)
            r.stats.push_back(Stat{std::nullopt, "Stat " + std::to_string(i), "1"});
        return Result<Report>(std::move(r));
    };
    const auto search = [&](const char* query) {
        start_search(*h.app, SearchRequest{query, {true, true, false, false}, Kind::Package}, true);
        h.env->run_all();
        h.frame();
        h.frame();
    };
    const auto scroll_of_tab = [&](std::size_t tab) {
        h.app->selected_tab = tab;
        h.frame();
        h.frame();
        ImGuiWindow* area = shown_report_area();
        return area ? area->Scroll.y : -1.0f;
    };
    search("react");
    ImGuiWindow* first = shown_report_area();
    ASSERT_NE(first, nullptr);
    ASSERT_GT(first->ScrollMax.y, 0.0f);
    ImGui::SetScrollY(first, first->ScrollMax.y);
    h.frame();
    const float bottom = first->Scroll.y;
    EXPECT_GT(bottom, 0.0f);
    EXPECT_EQ(scroll_of_tab(1), 0.0f);  // the other report opens at its top
    ImGui::SetScrollY(shown_report_area(), 40.0f);
    h.frame();
    EXPECT_EQ(scroll_of_tab(0), bottom);
    EXPECT_EQ(scroll_of_tab(1), 40.0f);
    // The tabs of a new search open at the top.
    search("vue");
    EXPECT_EQ(scroll_of_tab(0), 0.0f);
}

TEST(Frame, EachFrameAsksForARepaintWithinHalfAnHourAndSoonerWhileASpinnerTurns) {
    WindowHarness h;
    h.frame();
    h.frame();
    EXPECT_EQ(h.env->delayed, (std::vector<std::chrono::seconds>(2, kRefreshEvery)));
    EXPECT_TRUE(h.repaint.after.empty());
    EXPECT_EQ(h.repaint.now, 0);

    // The shown slot is loading.
    start_search(*h.app, SearchRequest{"react", {true, true, false, false}, Kind::Package}, true);
    h.frame();
    EXPECT_EQ(h.repaint.after.size(), 1u);
    h.env->run_first();
    h.frame();  // GitHub, the shown tab, has its report; npm still loads out of sight
    EXPECT_EQ(h.repaint.after.size(), 1u);
    h.app->view = View::Token;
    h.app->token_check_running = true;
    h.frame();
    EXPECT_EQ(h.repaint.after.size(), 2u);
}

// Every text field of the window in the look of its state, the title bar's query field's:
// the fill and border of the frame and the colour of the text in it.
TEST(Frame, EveryTextFieldHasTheQueryFieldsLookInEachState) {
    struct Look {
        Pixel fill, border;
        ImU32 text = 0;
        bool operator==(const Look&) const = default;
        std::string str() const {
            char out[64];
            std::snprintf(out, sizeof out, "fill %02x%02x%02x border %02x%02x%02x text %08x",
                          fill.r, fill.g, fill.b, border.r, border.g, border.b, text);
            return out;
        }
    };
    enum class State { Rest, Hovered, Focused };
    struct Field {
        const char* name;
        // Puts the window on the field's page with a text in the field.
        std::function<void(WindowHarness&)> show;
        std::string drawn;  // that text as the field draws it
    };
    const Field query{"query field", [](WindowHarness& h) { h.app->query_text = "react"; },
                      "react"};
    const Field fields[] = {
        {"items filter",
         [](WindowHarness& h) {
             h.env->fetch = [](Site, Kind, const std::string& q,
                               const std::optional<std::string>&) {
                 Report r;
                 r.title = q;
                 r.rows.push_back(Row{"kestrel", "", "", {}, 1});
                 return Result<Report>(std::move(r));
             };
             start_search(*h.app, SearchRequest{"k", {false, true, false, false}, Kind::User},
                          true);
             h.env->run_all();
             h.app->items_filter = "kes";
         },
         "kes"},
        {"token field",
         [](WindowHarness& h) {
             h.app->view = View::Token;
             h.app->token_input = "ghp_x";
         },
         "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2"},
        {"user-name field",
         [](WindowHarness& h) {
             h.app->view = View::Following;
             h.app->store.my_username = "orla";
         },
         "orla"},
    };
    // The field's look in a state, read beside its text: the fill in the frame's inner margin,
    // the border on the frame's top edge.
    const auto look = [](const Field& field, State state) {
        WindowHarness h(ImVec2(1100, 800), true);
        field.show(h);
        h.frame();
        const auto text = test::find_text(test::frame_texts(), field.drawn);
        if (!text) {
            ADD_FAILURE() << field.name << ": no text " << field.drawn << "\n"
                          << test::joined_texts(test::frame_texts());
            return Look{};
        }
        const ImVec2 padding = ImGui::GetStyle().FramePadding;
        const ImVec2 inside(text->x - padding.x / 2, text->y + text->size / 2);
        if (state == State::Focused) {
            h.click(inside);  // editing the field
            h.ui.pointer_away();
        }
        if (state == State::Hovered) h.ui.pointer(inside);
        h.frame();
        h.frame();
        const auto now = test::find_text(test::frame_texts(), field.drawn);
        const Image img = h.image();
        return Look{img.at(static_cast<int>(inside.x), static_cast<int>(inside.y)),
                    img.at(static_cast<int>(text->x + 20), static_cast<int>(text->y - padding.y)),
                    now ? now->colour : 0};
    };
    std::vector<Look> seen;
    for (State state : {State::Rest, State::Hovered, State::Focused}) {
        const Look expected = look(query, state);
        seen.push_back(expected);
        for (const Field& field : fields)
            EXPECT_EQ(look(field, state).str(), expected.str())
                << field.name << " in state " << static_cast<int>(state);
    }
    // Each state has a look of its own.
    EXPECT_NE(seen[0].str(), seen[1].str());
    EXPECT_NE(seen[1].str(), seen[2].str());
    EXPECT_NE(seen[0].text, seen[2].text);
}

// The window with the system fonts, for looking at: with QV_UI_PNG_DIR set, the frames are
// written there as PNG files.
TEST(Frame, GalleryOfTheWindow) {
    const char* dir = std::getenv("QV_UI_PNG_DIR");
    const auto keep = [&](const WindowHarness& h, const char* name) {
        const Image img = h.image();
        EXPECT_GT(img.width, 0);
        if (dir && *dir) {
            EXPECT_TRUE(test::write_png(img, std::string(dir) + "/" + name));
        }
    };
    {
        WindowHarness h(ImVec2(1100, 800), true);
        h.hover(ImVec2(600, 400));
        keep(h, "window-welcome.png");
        h.fail_searches_on(Site::PyPI);
        start_search(*h.app, SearchRequest{"react", {true, true, true, true}, Kind::Package}, true);
        h.env->run_first();
        h.env->run_last();
        h.env->run_last();
        h.app->set_status("Could not save history: No space left on device (os error 28)", true);
        h.hover(ImVec2(h.size().x - 23, 20));
        keep(h, "window-results.png");
    }
    {
        WindowHarness h(ImVec2(900, 600), true);
        h.app->view = View::Following;
        h.app->set_status("Not following quelm on PyPI: Not found (404)", false);
        for (int i = 0; i < 3; ++i) h.hover(ImVec2(95, 20));
        keep(h, "window-compact.png");
    }
}

}  // namespace
}  // namespace qv
