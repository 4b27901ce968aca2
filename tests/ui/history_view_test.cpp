// The History page: the day and time texts of an entry, the day labels against a fixed today,
// the groups of the page, and what its controls do in the window.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string>
#include <string_view>
#include <vector>

#include "render/render_state.h"
#include "support/drawn_text.h"
#include "support/headless.h"
#include "support/window_harness.h"
#include "ui/history_view.h"
#include "ui/icon_shapes.h"

namespace qv {
namespace {

using test::DrawnText;
using test::WindowHarness;

TEST(HistoryView, DayAndTimeTextsNeverSplitACharacter) {
    struct Case {
        std::string at, day, time;
    };
    const Case cases[] = {
        {"2027-01-01 09:41", "2027-01-01", "09:41"},
        {"", "", ""},
        {"short", "short", ""},
        {"2027-01-01", "2027-01-01", ""},
        {"2027-01-01 ", "2027-01-01", ""},
        {"2027-01-01 0", "2027-01-01", "0"},
        // An "é" over the tenth byte keeps the whole text as the day.
        {"2027-01-0\xC3\xA9 12:00", "2027-01-0\xC3\xA9 12:00", " 12:00"},
        // One over the twelfth byte leaves no time.
        {"2027-01-01\xC3\xA9:30", "2027-01-01", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(entry_day(c.at), c.day) << c.at;
        EXPECT_EQ(entry_time(c.at), c.time) << c.at;
    }
}

TEST(HistoryView, DayLabelsAgainstToday) {
    struct Case {
        std::string today, day, label;
    };
    const Case cases[] = {
        {"2027-01-01", "2027-01-01", "TODAY"},
        {"2027-01-01", "2026-12-31", "YESTERDAY"},  // across the year's end
        {"2027-01-01", "2026-12-30", "2026-12-30"},
        {"2027-01-01", "2027-01-02", "2027-01-02"},  // tomorrow is just a date
        {"2027-01-01", "2027-1-1", "TODAY"},         // a date, however it is written
        {"2028-03-01", "2028-02-29", "YESTERDAY"},
        {"2027-03-01", "2027-02-28", "YESTERDAY"},
        {"2027-03-01", "2027-02-29", "2027-02-29"},  // no such day
        {"2027-01-01", "yesterday", "yesterday"},
        {"2027-01-01", "", ""},
        {"", "2027-01-01", "2027-01-01"},
    };
    for (const Case& c : cases) EXPECT_EQ(day_label(c.day, c.today), c.label) << c.day;
}

Entry entry(std::string query, std::string at, Sources sources = {true, false, false, false},
            Kind kind = Kind::Package) {
    return Entry{kind, std::move(query), sources, std::move(at)};
}

// The day labels (small text) and times (monospace) of the page, in drawing order.
std::vector<std::string> outline(const std::vector<std::string>& ats) {
    test::HeadlessUi ui(ImVec2(800, 1200));
    History history;
    for (const std::string& at : ats) history.entries.push_back(entry("q", at));
    ui.frame([&] { (void)history_view(ui.theme, history, "2027-01-01"); });
    std::vector<std::string> out;
    for (const DrawnText& t : test::frame_texts())
        if (t.size == text_style(TextStyle::Small).size ||
            t.size == text_style(TextStyle::Monospace).size)
            out.push_back(t.text);
    return out;
}

TEST(HistoryView, GroupsRestartWhenTheDayChanges) {
    struct Case {
        std::vector<std::string> ats, outline;
    };
    const Case cases[] = {
        {{"2027-01-01 09:00", "2027-01-01 08:00", "2026-12-31 23:00", "2027-01-01 07:00"},
         {"TODAY", "09:00", "08:00", "YESTERDAY", "23:00", "TODAY", "07:00"}},
        // An empty first time is on the empty day that comes before any group.
        {{"", "2026-12-30 10:00", "2026-12-30 09:00"}, {"2026-12-30", "10:00", "09:00"}},
        {{"later", "2025-06-01 12:00"}, {"later", "2025-06-01", "12:00"}},
    };
    for (const Case& c : cases) EXPECT_EQ(outline(c.ats), c.outline);
}

std::vector<std::string> page_texts(const History& history) {
    test::HeadlessUi ui;
    ui.frame([&] { (void)history_view(ui.theme, history, "2027-01-01"); });
    std::vector<std::string> out;
    for (const DrawnText& t : test::frame_texts()) out.push_back(t.text);
    return out;
}

TEST(HistoryView, EmptyOrNot) {
    EXPECT_EQ(page_texts({}), (std::vector<std::string>{"History", "No searches yet."}));
    const History one{{entry("serde", "2026-12-31 17:20", {true, false, true, true})}};
    // The badges' letters, in Site order, read as one run.
    EXPECT_EQ(page_texts(one), (std::vector<std::string>{"History", "Clear all", "YESTERDAY",
                                                         "17:20", "serde", "G   P   C"}));
}

// The History page in the window, on a fixed day.
struct Page : WindowHarness {
    explicit Page(History history, ImVec2 size = ImVec2(1100, 800)) : WindowHarness(size) {
        env->stored_history = std::move(history);
        app = create_app(env);
        app->last_refresh = env->now();
        app->view = View::History;
        today = [] { return std::string("2027-01-01"); };
        frame();
    }
    [[nodiscard]] static ImGuiWindow* page() {
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && std::string_view(w->Name).starts_with("##window/history")) return w;
        return nullptr;
    }
    // The middle of a text the page drew.
    [[nodiscard]] static ImVec2 text(std::string_view s) {
        for (const DrawnText& t : test::frame_texts())
            if (t.text == s) return ImVec2(t.x + 4, t.y + t.size / 2);
        ADD_FAILURE() << "no text " << s;
        return ImVec2(-1, -1);
    }
    // The remove icon on the row of a time text, at the page's right edge.
    [[nodiscard]] static ImVec2 remove_icon(std::string_view time) {
        const ImGuiWindow* w = page();
        return ImVec2(w->Pos.x + w->Size.x - kIconButtonWidth / 2, text(time).y);
    }
};

const History kThree{{entry("kestrel", "2027-01-01 09:41", {false, true, false, false}),
                      entry("orla", "2027-01-01 08:02", {true, true, true, true}, Kind::User),
                      entry("lumen", "2026-12-31 23:58")}};

TEST(HistoryView, ControlsOfThePage) {
    {
        Page p(kThree);
        p.click(Page::remove_icon("08:02"));
        ASSERT_EQ(p.app->search_history.entries.size(), 2u);
        EXPECT_EQ(p.app->search_history.entries[0].query, "kestrel");
        EXPECT_EQ(p.app->search_history.entries[1].query, "lumen");
        EXPECT_EQ(p.env->history_saves, 1);
        p.click(Page::text("Clear all"));
        EXPECT_TRUE(p.app->search_history.entries.empty());
        EXPECT_EQ(p.env->history_saves, 2);
    }
    {
        Page p(kThree);
        p.hover(Page::text("orla"));
        p.hover(Page::text("orla"));
        EXPECT_TRUE(WindowHarness::tooltip_shown());
        p.click(Page::text("orla"));
        EXPECT_EQ(p.app->current_search,
                  (SearchRequest{"orla", {true, true, true, true}, Kind::User}));
        EXPECT_EQ(p.app->view, View::Search);
        EXPECT_EQ(p.app->search_history.entries.front().query, "orla");
    }
}

TEST(HistoryView, ANarrowPageScrollsSideways) {
    Page p(kThree, ImVec2(680, 480));
    p.app->sidebar_open = true;
    for (int f = 0; f < 12; ++f) p.frame();
    ImGuiWindow* w = Page::page();
    ASSERT_TRUE(w);
    EXPECT_LT(w->Size.x, kHistoryMinWidth);
    EXPECT_GE(w->ContentSize.x, kHistoryMinWidth);
    EXPECT_GT(w->ScrollMax.x, 0);
}

TEST(HistoryView, FixturePicture) {
    auto state = test::load_render_state(std::string(QV_RENDER_FIXTURES) + "/history_groups.json");
    ASSERT_TRUE(state) << state.error();
    const test::Rendered r = test::render_state(std::move(state).value());
    std::vector<std::string> labels;
    for (const DrawnText& t : r.texts)
        if (t.size == text_style(TextStyle::Small).size) labels.push_back(t.text);
    EXPECT_EQ(labels, (std::vector<std::string>{"TODAY", "YESTERDAY", "2026-12-30", "2026-12-29",
                                                "2026-12-28"}));
}

}  // namespace
}  // namespace qv
