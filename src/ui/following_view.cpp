/*
 * Draws the Following page with ImGui and hands back at most one action for the caller to carry
 * out. following_view draws the header and the name block, then walks the cached cards in step
 * with the store's items; a card in view is drawn by followed_card_ui, one out of view only
 * reserves its size. That makes card_height a twin of followed_card_ui: a change of spacing, text
 * or control in one has to be made in the other, or the page jumps while scrolling. The macro has
 * to be defined before the first ImGui header, because the ImVec2 additions below depend on it.
 */
#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/following_view.h"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/chart.h"
#include "ui/following_cards.h"
#include "ui/min_width.h"
#include "ui/report_view_parts.h"

namespace qv {

namespace {

constexpr float kPageMinWidth = 560;
constexpr float kSpaceAfterHeader = 8, kSpaceAfterNameBlock = 10, kSpaceAfterCard = 8;
constexpr float kSpaceBeforeRefresh = 8;
constexpr float kSpaceAboveTable = 4, kSpaceAboveChart = 6;
constexpr float kNameFieldWidth = 300;
constexpr float kKindIconSide = 14, kTitleSize = 15;
constexpr float kColumnGap = 24, kRowGap = 4;
constexpr float kChangeIconSide = 14, kChangeIconGap = 3;

constexpr const char* kHeaderTip =
    "A snapshot is saved once a day, so you can see how stars, followers and downloads change. "
    "Changes appear after the second day. Click a metric to see its history chart.";
constexpr const char* kNameTip =
    "Follows this name on GitHub, npm, PyPI and crates.io. Sites where it doesn't exist are "
    "skipped. Use the star on any report to follow other users and packages.";
constexpr const char* kChartTip = "The history chart appears once there are two days of snapshots.";
// The last three titles stand in the order of kChangeDays, because a row's changes[k] is measured
// and drawn in column 2 + k.
constexpr std::array<const char*, 5> kColumnTitles = {"Metric", "Now", "1 day", "7 days",
                                                      "30 days"};

float spacing_x() {
    return ImGui::GetStyle().ItemSpacing.x;
}
float spacing_y() {
    return ImGui::GetStyle().ItemSpacing.y;
}

Rgba strong(const Theme& theme) {
    return theme.palette().tone13;
}
Rgba weak(const Theme& theme) {
    return theme.palette().tone11;
}

// The empty colour is enough here because the text is only measured, not painted.
float text_width(const Theme& theme, TextStyle style, std::string_view text) {
    return rich_text_size(styled_text(theme, style, std::string(text), Rgba{})).x;
}

// The top of an item of the given height centred on a line.
float centred(float top, float line, float height) {
    // Rounding down keeps the offset a whole number: a 15 high item on a 24 high line starts 4
    // below the top, not 4.5. An item taller than the line starts above it.
    return top + std::floor((line - height) / 2.0f);
}

// The title row: the tallest of its controls, the spinner while the item refreshes.
float title_row_height(bool running) {
    return running ? std::max(kIconButtonHeight, kStyle.interact_min_height) : kIconButtonHeight;
}

// The one source for the height of a metric row: the name button, the change cells, the stripes
// and table_height use it, so they stay aligned.
float metric_row_height() {
    return kStyle.interact_min_height;
}

// Counts one gap per row: three rows have one gap under the titles and two between the rows. The
// stripe of a last row with an even index reaches half a gap below this height.
float table_height(std::size_t rows) {
    return text_style(TextStyle::Small).size +
           static_cast<float>(rows) * (metric_row_height() + kRowGap);
}

// Used for cards out of view, so it has to agree with the room history_chart takes when the card
// is drawn.
float chart_height() {
    return kChartTitleSize + spacing_y() + kChartTitleGap + kPlainPlotHeight;
}

// Measures the same text, in the same style, that followed_card_ui prints, wrapped at the card's
// inner width.
float error_height(const Theme& theme, const std::string& error, float width) {
    const RichText t =
        styled_text(theme, TextStyle::Small, "Last update failed: " + error, kFallColour);
    ImFont* font = font_or_current(t.font);
    const char* begin = t.text.data();
    // ImGui takes a wrap width of 0 as no wrapping at all, and the inner width can be 0 on a very
    // narrow page; the lower bound of 1 keeps the text wrapped. The result is at least one line
    // high.
    return std::max(
        font->CalcTextSizeA(t.size, FLT_MAX, std::max(width, 1.0f), begin, begin + t.text.size()).y,
        t.size);
}

// How high the card's frame is, margins included, without drawing it: the cards out of view
// only take their room.
float card_height(const Theme& theme, FollowedCard& card, const Followed& item,
                  const std::optional<std::string>& metric, bool running, float inner_width) {
    // ImGui puts this spacing between items that follow each other, so each further part of the
    // card adds it once.
    const float gap = spacing_y();
    float h = title_row_height(running);
    if (item.last_error) h += gap + error_height(theme, *item.last_error, inner_width);
    if (!card.has_data) {
        h += gap + text_style(TextStyle::Body).size;
    } else {
        // Uses the stored count of metrics instead of the rows, so that measuring a card does not
        // force its table to be worked out.
        h += gap + kSpaceAboveTable + table_height(card.metric_count);
        // Without a metric the card ends after the table. With one, either the chart or the small
        // tip that stands in for it takes the room.
        if (metric)
            h += gap + kSpaceAboveChart +
                 (FollowingCache::chart_shown(card, item, *metric) ? chart_height() : kInfoTipSide);
    }
    // The card's margin lies above and below the content.
    return h + 2 * kCardMargin;
}

void following_header_ui(const Theme& theme, const std::vector<Followed>& followed,
                         const std::set<std::string>& in_flight, std::optional<Action>& action) {
    const float spin = kStyle.interact_min_height;
    const ImVec2 button = icon_text_button_size(theme, "Refresh now");
    // The row is as high as the taller of spinner and button, whichever of them shows, so the page
    // below does not move when a refresh starts or ends.
    FlowRow row(std::max(spin, button.y));
    const RichText title = styled_text(theme, TextStyle::Heading, "Following", strong(theme));
    row.next(rich_text_size(title));
    (void)rich_label(title);
    row.next(ImVec2(kInfoTipSide, kInfoTipSide));
    (void)info_tip(theme, kHeaderTip);
    // Room before the refresh control on top of the spacing: an empty item between two spacings.
    row.next(ImVec2(kSpaceBeforeRefresh - spacing_x(), 0));
    // While at least one item is being refreshed, the spinner and the number of pending items take
    // the button's place, so a refresh of the whole list cannot be started here.
    if (!in_flight.empty()) {
        row.next(ImVec2(spin, spin));
        (void)spinner(theme);
        const RichText label = styled_text(
            theme, TextStyle::Body, "updating " + std::to_string(in_flight.size()) + "\xE2\x80\xA6",
            weak(theme));
        row.next(rich_text_size(label));
        (void)rich_label(label);
    } else {
        row.next(button);
        if (icon_text_button(theme, Icon::Refresh, "Refresh now", false).clicked)
            action = act::Refresh{followed};
    }
    row.end();
}

void follow_me_ui(App& app, const Theme& theme, std::optional<Action>& action) {
    {
        FlowRow row(kInfoTipSide);
        const RichText label = styled_text(theme, TextStyle::Body, "Your username", strong(theme));
        row.next(rich_text_size(label));
        (void)rich_label(label);
        row.next(ImVec2(kInfoTipSide, kInfoTipSide));
        (void)info_tip(theme, kNameTip);
        row.end();
    }
    const ImVec2 button = icon_text_button_size(theme, "Follow me on all sites");
    const float field = ImGui::GetFrameHeight();
    // One height for field and button, taken from the taller of the two.
    FlowRow row(std::max(field, button.y));
    row.next(ImVec2(kNameFieldWidth, field));
    ImGui::SetNextItemWidth(kNameFieldWidth);
    {
        // The block limits the look to the field, so it is gone before the button is drawn. The id
        // given here is the one the field itself uses.
        const FieldLook look(theme, FieldLook::Kind::TextField, "##my_username");
        (void)ImGui::InputTextWithHint("##my_username",
                                       "the name you use on GitHub / npm / PyPI / crates.io",
                                       &app.store.my_username);
    }
    // The field lets go of the focus on Enter, Tab or a click elsewhere; each time the name is
    // saved, edited or not. Only Enter also follows it.
    const bool enter = deactivated_by_enter();
    // ImGui answers this for the item drawn last, so the test has to stay after the name field and
    // before the button.
    if (ImGui::IsItemDeactivated()) {
        // A failed save is not shown: the name stays in memory for the next save.
        if (app.env) (void)app.env->save_store(app.store);
        // Moves on whether or not the save worked. The name block is drawn before the cards are
        // fetched, so the cache is rebuilt within this same frame.
        ++app.store_revision;
    }
    row.next(button);
    // The button has to stand left of the "or": with enter first, the short circuit would skip
    // drawing it in the frame in which Enter is pressed.
    if (icon_text_button(theme, Icon::Star, "Follow me on all sites", false, kNoteColour).clicked ||
        enter)
        action = act::FollowMeEverywhere{};
    row.end();
}

// From the right edge leftwards: Unfollow, Refresh or the spinner, the snapshot summary.
// Returns the left edge of what it drew.
float card_actions_ui(const Theme& theme, std::optional<Action>& action, const FollowedCard& card,
                      bool running, const Followed& item, float top, float line, float right) {
    const float gap = spacing_x();
    // x is the left edge of the control placed last. Each further control first moves it left by a
    // gap and its own width, then draws there.
    float x = right - kIconButtonWidth;
    ImGui::SetCursorScreenPos(ImVec2(x, centred(top, line, kIconButtonHeight)));
    if (icon_button(theme, Icon::Close, "Unfollow").clicked) action = act::Unfollow{card.key};
    // The spinner replaces the Refresh button while this item is being refreshed; Unfollow stays
    // available.
    if (running) {
        const float spin = kStyle.interact_min_height;
        x -= gap + spin;
        ImGui::SetCursorScreenPos(ImVec2(x, centred(top, line, spin)));
        (void)spinner(theme);
    } else {
        x -= gap + kIconButtonWidth;
        ImGui::SetCursorScreenPos(ImVec2(x, centred(top, line, kIconButtonHeight)));
        if (icon_button(theme, Icon::Refresh, "Refresh").clicked)
            action = act::Refresh{std::vector<Followed>{item}};
    }
    // An item without snapshots has no summary; x then stays at the refresh control and the title
    // gains the room.
    if (!card.summary.empty()) {
        const RichText label = styled_text(theme, TextStyle::Small, card.summary, weak(theme));
        const ImVec2 size = rich_text_size(label);
        x -= gap + size.x;
        ImGui::SetCursorScreenPos(ImVec2(x, centred(top, line, size.y)));
        (void)rich_label(label);
    }
    return x;
}

void card_title_row_ui(const Theme& theme, const Followed& item, std::optional<Action>& action,
                       const FollowedCard& card, bool running, const UrlOpener& open_url) {
    const float gap = spacing_x();
    // The same height card_height counts for this row, with the actions and the title centred on
    // it.
    const float line = title_row_height(running);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float right = start.x + ImGui::GetContentRegionAvail().x;
    // The right-aligned part goes first, so that a long title is cut before it.
    const float actions = card_actions_ui(theme, action, card, running, item, start.y, line, right);
    // Drawing the actions left the cursor at the right side; the left part has to start again from
    // the row's origin.
    ImGui::SetCursorScreenPos(start);

    FlowRow row(line);
    row.next(ImVec2(kBadgeSide, kBadgeSide));
    (void)site_badge(theme, item.source);
    row.next(ImVec2(kKindIconSide, kKindIconSide));
    (void)icon_label(item.kind == Kind::User ? Icon::User : Icon::Package, kKindIconSide,
                     weak(theme));

    // Repeats the widths the row has just placed: badge, gap, kind icon, gap. An item added before
    // the title has to be added here too.
    const float title_x = start.x + kBadgeSide + gap + kKindIconSide + gap;
    // The title ends one gap before the actions and leaves space for the link button if there is
    // one. With the actions at 500, the title at 60, gaps of 8 and a 24 wide button, 500 - 8 - 60
    // - (8 + 24) leaves 400.
    const float room = actions - gap - title_x - (item.url.empty() ? 0.0f : gap + kIconButtonWidth);
    const RichText title = link_label(theme, item.title, kTitleSize, room);
    row.next(rich_text_size(title));
    // Draws the text link_label returned for the available room, so that the drawn title matches
    // the size reserved for it.
    if (link_text(theme, title.text, "Show full stats", kTitleSize).clicked) {
        // The braces start all sites as off; then only the item's own site is switched on, so the
        // search stays on the site and kind that are followed.
        Sources only{};
        only[static_cast<std::size_t>(item.source)] = true;
        action = act::RunSearch{SearchRequest{item.query, only, item.kind}};
    }
    if (!item.url.empty()) {
        row.next(ImVec2(kIconButtonWidth, kIconButtonHeight));
        // Opened at once through the callback; unlike the other controls of the row, this one sets
        // no action.
        if (icon_button(theme, Icon::ExternalLink, "Open page").clicked) open_url(item.url);
    }
    row.end();
}

// The widths of the table's five columns over its header and all its rows.
std::vector<float> column_widths(const Theme& theme, const std::vector<MetricRow>& rows) {
    std::vector<float> widths;
    // Starting from the titles keeps each column at least as wide as its heading, even when the
    // table has no rows.
    for (const char* title : kColumnTitles)
        widths.push_back(text_width(theme, TextStyle::Small, title));
    // Metric names are drawn as buttons, which have padding on both sides.
    const float padding = 2 * kStyle.button_padding_x;
    for (const MetricRow& row : rows) {
        widths[0] = std::max(widths[0], text_width(theme, TextStyle::Button, row.name) + padding);
        widths[1] = std::max(widths[1], text_width(theme, TextStyle::Body, row.value));
        for (std::size_t k = 0; k < row.changes.size(); ++k) {
            const ChangeCell& cell = row.changes[k];
            // The same condition change_cell_ui uses to paint a triangle. A rise or a fall needs
            // 14 + 3 = 17 more than its text; a dash or a 0 needs nothing extra.
            const bool icon = cell.trend && *cell.trend != Trend::Flat;
            widths[2 + k] =
                std::max(widths[2 + k], text_width(theme, TextStyle::Body, cell.text) +
                                            (icon ? kChangeIconSide + kChangeIconGap : 0.0f));
        }
    }
    return widths;
}

float table_width(const std::vector<float>& columns) {
    float w = 0;
    for (float c : columns) w += c;
    // Gaps lie only between columns: five columns have four gaps, 96 in all. The list must not be
    // empty, or the unsigned size() - 1 would wrap around; the callers pass widths that have been
    // measured.
    return w + kColumnGap * static_cast<float>(columns.size() - 1);
}

// A metric name that selects the card's chart: framed only while selected or hovered.
bool metric_button_ui(const Theme& theme, const std::string& name, bool selected, ImVec2 pos,
                      float width) {
    // The button is built from ImGui's internal calls because the table places it at an absolute
    // position instead of in the normal layout flow.
    const ImRect bb(pos, pos + ImVec2(width, metric_row_height()));
    const ImGuiID id = ImGui::GetID(name.data(), name.data() + name.size());
    // Registers the button without advancing the layout; metric_table_ui reserves the room of the
    // whole table at its end. A button that is clipped away is neither drawn nor clickable.
    if (!ImGui::ItemAdd(bb, id)) return false;
    ImGui::KeepAliveID(id);
    // Filled in by hand, since no ready-made widget supplies it; the hover text at the end works
    // from it.
    Response r;
    r.id = id;
    r.min = bb.Min;
    r.max = bb.Max;
    r.visible = true;
    r.clicked = ImGui::ButtonBehavior(bb, id, &r.hovered, &r.held);
    const ImGuiContext& g = *GImGui;
    // Keyboard focus counts only while ImGui shows its navigation highlight, so a click with the
    // mouse alone leaves no focus look behind.
    r.focused = g.NavId == id && !g.NavDisableHighlight;
    const Visuals v = theme.visuals();
    const WidgetVisuals& wv = v.of(widget_state(r.held, r.focused, r.clicked, r.hovered));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    Rgba ink = wv.text;
    if (selected || r.hovered || r.focused) {
        // Selection wins over hovering for the fill, and below for the text colour as well.
        dl->AddRectFilled(bb.Min, bb.Max, draw_colour(selected ? v.selection.fill : wv.weak_fill),
                          wv.rounding);
        dl->AddRect(bb.Min, bb.Max, draw_colour(wv.border), wv.rounding, 0, wv.border_width);
    }
    if (selected) ink = v.selection.stroke;
    const RichText label = styled_text(theme, TextStyle::Button, name, ink);
    paint_rich_text(
        dl,
        ImVec2(pos.x + kStyle.button_padding_x, centred(pos.y, metric_row_height(), label.size)),
        label);
    hover_text(r, "Show history");
    return r.clicked;
}

void change_cell_ui(const Theme& theme, const ChangeCell& cell, ImVec2 pos) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float line = metric_row_height();
    float x = pos.x;
    // The weak colour stays for a dash and for a flat 0; a rise or a fall replaces it.
    Rgba ink = weak(theme);
    if (cell.trend && *cell.trend != Trend::Flat) {
        const bool rise = *cell.trend == Trend::Rise;
        ink = rise ? kRiseColour : kFallColour;
        const ImVec2 icon(x, centred(pos.y, line, kChangeIconSide));
        paint_icon(dl, icon, icon + ImVec2(kChangeIconSide, kChangeIconSide),
                   rise ? Icon::TriangleUp : Icon::TriangleDown, draw_colour(ink));
        // Only a painted triangle shifts the text, by 17; other cells start at the column's left
        // edge.
        x += kChangeIconSide + kChangeIconGap;
    }
    const RichText label = styled_text(theme, TextStyle::Body, cell.text, ink);
    paint_rich_text(dl, ImVec2(x, centred(pos.y, line, label.size)), label);
}

// The striped grid of the newest snapshot's metrics with their changes.
void metric_table_ui(const Theme& theme, const std::vector<MetricRow>& rows,
                     const std::vector<float>& columns, const std::optional<std::string>& metric,
                     std::optional<Action>& action, const std::string& key) {
    // The two ids keep equal metric names in different cards apart, as the name buttons derive
    // their ids from the name within this scope. Both have to be popped again at the end.
    ImGui::PushID("follow");
    ImGui::PushID(key.data(), key.data() + key.size());
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    // Everything in the table is placed relative to this point, not by ImGui's layout.
    const ImVec2 origin = w->DC.CursorPos;
    std::array<float, kColumnTitles.size()> x{};
    // Each column starts where the one before it ends, plus the gap: widths of 80 and 50 put the
    // first three columns at 0, 104 and 178 from the origin.
    for (std::size_t c = 0; c < x.size(); ++c)
        x[c] = c == 0 ? origin.x : x[c - 1] + columns[c - 1] + kColumnGap;
    const float width = table_width(columns);
    ImDrawList* dl = w->DrawList;
    for (std::size_t c = 0; c < x.size(); ++c)
        paint_rich_text(dl, ImVec2(x[c], origin.y),
                        styled_text(theme, TextStyle::Small, kColumnTitles[c], strong(theme)));

    const float line = metric_row_height();
    const float body_top = origin.y + text_style(TextStyle::Small).size + kRowGap;
    const ImU32 stripe = draw_colour(theme.visuals().faint_bg);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const MetricRow& row = rows[k];
        // Rows repeat every line + 4. With a line of 24 and body_top at 100, row 2 starts at 156
        // and its stripe runs from 154 to 182, exactly one step of 28.
        const float top = body_top + static_cast<float>(k) * (line + kRowGap);
        // The first metric row and every second one after it lie on the faint background.
        if (k % 2 == 0)
            dl->AddRectFilled(ImVec2(origin.x, top - kRowGap / 2),
                              ImVec2(origin.x + width, top + line + kRowGap / 2), stripe);
        // The button is as wide as its own name, not as the column, so its frame fits closely
        // around the text.
        const float name_width =
            text_width(theme, TextStyle::Button, row.name) + 2 * kStyle.button_padding_x;
        // metric may be unset; it then equals no name and no row is selected.
        if (metric_button_ui(theme, row.name, row.name == metric, ImVec2(x[0], top), name_width))
            action = act::ShowMetric{key, row.name};
        const RichText value = styled_text(theme, TextStyle::Body, row.value, strong(theme));
        paint_rich_text(dl, ImVec2(x[1], centred(top, line, value.size)), value);
        for (std::size_t c = 0; c < row.changes.size(); ++c)
            change_cell_ui(theme, row.changes[c], ImVec2(x[2 + c], top));
    }
    // The cursor goes back to the origin so that the whole table can be reserved as a single item,
    // with the height card_height also counts.
    ImGui::SetCursorScreenPos(origin);
    ImGui::ItemSize(ImVec2(width, table_height(rows.size())));
    ImGui::PopID();
    ImGui::PopID();
}

