// The Following page in headless frames: what each control asks for, the states of a card,
// the user-name field's saves, and cards out of view taking exactly the room they would fill.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <memory>
#include <string>
#include <vector>

#include "fake_app_env.h"
#include "render/render_state.h"
#include "support/drawn_text.h"
#include "support/headless.h"
#include "ui/following_cards.h"
#include "ui/following_view.h"

namespace qv {
namespace {

// Checks run from the inside out: plain values first, then the card cache, then the page drawn in
// headless ImGui frames, and last a saved state rendered from a fixture. The page tests share one
// fixture, whose helpers draw a frame, read back the drawn texts and aim the pointer at where they
// found them. A test must therefore draw before it looks a text up. Actions come back as return
// values and are not carried out here, so a click leaves the followed items as they were. Followed
// items must come with a new store revision, or the cached cards stay.
constexpr int kEnter = 13;

// The title starts out equal to the query and last_error stays unset; tests that need otherwise
// change the result.
Followed item(Site site, Kind kind, std::string query, std::map<std::string, Snapshot> history,
              std::string url = "https://example.com/page") {
    Followed f;
    f.source = site;
    f.kind = kind;
    // Copied here because the next line moves the parameter away; swapping the two would leave the
    // query unspecified.
    f.query = query;
    f.title = std::move(query);
    f.url = std::move(url);
    f.history = std::move(history);
    return f;
}

// Packs the colour the way ImGui draw data holds it, so it compares directly with the colour of a
// drawn text.
ImU32 ink(Rgba c) {
    return IM_COL32(c.r, c.g, c.b, c.a);
}

// --- Store-derived values --------------------------------------------------------------------

TEST(FollowingCards, ChangeCells) {
    // An absent change has no trend at all, which differs from Flat, the trend of a change that
    // rounds to zero.
    struct Case {
        std::optional<double> change;
        std::optional<Trend> trend;
        std::string text;
    };
    // The rows on both sides of a half fix the rounding: 0.4 gives "0" without a sign, while 0.5
    // and -0.5 round away from zero to "+1" and "-1". The trend follows the rounded number, so an
    // arrow cannot stand beside a "0".
    const Case cases[] = {{std::nullopt, std::nullopt, "\xE2\x80\x94"},
                          {0.4, Trend::Flat, "0"},
                          {-0.4, Trend::Flat, "0"},
                          {0, Trend::Flat, "0"},
                          {0.5, Trend::Rise, "+1"},
                          {-0.5, Trend::Fall, "-1"},
                          {1234, Trend::Rise, "+1,234"},
                          {-1234567, Trend::Fall, "-1,234,567"}};
    for (const Case& c : cases) {
        const ChangeCell cell = change_cell(c.change);
        EXPECT_EQ(cell.trend, c.trend) << c.text;
        EXPECT_EQ(cell.text, c.text);
    }
}

TEST(FollowingCards, ChosenMetricFallsBackToTheFirstByBytesAndKeepsAStaleChoice) {
    const std::string key = "GitHub/Package/a/b";
    // "gone" is in the older snapshot alone, and "Zebra" is written after "apples" so that the
    // expected order cannot come from the order of writing.
    Followed f = item(Site::GitHub, Kind::Package, "a/b",
                      {{"2024-03-01", {{"gone", 1}, {"apples", 1}}},
                       {"2024-03-02", {{"apples", 2}, {"Zebra", 3}}}});
    struct Case {
        std::map<std::string, std::string> chart_metric;
        std::optional<std::string> chosen;
    };
    // Upper-case letters have smaller byte values than lower-case ones (Z is 0x5A, a is 0x61),
    // which makes "Zebra" the fallback. The last case holds a choice under another site's key,
    // which must not leak over.
    const Case cases[] = {
        {{}, "Zebra"},  // capitals before lower case
        {{{key, "apples"}}, "apples"},
        {{{key, "gone"}}, "Zebra"},   // only an older snapshot holds it
        {{{key, "ZEBRA"}}, "Zebra"},  // exact names only
        {{{"Npm/Package/a/b", "apples"}}, "Zebra"},
    };
    for (const Case& c : cases) EXPECT_EQ(chosen_metric(f, c.chart_metric, key), c.chosen);
    // The stale choice comes back with a newer snapshot that holds it.
    f.history["2024-03-03"] = {{"gone", 5}, {"apples", 3}};
    // Same choice as in the third case, but now the newest snapshot has the metric. Falling back
    // is worked out per call and does not discard the choice.
    EXPECT_EQ(chosen_metric(f, {{key, "gone"}}, key), "gone");
    // Two ways to have nothing to chart: no snapshot at all, and a snapshot without metrics.
    // Neither may reach for a first metric.
    EXPECT_EQ(chosen_metric(item(Site::Npm, Kind::Package, "x", {}), {}, "Npm/Package/x"),
              std::nullopt);
    EXPECT_EQ(chosen_metric(item(Site::Npm, Kind::Package, "x", {{"2024-03-01", {}}}), {},
                            "Npm/Package/x"),
              std::nullopt);
}

TEST(FollowingCards, RebuiltWhenTheStoreRevisionMoves) {
    Store store;
    // The blanks and the capital in the query show that the key is trimmed and lower-cased, giving
    // "Crates/Package/serde".
    store.followed = {item(Site::Crates, Kind::Package, " Serde ", {{"2024-03-01", {{"A", 1}}}})};
    FollowingCache cache;
    auto* first = &cache.cards(store, 1);
    ASSERT_EQ(first->size(), 1u);
    EXPECT_EQ((*first)[0].key, "Crates/Package/serde");
    EXPECT_EQ((*first)[0].summary, "1 snapshot(s), since 2024-03-01 \xC2\xB7 last 2024-03-01");
    EXPECT_EQ(FollowingCache::rows((*first)[0], store.followed[0])[0].value, "1");

    // Changes the data behind the cache's back: with revision 1 passed again, the summary must
    // still count one snapshot. Code that edits the store has to move the revision for the page to
    // notice.
    store.followed[0].history["2024-03-02"] = {{"A", 1500}};
    // Same revision: the kept values.
    EXPECT_EQ(cache.cards(store, 1)[0].summary.substr(0, 13), "1 snapshot(s)");
    auto& cards = cache.cards(store, 2);
    EXPECT_EQ(cards[0].summary, "2 snapshot(s), since 2024-03-01 \xC2\xB7 last 2024-03-02");
    // 1500 - 1 gives "+1,499" against the day before. The next column looks further back than the
    // two days of history reach, so it shows the dash.
    const MetricRow& row = FollowingCache::rows(cards[0], store.followed[0])[0];
    EXPECT_EQ(row.value, "1,500");
    EXPECT_EQ(row.changes[0].text, "+1,499");
    EXPECT_EQ(row.changes[1].text, "\xE2\x80\x94");
    // A different number of items is never served from the kept cards.
    store.followed.push_back(item(Site::Npm, Kind::User, "orla", {}));
    // The revision is still 2 here, so the item count alone forces the rebuild. Without that
    // check, cards and items paired by index would run out of step.
    EXPECT_EQ(cache.cards(store, 2).size(), 2u);
}

// --- The page --------------------------------------------------------------------------------

class FollowingPage : public ::testing::Test, protected test::FrameTextChecks {
  protected:
    FollowingPage() {
        // ImGui looks keys up through this map, so setting KeysDown[kEnter] later reads as Enter.
        // GetIO needs a live context, which the ui member provides before this body runs.
        ImGui::GetIO().KeyMap[ImGuiKey_Enter] = kEnter;
        app = create_app(env);
        ui.pointer_away();
    }

