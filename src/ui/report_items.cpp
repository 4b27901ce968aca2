/*
 * Draws a report's rows as a filterable grid under a heading with the item count. The filter field
 * comes first, so an edit takes effect in the same frame; the matching rows are then collected,
 * measured for column widths, and painted where they meet the clip rectangle. Plain text goes
 * straight to the draw list without moving the layout, while links and buttons are real widgets
 * placed by cursor. At the end the grid claims its full size, so scrolling works as if every row
 * had been drawn.
 */
#define IMGUI_DEFINE_MATH_OPERATORS
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>

#include "text.h"
#include "ui/report_view_parts.h"

namespace qv {

namespace {

constexpr float kDescriptionHeight = 20;

// Column widths of the grid, measured over the header and the rows shown (not only those in
// view), so that the columns keep their widths while the page scrolls.
struct GridColumns {
    // Index 0 is the name, 1 the button that opens the page, and 2 + c the report's column c.
    std::vector<float> x;  // left edge of every column but the description
    float description_x = 0;
    float description_width = 0;
    float row_height = 0;
};

GridColumns measure_columns(const Theme& theme, const Report& report,
                            const std::vector<const Row*>& shown, float left, float right) {
    ImFont* body = theme.fonts.get(TextStyle::Body);
    // Without a loaded body font the current one is used, still measured at the body size.
    if (!body) body = ImGui::GetFont();
    const float size = text_style(TextStyle::Body).size;
    const auto text_width = [&](const std::string& s) {
        return body->CalcTextSizeA(size, FLT_MAX, 0.0f, s.data(), s.data() + s.size()).x;
    };
    const auto caption_width = [&](std::string_view s) {
        return rich_text_size(caption_text(theme, s)).x;
    };
    // Widths start from the captions, so a column never gets narrower than its heading even when
    // no row is shown.
    std::vector<float> widths(2 + report.columns.size(), 0.0f);
    widths[0] = caption_width("Name");
    widths[1] = kIconButtonWidth;
    for (std::size_t c = 0; c < report.columns.size(); ++c)
        widths[2 + c] = caption_width(report.columns[c]);
    for (const Row* row : shown) {
        widths[0] = std::max(widths[0], text_width(row->name));
        // The second bound keeps a row with more cells than the report has columns from writing
        // past the widths.
        for (std::size_t c = 0; c < row->cells.size() && 2 + c < widths.size(); ++c)
            widths[2 + c] = std::max(widths[2 + c], text_width(row->cells[c]));
    }
    GridColumns g;
    float x = left;
    // Widths of 80, 26 and 50 put the columns at left, left + 80 + gap and left + 106 + 2 gaps,
    // and the description at left + 156 + 3 gaps.
    for (float width : widths) {
        g.x.push_back(x);
        x += width + kItemsColumnGap;
    }
    g.description_x = x;
    // The description takes the space left over, but its minimum wins when there is too little,
    // and the grid then reaches beyond right.
    g.description_width = std::max(right - x, kDescriptionMinWidth);
    g.row_height = std::max({kIconButtonHeight, kDescriptionHeight, size});
    return g;
}

void header_row(const Theme& theme, const Report& report, const GridColumns& g, float top) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    paint_rich_text(dl, ImVec2(g.x[0], top), caption_text(theme, "Name"));
    for (std::size_t c = 0; c < report.columns.size(); ++c)
        paint_rich_text(dl, ImVec2(g.x[2 + c], top), caption_text(theme, report.columns[c]));
    // The button column has no caption, so index 1 of g.x is not used in this header.
    paint_rich_text(dl, ImVec2(g.description_x, top), caption_text(theme, "Description"));
}

void description_cell_ui(const Theme& theme, const Row& row, ImVec2 pos, float width) {
    RichText text = body_text(theme, row.description, theme.palette().tone11);
    text.text = fit_with_ellipsis(text, width);
    // The true argument intersects the cell with the clip rectangle already in force, so a row
    // scrolled partly out of view stays cut at the window's edge. Each push needs its pop.
    ImGui::GetWindowDrawList()->PushClipRect(pos, pos + ImVec2(width, kDescriptionHeight), true);
    paint_rich_text(ImGui::GetWindowDrawList(),
                    ImVec2(pos.x, pos.y + (kDescriptionHeight - text.size) / 2.0f), text);
    ImGui::GetWindowDrawList()->PopClipRect();
}

// One row of the grid, its items centred on the row's height.
void item_row(const Theme& theme, const Report& report, const Row& row, const GridColumns& g,
              float top, Site site, std::optional<Action>& action, const UrlOpener& open_url) {
    const float size = text_style(TextStyle::Body).size;
    // A row 24 high and text of 14 give an offset of 5; floor keeps the offset whole.
    const float text_top = top + std::floor((g.row_height - size) / 2.0f);
    ImGui::SetCursorScreenPos(ImVec2(g.x[0], text_top));
    if (link_text(theme, row.name, "Show stats").clicked)
        action = act::RunSearch{row_search_request(site, report, row.name)};
    ImGui::SetCursorScreenPos(
        ImVec2(g.x[1], top + std::floor((g.row_height - kIconButtonHeight) / 2.0f)));
    // The page opens at once through the callback, whereas a click on the name only records an
    // action for the caller.
    if (icon_button(theme, Icon::ExternalLink, row.url).clicked) open_url(row.url);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const Rgba ink = theme.visuals().text();
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
        // A row with more cells than the report has columns shows them after the last column.
        const float x = 2 + c < g.x.size() ? g.x[2 + c] : g.description_x;
        paint_rich_text(dl, ImVec2(x, text_top), body_text(theme, row.cells[c], ink));
    }
    description_cell_ui(
        theme, row,
        ImVec2(g.description_x, top + std::floor((g.row_height - kDescriptionHeight) / 2.0f)),
        g.description_width);
}

