/*
 * Checks the chart code on two levels: first the plain functions that compute curves, labels, axis
 * bounds, grid marks and colours, then whole charts drawn through ImGui in a headless window. The
 * function tests build input with points(), which puts value k at x = k, and compare with results
 * worked out by hand. The frame tests feed series() to history_chart through the ChartFrames
 * fixture, then look at the height used, the reported hover text and ImGui's vertex count. Those
 * counts and hover results depend on frame order, since they describe the frame drawn last.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "support/headless.h"
#include "ui/chart.h"
#include "ui/chart_math.h"
#include "ui/widgets.h"

namespace qv {
namespace {

// Points lie exactly 1 apart in x, so the slope between two neighbours is simply the difference of
// their values. The expected tangents below rely on that.
std::vector<Point2> points(const std::vector<double>& values) {
    std::vector<Point2> out;
    for (std::size_t k = 0; k < values.size(); ++k)
        out.push_back({static_cast<double>(k), values[k]});
    return out;
}

std::vector<DayPoint> series(const std::vector<double>& values) {
    std::vector<DayPoint> out;
    for (std::size_t k = 0; k < values.size(); ++k) {
        char day[32];
        // Days count from 1, so index 1 becomes 2024-03-02. The width of 2 is only a minimum:
        // index 4999 gives 2024-03-5000, which still fits the buffer.
        std::snprintf(day, sizeof day, "2024-03-%02zu", k + 1);
        out.push_back({day, values[k]});
    }
    return out;
}

TEST(ChartSmoothing, SamplesPerSegment) {
    // The expected counts fit 800 / n rounded down and held between 2 and 16: 800 / 51 is 15.7,
    // giving 15, while 401 would give 1 and is raised to 2.
    const std::pair<std::size_t, std::size_t> cases[] = {
        {1, 16},  {3, 16},  {50, 16}, {51, 15}, {100, 8}, {200, 4},
        {267, 2}, {400, 2}, {401, 2}, {800, 2}, {801, 2}, {100000, 2},
    };
    for (auto [n, s] : cases) EXPECT_EQ(samples_per_segment(n), s) << n;
}

TEST(ChartSmoothing, CurveSizeAndRawPoints) {
    // Up to two points the curve is the raw points themselves.
    EXPECT_EQ(smooth_curve({}), std::vector<Point2>{});
    EXPECT_EQ(smooth_curve(points({7})), points({7}));
    EXPECT_EQ(smooth_curve(points({1, 9})), points({1, 9}));
    for (std::size_t n : {3u, 50u, 100u, 400u, 801u}) {
        std::vector<double> v;
        for (std::size_t k = 0; k < n; ++k) v.push_back(std::sin(static_cast<double>(k)) * 100);
        const auto raw = points(v);
        const auto curve = smooth_curve(raw);
        const std::size_t s = samples_per_segment(n);
        // Neighbouring segments share their joint, hence the single extra point: 3 raw points at
        // 16 samples give 16 * 2 + 1 = 33. Raw point k therefore sits at index k * s.
        ASSERT_EQ(curve.size(), s * (n - 1) + 1) << n;
        // The curve passes through every raw point.
        for (std::size_t k = 0; k < n; ++k) {
            EXPECT_DOUBLE_EQ(curve[k * s].x, raw[k].x);
            EXPECT_NEAR(curve[k * s].y, raw[k].y, 1e-9);
        }
    }
}

TEST(ChartSmoothing, PeakTangentIsFlatSoTheCurveDoesNotOvershoot) {
    const auto raw = points({0, 10, 0});
    // The slopes on either side of the peak are 10 and -10. Their signs differ, so the middle
    // tangent is 0, while the end tangents take the slope of their only segment.
    EXPECT_EQ(monotone_tangents(raw), (std::vector<double>{10, 0, -10}));
    double top = -1;
    for (const Point2& p : smooth_curve(raw)) {
        EXPECT_GE(p.y, 0.0);
        top = std::max(top, p.y);
    }
    EXPECT_EQ(top, 10.0);
}

TEST(ChartSmoothing, FlatNeighboursStayFlat) {
    const auto raw = points({0, 0, 5, 5});
    // The segment slopes are 0, 5, 0. Each point touches a flat segment, which forces its tangent
    // to 0 and keeps the curve within 0 to 5.
    EXPECT_EQ(monotone_tangents(raw), (std::vector<double>{0, 0, 0, 0}));
    const auto curve = smooth_curve(raw);
    const std::size_t s = samples_per_segment(4);
    for (std::size_t i = 0; i < curve.size(); ++i) {
        EXPECT_GE(curve[i].y, 0.0);
        EXPECT_LE(curve[i].y, 5.0);
        if (i <= s) {
            EXPECT_EQ(curve[i].y, 0.0) << i;
        }
        if (i >= 2 * s) {
            EXPECT_EQ(curve[i].y, 5.0) << i;
        }
    }
    // An S between 0 and 5 on the middle segment.
    for (std::size_t i = s + 1; i < 2 * s; ++i) EXPECT_GT(curve[i].y, curve[i - 1].y);
}

TEST(ChartSmoothing, FritschCarlsonLimitsSteepTangents) {
    const auto raw = points({0, 1, 11});
    EXPECT_EQ(secant_slopes(raw, 0, 2), (std::vector<double>{1, 10}));
    EXPECT_EQ(secant_slopes(raw, 1, 2), (std::vector<double>{10}));
    const auto m = monotone_tangents(raw);
    // The slopes are 1 and 10, so the middle tangent starts as their mean, 5.5. Relative to the
    // first slope the tangents are 1 and 5.5, and 1 + 30.25 = 31.25 exceeds the limit of 9, so
    // both are scaled by 3 / sqrt(31.25), about 0.54. The middle one drops to about 2.95, which
    // the second segment then accepts: 0.295 and 1 relative to slope 10.
    const double tau = 3.0 / std::sqrt(31.25);
    EXPECT_DOUBLE_EQ(m[0], tau);
    EXPECT_DOUBLE_EQ(m[1], 5.5 * tau);
    EXPECT_DOUBLE_EQ(m[2], 10.0);  // the second segment leaves it
}

TEST(ChartSmoothing, NotANumberDoesNotBreakTheCurve) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto curve = smooth_curve(points({1, nan, 3, 4}));
    EXPECT_EQ(curve.size(), 3 * samples_per_segment(4) + 1);
    EXPECT_EQ(curve.back(), (Point2{3, 4}));
}

TEST(ChartLabels, DayAxis) {
    // The label drops the first five bytes, usually the year and its dash. "2024" is too short and
    // stays whole, and "2024-" leaves nothing. In the last text byte five falls inside a two-byte
    // UTF-8 character, so the text is kept whole rather than split.
    const std::vector<std::string> days = {"2024-03-14", "2024-03-15", "2024", "2024-",
                                           "2024\xC3\xA9-01"};
    struct Case {
        double x;
        std::string label;
    };
    // Only an x practically on a day gets a label: 5e-7 off still counts, 1e-5 off does not. This
    // leaves ticks between days blank.
    const Case cases[] = {
        {0, "03-14"},
        {1, "03-15"},
        {1.0000005, "03-15"},
        {0.99999, ""},
        {1.5, ""},
        {2, "2024"},
        {3, ""},
        {4, "2024\xC3\xA9-01"},
        {5, ""},
        {-1, ""},
        {-0.4, ""},
        {std::nan(""), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(day_axis_label(days, c.x), c.label) << c.x;
}

TEST(ChartLabels, ValueAxisAndHover) {
    EXPECT_EQ(value_axis_label(1500), "1.5K");
    EXPECT_EQ(value_axis_label(2e6), "2.0M");
    EXPECT_EQ(value_axis_label(0), "0");

    const std::vector<std::string> days = {"2024-03-14", "2024-03-15", "2024-03-16"};
    const auto raw = points({1234.4, 5, 1e6});
    struct Case {
        double x;
        std::optional<std::string> text;
    };
    // Hover picks the nearest day, with halves rounded away from zero: -0.49 goes to day 0, but
    // -0.5 goes to -1 and 2.5 to 3, both outside the series.
    const Case cases[] = {
        {0.4, "2024-03-14\n1,234"},   {0.6, "2024-03-15\n5"},       {2.49, "2024-03-16\n1,000,000"},
        {-0.49, "2024-03-14\n1,234"}, {-0.5, std::nullopt},         {-0.6, std::nullopt},
        {2.5, std::nullopt},          {std::nan(""), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(hover_label(days, raw, c.x), c.text) << c.x;
    // Fewer day texts than points: only days that have both.
    EXPECT_EQ(hover_label({"2024-03-14"}, raw, 1), std::nullopt);
}

TEST(ChartAxes, BoundsAlwaysHoldZero) {
    const PlotBounds b = plot_bounds(points({10, 20, 30}));
    EXPECT_DOUBLE_EQ(b.min_y, -1.5);  // 0 with a 5 % margin of 30
    EXPECT_DOUBLE_EQ(b.max_y, 31.5);
    EXPECT_DOUBLE_EQ(b.min_x, -0.1);
    EXPECT_DOUBLE_EQ(b.max_x, 2.1);
    const PlotBounds neg = plot_bounds(points({-10, -20}));
    EXPECT_LT(neg.min_y, -20.0);
    EXPECT_GT(neg.max_y, 0.0);
    // All zero, or a single point: a range is made up around them.
    const PlotBounds zero = plot_bounds(points({0, 0}));
    EXPECT_LT(zero.min_y, 0.0);
    EXPECT_GT(zero.max_y, 1.0);
    const PlotBounds one = plot_bounds(points({5}));
    EXPECT_LT(one.min_x, -0.5);
    EXPECT_GT(one.max_x, 0.5);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A point whose value is NaN is skipped along with its x, so the 0 on the x axis does not
    // widen the range.
    EXPECT_EQ(plot_bounds(points({nan, 4})), plot_bounds(std::vector<Point2>{{1, 4}}));
    EXPECT_EQ(plot_bounds({}), PlotBounds{});
}

TEST(ChartAxes, GridMarks) {
    // 400 over a range of 100 is 4 per unit. A step of 10 puts marks 40 apart, enough for the
    // required 32, where 5 would give only 20.
    EXPECT_EQ(grid_marks(0, 100, 400, 32, 1),
              (std::vector<double>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    EXPECT_EQ(grid_marks(-0.1, 3.2, 1000, 32, 1), (std::vector<double>{0, 1, 2, 3}));
    // About 5.9 per unit: step 10 gives 59, step 5 only 29, short of 40. Marks are multiples of
    // the step, not offsets from the lower bound.
    EXPECT_EQ(grid_marks(-5, 12, 100, 40, 1), (std::vector<double>{0, 10}));
    EXPECT_TRUE(grid_marks(1, 1, 100, 32, 1).empty());
    EXPECT_TRUE(grid_marks(0, 1, 0, 32, 1).empty());
    EXPECT_TRUE(grid_marks(0, std::numeric_limits<double>::infinity(), 100, 32, 1).empty());
    EXPECT_LE(grid_marks(0, 1e300, 1e9, 1, 1).size(), 1000u);
}

TEST(ChartAxes, ValueLabelsOfNeighbouringMarksDiffer) {
    for (double top : {3.0, 40.0, 999.0, 1500.0, 2400.0, 75000.0, 1.2e6, 3.3e9}) {
        for (float span : {120.0f, 240.0f, 800.0f}) {
            // Labels above 1000 carry one decimal, so marks at 1500 and 1520 would both read 1.5K.
            // The resolution passed here sets how fine the step may get for this top value.
            const auto marks = grid_marks(0, top, span, 32, value_label_resolution(top));
            std::set<std::string> labels;
            for (double m : marks) labels.insert(value_axis_label(m));
            // The set drops duplicates, so two marks with the same text make it smaller than the
            // list of marks.
            EXPECT_EQ(labels.size(), marks.size()) << top << " over " << span;
        }
    }
}

TEST(ChartLook, ColoursAndSizes) {
    const Palette p = palette(kDefaultAccentRgb);
    const ChartColours c = chart_colours(p, kDefaultAccentRgb);
    EXPECT_EQ(c.title, hex(0xF2F3F0));
    EXPECT_EQ(c.line, hex(0xD97757));
    EXPECT_EQ(c.area, fade_linear(hex(0xD97757), 0.1f));
    EXPECT_EQ(c.grid, hex(0x262626));
    EXPECT_EQ(c.crosshair, (Rgba{70, 70, 70, 128}));
    // 50 gives 8 more than the argument, whereas 10 gives 44 instead of 18: small arguments meet a
    // minimum width.
    EXPECT_EQ(value_axis_width(10), 44.0f);
    EXPECT_EQ(value_axis_width(50), 58.0f);
}

class ChartFrames : public ::testing::Test {
  protected:
    // The height a chart takes in the layout, and what its frame reported.
    std::pair<float, ChartResponse> draw(const std::vector<DayPoint>& s, bool framed) {
        float height = 0;
        ChartResponse response;
        // The lambda writes to the locals by reference, and the cursor must be read inside the
        // frame, where the layout is current.
        ui.frame([&] {
            const float top = ImGui::GetCursorPosY();
            response = history_chart(ui.theme, "id", "Daily downloads", s, framed);
            height = ImGui::GetCursorPosY() - top;
        });
        return {height, response};
    }
    test::HeadlessUi ui{ImVec2(700, 600)};
};

TEST_F(ChartFrames, EmptySeriesDrawsNothingAtAll) {
    ui.frame([] {});
    // Copied before the next frame, because ImGui's draw data is replaced by it. An empty frame
    // may have vertices of its own, so the test compares with this count, not with 0.
    const int empty_vertices = ImGui::GetDrawData()->TotalVtxCount;
    const auto [height, response] = draw({}, true);
    EXPECT_EQ(height, 0.0f);
    EXPECT_EQ(ImGui::GetDrawData()->TotalVtxCount, empty_vertices);
    EXPECT_FALSE(response.hovered);
}

TEST_F(ChartFrames, PlainAndFramedHeights) {
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    const float title = 15 + spacing;
    const float plain = draw(series({1, 2, 3}), false).first;
    EXPECT_FLOAT_EQ(plain, title + kChartTitleGap + kPlainPlotHeight + spacing);
    // A single point still shows the title and the plot.
    EXPECT_FLOAT_EQ(draw(series({4}), false).first, plain);
    const float framed = draw(series({1, 2, 3}), true).first;
    EXPECT_FLOAT_EQ(framed, 2 * kCardMargin + title + kChartTitleGap + kFramedPlotHeight + spacing +
                                kFramedChartAfter);
}

TEST_F(ChartFrames, HoverNamesTheNearestDayAndItsRawValue) {
    const auto s = series({100, 2500, 40});
    // The plot spans the window's width: find where day 1 sits by probing the hover texts.
    std::optional<std::string> seen;
    // Sweeps left to right and stops at the first x that reports day 1, which keeps the test
    // independent of the exact plot margins.
    for (float x = 60; x < 690 && !seen; x += 2) {
        ui.pointer(ImVec2(x, 150));
        draw(s, false);  // hover state settles over two frames
        const auto r = draw(s, false).second;
        if (r.hover_text && r.hover_text->find("03-02") != std::string::npos) seen = r.hover_text;
    }
    ASSERT_TRUE(seen.has_value());
    // The search matched only part of the date. This checks the full text, including the value
    // written out instead of shortened to 2.5K as on the axis.
    EXPECT_EQ(*seen, "2024-03-02\n2,500");
    // Off the plot there is nothing.
    ui.pointer(ImVec2(5, 590));
    draw(s, false);
    EXPECT_FALSE(draw(s, false).second.hover_text.has_value());
}

TEST_F(ChartFrames, LongSeriesDrawsPastSixteenBitIndices) {
    std::vector<double> v;
    // A sawtooth from 0 to 600 that repeats every 7 days. At 2 samples per segment, 5000 points
    // make a curve of 9999.
    for (int k = 0; k < 5000; ++k) v.push_back(k % 7 * 100.0);
    draw(series(v), true);
    // A 16-bit index reaches no further than vertex 65535, so a count above 65536 shows that the
    // frame really went beyond that range.
    EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 65536);
}

}  // namespace
}  // namespace qv