    // Replaces the followed items and moves the revision in one step; without the increment a page
    // already drawn could keep showing its old cards.
    void follow(std::vector<Followed> items) {
        app->store.followed = std::move(items);
        ++app->store_revision;
    }

    // One frame of the page, inside a scroll area of the given height (the whole display
    // when 0) scrolled to `scroll`.
    std::optional<Action> draw(float height = 0, float scroll = 0) {
        std::optional<Action> action;
        ui.frame([&] {
            // The bar always takes its room, so that the width stays the same when scrolling.
            ImGui::BeginChild(
                "central", ImVec2(0, height), false,
                ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_AlwaysVerticalScrollbar);
            // ImGui applies this target when the child window next begins, so the frame that asks
            // for a scroll is still laid out at the old position. Zero requests nothing and leaves
            // the current scroll alone.
            if (scroll > 0) ImGui::SetScrollY(scroll);
            // Opened addresses are recorded through the callback instead of being returned, so a
            // click on "Open page" yields no action.
            action = following_view(*app, ui.theme,
                                    [this](const std::string& url) { opened.push_back(url); });
            // ImGui computes ContentSize at the window's Begin from what the frame before laid
            // out. After a change of size or content, two draws are needed before this height is
            // right.
            content_height = ImGui::GetCurrentWindow()->ContentSize.y;
            ImGui::EndChild();
        });
        return action;
    }

