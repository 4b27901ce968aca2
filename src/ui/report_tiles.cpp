/*
 * Paints the metric tiles of a report and the change line inside them. The grid is laid out first
 * with the functions of report_math, then each tile row is reserved as one ImGui area and its
 * tiles are painted into the draw list at absolute positions. That painting leaves the cursor
 * alone, so the row reservations and the final cursor move decide where the page goes on. Within a
 * tile the box is painted first, as later shapes cover earlier ones.
 */
#define IMGUI_DEFINE_MATH_OPERATORS
#include <imgui_internal.h>

#include <algorithm>

#include "ui/report_view_parts.h"

namespace qv {

namespace {

ImVec2 im(Vec2f v) {
    return ImVec2(v.x, v.y);
}

// The small line of a metric's history in its band: the polyline and a dot on the last day.
void paint_sparkline(ImDrawList* dl, const std::vector<DayPoint>& series, Band band, Rgba ink) {
    // The series must not be empty: size() - 1 would wrap around and back() below would have no
    // element. paint_tile calls this with two points or more.
    const SparkScale scale = sparkline_scale(series);
    const std::vector<Vec2f> points =
        sparkline_points(series, scale.flat, scale.min, scale.range, band, series.size() - 1);
    std::vector<ImVec2> line;
    line.reserve(points.size());
    for (Vec2f p : points) line.push_back(im(p));
    const ImU32 c = draw_colour(ink);
    dl->AddPolyline(line.data(), static_cast<int>(line.size()), c, ImDrawFlags_None,
                    kSparkLineWidth);
    dl->AddCircleFilled(line.back(), kSparkDotRadius, c);
}

void paint_tile(const Theme& theme, const Stat& stat, const Followed* item, ImRect tile,
                float spark_width) {
    const Palette p = theme.palette();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The ID 0 makes this a plain hover test; it affects nothing but the border colour.
    const bool hovered = ImGui::ItemHoverable(tile, 0);
    dl->AddRectFilled(tile.Min, tile.Max, draw_colour(p.tone4), kTileRounding);
    dl->AddRect(tile.Min, tile.Max, draw_colour(hovered ? p.tone9 : p.tone8), kTileRounding, 0,
                1.0f);

    // Remembered because the value below has to leave room for the line.
    bool has_sparkline = false;
    if (item) {
        const std::vector<DayPoint> series = metric_series(*item, stat.label);
        // One point makes no line, so a metric needs two days of history to show one.
        if (series.size() >= 2 && spark_width > 0) {
            // The line ends at the right inset: in a tile 212 wide with a sparkline of 67.84 it
            // runs from 126.16 to 194.
            const float right = tile.Max.x - kTileInset;
            paint_sparkline(
                dl, series,
                Band{right - spark_width, tile.Min.y + kSparkTop, right, tile.Min.y + kSparkBottom},
                opaque(theme.accent));
            has_sparkline = true;
        }
    }

    const ImRect inner(tile.Min + ImVec2(kTileInset, kTileInset),
                       tile.Max - ImVec2(kTileInset, kTileInset));
    dl->PushClipRect(inner.Min, inner.Max, true);
    RichText caption = caption_text(theme, stat.label);
    caption.text = fit_with_ellipsis(caption, inner.GetWidth());
    paint_rich_text(dl, inner.Min, caption);

    const float value_top = inner.Min.y + caption.size + kTileItemGap;
    // With a sparkline the value gets what is left beside it: 176 - 67.84 - 10 = 98.16 in that
    // same tile.
    const float value_width = inner.GetWidth() - (has_sparkline ? spark_width + kSparkValueGap : 0);
    RichText value = number_text(theme, stat.text.empty() ? "\xE2\x80\x94" : stat.text);
    // A narrow tile can make the remainder negative, hence the floor of 0.
    value.text = fit_with_ellipsis(value, std::max(value_width, 0.0f));
    paint_rich_text(dl, ImVec2(inner.Min.x, value_top), value);
    dl->PopClipRect();

    // tile_height asks the same question for the whole list, so a tile with a change line has the
    // taller height.
    if (const auto change = day_change(item, stat.label)) {
        const float top = value_top + kTileValueHeight + kTileItemGap + kSpaceAboveChange;
        // This clip reaches down to the tile's edge instead of the inset. The pill ends at 86 plus
        // the caption size, while the inset of a tile 118 high ends at 100, so a caption above 14
        // would have its pill cut.
        dl->PushClipRect(inner.Min, ImVec2(inner.Max.x, tile.Max.y), true);
        change_line_ui(theme, ImVec2(inner.Min.x, top), *change);
        dl->PopClipRect();
    }
}

}  // namespace

void change_line_ui(const Theme& theme, ImVec2 pos, double change) {
    const Palette p = theme.palette();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float gap = kTileItemGap;
    const float mid = pos.y + kPillHeight / 2.0f;
    // Returns the right end of the painted text, so that a following label can be placed from it.
    const auto label = [&](float x, std::string_view text) {
        const RichText t = body_text(theme, text, p.tone11);
        paint_rich_text(dl, ImVec2(x, mid - t.size / 2.0f), t);
        return x + rich_text_size(t).x;
    };
    const Trend trend = trend_of(change);
    if (trend == Trend::Flat) {
        // The inner call paints first, and its end plus the gap is where the second text starts.
        label(label(pos.x, "No change") + gap, "vs yesterday");
        return;
    }
    const bool rising = trend == Trend::Rise;
    const Rgba ink = rising ? kRiseColour : kFallColour;
    RichText text{change_text(change), theme.fonts.get(Family::Proportional, kPillTextSize),
                  kPillTextSize, ink, 0.0f};
    const float text_width = rich_text_size(text).x;
    // Of the 30, 21.5 lie before the text (13 to the icon's centre, 4.5 for its half and 4 of
    // space) and 8.5 after it. Changing the icon's place or size means changing this sum.
    const ImVec2 pill_max(pos.x + text_width + 30.0f, pos.y + kPillHeight);
    dl->AddRectFilled(pos, pill_max, draw_colour(scale_colour(ink, 0.14f)), kPillRounding);
    const ImVec2 icon_centre(pos.x + 13.0f, mid);
    const ImVec2 half(4.5f, 4.5f);
    paint_icon(dl, icon_centre - half, icon_centre + half,
               rising ? Icon::TriangleUp : Icon::TriangleDown, ink);
    paint_rich_text(dl, ImVec2(icon_centre.x + half.x + 4.0f, mid - kPillTextSize / 2.0f), text);
    label(pill_max.x + gap, "vs yesterday");
}

void metric_tiles_ui(const Theme& theme, const std::vector<Stat>& stats, const Followed* item) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (w->SkipItems || stats.empty()) return;
    const float width = ImGui::GetContentRegionAvail().x;
    const int columns = tile_columns(width);
    const float tw = tile_width(width, columns);
    const float th = tile_height(item, stats);
    const float spark = sparkline_width(tw);
    const ImVec2 origin = w->DC.CursorPos;
    const std::vector<Vec2f> corners =
        tile_origins(Vec2f{origin.x, origin.y}, stats.size(), columns, tw, th);
    const std::size_t per_row = static_cast<std::size_t>(columns);
    // Steps a whole tile row at a time; corners[first] is that row's leftmost tile.
    for (std::size_t first = 0; first < stats.size(); first += per_row) {
        // Each row is one reserved area; the next starts 12 below it.
        const ImVec2 row_pos = im(corners[first]);
        ImGui::SetCursorScreenPos(row_pos);
        const ImRect row(row_pos, row_pos + ImVec2(width, th));
        // The room is taken before the visibility test, so a row scrolled out of view skips its
        // painting but still keeps its place.
        ImGui::ItemSize(ImVec2(width, th));
        if (!ImGui::ItemAdd(row, 0)) continue;
        // The last row may be short: 5 stats in 3 columns leave tiles 3 and 4 for the second row.
        for (std::size_t k = first; k < std::min(first + per_row, stats.size()); ++k) {
            const ImVec2 min = im(corners[k]);
            paint_tile(theme, stats[k], item, ImRect(min, min + ImVec2(tw, th)), spark);
        }
    }
    // Division rounded up: 5 stats in 3 columns give (5 + 2) / 3 = 2 rows.
    const float rows = static_cast<float>((stats.size() + per_row - 1) / per_row);
    // Sets the cursor outright, so the style's item spacing plays no part: 2 rows of 118 end at
    // 236 + 12, and one more gap puts the next part at 260.
    ImGui::SetCursorScreenPos(
        ImVec2(origin.x, origin.y + rows * th + (rows - 1) * kTileGap + kTileGap));
}

}  // namespace qv
