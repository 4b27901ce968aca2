/*
 * Works out what a daily chart needs before painting, as functions without state. The series
 * becomes points at x = 0, 1, 2 and so on; secant slopes give limited tangents, and these give the
 * smooth curve. The curve's bounds then feed the grid marks, while axis and hover texts go the
 * other way, from an x back to the nearest point's index.
 */
#include "ui/chart_math.h"

#include <algorithm>
#include <cmath>

namespace qv {

// x is the position in the series, not the date: snapshots of the 1st, 2nd and 9th sit at 0, 1 and
// 2, with no room for the missing days.
std::vector<Point2> raw_points(const std::vector<DayPoint>& series) {
    std::vector<Point2> out;
    out.reserve(series.size());
    for (std::size_t k = 0; k < series.size(); ++k)
        out.push_back({static_cast<double>(k), series[k].value});
    return out;
}

std::vector<std::string> day_texts(const std::vector<DayPoint>& series) {
    std::vector<std::string> out;
    out.reserve(series.size());
    for (const DayPoint& p : series) out.push_back(p.day);
    return out;
}

std::size_t samples_per_segment(std::size_t n) {
    // 30 points give 26, cut to 16; 100 give 8; 500 give 1, raised to 2. The test for 0 avoids
    // dividing by it.
    const std::size_t s = n == 0 || n > 800 ? 0 : 800 / n;
    return std::clamp<std::size_t>(s, 2, 16);
}

std::vector<double> secant_slopes(const std::vector<Point2>& raw, std::size_t begin,
                                  std::size_t end) {
    std::vector<double> d;
    // n points have n - 1 segments. The empty case is tested first because size() - 1 would wrap
    // around.
    end = std::min(end, raw.empty() ? 0 : raw.size() - 1);
    for (std::size_t k = begin; k < end; ++k)
        d.push_back((raw[k + 1].y - raw[k].y) / (raw[k + 1].x - raw[k].x));
    return d;
}

std::vector<double> monotone_tangents(const std::vector<Point2>& raw) {
    const std::size_t n = raw.size();
    if (n < 2) return std::vector<double>(n, 0.0);
    const std::vector<double> d = secant_slopes(raw, 0, n - 1);
    std::vector<double> m(n, 0.0);
    m[0] = d[0];
    m[n - 1] = d[n - 2];
    // Where the slope changes sign or is 0 on one side, the tangent is 0, so the curve does not
    // swing past the point. Values 0, 10, 4 give 0 in the middle; 0, 10, 14 give (10 + 4) / 2 = 7.
    for (std::size_t k = 1; k + 1 < n; ++k)
        m[k] = d[k - 1] * d[k] <= 0 ? 0.0 : (d[k - 1] + d[k]) / 2.0;
    // Each step sees the tangents as the steps before it left them. A slope that is not a
    // number is not 0, and its comparison with 9 fails, so its tangents stay.
    for (std::size_t k = 0; k + 1 < n; ++k) {
        // Both ends go flat so the curve stays level between equal values; this also keeps the
        // divisions below from dividing by 0.
        if (d[k] == 0.0) {
            m[k] = 0.0;
            m[k + 1] = 0.0;
            continue;
        }
        const double a = m[k] / d[k];
        const double b = m[k + 1] / d[k];
        const double sum = a * a + b * b;
        // Tangents too steep for their segment are scaled back until a and b lie on a circle of
        // radius 3, which keeps the segment monotone. With slopes 1 and 10 the first segment has a
        // = 1, b = 5.5 and sum 31.25, so tau is about 0.537 and the tangents become about 0.54 and
        // 2.95.
        if (sum > 9.0) {
            const double tau = 3.0 / std::sqrt(sum);
            m[k] = tau * a * d[k];
            m[k + 1] = tau * b * d[k];
        }
    }
    return m;
}

std::vector<Point2> smooth_curve(const std::vector<Point2>& raw) {
    const std::size_t n = raw.size();
    if (n <= 2) return raw;
    const std::vector<double> m = monotone_tangents(raw);
    const std::size_t s = samples_per_segment(n);
    std::vector<Point2> curve;
    curve.reserve(s * (n - 1) + 1);
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const double h = raw[k + 1].x - raw[k].x;
        const double v0 = raw[k].y, v1 = raw[k + 1].y;
        // Stops short of t = 1, which is the next segment's first sample. At t = 0 the formula
        // leaves v0, so the curve passes through the raw points. Three points give 2 * 16 + 1 = 33
        // samples.
        for (std::size_t j = 0; j < s; ++j) {
            const double t = static_cast<double>(j) / static_cast<double>(s);
            const double t2 = t * t, t3 = t2 * t;
            // The tangents are per unit of x while t runs from 0 to 1, hence the factor h.
            const double y = (2 * t3 - 3 * t2 + 1) * v0 + (t3 - 2 * t2 + t) * h * m[k] +
                             (3 * t2 - 2 * t3) * v1 + (t3 - t2) * h * m[k + 1];
            curve.push_back({raw[k].x + t * h, y});
        }
    }
    curve.push_back(raw[n - 1]);
    return curve;
}