    // Presses and releases the pointer at p; the action of the release.
    std::optional<Action> click(ImVec2 p) {
        ui.pointer(p);
        draw();
        ui.pointer(p, true);
        draw();
        ui.pointer(p, false);
        auto action = draw();
        ui.pointer_away();
        draw();
        return action;
    }
    // Aims 2 points inside the left edge and at half the text's height, using the texts of the
    // last frame drawn. A missing text is reported with EXPECT and an empty result, because
    // gtest's ASSERT macros cannot be used in a function that returns a value.
    std::optional<Action> click_text(const std::string& text) {
        const auto at = find(text);
        EXPECT_TRUE(at) << text << "\n" << test::joined_texts(texts());
        if (!at) return std::nullopt;
        return click(ImVec2(at->x + 2, at->y + at->size / 2));
    }
    // Where on the line through y, between x0 and x1, the pointer shows the tooltip.
    std::optional<ImVec2> find_tooltip(const std::string& tip, float y, float x0, float x1) {
        for (float x = x0; x < x1; x += 3) {
            ui.pointer(ImVec2(x, y));
            draw();
            if (shows(tip)) {
                ui.pointer_away();
                return ImVec2(x, y);
            }
        }
        ui.pointer_away();
        return std::nullopt;
    }
    // The middle of the line of the card title.
    float title_line(const std::string& title) {
        draw();
        const auto t = find(title);
        EXPECT_TRUE(t) << title;
        return t ? t->y + t->size / 2 : 0;
    }

