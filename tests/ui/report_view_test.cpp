/*
 * Checks the report page from two sides. The first tests call its arithmetic and text helpers
 * directly, with numbers small enough to work out by hand. The rest draw whole pages in headless
 * frames through the ReportPage fixture, then read back the texts, positions, colours and pixels
 * of the latest frame. The fixture holds the search, filter and store that go into each draw, so a
 * test changes one of them and draws again to see the page react. Clicks need a frame drawn
 * beforehand, because their target is looked up among the texts already on the page.
 */
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/drawn_text.h"
#include "support/headless.h"
#include "text.h"
#include "ui/report_math.h"
#include "ui/report_view.h"
#include "ui/report_view_parts.h"

namespace qv {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Gives each value its own date, counting up from 2024-03-10. Up to 22 values stay within the
// month, the last being 2024-03-31.
std::vector<DayPoint> days(const std::vector<double>& values) {
    std::vector<DayPoint> out;
    for (std::size_t k = 0; k < values.size(); ++k) {
        out.push_back({"2024-03-" + std::to_string(10 + k), values[k]});
    }
    return out;
}

// Sets just the fields that these tests depend on. The history maps a day to that day's figures by
// stat label, and the map keeps its days in date order whatever order they are listed in.
Followed followed(Site site, Kind kind, std::string query,
                  std::map<std::string, Snapshot> history) {
    Followed f;
    f.source = site;
    f.kind = kind;
    f.query = std::move(query);
    f.history = std::move(history);
    return f;
}

// Each row carries one cell, "1", which fits the single column of user_report(). The address is a
// filler; a test that cares about it sets its own.
Row row(std::string name, std::string description = {}) {
    return Row{std::move(name), std::move(description), "https://example.com/x", {"1"}, 1};
}

// --- Arithmetic -----------------------------------------------------------------------------

TEST(ReportTiles, ColumnsFollowTheWidth) {
    // The count stays between 1 and 4: 5000 gets no fifth column, and zero or negative widths
    // still get one, so a division by the column count is never by zero.
    const std::pair<float, int> cases[] = {{200, 1}, {560, 2},  {666, 3}, {700, 3},
                                           {900, 4}, {5000, 4}, {0, 1},   {-40, 1}};
    for (auto [width, columns] : cases) EXPECT_EQ(tile_columns(width), columns) << width;
    // NaN compares false with every number, so it needs a case of its own: it too must end at one
    // column.
    EXPECT_EQ(tile_columns(std::nanf("")), 1);
    // Three gaps of 12 lie between four tiles: (900 - 36) / 4 = 216.
    EXPECT_FLOAT_EQ(tile_width(900, 4), 216);
    // A sparkline takes 0.32 of its tile, 216 * 0.32 = 69.12, until it meets the limit of 96; a
    // tile of 400 would otherwise give 128.
    EXPECT_FLOAT_EQ(sparkline_width(216), 69.12f);
    EXPECT_FLOAT_EQ(sparkline_width(400), 96);
}

TEST(ReportTiles, SevenStatsMakeAFullAndAShorterRowOfTheSameWidth) {
    // Steps are tile plus gap: 216 + 12 = 228 across and 92 + 12 = 104 down. The fifth tile
    // returns to x = 10 at y = 20 + 104 = 124, and the three tiles of the second row keep their
    // width instead of stretching over the free place.
    const auto at = tile_origins({10, 20}, 7, 4, 216, 92);
    const std::vector<Vec2f> expected = {{10, 20},  {238, 20},  {466, 20}, {694, 20},
                                         {10, 124}, {238, 124}, {466, 124}};
    EXPECT_EQ(at, expected);
}

TEST(ReportTiles, HeightGrowsForEveryTileWhenOneStatHasADayChange) {
    // "Language" has a text that is no number and no figures in the history, so it has no change
    // of its own. It stands here to show that one stat with a change is enough to raise the height
    // for the whole list.
    const std::vector<Stat> stats = {make_stat("Language", "Rust"), make_stat("Stars", "12")};
    EXPECT_EQ(tile_height(nullptr, stats), kTileHeight);
    const Followed two_days =
        followed(Site::GitHub, Kind::Package, "a/b",
                 {{"2024-03-01", {{"Stars", 10}}}, {"2024-03-02", {{"Stars", 12}}}});
    EXPECT_EQ(tile_height(&two_days, stats), kTileHeightWithChange);
    // The change is the later day's figure less the earlier one's, 12 - 10. A stat without figures
    // gives no value at all, which differs from a change of zero.
    EXPECT_EQ(day_change(&two_days, "Stars"), 2.0);
    EXPECT_EQ(day_change(&two_days, "Language"), std::nullopt);
    // A single day has nothing to be compared with, so the tiles stay at the lower height.
    const Followed one_day =
        followed(Site::GitHub, Kind::Package, "a/b", {{"2024-03-02", {{"Stars", 12}}}});
    EXPECT_EQ(tile_height(&one_day, stats), kTileHeight);
}

TEST(ReportTiles, ChangeTexts) {
    struct Case {
        double change;
        Trend trend;
        std::string text;
    };
    // Half a unit is the border. Below it a change counts as flat, since it would round to 0; from
    // 0.5 on it is a rise or fall and rounds away from zero, to "+1" or "-1". The sign is written
    // for rises too.
    const Case cases[] = {{0.4, Trend::Flat, ""},         {-0.4, Trend::Flat, ""},
                          {0, Trend::Flat, ""},           {1234, Trend::Rise, "+1,234"},
                          {-1234, Trend::Fall, "-1,234"}, {0.5, Trend::Rise, "+1"},
                          {-0.5, Trend::Fall, "-1"}};
    for (const Case& c : cases) {
        EXPECT_EQ(trend_of(c.change), c.trend) << c.change;
        // The empty texts in the flat cases are placeholders: change_text is called just for
        // changes that have a direction.
        if (c.trend != Trend::Flat) {
            EXPECT_EQ(change_text(c.change), c.text);
        }
    }
}

TEST(ReportTiles, SparklinePoints) {
    // The band reads left, top, right, bottom: 96 wide and 30 high, with its middle at y = 59.
    const Band band{100, 44, 196, 74};
    // Constant values run along the middle of the band.
    const auto flat_series = days({5, 5, 5.3});
    // A spread of 0.3 still counts as constant. The range is then set to 1, so that dividing by it
    // stays harmless.
    const SparkScale flat = sparkline_scale(flat_series);
    EXPECT_TRUE(flat.flat);
    EXPECT_EQ(flat.range, 1.0);
    for (Vec2f p : sparkline_points(flat_series, flat.flat, flat.min, flat.range, band, 2))
        EXPECT_FLOAT_EQ(p.y, 59);
    // Values that are not numbers take no part in the minimum and maximum.
    const auto series = days({10, kNaN, 30, 20});
    const SparkScale s = sparkline_scale(series);
    EXPECT_FALSE(s.flat);
    EXPECT_EQ(s.min, 10.0);
    EXPECT_EQ(s.range, 20.0);
    // The last argument is the number of steps between points, one less than the values, so each
    // step is 96 / 3 = 32. The lowest value, 10, lies on the bottom edge and 30 on the top; 20 is
    // halfway, at 74 - 15 = 59. The NaN keeps its place in the series, which is why 30 is at x =
    // 100 + 2 * 32 = 164.
    const auto points = sparkline_points(series, s.flat, s.min, s.range, band, 3);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[0], (Vec2f{100, 74}));
    EXPECT_EQ(points[2], (Vec2f{164, 44}));
    EXPECT_EQ(points[3], (Vec2f{196, 59}));
}

