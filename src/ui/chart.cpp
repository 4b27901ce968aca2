/*
 * Draws a series of daily values as a chart into the current ImGui window and reports what the
 * pointer did over it. Data flows from history_chart, which prepares points and texts, into
 * daily_chart, which reserves the layout space, fits bounds and marks, and paints grid, curve and
 * hover text in that order, so later layers cover earlier ones. PlotTransform is the shared
 * mapping between plot and screen, used by marks, curve and pointer alike. Nothing is kept between
 * frames. The define has to precede the ImGui headers, because the ImVec2 arithmetic used here is
 * declared only with it.
 */
#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/chart.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "ui/widgets.h"

namespace qv {

namespace {

constexpr float kLabelSize = 12;          // axis and hover texts: the small text style
constexpr float kDayAxisHeight = 18;      // one label line and its gap
constexpr float kTopRoom = 6;             // half a label above the highest mark
constexpr float kRightRoom = 4;           // the last day label may reach past the plot
constexpr float kValueMarkSpacing = 32;   // smallest distance between value marks
constexpr float kDayMarkSpacing = 64;     // smallest distance between day marks
constexpr std::size_t kLineChunk = 1024;  // points per polyline call, within 16-bit indices

bool finite(Point2 p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Fills between one curve segment and `base`, the screen height of y = 0. Every vertex uses the
// same white texel, so the fill comes out in the plain colour.
void fill_segment(ImDrawList* dl, ImVec2 uv, ImU32 c, ImVec2 p, ImVec2 q, float base) {
    const auto quad = [&](ImVec2 a, ImVec2 b) {
        // The reserved counts (indices, then vertices) must match exactly what is written next: a
        // quad takes 6 and 4, a triangle 3 and 3.
        dl->PrimReserve(6, 4);
        dl->PrimQuadUV(a, b, ImVec2(b.x, base), ImVec2(a.x, base), uv, uv, uv, uv, c);
    };
    const auto tri = [&](ImVec2 a, ImVec2 b, ImVec2 d) {
        dl->PrimReserve(3, 3);
        dl->PrimVtx(a, uv, c);
        dl->PrimVtx(b, uv, c);
        dl->PrimVtx(d, uv, c);
    };
    const float dp = p.y - base, dq = q.y - base;
    // Screen y grows downward, so a negative difference lies above the zero line. A 0 counts for
    // either side, which leaves strictly opposite signs below, so dp - dq is not 0 there.
    if ((dp >= 0 && dq >= 0) || (dp <= 0 && dq <= 0)) {
        quad(p, q);
        return;
    }
    // The segment crosses y = 0: one triangle on each side of the crossing.
    const float t = dp / (dp - dq);
    // With dp = -30 and dq = 10, t is -30 / -40 = 0.75: the crossing lies three quarters of the
    // way from p to q.
    const ImVec2 x(p.x + (q.x - p.x) * t, base);
    tri(p, x, ImVec2(p.x, base));
    tri(x, q, ImVec2(q.x, base));
}

void stroke_run(ImDrawList* dl, const std::vector<ImVec2>& run, ImU32 c) {
    // Chunks overlap by one point, or a gap would show between them: 2000 points go out as 0 to
    // 1023 and 1023 to 1999. A run of fewer than two points draws nothing.
    for (std::size_t start = 0; start + 1 < run.size(); start += kLineChunk - 1) {
        const std::size_t count = std::min(kLineChunk, run.size() - start);
        dl->AddPolyline(run.data() + start, static_cast<int>(count), c, ImDrawFlags_None,
                        kChartLineWidth);
    }
}

// Measures with the font size that the labels are drawn at; alignment on both axes depends on the
// two staying equal.
float label_width(ImFont* font, const std::string& s) {
    return font->CalcTextSizeA(kLabelSize, FLT_MAX, 0.0f, s.data(), s.data() + s.size()).x;
}

void paint_crosshair(ImDrawList* dl, const PlotTransform& plot, ImVec2 mouse, ImU32 c) {
    dl->PushClipRect(plot.min, plot.max, true);
    dl->AddLine(ImVec2(mouse.x, plot.min.y), ImVec2(mouse.x, plot.max.y), c);
    dl->AddLine(ImVec2(plot.min.x, mouse.y), ImVec2(plot.max.x, mouse.y), c);
    dl->PopClipRect();
}

// The hover text in a small box beside the pointer, kept inside the plot.
void paint_hover_text(ImDrawList* dl, ImFont* font, const PlotTransform& plot, ImVec2 mouse,
                      const Palette& p, const std::string& text) {
    const ImVec2 ts =
        font->CalcTextSizeA(kLabelSize, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
    const ImVec2 pad(6, 4);
    const ImVec2 box = ts + pad * 2;
    ImVec2 pos = mouse + ImVec2(12, 12);
    // Each axis flips by itself when the box would pass the far edge. With the pointer at 500, a
    // box 72 wide and the edge at 560, 512 + 72 is too far, so the box starts at 416.
    if (pos.x + box.x > plot.max.x) pos.x = mouse.x - 12 - box.x;
    if (pos.y + box.y > plot.max.y) pos.y = mouse.y - 12 - box.y;
    dl->AddRectFilled(pos, pos + box, draw_colour(p.tone4), 6.0f);
    dl->AddRect(pos, pos + box, draw_colour(p.tone8), 6.0f);
    dl->AddText(font, kLabelSize, pos + pad, draw_colour(p.tone13), text.data(),
                text.data() + text.size());
}

}  // namespace

// Plot y grows upward and screen y downward, hence the subtraction from max.y: with bounds 0 to 10
// on a plot from 100 to 200, y = 2.5 lands at 175. The bounds must span more than 0 on both axes;
// plot_bounds widens empty ranges for this.
ImVec2 PlotTransform::to_screen(Point2 p) const {
    const double fx = (p.x - bounds.min_x) / (bounds.max_x - bounds.min_x);
    const double fy = (p.y - bounds.min_y) / (bounds.max_y - bounds.min_y);
    return ImVec2(min.x + static_cast<float>(fx) * (max.x - min.x),
                  max.y - static_cast<float>(fy) * (max.y - min.y));
}

// Inverse of to_screen on x. The result is a fractional point index, neither rounded nor clamped,
// and the plot must have a width above 0.
double PlotTransform::x_at(float screen_x) const {
    const double f = (screen_x - min.x) / static_cast<double>(max.x - min.x);
    return bounds.min_x + f * (bounds.max_x - bounds.min_x);
}

double PlotTransform::y_at(float screen_y) const {
    const double f = (max.y - screen_y) / static_cast<double>(max.y - min.y);
    return bounds.min_y + f * (bounds.max_y - bounds.min_y);
}

void plot_points_ui(ImDrawList* dl, const PlotTransform& plot, const std::vector<Point2>& curve,
                    const ChartColours& colours) {
    dl->PushClipRect(plot.min, plot.max, true);
    // The area as triangles that share their edges: no seams between neighbours.
    const ImU32 area = draw_colour(colours.area);
    if ((area & IM_COL32_A_MASK) != 0) {
        // The zero line is the same for every segment, so it is mapped once. Bounds from
        // plot_bounds hold y = 0, which keeps it inside the plot.
        const float base = plot.to_screen({0, 0}).y;
        const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
        for (std::size_t i = 0; i + 1 < curve.size(); ++i) {
            // One point that is not finite drops both segments that touch it.
            if (!finite(curve[i]) || !finite(curve[i + 1])) continue;
            fill_segment(dl, uv, area, plot.to_screen(curve[i]), plot.to_screen(curve[i + 1]),
                         base);
        }
    }
    // The line over it, broken where a point is not a number.
    const ImU32 line = draw_colour(colours.line);
    std::vector<ImVec2> run;
    for (const Point2& p : curve) {
        if (!finite(p)) {
            stroke_run(dl, run, line);
            run.clear();
            continue;
        }
        run.push_back(plot.to_screen(p));
    }
    // The last run has no gap after it to trigger its drawing.
    stroke_run(dl, run, line);
    dl->PopClipRect();
}

ChartResponse daily_chart(const Theme& theme, const ChartData& data) {
    ChartResponse out;
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (w->SkipItems) return out;
    const Palette p = theme.palette();
    const ChartColours colours = chart_colours(p, theme.accent);
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    semibold_label(theme, data.title);
    add_space(kChartTitleGap);

    // The id is hashed from "daily", the identity and the title, so equal titles under different
    // identities do not collide. The stack is only needed for the hash and is popped at once.
    ImGui::PushID("daily");
    ImGui::PushID(data.identity.data(), data.identity.data() + data.identity.size());
    const ImGuiID id = ImGui::GetID(data.title.data(), data.title.data() + data.title.size());
    ImGui::PopID();
    ImGui::PopID();

    const float height = data.framed ? kFramedPlotHeight : kPlainPlotHeight;
    const ImVec2 origin = w->DC.CursorPos;
    const ImRect bb(origin, origin + ImVec2(width, height));
    // The space is taken before the visibility test, so a chart scrolled out of view still holds
    // its place in the layout although nothing is painted.
    ImGui::ItemSize(bb);
    if (!ImGui::ItemAdd(bb, id)) return out;
    const bool hovered = ImGui::ItemHoverable(bb, id);

    ImFont* font = theme.fonts.get(Family::Proportional, kLabelSize);
    if (!font) font = ImGui::GetFont();
    const PlotBounds bounds = plot_bounds(data.curve);
    // The steps below depend on each other: the height decides the value marks, their widest label
    // decides the plot's left edge, and only then is the width known that spaces the day marks. A
    // framed plot is 260 - 6 - 18 = 236 high.
    const float top = bb.Min.y + kTopRoom;
    const float bottom = bb.Max.y - kDayAxisHeight;
    const double max_abs = std::max(std::fabs(bounds.min_y), std::fabs(bounds.max_y));
    const std::vector<double> value_marks =
        grid_marks(bounds.min_y, bounds.max_y, bottom - top, kValueMarkSpacing,
                   value_label_resolution(max_abs));
    std::vector<std::string> value_labels;
    float widest = 0;
    for (double v : value_marks) {
        value_labels.push_back(value_axis_label(v));
        widest = std::max(widest, label_width(font, value_labels.back()));
    }
    PlotTransform plot{ImVec2(bb.Min.x + value_axis_width(widest), top),
                       ImVec2(bb.Max.x - kRightRoom, bottom), bounds};
    // In a very narrow space the axis can use up the whole width. One point is kept, so that the
    // mappings do not divide by 0 or run backwards.
    if (plot.max.x - plot.min.x < 1) plot.max.x = plot.min.x + 1;
    // Points sit at whole x, so a step below 1 would only put marks between days.
    const std::vector<double> day_marks =
        grid_marks(bounds.min_x, bounds.max_x, plot.max.x - plot.min.x, kDayMarkSpacing, 1.0);

    ImDrawList* dl = w->DrawList;
    dl->PushClipRect(bb.Min, bb.Max, true);
    const ImU32 grid = draw_colour(colours.grid);
    const ImU32 label = draw_colour(colours.label);
    for (std::size_t i = 0; i < value_marks.size(); ++i) {
        const float y = plot.to_screen({0, value_marks[i]}).y;
        // Half a pixel of tolerance keeps marks that rounding puts just past an edge.
        if (y < plot.min.y - 0.5f || y > plot.max.y + 0.5f) continue;
        dl->AddLine(ImVec2(plot.min.x, y), ImVec2(plot.max.x, y), grid);
        // Right-aligned 6 points left of the plot. The axis width allows 8 beyond the widest
        // label, so at least 2 remain on its outer side.
        const float lw = label_width(font, value_labels[i]);
        dl->AddText(font, kLabelSize, ImVec2(plot.min.x - 6 - lw, y - kLabelSize / 2), label,
                    value_labels[i].c_str());
    }
    for (double x : day_marks) {
        const float sx = plot.to_screen({x, 0}).x;
        if (sx < plot.min.x - 0.5f || sx > plot.max.x + 0.5f) continue;
        dl->AddLine(ImVec2(sx, plot.min.y), ImVec2(sx, plot.max.y), grid);
        const std::string text = day_axis_label(data.days, x);
        // The margin can hold marks beyond the last day. For 100 days on a plot 600 wide the
        // bounds reach 103.95 and the step is 20, so the mark at 100 gets a line but no text.
        if (text.empty()) continue;
        const float lw = label_width(font, text);
        const float lx = std::clamp(sx - lw / 2, bb.Min.x, bb.Max.x - lw);
        dl->AddText(font, kLabelSize, ImVec2(lx, plot.max.y + 4), label, text.c_str());
    }
    dl->PopClipRect();

    plot_points_ui(dl, plot, data.curve, colours);

    const ImVec2 mouse = ImGui::GetIO().MousePos;
    // The item also covers the axes, so the pointer is tested against the plot itself.
    if (hovered && mouse.x >= plot.min.x && mouse.x <= plot.max.x && mouse.y >= plot.min.y &&
        mouse.y <= plot.max.y) {
        out.hovered = true;
        paint_crosshair(dl, plot, mouse, draw_colour(colours.crosshair));
        // Looked up in the raw points, not the curve, so the text shows a recorded value. In the
        // margins there may be no day near enough; the crosshair then stands alone.
        out.hover_text = hover_label(data.days, data.raw, plot.x_at(mouse.x));
        if (out.hover_text) {
            dl->PushClipRect(bb.Min, bb.Max, true);
            paint_hover_text(dl, font, plot, mouse, p, *out.hover_text);
            dl->PopClipRect();
        }
    }
    return out;
}

ChartResponse history_chart(const Theme& theme, std::string_view identity, std::string_view title,
                            const std::vector<DayPoint>& series, bool framed) {
    // Returns before any layout call, so an empty series leaves neither title nor gap.
    if (series.empty()) return {};
    ChartData data;
    data.raw = raw_points(series);
    data.curve = smooth_curve(data.raw);
    data.days = day_texts(series);
    data.title = std::string(title);
    data.identity = std::string(identity);
    data.framed = framed;
    if (!framed) return daily_chart(theme, data);
    ChartResponse out;
    {
        Card card(theme);
        out = daily_chart(theme, data);
    }
    add_space(kFramedChartAfter);
    return out;
}

}  // namespace qv