    // The system's faces, which have the dash, the ellipsis and the middle dot of the page.
    test::HeadlessUi ui{ImVec2(1000, 1600), true};
    // Shared with the app, so a test can make saves fail and read what was stored while the app
    // runs.
    std::shared_ptr<test::FakeAppEnv> env = std::make_shared<test::FakeAppEnv>();
    std::unique_ptr<App> app;
    std::vector<std::string> opened;
    float content_height = 0;
};

TEST_F(FollowingPage, EmptyStore) {
    draw();
    for (const char* text : {"Following", "Refresh now", "Your username", "Follow me on all sites",
                             "the name you use on GitHub / npm / PyPI / crates.io"})
        EXPECT_TRUE(shows(text)) << text << "\n" << test::joined_texts(texts());
    const auto none = find("Nothing followed yet.");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->colour, ink(ui.theme.palette().tone11));
    const auto action = click_text("Refresh now");
    ASSERT_TRUE(action && std::holds_alternative<act::Refresh>(*action));
    // With nothing followed the button still answers, with an empty job list instead of no action.
    EXPECT_TRUE(std::get<act::Refresh>(*action).jobs.empty());
}

TEST_F(FollowingPage, EveryControlsAction) {
    const Followed lumen = item(Site::GitHub, Kind::Package, "Brumvale/Lumen",
                                {{"2024-03-01", {{"Stars", 10}}}, {"2024-03-02", {{"Stars", 12}}}});
    const Followed orla = item(Site::PyPI, Kind::User, "orla", {{"2024-03-02", {{"Projects", 3}}}});
    follow({lumen, orla});
    draw();

    auto action = click_text("Refresh now");
    ASSERT_TRUE(action && std::holds_alternative<act::Refresh>(*action));
    EXPECT_EQ(std::get<act::Refresh>(*action).jobs, (std::vector<Followed>{lumen, orla}));

    action = click_text("Follow me on all sites");
    EXPECT_TRUE(action && std::holds_alternative<act::FollowMeEverywhere>(*action));

    action = click_text("orla");
    ASSERT_TRUE(action && std::holds_alternative<act::RunSearch>(*action));
    // The third flag is the PyPI one: clicking a title searches just the site of that item, for
    // the same kind.
    EXPECT_EQ(std::get<act::RunSearch>(*action).request,
              (SearchRequest{"orla", {false, false, true, false}, Kind::User}));

    action = click_text("Projects");
    ASSERT_TRUE(action && std::holds_alternative<act::ShowMetric>(*action));
    EXPECT_EQ(std::get<act::ShowMetric>(*action).key, "PyPI/User/orla");
    EXPECT_EQ(std::get<act::ShowMetric>(*action).metric, "Projects");

    // The icons of lumen's title row, found by their tooltips.
    const float row = title_line("Brumvale/Lumen");
    // Restricting the sweep to lumen's line and the right part of the page keeps orla's identical
    // icons out of reach.
    const auto unfollow = find_tooltip("Unfollow", row, 700, 1000);
    ASSERT_TRUE(unfollow);
    action = click(*unfollow);
    ASSERT_TRUE(action && std::holds_alternative<act::Unfollow>(*action));
    // The title keeps its capitals on screen while the key is lower-cased.
    EXPECT_EQ(std::get<act::Unfollow>(*action).key, "GitHub/Package/brumvale/lumen");

    const auto refresh = find_tooltip("Refresh", row, 700, 1000);
    ASSERT_TRUE(refresh);
    action = click(*refresh);
    ASSERT_TRUE(action && std::holds_alternative<act::Refresh>(*action));
    EXPECT_EQ(std::get<act::Refresh>(*action).jobs, std::vector<Followed>{lumen});

    const auto page = find_tooltip("Open page", row, 0, 400);
    ASSERT_TRUE(page);
    EXPECT_FALSE(click(*page).has_value());
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/page"});
    // Hovering the title tells what a click does.
    EXPECT_TRUE(find_tooltip("Show full stats", row, 0, 400));
}

TEST_F(FollowingPage, ALongTitleIsCutBeforeTheControlsOnTheRight) {
    Followed f = item(Site::GitHub, Kind::Package, "o/r", {{"2024-03-02", {{"Stars", 1}}}});
    // The title alone is lengthened; the query, and with it the item's key, stays "o/r".
    f.title = std::string(200, 'w');
    follow({f});
    draw();
    const std::string summary = "1 snapshot(s), since 2024-03-02 \xC2\xB7 last 2024-03-02";
    const auto right = find(summary);
    ASSERT_TRUE(right);
    for (const auto& t : texts()) {
        if (t.text.rfind("www", 0) != 0) continue;
        // The ellipsis takes three bytes in UTF-8, hence the last three bytes of the cut title.
        EXPECT_EQ(t.text.substr(t.text.size() - 3), "\xE2\x80\xA6");
        // The title, "Open page" and their spacing end before the summary starts.
        ImFont* font = ui.theme.fonts.get(Family::Proportional, 15);
        // Measured in the font and size of the title, since a drawn text carries its start but not
        // its width. The 8 is the spacing between title and button.
        const float width = font->CalcTextSizeA(15, FLT_MAX, 0, t.text.c_str()).x;
        EXPECT_LT(t.x + width + 8 + kIconButtonWidth, right->x);
        return;
    }
    ADD_FAILURE() << "no title drawn\n" << test::joined_texts(texts());
}

TEST_F(FollowingPage, OneDayTwoDaysAnErrorAndNoData) {
    Followed one = item(Site::Npm, Kind::Package, "kestrel", {{"2024-03-02", {{"Versions", 41}}}});
    one.last_error = "Rate limited (429). Try again in a minute.";
    Followed never = item(Site::Crates, Kind::User, "orla", {}, "");
    never.last_error = "Not found (404)";
    const Followed two = item(Site::GitHub, Kind::Package, "a/b",
                              {{"2024-03-01", {{"Stars", 10}}}, {"2024-03-02", {{"Stars", 12}}}});
    follow({one, never, two});
    draw();

    // The one-day item has a dash in all three comparison columns; the two-day item fills the
    // first and has dashes in the other two. The item without data has no table and adds none, so
    // the sum is 5.
    EXPECT_EQ(count("\xE2\x80\x94"), 3 + 2) << "one day: no comparison in any column";
    EXPECT_TRUE(shows("1 snapshot(s), since 2024-03-02 \xC2\xB7 last 2024-03-02"));
    EXPECT_FALSE(shows("Versions: history"));
    EXPECT_TRUE(shows("Stars: history")) << "two days: the chart";
    EXPECT_TRUE(shows("+2"));

    const auto error = find("Last update failed: Rate limited (429). Try again in a minute.");
    ASSERT_TRUE(error) << test::joined_texts(texts());
    EXPECT_EQ(error->colour, IM_COL32(0xEF, 0x44, 0x44, 0xFF));
    EXPECT_FLOAT_EQ(error->size, 12);
    EXPECT_TRUE(shows("Last update failed: Not found (404)"));
    EXPECT_TRUE(shows("No data yet."));
    EXPECT_EQ(count("Metric"), 2) << "no table without data";

    // The info tip stands in for the chart of the one-day item.
    const float row = title_line("kestrel");
    const auto metric = find("Versions");
    ASSERT_TRUE(metric);
    EXPECT_TRUE(find_tooltip("The history chart appears once there are two days of snapshots.",
                             metric->y + 44, 0, 120));
    // The item without a url has no "Open page".
    EXPECT_FALSE(find_tooltip("Open page", title_line("orla"), 0, 400));
    // Counterpart of the check above: the same sweep does find the icon on a card with a url, so
    // its absence there is not a matter of the range searched.
    EXPECT_TRUE(find_tooltip("Open page", row, 0, 400));
}

TEST_F(FollowingPage, RunningRefreshesShowSpinners) {
    follow({item(Site::GitHub, Kind::User, "orla", {{"2024-03-02", {{"Followers", 3}}}}),
            item(Site::Npm, Kind::User, "orla", {{"2024-03-02", {{"Packages", 5}}}})});
    // Every running refresh counts, also one of an item no longer followed.
    app->in_flight = {"Npm/User/orla", "Crates/User/gone"};
    draw();
    EXPECT_TRUE(shows("updating 2\xE2\x80\xA6")) << test::joined_texts(texts());
    EXPECT_FALSE(shows("Refresh now"));
    // Both cards have the same title, so they are told apart by drawing order: the first is
    // GitHub's, the second npm's, whose key is in flight.
    const auto rows = [&] {
        std::vector<float> ys;
        for (const auto& t : texts())
            if (t.text == "orla") ys.push_back(t.y + t.size / 2);
        return ys;
    }();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(find_tooltip("Refresh", rows[0], 850, 1000));
    EXPECT_FALSE(find_tooltip("Refresh", rows[1], 850, 1000)) << "a spinner in its place";
    EXPECT_TRUE(find_tooltip("Unfollow", rows[1], 850, 1000));
}

TEST_F(FollowingPage, ChangeCellsAroundHalfAUnit) {
    // Against 10 the changes are 0.4, -0.5 and 0.5, giving "0", "-1" and "+1". The two halves are
    // exact in binary, so they land right on the rounding boundary.
    follow({item(Site::GitHub, Kind::Package, "a/b",
                 {{"2024-03-01", {{"Calm", 10}, {"Down", 10}, {"Up", 10}}},
                  {"2024-03-02", {{"Calm", 10.4}, {"Down", 9.5}, {"Up", 10.5}}}})});
    draw();
    const Palette p = ui.theme.palette();
    const auto calm = find("0");
    const auto up = find("+1");
    const auto down = find("-1");
    ASSERT_TRUE(calm && up && down) << test::joined_texts(texts());
    EXPECT_EQ(calm->colour, ink(p.tone11));
    EXPECT_EQ(up->colour, ink(kRiseColour));
    EXPECT_EQ(down->colour, ink(kFallColour));
    // The triangle sits in the 14 points before its text, past a 3-point gap.
    const test::Image img = ui.image();
    // Samples the middle of the triangle's box: 3 points of gap plus half of 14 is 10 left of the
    // text. For a text at x 200 that is x 190.
    const auto pixel = [&](const test::DrawnText& t) {
        return img.at(static_cast<int>(t.x - 3 - 7), static_cast<int>(t.y + t.size / 2));
    };
    EXPECT_EQ(pixel(*up), (test::Pixel{0x22, 0xC5, 0x5E, 0xFF}));
    EXPECT_EQ(pixel(*down), (test::Pixel{0xEF, 0x44, 0x44, 0xFF}));
    // "7 days" and "30 days" have no comparison.
    EXPECT_EQ(count("\xE2\x80\x94"), 6);
}

TEST_F(FollowingPage, MetricOrderAndTheChartedMetric) {
    const std::string key = "Npm/Package/kestrel";
    follow({item(Site::Npm, Kind::Package, "kestrel",
                 {{"2024-03-01", {{"apples", 1}, {"Zebra", 1}, {"gone", 1}}},
                  {"2024-03-02", {{"apples", 2}, {"Zebra", 2}}}})});
    draw();
    const auto zebra = find("Zebra");
    const auto apples = find("apples");
    ASSERT_TRUE(zebra && apples);
    EXPECT_LT(zebra->y, apples->y) << "capitals before lower case";
    EXPECT_TRUE(shows("Zebra: history"));

    // Set without touching the store revision: the charted metric has to be looked up per frame
    // and not kept with the cached cards.
    app->chart_metric[key] = "apples";
    draw();
    EXPECT_TRUE(shows("apples: history"));
    // A choice the newest snapshot lacks falls back to the first metric, and is kept.
    app->chart_metric[key] = "gone";
    draw();
    EXPECT_TRUE(shows("Zebra: history"));
    app->store.followed[0].history["2024-03-03"] = {{"gone", 4}, {"Zebra", 3}};
    // The history was edited in place, bypassing follow(), so the store goes through persist_store
    // before the page is expected to show the new day.
    persist_store(*app);
    draw();
    EXPECT_TRUE(shows("gone: history"));
    EXPECT_EQ(app->chart_metric[key], "gone");
}

TEST_F(FollowingPage, TheNameFieldSavesWhenLeftAndFollowsOnlyOnEnter) {
    struct Case {
        bool enter;
        bool fails;
    };
    // The cases share one app and one env. The failing case presses Enter to show that following
    // goes ahead even when the save does not succeed.
    for (const Case c : {Case{true, false}, Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.enter ? "enter" : "click elsewhere");
        env->fail_saves = c.fails
                              ? std::optional<std::string>("No space left on device (os error 28)")
                              : std::nullopt;
        // The hint shows while the field is empty, and the click below needs it to find the field.
        app->store.my_username.clear();
        draw();
        const auto hint = find("the name you use on GitHub / npm / PyPI / crates.io");
        ASSERT_TRUE(hint);
        EXPECT_FALSE(click(ImVec2(hint->x, hint->y + 5)).has_value());
        // ImGui queues the characters and the field takes them in the next frame, so the draw
        // below is what moves them into the store.
        ImGui::GetIO().AddInputCharactersUTF8("orla");
        EXPECT_FALSE(draw().has_value());
        EXPECT_EQ(app->store.my_username, "orla");
        // Counted after typing, so the checks below measure what leaving the field or Enter adds.
        const int saves = env->store_saves;
        std::optional<Action> action;
        if (c.enter) {
            ImGuiIO& io = ImGui::GetIO();
            io.KeysDown[kEnter] = true;
            action = draw();
            io.KeysDown[kEnter] = false;
            EXPECT_EQ(env->store_saves, saves + 1) << "saved in the frame of the Enter";
            // One more frame with the key up: neither the action nor, by the count below, the save
            // may repeat when the field has lost its focus.
            EXPECT_FALSE(draw().has_value());
        } else {
            action = click(ImVec2(700, 5));
        }
        EXPECT_EQ(env->store_saves, saves + 1);
        EXPECT_EQ(action.has_value() && std::holds_alternative<act::FollowMeEverywhere>(*action),
                  c.enter);
        // Skipped for the failing case because it would prove nothing: the earlier cases already
        // left "orla" in the env.
        if (!c.fails) {
            EXPECT_EQ(env->stored_store.my_username, "orla");
        }
        EXPECT_FALSE(app->status.has_value()) << "a failed save is not shown";
    }
}

// Cards out of view only take their room: scrolled anywhere, every card drawn is where the
// page drawn whole puts it, and the page is as long.
TEST_F(FollowingPage, CardsOutOfViewTakeTheRoomTheyWouldFill) {
    std::vector<Followed> items;
    // The remainders mix what changes a card's height: one day or twenty (chart or none), a third
    // metric row, no data, and a short or a wrapping error. For k = 14 there is no history and a
    // long error; for k = 8, twenty days, a long error and a running refresh.
    for (int k = 0; k < 24; ++k) {
        std::map<std::string, Snapshot> history;
        for (int d = 1; d <= (k % 3 == 0 ? 1 : 20); ++d) {
            char day[16];
            // Zero-padding makes the days sort by date as strings; the ten characters and the
            // terminator fit the buffer.
            std::snprintf(day, sizeof day, "2024-03-%02d", d);
            history[day] = {{"Stars", 100.0 + d * k}, {"Forks", 7}};
            if (k % 4 == 1) history[day]["Watchers"] = d;
        }
        Followed f = item(Site::Crates, Kind::Package, "crate-" + std::to_string(k),
                          k % 5 == 4 ? std::map<std::string, Snapshot>{} : history);
        if (k % 3 == 2) {
            std::string long_error;
            for (int w = 0; w < 12; ++w) long_error += "an error that runs over lines ";
            f.last_error = k % 2 ? "Not found (404)" : long_error;
        }
        items.push_back(std::move(f));
    }
    // Passed by copy, since the number of items is needed again below.
    follow(items);
    app->in_flight = {"Crates/Package/crate-7", "Crates/Package/crate-8"};
    // This item has no "Watchers" (10 % 4 is 2), so its chart falls back to "Forks", the first by
    // bytes.
    app->chart_metric["Crates/Package/crate-10"] = "Watchers";

    // The page drawn whole in a display tall enough for all of it.
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1000, 40000);
    draw();
    // The second frame is for content_height, which lags one frame behind.
    draw();
    std::map<std::string, float> whole;  // title to where the whole page draws it
    for (const auto& t : texts())
        if (t.text.rfind("crate-", 0) == 0) whole[t.text] = t.y;
    // Titles are unique, so equal sizes mean that each card was drawn in the tall display and has
    // a reference position.
    ASSERT_EQ(whole.size(), items.size());
    const float whole_height = content_height;
    EXPECT_GT(whole_height, 5000);

