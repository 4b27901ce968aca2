/*
 * Computes the layout numbers and texts of the report page in free functions that keep nothing
 * between calls. Several of them form chains: the column count feeds the tile width and the tile
 * corners, the sparkline scale feeds its points, and the bar scale feeds the bar lengths. The
 * later steps divide by what the earlier ones return, so the guards against zero and against
 * values that are not numbers sit mostly in the earlier ones.
 */
#include "ui/report_math.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "text.h"

namespace qv {

int tile_columns(float width) {
    // The last column has no gap after it, so one gap is added before dividing: a width of 600
    // gives 612 / 222 = 2.75, hence 2 columns.
    const double n = std::floor((static_cast<double>(width) + kTileGap) / kTileColumnPitch);
    if (!(n >= 1)) return 1;  // negative, zero and not a number alike
    // The comparison comes before the cast, since casting a huge or infinite value to int would be
    // undefined.
    return n > 4 ? 4 : static_cast<int>(n);
}

float tile_width(float width, int columns) {
    // `columns` must be at least 1. A width of 660 in 3 columns gives (660 - 24) / 3 = 212.
    return (width - static_cast<float>(columns - 1) * kTileGap) / static_cast<float>(columns);
}

std::vector<Vec2f> tile_origins(Vec2f origin, std::size_t count, int columns, float width,
                                float height) {
    std::vector<Vec2f> out;
    out.reserve(count);
    // At least 1, because the loop divides by it.
    const auto per_row = static_cast<std::size_t>(std::max(columns, 1));
    for (std::size_t k = 0; k < count; ++k) {
        // Tiles fill row by row: in 3 columns, tile 4 lands in row 1, column 1, both counted from
        // 0.
        const auto row = static_cast<float>(k / per_row);
        const auto i = static_cast<float>(k % per_row);
        out.push_back({origin.x + i * (width + kTileGap), origin.y + row * (height + kTileGap)});
    }
    return out;
}

std::optional<double> day_change(const Followed* item, std::string_view label) {
    if (!item) return std::nullopt;
    return metric_delta(*item, label, 1);
}

float tile_height(const Followed* item, const std::vector<Stat>& stats) {
    if (!item) return kTileHeight;
    for (const Stat& s : stats)
        if (day_change(item, s.label)) return kTileHeightWithChange;
    return kTileHeight;
}

float sparkline_width(float tile_width) {
    // The cap takes over from a tile width of 300 up; a tile of 212 gets 67.84.
    return std::min(0.32f * tile_width, 96.0f);
}

Trend trend_of(double change) {
    // The limit itself counts as a change: 0.5 is a rise and -0.5 a fall, while 0.49 is flat.
    if (std::fabs(change) < 0.5) return Trend::Flat;
    return change > 0 ? Trend::Rise : Trend::Fall;
}

std::string change_text(double change) {
    return change > 0 ? "+" + fmt_thousands(change) : fmt_thousands(change);
}

SparkScale sparkline_scale(const std::vector<DayPoint>& series) {
    bool any = false;
    double lo = 0, hi = 0;
    for (const DayPoint& p : series) {
        if (std::isnan(p.value)) continue;
        // The first number sets both ends; starting from 0 would stretch the range of a series
        // such as 900 to 950 down to 0. An empty series leaves both at 0 and comes out flat.
        lo = any ? std::min(lo, p.value) : p.value;
        hi = any ? std::max(hi, p.value) : p.value;
        any = true;
    }
    SparkScale s;
    s.min = lo;
    // A range that is not a number (infinities on both sides) fails the test and draws flat.
    s.flat = !(hi - lo >= 0.5);
    s.range = s.flat ? 1.0 : hi - lo;
    return s;
}

std::vector<Vec2f> sparkline_points(const std::vector<DayPoint>& series, bool flat, double min,
                                    double range, Band band, std::size_t last) {
    std::vector<Vec2f> out;
    out.reserve(series.size());
    // A single point would divide 0 by 0; with 1 it sits at the left edge.
    const double span = last == 0 ? 1.0 : static_cast<double>(last);
    for (std::size_t k = 0; k < series.size(); ++k) {
        // The share of the height above the bottom: value 15 with min 10 and range 20 gives 0.25,
        // so in a band from 44 down to 74 y is 74 - 0.25 x 30 = 66.5.
        const double f = flat ? 0.5 : (series[k].value - min) / range;
        const double x = band.left + (band.right - band.left) * static_cast<double>(k) / span;
        const double y = band.bottom - f * (band.bottom - band.top);
        out.push_back({static_cast<float>(x), static_cast<float>(y)});
    }
    return out;
}

double bar_scale(const std::vector<Bar>& bars) {
    double scale = 0;
    for (const Bar& b : bars)
        if (!std::isnan(b.value)) scale = std::max(scale, b.value);
    // The floor of 1 keeps bar_length from dividing by zero when the list is empty or holds
    // nothing above 0.
    return std::max(scale, 1.0);
}

bool is_percent_title(std::string_view title) {
    return title.find('%') != std::string_view::npos;
}

std::string bar_row_name(std::string_view name) {
    std::size_t chars = 0;
    // The cut falls where the 27th character starts, so a multi-byte UTF-8 character is not split.
    // A name of exactly 26 characters comes back whole.
    for (std::size_t i = 0; i < name.size(); ++i) {
        // A character starts at every byte that is not a continuation byte.
        if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80 && chars++ == kBarNameChars)
            return std::string(name.substr(0, i));
    }
    return std::string(name);
}

namespace {

std::string percent(double value, int decimals) {
    // snprintf stays within the buffer and ends the text with a zero, so a huge value is cut
    // short.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f%%", decimals, value);
    return buf;
}

}  // namespace

std::string bar_value_text(double value, bool is_percent) {
    return is_percent ? percent(value, 1) : fmt_compact(value);
}

std::string bar_hover_text(const Bar& bar, bool is_percent) {
    return bar.name + ": " + (is_percent ? percent(bar.value, 2) : fmt_thousands(bar.value));
}

float bar_length(double value, double scale, float track) {
    // Value 50 on scale 200 and track 300 gives 75; value 1 gives 1.5 and is raised to 4. Nothing
    // caps the length, so a value above `scale` would run past the track.
    const double length = value / scale * static_cast<double>(track);
    // A value that is not a number gets the shortest bar.
    return static_cast<float>(std::fmax(length, kBarShortest));
}

bool row_matches_filter(std::string_view lowered_filter, const Row& row) {
    if (lowered_filter.empty()) return true;
    if (lower_unicode(row.name).find(lowered_filter) != std::string::npos) return true;
    return lower_unicode(row.description).find(lowered_filter) != std::string::npos;
}

SearchRequest row_search_request(Site site, const Report& report, std::string_view name) {
    SearchRequest request;
    request.kind = Kind::Package;
    request.sources[static_cast<std::size_t>(site)] = true;
    if (site != Site::GitHub || name.find('/') != std::string_view::npos) {
        request.query = std::string(name);
        return request;
    }
    // Trailing slashes go first, or the last segment would be empty: a page address ending in
    // "/lab//" and the name "tool" give "lab/tool".
    std::string_view owner = report.url;
    while (!owner.empty() && owner.back() == '/') owner.remove_suffix(1);
    if (const auto slash = owner.rfind('/'); slash != std::string_view::npos)
        owner.remove_prefix(slash + 1);
    request.query = std::string(owner) + "/" + std::string(name);
    return request;
}

}  // namespace qv