TEST(ReportBars, TextsScaleAndLength) {
    EXPECT_TRUE(is_percent_title("Languages (% of code)"));
    EXPECT_FALSE(is_percent_title("Top repositories by stars"));
    // The text beside a bar is shortened to one decimal or to thousands, while the hover text
    // gives the fuller figure.
    EXPECT_EQ(bar_value_text(12.34, true), "12.3%");
    EXPECT_EQ(bar_hover_text({"Rust", 12.34}, true), "Rust: 12.34%");
    EXPECT_EQ(bar_value_text(1234, false), "1.2K");
    EXPECT_EQ(bar_hover_text({"lumen", 1234}, false), "lumen: 1,234");

    // The scale is the largest value but at least 1, so an empty list or tiny values cannot make
    // the divisor zero or blow small bars up to full length. In the third case NaN is passed over
    // and -50 counts by its sign, not its size, leaving 30.
    EXPECT_EQ(bar_scale({}), 1.0);
    EXPECT_EQ(bar_scale({{"a", 0.2}, {"b", 0.5}}), 1.0);
    EXPECT_EQ(bar_scale({{"a", kNaN}, {"b", 30}, {"c", -50}}), 30.0);
    EXPECT_FLOAT_EQ(bar_length(15, 30, 200), 100);
    // 0.01 / 30 * 200 is under a tenth of a point, so the shortest length takes over and the bar
    // stays visible. NaN ends there as well.
    EXPECT_FLOAT_EQ(bar_length(0.01, 30, 200), kBarShortest);
    EXPECT_FLOAT_EQ(bar_length(kNaN, 30, 200), kBarShortest);
}

