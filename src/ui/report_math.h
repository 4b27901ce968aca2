#pragma once
// The arithmetic and the texts of the report page, free of any GUI toolkit: the tile grid,
// the change line, the sparklines, the bar lists, the item filter and the search a row name
// runs. The page in report_view.cpp only places and paints what these compute.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "report.h"
#include "track.h"
#include "ui/icon_shapes.h"

namespace qv {

// Sizes of the page, in points.
inline constexpr float kReportMinWidth = 560;
inline constexpr float kSpaceAboveTiles = 16;
inline constexpr float kTileColumnPitch = 222;  // a tile column with its gap
inline constexpr float kTileGap = 12;           // across and between rows
inline constexpr float kTileHeight = 92, kTileHeightWithChange = 118;
inline constexpr float kTileRounding = 14, kTileInset = 18, kTileItemGap = 6;
inline constexpr float kTileValueHeight = 34, kSpaceAboveChange = 2;
inline constexpr float kSparkTop = 44, kSparkBottom = 74, kSparkValueGap = 10;
inline constexpr float kSparkLineWidth = 1.6f, kSparkDotRadius = 2.6f;
inline constexpr float kPillHeight = 20, kPillRounding = 10, kPillTextSize = 12;
inline constexpr float kBarRowHeight = 24, kBarNameColumn = 180, kBarValueColumn = 90;
inline constexpr float kBarTrackMinWidth = 20, kBarTrackInset = 7, kBarRounding = 5;
inline constexpr float kBarShortest = 4, kBarTextSize = 13;
inline constexpr std::size_t kBarNameChars = 26;
inline constexpr float kItemsColumnGap = 14, kItemsRowGap = 4;
inline constexpr float kItemsFilterWidth = 180, kDescriptionMinWidth = 120;
inline constexpr float kSectionAfter = 12;

// --- Metric tiles ---

// Tile columns for the available width: floor((W + 12) / 222) within 1..4.
[[nodiscard]] int tile_columns(float width);

// The width of every tile when `columns` tiles and their gaps share the available width.
[[nodiscard]] float tile_width(float width, int columns);

// The tiles' top-left corners for `count` stats, in rows of `columns` from (x0, top); rows
// are `height` high and 12 apart.
[[nodiscard]] std::vector<Vec2f> tile_origins(Vec2f origin, std::size_t count, int columns,
                                              float width, float height);

// The 1-day change of one stat of a followed item (none without an item or a comparison).
[[nodiscard]] std::optional<double> day_change(const Followed* item, std::string_view label);

// 118 when some stat of the followed item has a 1-day change, so the change lines fit; 92
// otherwise. One height for all tiles.
[[nodiscard]] float tile_height(const Followed* item, const std::vector<Stat>& stats);

// min(0.32 x tile width, 96).
[[nodiscard]] float sparkline_width(float tile_width);

// --- Change line ---

enum class Trend { Flat, Rise, Fall };

// Flat below half a unit either way.
[[nodiscard]] Trend trend_of(double change);

// "+1,234" for a rise, "-1,234" for a fall (fmt_thousands carries the sign).
[[nodiscard]] std::string change_text(double change);

// --- Sparkline ---

// How a series is fitted into its band: flat when max - min < 0.5 (values that are not
// numbers left out); the range is then 1.
struct SparkScale {
    bool flat = true;
    double min = 0;
    double range = 1;
};
[[nodiscard]] SparkScale sparkline_scale(const std::vector<DayPoint>& series);

struct Band {
    float left = 0, top = 0, right = 0, bottom = 0;
};

// Point k of n at x = left + (right - left) k / (n - 1) and y = bottom - f (bottom - top),
// f being 0.5 when flat, else (value - min) / range. `last` is n - 1.
[[nodiscard]] std::vector<Vec2f> sparkline_points(const std::vector<DayPoint>& series, bool flat,
                                                  double min, double range, Band band,
                                                  std::size_t last);

// --- Bar lists ---

// The largest value from 0 up, values that are not numbers skipped, but at least 1.
[[nodiscard]] double bar_scale(const std::vector<Bar>& bars);

// A bar list whose title holds '%' shows its values as percentages.
[[nodiscard]] bool is_percent_title(std::string_view title);

// The name in the row: its first 26 characters, without an ellipsis.
[[nodiscard]] std::string bar_row_name(std::string_view name);

// "12.3%" when percent, else the compact number ("1.2K").
[[nodiscard]] std::string bar_value_text(double value, bool percent);

// "name: 12.34%" when percent, else "name: 1,234".
[[nodiscard]] std::string bar_hover_text(const Bar& bar, bool percent);

// The bar's length along a track of width `track`: max(value / scale x track, 4).
[[nodiscard]] float bar_length(double value, double scale, float track);

// --- Items ---

// True for an empty filter; otherwise when the lower-cased name, or failing that the
// lower-cased description, contains the (already lower-cased) filter.
[[nodiscard]] bool row_matches_filter(std::string_view lowered_filter, const Row& row);

// The package search a row name runs: on the slot's site only; on GitHub "owner/name", the
// owner being the last path segment of the report's page address, unless the name holds a '/'.
[[nodiscard]] SearchRequest row_search_request(Site site, const Report& report,
                                               std::string_view name);

}  // namespace qv