// The rows of the report that the filter lets through, drawn as a striped grid. Only the
// rows in view are drawn; the others only take their room.
void items_grid_ui(const Theme& theme, const Report& report, const std::string& lowered_filter,
                   std::optional<Action>& action, Site site, float right,
                   const UrlOpener& open_url) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    // The pointers refer into report.rows, so the report must not change while the grid is drawn.
    std::vector<const Row*> shown;
    shown.reserve(report.rows.size());
    for (const Row& row : report.rows)
        if (row_matches_filter(lowered_filter, row)) shown.push_back(&row);

    const ImVec2 origin = w->DC.CursorPos;
    const GridColumns g = measure_columns(theme, report, shown, origin.x, right);
    const float caption = text_style(TextStyle::Small).size;
    header_row(theme, report, g, origin.y);

    const float body_top = origin.y + caption + kItemsRowGap;
    const float pitch = g.row_height + kItemsRowGap;
    const float grid_right = g.description_x + g.description_width;
    const float clip_top = w->ClipRect.Min.y, clip_bottom = w->ClipRect.Max.y;
    const auto count = static_cast<std::ptrdiff_t>(shown.size());
    // With a pitch of 30 and the clip edge 95 below body_top, floor(95 / 30) = 3 is the first row
    // drawn. Clamping covers a grid wholly above or below the view, and an empty list, by leaving
    // the range empty.
    const auto first = std::clamp<std::ptrdiff_t>(
        static_cast<std::ptrdiff_t>(std::floor((clip_top - body_top) / pitch)), 0, count);
    // The end is exclusive; rounding up takes in a partly visible row, and one more is added as a
    // margin.
    const auto last = std::clamp<std::ptrdiff_t>(
        static_cast<std::ptrdiff_t>(std::ceil((clip_bottom - body_top) / pitch)) + 1, 0, count);
    const ImU32 stripe = draw_colour(theme.visuals().faint_bg);
    // k is the place in the filtered list, so stripes alternate under any filter and stay with
    // their rows while scrolling. A stripe reaches half a gap above and below its row and must be
    // painted before it.
    for (std::ptrdiff_t k = first; k < last; ++k) {
        const float top = body_top + static_cast<float>(k) * pitch;
        // Every second row on the faint background, the first row of items included.
        if (k % 2 == 0)
            w->DrawList->AddRectFilled(ImVec2(origin.x, top - kItemsRowGap / 2.0f),
                                       ImVec2(grid_right, top + g.row_height + kItemsRowGap / 2.0f),
                                       stripe);
        item_row(theme, report, *shown[static_cast<std::size_t>(k)], g, top, site, action,
                 open_url);
    }
    // The last row has no gap after it: with a caption of 12, a gap of 6 and rows of 24, three
    // rows need 12 + 6 + 3 * 30 - 6 = 102.
    const float height =
        shown.empty() ? caption
                      : body_top - origin.y + pitch * static_cast<float>(count) - kItemsRowGap;
    // The row widgets moved the cursor, so it returns to the origin before the whole grid is
    // claimed, undrawn rows included.
    ImGui::SetCursorScreenPos(origin);
    ImGui::ItemSize(ImVec2(grid_right - origin.x, height));
}

void items_header_ui(const Theme& theme, const Report& report, std::string& items_filter) {
    // The count covers the whole report, not just the rows that pass the filter.
    const std::string count = "All items (" + std::to_string(report.rows.size()) + ")";
    const RichText label{count, theme.fonts.get(Family::Semibold, 15.0f), 15.0f,
                         theme.visuals().text(), 0.0f};
    const float field_height = ImGui::GetFrameHeight();
    FlowRow row(std::max(field_height, kInfoTipSide));
    row.next(rich_text_size(label));
    (void)rich_label(label);
    row.next(ImVec2(kItemsFilterWidth, field_height));
    ImGui::SetNextItemWidth(kItemsFilterWidth);
    {
        // The look is given the same "##filter" as the input, so the two must change together. The
        // block ends its life before the info tip is drawn.
        const FieldLook look(theme, FieldLook::Kind::TextField, "##filter");
        ImGui::InputTextWithHint("##filter", "filter\xE2\x80\xA6", &items_filter);
    }
    row.next(ImVec2(kInfoTipSide, kInfoTipSide));
    (void)info_tip(theme,
                   "Click a name to see its stats, or the arrow next to it to open its page in "
                   "your browser.");
    row.end();
}

}  // namespace

void report_items_ui(const Theme& theme, const Report& report, std::string& items_filter, Site site,
                     std::optional<Action>& action, const UrlOpener& open_url) {
    items_header_ui(theme, report, items_filter);
    add_space(8);
    // Lowered once here, after the field may have changed the text, because the row test expects a
    // filter already in lower case.
    const std::string lowered = lower_unicode(items_filter);
    const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    ImGui::PushID("items");
    const std::string_view name = site_label(site);
    // The site in the ID keeps equal row names in two sites' reports apart. Both ends are passed
    // because a string_view need not be null-terminated.
    ImGui::PushID(name.data(), name.data() + name.size());
    items_grid_ui(theme, report, lowered, action, site, right, open_url);
    ImGui::PopID();
    ImGui::PopID();
}

}  // namespace qv