TEST(ReportBars, NamesAreCutToTwentySixCharacters) {
    EXPECT_EQ(bar_row_name("short"), "short");
    EXPECT_EQ(bar_row_name(std::string(26, 'a')), std::string(26, 'a'));
    EXPECT_EQ(bar_row_name(std::string(30, 'a')), std::string(26, 'a'));
    // Characters, not bytes: é takes two bytes.
    std::string accents;
    for (int i = 0; i < 30; ++i) accents += "\xC3\xA9";
    // 26 characters of two bytes each make 52 bytes; a cut counted in bytes would keep only 13 of
    // them.
    EXPECT_EQ(bar_row_name(accents), accents.substr(0, 52));
}

TEST(ReportItems, Filter) {
    const Row preact = row("preact", "Fast 3kB alternative");
    const Row spaced = row("two words");
    const Row described = row("lodash", "A modern utility library");
    const Row plain = row("leftpad");
    EXPECT_TRUE(row_matches_filter("", plain));
    // The filter is passed in already lowered, and the row's own texts are lowered during the
    // match. The "Åsa-tools" case below needs both, and beyond ASCII.
    EXPECT_TRUE(row_matches_filter(lower_unicode("REACT"), preact));
    EXPECT_TRUE(row_matches_filter("utility", described));
    EXPECT_FALSE(row_matches_filter("utility", plain));
    // A single blank is a filter of its own: not trimmed away.
    EXPECT_TRUE(row_matches_filter(" ", spaced));
    EXPECT_TRUE(row_matches_filter(" ", preact));  // in its description
    EXPECT_FALSE(row_matches_filter(" ", plain));
    EXPECT_TRUE(row_matches_filter(lower_unicode("ÅSA"), row("Åsa-tools")));
}

TEST(ReportItems, SearchRequestOfARowName) {
    Report user;
    user.url = "https://github.com/abc";
    struct Case {
        Site site;
        std::string url, name, query;
    };
    // On GitHub a bare name needs an owner, taken from the last part of the report's address once
    // trailing slashes are gone; an address without any slash is itself the owner. A name that
    // already holds a slash is used as it is, so the search address never becomes an owner. The
    // other sites use the name unchanged.
    const Case cases[] = {
        {Site::GitHub, "https://github.com/abc", "tool", "abc/tool"},
        {Site::GitHub, "https://github.com/abc//", "tool", "abc/tool"},
        {Site::GitHub, "https://github.com/search?q=x", "abc/tool", "abc/tool"},
        {Site::GitHub, "abc", "tool", "abc/tool"},
        {Site::Npm, "https://www.npmjs.com/~abc", "@scope/tool", "@scope/tool"},
        {Site::Npm, "https://www.npmjs.com/~abc", "tool", "tool"},
        {Site::Crates, "https://crates.io/users/abc", "tool", "tool"},
    };
    for (const Case& c : cases) {
        Report r;
        r.url = c.url;
        const SearchRequest q = row_search_request(c.site, r, c.name);
        EXPECT_EQ(q.query, c.query) << c.url << " " << c.name;
        EXPECT_EQ(q.kind, Kind::Package);
        // The request must ask the row's own site and no other, so the expected set starts empty
        // and gets that one flag.
        Sources only{};
        only[static_cast<std::size_t>(c.site)] = true;
        EXPECT_EQ(q.sources, only);
    }
}

// --- The page in headless frames -------------------------------------------------------------

class ReportPage : public ::testing::Test, protected test::FrameTextChecks {
  protected:
    ReportPage() { ui.pointer_away(); }