void followed_card_ui(const Theme& theme, const std::optional<std::string>& metric,
                      const Followed& item, std::optional<Action>& action, FollowedCard& card,
                      bool running, const UrlOpener& open_url) {
    card_title_row_ui(theme, item, action, card, running, open_url);
    if (item.last_error)
        wrapped_label(styled_text(theme, TextStyle::Small,
                                  "Last update failed: " + *item.last_error, kFallColour));
    // Past this point the item has at least one snapshot, though that snapshot may hold no
    // metrics.
    if (!card.has_data) {
        (void)rich_label(styled_text(theme, TextStyle::Body, "No data yet.", weak(theme)));
        return;
    }
    add_space(kSpaceAboveTable);
    const std::vector<MetricRow>& rows = FollowingCache::rows(card, item);
    // An empty list means not measured yet. The widths are then kept in the card until the cache
    // builds its cards anew, so the texts are not measured on each frame.
    if (card.columns.empty()) card.columns = column_widths(theme, rows);
    metric_table_ui(theme, rows, card.columns, metric, action, card.key);
    // No metric means the newest snapshot holds none: the table shows only its titles and there is
    // nothing to chart.
    if (!metric) return;
    const std::vector<DayPoint>& points = FollowingCache::series(card, item, *metric);
    add_space(kSpaceAboveChart);
    // The same limit as in chart_shown, which card_height relies on to choose between the chart's
    // height and the tip's.
    if (points.size() >= 2)
        (void)history_chart(theme, card.key, *metric + ": history", points, false);
    else
        (void)info_tip(theme, kChartTip);
}

}  // namespace

