#pragma once
// The daily chart: a titled series drawn as a smooth filled line over the days, with day
// labels under it, compact numbers beside it and a hover text with the day and its exact
// value. Painted on ImGui's draw list; it never zooms, pans or scrolls.

#include <imgui.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report.h"
#include "ui/chart_math.h"
#include "ui/theme.h"

namespace qv {

// What one chart is drawn from, rebuilt every frame.
struct ChartData {
    std::vector<std::string> days;  // Day text of every point
    std::vector<Point2> raw;        // (k, value)
    std::vector<Point2> curve;      // the smoothed points
    std::string title;
    std::string identity;  // keeps charts with the same title apart; never shown
    bool framed = false;
};

// What the pointer did over the plot in this frame.
struct ChartResponse {
    bool hovered = false;
    std::optional<std::string> hover_text;  // the text shown beside the pointer
};

// The whole chart of a series at the current layout position: nothing for an empty series;
// framed puts it in a card at the larger height, followed by 12 points of space.
ChartResponse history_chart(const Theme& theme, std::string_view identity, std::string_view title,
                            const std::vector<DayPoint>& series, bool framed);

// Title, 10 points of space and the plot, across the available width.
ChartResponse daily_chart(const Theme& theme, const ChartData& data);

// Maps plot coordinates onto a screen rectangle.
struct PlotTransform {
    ImVec2 min, max;  // the plot area on screen
    PlotBounds bounds;

    [[nodiscard]] ImVec2 to_screen(Point2 p) const;
    [[nodiscard]] double x_at(float screen_x) const;
    [[nodiscard]] double y_at(float screen_y) const;
};

// The area between y = 0 and the curve, then the line through it, over the plot.
void plot_points_ui(ImDrawList* dl, const PlotTransform& plot, const std::vector<Point2>& curve,
                    const ChartColours& colours);

}  // namespace qv