    // Draws one frame and returns what the page asked for in it. Addresses the page wants to open
    // do not come back as an action; they go through the callback into `opened`.
    std::optional<Action> draw(const SiteSlot& slot) {
        std::optional<Action> action;
        ui.frame([&] {
            action = report_view(ui.theme, slot, search, filter, store,
                                 [this](const std::string& url) { opened.push_back(url); });
        });
        return action;
    }
    // Presses and releases the pointer on the start of a drawn text; the action of the release.
    std::optional<Action> click_text(const SiteSlot& slot, const std::string& text) {
        const auto at = find(text);
        // A missing text also gives no action, so a test expecting none needs a second sign that
        // the click landed.
        if (!at) return std::nullopt;
        const ImVec2 pos(at->x + 2, at->y + at->size / 2);
        // Three frames are needed: one to hover, one to press and one to release. ImGui buttons by
        // default act on the release, and only if the press began on the same item.
        ui.pointer(pos);
        draw(slot);
        ui.pointer(pos, true);
        draw(slot);
        ui.pointer(pos, false);
        auto action = draw(slot);
        ui.pointer_away();
        return action;
    }

    // The system's faces, which have the dash and the ellipsis of the page's texts.
    test::HeadlessUi ui{ImVec2(900, 1400), true};
    std::optional<SearchRequest> search =
        SearchRequest{"abc", {true, false, false, false}, Kind::User};
    std::string filter;
    Store store;
    std::vector<std::string> opened;
};

// The empty "Joined" stat brings out the dash, and the three rows are told apart by the filters:
// "react" is found only in the name of the second, "thing" only in the description of the third.
Report user_report() {
    Report r;
    r.title = "abc";
    r.url = "https://github.com/abc";
    r.stats = {make_stat("Followers", "10"), make_stat("Joined", "")};
    r.columns = {"Stars"};
    r.rows = {row("tool", "a tool"), row("preact", "fast"), row("other", "things")};
    r.rows[0].url = "https://github.com/abc/tool";
    return r;
}

TEST_F(ReportPage, FollowButtonFollowsTheStoreAndIsAbsentForSearchResults) {
    const SiteSlot slot{SlotDone{user_report()}, Site::GitHub};
    draw(slot);
    EXPECT_TRUE(shows("Follow"));
    EXPECT_FALSE(shows("Following"));
    EXPECT_TRUE(shows("\xE2\x80\x94")) << "an empty stat shows a dash";
    const auto toggle = click_text(slot, "Follow");
    ASSERT_TRUE(toggle && std::holds_alternative<act::ToggleFollow>(*toggle));
    EXPECT_EQ(std::get<act::ToggleFollow>(*toggle).site, Site::GitHub);

    // The entry matches the search for "abc" despite its capitals and outer blanks. It is added by
    // the test itself, after the click, and the next frame picks it up.
    store.followed.push_back(followed(Site::GitHub, Kind::User, " ABC ", {}));
    draw(slot);
    EXPECT_TRUE(shows("Following"));

    // The followed entry is still in the store, so the missing button comes from the
    // search-results flag alone.
    Report results = user_report();
    results.is_search_results = true;
    draw(SiteSlot{SlotDone{results}, Site::GitHub});
    EXPECT_FALSE(shows("Follow"));
    EXPECT_FALSE(shows("Following"));
    EXPECT_TRUE(shows("Open page"));
}

TEST_F(ReportPage, RowNamesRunAPackageSearchAndArrowsOpenPages) {
    const SiteSlot slot{SlotDone{user_report()}, Site::GitHub};
    draw(slot);
    const auto action = click_text(slot, "tool");
    ASSERT_TRUE(action && std::holds_alternative<act::RunSearch>(*action));
    // The owner comes from the report's address, and the kind turns to Package although the page
    // itself was searched as a User.
    EXPECT_EQ(std::get<act::RunSearch>(*action).request,
              (SearchRequest{"abc/tool", {true, false, false, false}, Kind::Package}));
    EXPECT_TRUE(opened.empty());
    // Opening a page gives no action; the address recorded below proves that the click hit the
    // button.
    EXPECT_FALSE(click_text(slot, "Open page").has_value());
    EXPECT_EQ(opened, std::vector<std::string>{"https://github.com/abc"});
}

TEST_F(ReportPage, FilterNarrowsTheRowsButNotTheCount) {
    const SiteSlot slot{SlotDone{user_report()}, Site::GitHub};
    filter = "REACT";
    draw(slot);
    EXPECT_TRUE(shows("All items (3)"));
    EXPECT_TRUE(shows("preact"));
    EXPECT_FALSE(shows("tool"));
    EXPECT_FALSE(shows("other"));
    filter = "thing";  // in a description
    draw(slot);
    EXPECT_TRUE(shows("other"));
    EXPECT_FALSE(shows("preact"));
}