std::optional<Action> following_view(App& app, const Theme& theme, const UrlOpener& open_url) {
    MinWidth page(kPageMinWidth);
    std::optional<Action> action;
    // The one action is passed through all parts of the page, and each control that is used
    // overwrites it.
    following_header_ui(theme, app.store.followed, app.in_flight, action);
    add_space(kSpaceAfterHeader);
    {
        Card frame(theme);
        follow_me_ui(app, theme, action);
    }
    add_space(kSpaceAfterNameBlock);
    if (app.store.followed.empty()) {
        (void)rich_label(styled_text(theme, TextStyle::Body, "Nothing followed yet.", weak(theme)));
        return action;
    }
    // Created on the first frame that has something to show, then kept in app across frames.
    if (!app.following_cache) app.following_cache = std::make_shared<FollowingCache>();
    // The cards match the store's items in order and number, which lets one index serve both in
    // the loop. Unfollowing does not disturb it, as that is only returned as an action.
    std::vector<FollowedCard>& cards = app.following_cache->cards(app.store, app.store_revision);
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const Followed& item = app.store.followed[i];
        FollowedCard& card = cards[i];
        const bool running = app.in_flight.contains(card.key);
        const std::optional<std::string> metric = chosen_metric(item, app.chart_metric, card.key);
        // The lower bound keeps the inner width from going negative when hardly any room is left.
        const float avail = std::max(ImGui::GetContentRegionAvail().x, 2 * kCardMargin);
        const float inner = avail - 2 * kCardMargin;
        ImVec2 size(avail, card_height(theme, card, item, metric, running, inner));
        // The column widths are known only once the card has been drawn. From then on a table
        // wider than the page also counts while the card is out of view, so the horizontal scroll
        // range keeps its size.
        if (!card.columns.empty())
            size.x = std::max(size.x, table_width(card.columns) + 2 * kCardMargin);
        // Tests the rectangle of this size at the cursor, before anything of the card is drawn.
        if (ImGui::IsRectVisible(size)) {
            std::optional<Action> card_action;
            {
                Card frame(theme);
                followed_card_ui(theme, metric, item, card_action, card, running, open_url);
            }
            // Assigned only when the card produced an action, so an untouched card does not erase
            // an earlier one.
            if (card_action) action = std::move(card_action);
        } else {
            // Takes the same room as the drawn card, so the scroll range and the positions of the
            // cards below stay put.
            ImGui::Dummy(size);
        }
        add_space(kSpaceAfterCard);
    }
    return action;
}

}  // namespace qv