namespace {

// The point index nearest to x, when there is one in range.
std::optional<std::size_t> nearest_index(double x, std::size_t count) {
    // Both checks come before the cast, which is undefined for values that do not fit. Halves
    // round away from 0: -0.5 is refused, -0.4 gives index 0.
    if (!std::isfinite(x)) return std::nullopt;
    const double r = std::round(x);
    if (r < 0 || r >= static_cast<double>(count)) return std::nullopt;
    return static_cast<std::size_t>(r);
}

}  // namespace

std::string day_axis_label(const std::vector<std::string>& days, double x) {
    const auto r = nearest_index(x, days.size());
    if (!r || std::fabs(x - static_cast<double>(*r)) > 1e-6) return {};
    const std::string& day = days[*r];
    // substr(5) needs at least five bytes. "2024-03-09" becomes "03-09".
    if (day.size() < 5) return day;
    // Drop the year and its dash, unless byte six is inside a character.
    if (day.size() > 5 && (static_cast<unsigned char>(day[5]) & 0xC0) == 0x80) return day;
    return day.substr(5);
}

std::string value_axis_label(double value) {
    return fmt_compact(value);
}

std::optional<std::string> hover_label(const std::vector<std::string>& days,
                                       const std::vector<Point2>& raw, double x) {
    // The smaller size keeps the index valid in both vectors.
    const auto r = nearest_index(x, std::min(days.size(), raw.size()));
    if (!r) return std::nullopt;
    return days[*r] + "\n" + fmt_thousands(raw[*r].y);
}

PlotBounds plot_bounds(const std::vector<Point2>& points) {
    bool any = false;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    for (const Point2& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        if (!any) {
            x0 = x1 = p.x;
            y0 = y1 = p.y;
            any = true;
            continue;
        }
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    if (!any) return PlotBounds{};
    // The area is filled from y = 0, so that line has to be in view.
    y0 = std::min(y0, 0.0);
    y1 = std::max(y1, 0.0);
    // A single point gets one unit of width around it; a series of zeros gets the height 0 to 1.
    if (x1 - x0 <= 0) x0 -= 0.5, x1 += 0.5;
    if (y1 - y0 <= 0) y1 = y0 + 1.0;
    // Values from 40 to 100 span 0 to 100 by now and end up as -5 to 105.
    const double mx = (x1 - x0) * 0.05, my = (y1 - y0) * 0.05;
    return PlotBounds{x0 - mx, x1 + mx, y0 - my, y1 + my};
}

std::vector<double> grid_marks(double lo, double hi, double span_px, double min_spacing_px,
                               double min_step) {
    std::vector<double> marks;
    // The negated comparisons also refuse values that are not numbers.
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo) || !(span_px > 0)) return marks;
    const double wanted = std::max(min_step, (hi - lo) * min_spacing_px / span_px);
    if (!(wanted > 0) || !std::isfinite(wanted)) return marks;
    // For -5 to 105 over 236 pixels at 32 apart, wanted is about 14.9 and the decade 10; 10 is too
    // small, so the step is 20 and the marks run from 0 to 100. Above 5 decades the preset 10
    // holds. The tiny tolerance keeps rounding from skipping a step that fits.
    const double decade = std::pow(10.0, std::floor(std::log10(wanted)));
    double step = decade * 10.0;
    for (double f : {1.0, 2.0, 5.0})
        if (decade * f >= wanted * (1 - 1e-12)) {
            step = decade * f;
            break;
        }
    const double first = std::ceil(lo / step);
    const double last = std::floor(hi / step);
    // Limits the result to 1000 marks.
    if (!(last - first < 1000)) return marks;
    // Multiplying avoids the error that repeated adding would build up. The comparison turns -0.0,
    // which ceil gives for a small negative lo, into plain 0.
    for (double k = first; k <= last; k += 1.0) marks.push_back(k * step == 0 ? 0.0 : k * step);
    return marks;
}

double value_label_resolution(double max_abs) {
    if (max_abs < 1e3) return 1;
    if (max_abs < 1e6) return 1e2;
    if (max_abs < 1e9) return 1e5;
    return 1e8;
}

ChartColours chart_colours(const Palette& p, Rgb accent) {
    // The order must follow the fields of ChartColours: all have the same type, so a swap would
    // still compile.
    return ChartColours{p.tone13,
                        opaque(accent),
                        fade_linear(opaque(accent), 0.1f),
                        p.tone10,
                        scale_colour(p.tone11, 0.5f),
                        p.tone11};
}

}  // namespace qv