TEST_F(ReportPage, BarListsShowPercentagesOnlyForPercentTitles) {
    Report r;
    r.title = "x";
    r.sections = {Bars{"Languages (% of code)", {{"Rust", 12.34}}},
                  Bars{"Top repositories by stars", {{"lumen", 1234}}}};
    draw(SiteSlot{SlotDone{r}, Site::GitHub});
    EXPECT_TRUE(shows("12.3%"));
    EXPECT_TRUE(shows("1.2K"));
    // Two decimals belong to the hover text, and the pointer is kept away from the page.
    EXPECT_FALSE(shows("12.34%"));
}

TEST_F(ReportPage, SectionSpacing) {
    // How far one section moves what follows it.
    const auto advance = [&](Section section) {
        Report r;
        r.sections = {std::move(section)};
        float used = 0, bare = 0;
        // An empty report is measured first. Subtracting its height removes what both pages share
        // and leaves the part the section adds.
        ui.frame([&] {
            const float top = ImGui::GetCursorPosY();
            (void)report_view(ui.theme, SiteSlot{SlotDone{Report{}}, Site::Npm}, search, filter,
                              store);
            bare = ImGui::GetCursorPosY() - top;
        });
        ui.frame([&] {
            const float top = ImGui::GetCursorPosY();
            (void)report_view(ui.theme, SiteSlot{SlotDone{r}, Site::Npm}, search, filter, store);
            used = ImGui::GetCursorPosY() - top;
        });
        return used - bare;
    };
    // A list without bars draws no card and leaves just the gap after the section.
    EXPECT_FLOAT_EQ(advance(Bars{"empty", {}}), kSectionAfter);
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    // A card, its item spacing, then 12 after the card and 12 after the section.
    const float bars_card = 2 * kCardMargin + 15 + spacing + kBarRowHeight;
    EXPECT_FLOAT_EQ(advance(Bars{"one", {{"a", 1}}}), bars_card + spacing + 2 * kSectionAfter);
}

TEST_F(ReportPage, LoadingAndFailedSlots) {
    EXPECT_FALSE(draw(SiteSlot{SlotLoading{}, Site::Npm}).has_value());
    EXPECT_TRUE(shows("Fetching npm stats\xE2\x80\xA6")) << test::joined_texts(texts());

    EXPECT_FALSE(draw(SiteSlot{SlotFailed{"Not found (404)"}, Site::Crates}).has_value());
    EXPECT_TRUE(shows("crates.io lookup failed"));
    const auto error = find("Not found (404)");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->colour, IM_COL32(0xEF, 0x44, 0x44, 0xFF));
}

TEST_F(ReportPage, ChangeLinesOfARiseAndAFall) {
    Report r;
    r.title = "a/b";
    r.stats = {make_stat("Stars", "11,234"), make_stat("Forks", "6"), make_stat("Issues", "3")};
    store.followed.push_back(
        followed(Site::GitHub, Kind::Package, "a/b",
                 {{"2024-03-01", {{"Stars", 10000}, {"Forks", 1240}, {"Issues", 3.4}}},
                  {"2024-03-02", {{"Stars", 11234}, {"Forks", 6}, {"Issues", 3}}}}));
    search = SearchRequest{"a/b", {true, false, false, false}, Kind::Package};
    draw(SiteSlot{SlotDone{r}, Site::GitHub});
    const auto rise = find("+1,234");
    const auto fall = find("-1,234");
    ASSERT_TRUE(rise && fall) << test::joined_texts(texts());
    EXPECT_EQ(rise->colour, IM_COL32(0x22, 0xC5, 0x5E, 0xFF));
    EXPECT_EQ(fall->colour, IM_COL32(0xEF, 0x44, 0x44, 0xFF));
    // Stars rise by 11,234 - 10,000 = 1,234 and forks fall by 1,240 - 6 = 1,234. Issues move by
    // -0.4, which is flat, so their line reads "No change" but still names yesterday: three lines
    // in total.
    int vs = 0;
    bool no_change = false;
    for (const auto& t : texts()) {
        vs += t.text.find("vs yesterday") != std::string::npos;
        no_change = no_change || t.text.rfind("No change", 0) == 0;
    }
    EXPECT_EQ(vs, 3);
    EXPECT_TRUE(no_change);
    // The triangle in the pill, 8.5 left of the text's start on its middle, is solid green.
    const test::Image img = ui.image();
    const test::Pixel up = img.at(static_cast<int>(rise->x - 8.5f), static_cast<int>(rise->y + 6));
    EXPECT_EQ(up, (test::Pixel{0x22, 0xC5, 0x5E, 0xFF}));
}

