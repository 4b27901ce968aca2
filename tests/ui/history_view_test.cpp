// The History page: the day and time texts of an entry, the day labels against a fixed today,
// the groups of the page, and what its controls do in the window.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>
#include <functional>
#include <optional>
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
    explicit Page(History history, ImVec2 size = ImVec2(1100, 800), bool system_fonts = false)
        : WindowHarness(size, system_fonts) {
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

std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// A query too long for its row is cut with an ellipsis before its badges and the remove icon,
// so the icon still removes the entry, and the link still searches for the whole query.
TEST(HistoryView, ALongQueryIsCutBeforeTheRemoveIcon) {
    struct Case {
        const char* what;
        bool sidebar;
        std::string query;
    };
    const Case cases[] = {
        {"beside the side panel", true, repeated("brumvale/lanterns-", 10)},
        {"the whole window wide", false,
         repeated("brumvale/lanterns-and-quills-", 8).substr(0, 220)},
        // Two- and three-byte characters: the cut falls between two of them.
        {"multi-byte", false, repeated("\xC3\xA9t\xC3\xA9-\xE2\x82\xAC-stra\xC3\x9F/", 20)},
    };
    const std::string ellipsis = "\xE2\x80\xA6";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Sources all{true, true, true, true};
        const History history{
            {entry(c.query, "2027-01-01 09:41", all), entry("lumen", "2027-01-01 08:02", all)}};
        Page p(history, ImVec2(1100, 800), true);
        p.app->sidebar_open = c.sidebar;
        for (int f = 0; f < 12; ++f) p.frame();
        ImGuiWindow* w = Page::page();
        ASSERT_TRUE(w);
        // The texts on the row of the long query, from the time on.
        const ImVec2 time = Page::text("09:41");
        std::vector<DrawnText> row;
        for (const DrawnText& t : test::frame_texts())
            if (t.x > time.x && std::fabs(t.y + t.size / 2 - time.y) < kIconButtonHeight / 2)
                row.push_back(t);
        const auto on_row = [&](const std::function<bool(const DrawnText&)>& pick) {
            for (const DrawnText& t : row)
                if (pick(t)) return std::optional<DrawnText>(t);
            return std::optional<DrawnText>();
        };
        const auto query =
            on_row([](const DrawnText& t) { return t.size == text_style(TextStyle::Body).size; });
        ASSERT_TRUE(query) << test::joined_texts(test::frame_texts());
        const float remove_left = w->Pos.x + w->Size.x - kIconButtonWidth;
        ImFont* font = p.ui.theme.fonts.get(Family::Proportional, query->size);
        const auto width = [&](const std::string& s) {
            return font->CalcTextSizeA(query->size, FLT_MAX, 0, s.c_str(), s.c_str() + s.size()).x;
        };
        ASSERT_GT(query->x + width(c.query), remove_left) << "the query must be too long to fit";

        // The drawn text is a start of the query, whole characters only, and the ellipsis.
        const bool cut = query->text.ends_with(ellipsis);
        EXPECT_TRUE(cut) << query->text;
        const std::string kept =
            cut ? query->text.substr(0, query->text.size() - ellipsis.size()) : query->text;
        EXPECT_FALSE(kept.empty());
        EXPECT_LT(kept.size(), c.query.size());
        EXPECT_TRUE(c.query.starts_with(kept)) << query->text;
        // It ends before the first badge, the last badge before the remove icon, and nothing
        // of the row reaches past the page's edge.
        const auto first = on_row([](const DrawnText& t) { return t.text == "G"; });
        const auto last = on_row([](const DrawnText& t) { return t.text == "C"; });
        EXPECT_TRUE(first && last) << test::joined_texts(row);
        if (first && last) {
            EXPECT_LT(query->x + width(query->text), first->x);
            EXPECT_LT(last->x + kBadgeSide, remove_left);
        }
        EXPECT_EQ(w->ScrollMax.x, 0.0f);

        // The remove icon removes the entry; the cut link still searches for the whole query.
        p.click(Page::remove_icon("09:41"));
        EXPECT_EQ(p.app->view, View::History);
        EXPECT_FALSE(p.app->current_search.has_value());
        ASSERT_EQ(p.app->search_history.entries.size(), 1u);
        EXPECT_EQ(p.app->search_history.entries[0].query, "lumen");
        p.app->search_history = history;
        p.frame();
        p.click(ImVec2(query->x + 4, query->y + query->size / 2));
        ASSERT_TRUE(p.app->current_search.has_value());
        EXPECT_EQ(p.app->current_search->query, c.query);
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