    io.DisplaySize = ImVec2(1000, 1600);
    constexpr float kView = 500;
    // From the top to the very end, where the last card meets the lower edge of the view.
    for (float scroll : {0.0f, 2500.0f, 6000.0f, whole_height - kView}) {
        SCOPED_TRACE(scroll);
        draw(kView, scroll);
        // The first frame sets the scroll target, this one is laid out at it.
        draw(kView, scroll);
        EXPECT_FLOAT_EQ(content_height, whole_height);
        int drawn = 0;
        for (const auto& [title, y] : whole) {
            const auto t = find(title);
            const float expected = y - scroll;
            // Demands a title just where its 15 points lie wholly inside the view. Titles cut by
            // an edge may be drawn or not, but if drawn they must still be in place. A title at
            // 2600 on the whole page is expected at 100 when scrolled by 2500.
            const bool in_view = expected > ui.origin && expected + 15 < ui.origin + kView;
            if (in_view) {
                EXPECT_TRUE(t) << title;
            }
            if (!t) continue;
            ++drawn;
            EXPECT_FLOAT_EQ(t->y, expected) << title;
        }
        // Guards the purpose of the skipping: drawing all 24 cards would pass the position checks
        // above.
        EXPECT_LE(drawn, 4) << "only the cards in view are drawn";
    }
}

TEST(FollowingRender, SeveralCards) {
    auto state = test::load_render_state(std::string(QV_RENDER_FIXTURES) + "/following_cards.json");
    ASSERT_TRUE(state) << state.error();
    const test::Rendered r = test::render_state(std::move(state).value());
    // Returns a pointer into r.texts, valid as long as r lives, and null when the text is missing.
    const auto find = [&](const std::string& text) -> const test::DrawnText* {
        for (const auto& t : r.texts)
            if (t.text == text) return &t;
        return nullptr;
    };
    for (const char* text :
         {"brumvale/lumen", "35 snapshot(s), since 2026-11-25 \xC2\xB7 last 2026-12-29", "+235",
          "Stars: history", "updating 1\xE2\x80\xA6", "No data yet.",
          "Last update failed: Not found (404)", "Recent downloads: history"})
        EXPECT_TRUE(find(text)) << text << "\n" << test::joined_texts(r.texts);
    // While a refresh runs, the button gives way to the "updating" text found above.
    EXPECT_FALSE(find("Refresh now"));
    const auto* fall = find("-30");
    ASSERT_TRUE(fall);
    EXPECT_EQ(fall->colour, ink(kFallColour));
}

}  // namespace
}  // namespace qv