TEST_F(ReportPage, ALongTitleWrapsOntoFurtherLinesBesideTheBadge) {
    Report r = user_report();
    r.title =
        "Orla Brennan and the lantern makers of the northern harbour (@orla-and-the-lantern-"
        "makers-of-the-north)";
    draw(SiteSlot{SlotDone{r}, Site::GitHub});
    std::vector<test::DrawnText> lines;
    for (const auto& t : texts())
        if (t.size == text_style(TextStyle::Heading).size) lines.push_back(t);
    ASSERT_GE(lines.size(), 2u);
    std::string joined;
    for (const auto& line : lines) {
        EXPECT_EQ(line.x, lines[0].x) << line.text;  // every line starts where the first does
        joined += line.text;
    }
    // Nothing is cut: the lines hold the whole title, broken at blanks or inside the long name.
    std::string title = r.title;
    // A line broken at a blank does not draw that blank, so blanks are taken out of both sides
    // before comparing.
    std::erase(title, ' ');
    std::erase(joined, ' ');
    EXPECT_EQ(joined, title);
    EXPECT_GT(lines[0].x, ui.origin + kBadgeSide);
    EXPECT_GT(lines[1].y, lines[0].y);
    // The buttons and the page below start under the last line.
    const auto open = find("Open page");
    ASSERT_TRUE(open);
    EXPECT_GT(open->y, lines.back().y + lines.back().size);
}

TEST_F(ReportPage, NarrowPanelsScrollAPageOfAtLeast560) {
    test::HeadlessUi narrow(ImVec2(300, 400));
    float content = 0;
    narrow.frame([&] {
        ImGui::BeginChild("scroll", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
        (void)report_view(narrow.theme, SiteSlot{SlotDone{user_report()}, Site::GitHub}, search,
                          filter, store);
        // CursorMaxPos is the furthest point the content reached, in screen coordinates, hence the
        // subtraction. It has to be read before EndChild, while the child is still the current
        // window.
        content = ImGui::GetCurrentWindow()->DC.CursorMaxPos.x - ImGui::GetWindowPos().x;
        ImGui::EndChild();
    });
    EXPECT_GE(content, kReportMinWidth);
}

TEST_F(ReportPage, ScrolledGridDrawsTheRowsInViewAtTheirPlaces) {
    Report r = user_report();
    r.rows.clear();
    for (int k = 0; k < 300; ++k) r.rows.push_back(row("item-" + std::to_string(k)));
    const SiteSlot slot{SlotDone{r}, Site::Npm};
    const auto frame = [&](float scroll) {
        ui.frame([&] {
            ImGui::BeginChild("scroll", ImVec2(0, 600));
            ImGui::SetScrollY(scroll);
            (void)report_view(ui.theme, slot, search, filter, store);
            ImGui::EndChild();
        });
    };
    // ImGui applies a scroll target when the window next begins, and limits it by the content size
    // known from the frame before. The first frame therefore only measures, and later ones show
    // the scrolled rows.
    for (int f = 0; f < 3; ++f) frame(4000);
    std::vector<std::pair<int, float>> drawn;  // row number and where its name is
    for (const auto& t : texts())
        if (t.text.rfind("item-", 0) == 0) drawn.emplace_back(std::stoi(t.text.substr(5)), t.y);
    ASSERT_GE(drawn.size(), 20u);
    EXPECT_LE(drawn.size(), 24u);  // 600 points of 28-point rows, and the rows cut at the edges
    const float pitch = kIconButtonHeight + kItemsRowGap;
    // Neighbouring texts must be consecutive rows exactly one pitch apart, so no row is skipped,
    // repeated or shifted when those out of view are left out.
    for (std::size_t k = 1; k < drawn.size(); ++k) {
        EXPECT_EQ(drawn[k].first, drawn[k - 1].first + 1);
        EXPECT_FLOAT_EQ(drawn[k].second - drawn[k - 1].second, pitch);
    }
    // The first row drawn is the one that meets the top of the view.
    EXPECT_LE(drawn.front().second, ui.origin + pitch);
    // The last row must lie within two pitches of the view's lower edge, so the rows fill the view
    // down to its end.
    EXPECT_GE(drawn.back().second, ui.origin + 600 - 2 * pitch);
}

}  // namespace
}  // namespace qv
