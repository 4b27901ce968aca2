#pragma once
// The arithmetic of the daily charts, free of any GUI toolkit: the monotone smoothing of a
// series, the plot's bounds and grid marks, the axis and hover texts, and the chart's sizes
// and colours.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "report.h"
#include "ui/palette.h"

namespace qv {

struct Point2 {
    double x = 0, y = 0;
    bool operator==(const Point2&) const = default;
};

// (k, value of point k) for every point, k from 0.
[[nodiscard]] std::vector<Point2> raw_points(const std::vector<DayPoint>& series);

// The Day text of every point, in order.
[[nodiscard]] std::vector<std::string> day_texts(const std::vector<DayPoint>& series);

// Curve samples per segment for a series of n points: 800 / n within 2..16.
[[nodiscard]] std::size_t samples_per_segment(std::size_t n);

// Secant slopes d_k between point k and k + 1, for k from begin up to (not including) end.
[[nodiscard]] std::vector<double> secant_slopes(const std::vector<Point2>& raw, std::size_t begin,
                                                std::size_t end);

// Tangents of the monotone cubic through the points, after the Fritsch-Carlson limit.
[[nodiscard]] std::vector<double> monotone_tangents(const std::vector<Point2>& raw);

// The smoothed curve: the raw points as they are for up to two points, else the monotone
// cubic Hermite spline sampled per segment, ending on the last point.
[[nodiscard]] std::vector<Point2> smooth_curve(const std::vector<Point2>& raw);

// Label of a day-axis grid mark at x: the Day text from its sixth byte, or empty when x is
// not within 1e-6 of a point.
[[nodiscard]] std::string day_axis_label(const std::vector<std::string>& days, double x);

// Label of a value-axis grid mark: the compact number text.
[[nodiscard]] std::string value_axis_label(double value);

// Hover text for the pointer at plot x: the nearest day and its exact raw value.
[[nodiscard]] std::optional<std::string> hover_label(const std::vector<std::string>& days,
                                                     const std::vector<Point2>& raw, double x);

struct PlotBounds {
    double min_x = 0, max_x = 1, min_y = 0, max_y = 1;
    bool operator==(const PlotBounds&) const = default;
};

// Automatic bounds around the finite points, always holding y = 0, with a 5 % margin.
[[nodiscard]] PlotBounds plot_bounds(const std::vector<Point2>& points);

// Grid marks between lo and hi at a step of 1, 2 or 5 times a power of ten, no smaller than
// min_step, that keeps marks at least min_spacing_px apart over span_px.
[[nodiscard]] std::vector<double> grid_marks(double lo, double hi, double span_px,
                                             double min_spacing_px, double min_step);

// The smallest step at which value labels of numbers up to max_abs still differ: whole numbers
// below a thousand, then tenths of a thousand, million or billion.
[[nodiscard]] double value_label_resolution(double max_abs);

// Sizes of the chart, in points.
inline constexpr float kFramedPlotHeight = 260, kPlainPlotHeight = 190;
inline constexpr float kChartTitleGap = 10, kFramedChartAfter = 12, kChartTitleSize = 15;
inline constexpr float kValueAxisMinWidth = 44, kChartLineWidth = 2.2f;

// Width of the value axis: room for its widest label, at least the smallest width.
[[nodiscard]] constexpr float value_axis_width(float widest_label) {
    const float w = widest_label + 8.0f;
    return w < kValueAxisMinWidth ? kValueAxisMinWidth : w;
}

struct ChartColours {
    Rgba title;      // tone13
    Rgba line;       // the accent
    Rgba area;       // the accent faded to 10 % in linear light
    Rgba grid;       // tone10
    Rgba crosshair;  // tone11 scaled by 0.5
    Rgba label;      // axis labels: tone11
    bool operator==(const ChartColours&) const = default;
};

[[nodiscard]] ChartColours chart_colours(const Palette& p, Rgb accent);

}  // namespace qv
