/*
 * Pins down the helpers the site reports share: number texts, stats, the search result page, the
 * bar chart and the row order. Most cases sit on edges such as halves, signed zeros, infinities
 * and values that are not numbers.
 */
#include "report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qv;

TEST(NumberTexts, Thousands) {
    const double inf = std::numeric_limits<double>::infinity();
    // Halves round away from zero (999.5 to 1,000 and -0.5 to -1), and -0.4 loses its sign. Not a
    // number reads as 0, and the infinities end at the limits of a signed 64-bit integer.
    const std::pair<double, const char*> cases[] = {
        {0, "0"},
        {999.5, "1,000"},
        {1234567, "1,234,567"},
        {-1234.4, "-1,234"},
        {-0.4, "0"},
        {-0.5, "-1"},
        {NAN, "0"},
        {inf, "9,223,372,036,854,775,807"},
        {-inf, "-9,223,372,036,854,775,808"},
        {100, "100"},
        {1000, "1,000"},
        {123456, "123,456"},
    };
    for (auto [x, want] : cases) EXPECT_EQ(fmt_thousands(x), want) << x;
}

TEST(NumberTexts, Compact) {
    // The unit is chosen before rounding, so 999,999 stays in thousands as 1000.0K. With a unit,
    // 1.25 goes to the even 1.2; without one, 12.5 goes up to 13. Small negatives keep their sign
    // here: -0.3 gives "-0".
    const std::pair<double, const char*> cases[] = {
        {1234, "1.2K"},   {1250, "1.2K"},       {1'500'000, "1.5M"}, {2'500'000'000, "2.5B"},
        {-1500, "-1.5K"}, {999'999, "1000.0K"}, {999.6, "1000"},     {12.4, "12"},
        {0, "0"},         {-0.3, "-0"},         {12.5, "13"},        {1e9, "1.0B"},
    };
    for (auto [x, want] : cases) EXPECT_EQ(fmt_compact(x), want) << x;
}

TEST(MakeStat, NumberOnlyForDigitsAndCommas) {
    EXPECT_FALSE(make_stat("a", ",").number);
    EXPECT_EQ(make_stat("a", "0").number, 0.0);
    // The places of the commas aren't checked; they are dropped and the digits joined. At least
    // one digit is needed, so a lone comma gives no number.
    EXPECT_EQ(make_stat("a", "1,2,3").number, 123.0);
    EXPECT_EQ(make_stat("a", "12,345").number, 12345.0);
    for (const char* t : {"", "1.5", "-3", "\xE2\x80\x94", "1 000", "v1"})
        EXPECT_FALSE(make_stat("a", t).number) << t;
    const Stat s = make_stat("Stars", "7");
    EXPECT_EQ(s.label, "Stars");
    EXPECT_EQ(s.text, "7");
}

static Row row(std::string name, double v) {
    return Row{std::move(name), "", "", {}, v};
}

TEST(SearchResults, StatsAndEmpty) {
    std::vector<Row> rows;
    for (int i = 0; i < 30; ++i) rows.push_back(row("r" + std::to_string(i), i));
    auto r = search_results_report("q/x", "GitHub", "https://s", 12345, {"A"}, rows);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->title, "Results for \"q/x\"");
    EXPECT_EQ(r->subtitle, "No exact match on GitHub. Showing its search results.");
    // The first stat is the total the site reported, 12345, and not the 30 rows passed in.
    EXPECT_EQ(r->stats[0].text, "12,345");
    EXPECT_EQ(r->stats[1].label, "Shown");
    EXPECT_EQ(r->stats[1].text, "30");
    EXPECT_TRUE(r->is_search_results);
    EXPECT_EQ(r->rows, rows);

    auto none = search_results_report("zz", "npm", "u", 0, {}, {});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "Nothing on npm matches \"zz\".");
}

TEST(TopBars, PositiveValuesInRowOrderUpTo15) {
    // Without a positive value there is no section at all, rather than an empty chart.
    EXPECT_FALSE(top_bars({row("a", 0), row("b", 0)}, "T"));
    std::vector<Row> rows;
    for (int i = 0; i < 20; ++i) rows.push_back(row("r" + std::to_string(i), 100 - i));
    // Both inserts go to index 1, giving r0, neg, nan, r1 and so on. The two are passed over
    // without using up a place, so the fifteenth bar is r14.
    rows.insert(rows.begin() + 1, row("nan", NAN));
    rows.insert(rows.begin() + 1, row("neg", -5));
    auto s = top_bars(rows, "Top");
    ASSERT_TRUE(s);
    const auto& bars = std::get<Bars>(*s);
    EXPECT_EQ(bars.title, "Top");
    ASSERT_EQ(bars.items.size(), 15u);
    EXPECT_EQ(bars.items[0].name, "r0");
    EXPECT_EQ(bars.items[1].name, "r1");
    EXPECT_EQ(bars.items[14].name, "r14");
}

TEST(SortRows, StableTotalOrder) {
    const double inf = std::numeric_limits<double>::infinity();
    // Plain comparison can't order values that are not numbers, so the sign bit counts: positive
    // NaN comes before infinity, negative NaN after minus infinity, and 0.0 before -0.0 although
    // mz is listed first. The equal values of a and c keep their input order.
    std::vector<Row> rows = {
        row("a", 5),     row("b", 7),    row("c", 5),     row("negnan", -NAN), row("ninf", -inf),
        row("mz", -0.0), row("pz", 0.0), row("nan", NAN), row("inf", inf),     row("neg", -1)};
    sort_rows_by_value(rows);
    std::vector<std::string> names;
    for (auto& r : rows) names.push_back(r.name);
    EXPECT_EQ(names, (std::vector<std::string>{"nan", "inf", "b", "a", "c", "pz", "mz", "neg",
                                               "ninf", "negnan"}));
}
