/*
 * Draws one slot's report page: a spinner row while loading, an error after a failure, otherwise
 * header, note, tiles, sections and item table from top to bottom. report_view picks the branch
 * and passes one optional action by reference to the header and the item table, so a click comes
 * back as its return value. The pieces share ImGui's screen cursor. Those that set things side by
 * side move it freely, then go back and claim the used area with a single ItemSize, so that the
 * next piece starts below. FlowRow does this for whole lines, which is why end() must follow its
 * last item.
 */
#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/report_view.h"

#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "platform/browser.h"
#include "ui/chart.h"
#include "ui/min_width.h"
#include "ui/report_view_parts.h"

namespace qv {

namespace {

// The available width shrinks as the cursor moves right, so the sum gives the same edge from
// anywhere on a line.
float right_edge() {
    return ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
}

void sections_ui(const Theme& theme, Site site, const std::vector<Section>& sections) {
    for (const Section& section : sections) {
        if (const auto* chart = std::get_if<Chart>(&section)) {
            (void)history_chart(theme, site_label(site), chart->title, chart->points, true);
        } else if (const auto& bars = std::get<Bars>(section); !bars.items.empty()) {
            {
                // The inner block ends the card's lifetime before the space below is added.
                Card card(theme);
                bar_list_ui(theme, bars.title, bars.items, kBarNameColumn, kBarValueColumn,
                            bar_scale(bars.items), is_percent_title(bars.title));
            }
            // Together with the space after the branches this leaves 12 + 12 = 24 points below a
            // bar list, against 12 below a chart. An empty bar list gets no card but still takes
            // the 12.
            add_space(kSectionAfter);
        }
        add_space(kSectionAfter);
    }
}

}  // namespace

// The function object is built on the first call and lives until the program ends, so the returned
// reference stays valid as report_view's default argument.
const UrlOpener& browser_opener() {
    static const UrlOpener opener = [](const std::string& url) { (void)open_in_browser(url); };
    return opener;
}

RichText body_text(const Theme& theme, std::string_view text, Rgba colour) {
    return styled_text(theme, TextStyle::Body, text, colour);
}

// Measures and paints with the same font, size and wrap width, so the space claimed matches the
// lines drawn. It registers as one item, and callers read its bottom edge through GetItemRectMax
// right afterwards.
void wrapped_label(const RichText& t) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (w->SkipItems) return;
    ImFont* font = font_or_current(t.font);
    const ImVec2 pos = w->DC.CursorPos;
    // ImGui takes a wrap width of zero as no wrapping, hence the floor of 1 when the cursor is at
    // or past the edge.
    const float wrap = std::max(right_edge() - pos.x, 1.0f);
    const char* begin = t.text.data();
    const char* end = begin + t.text.size();
    const ImVec2 size = font->CalcTextSizeA(t.size, FLT_MAX, wrap, begin, end);
    // An empty text still takes the height of one line.
    const ImRect bb(pos, pos + ImVec2(size.x, std::max(size.y, t.size)));
    // The space is claimed before the visibility test, so a label scrolled out of view keeps its
    // place and only the painting is skipped.
    ImGui::ItemSize(bb);
    if (!ImGui::ItemAdd(bb, 0)) return;
    w->DrawList->AddText(font, t.size, pos, draw_colour(t.colour), begin, end, wrap);
}

FlowRow::FlowRow(float line_height, bool wrap, float spacing)
    : line_height_(line_height), spacing_(spacing), wrap_(wrap) {
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    left_ = x_ = pos.x;
    top_ = pos.y;
    right_ = right_edge();
}

// x_ is the left edge of the last item, not the next free position; its width and the spacing are
// added here, once the next item is known. The first item is placed even when it is wider than the
// line, so no empty line comes before it.
void FlowRow::next(ImVec2 size) {
    if (any_) x_ += last_.x + spacing_;
    if (wrap_ && any_ && x_ + size.x > right_) {
        x_ = left_;
        // The finished line's extra height pushes this one down and is then cleared, as it belongs
        // to that line alone.
        top_ += line_height_ + extra_ + ImGui::GetStyle().ItemSpacing.y;
        extra_ = 0;
    }
    any_ = true;
    last_ = size;
    // A 20-point item on a 28-point line starts 4 points down; floor drops the half point an odd
    // difference would give.
    ImGui::SetCursorScreenPos(ImVec2(x_, top_ + std::floor((line_height_ - size.y) / 2.0f)));
}

// Works out the same start that next() would use for another item on this line. The result can be
// zero or negative when the line is full.
float FlowRow::room() const {
    const float x = any_ ? x_ + last_.x + spacing_ : x_;
    return right_ - x;
}

// Keeps the largest value, so several tall items on one line don't add up.
void FlowRow::grow(float extra) {
    extra_ = std::max(extra_, extra);
}

// Drawing the items left the cursor at the last one. Going back to the last line's start and
// claiming its full height makes the following content clear the tallest item. The width is 0
// because the items have reported their own.
void FlowRow::end() {
    ImGui::SetCursorScreenPos(ImVec2(left_, top_));
    ImGui::ItemSize(ImVec2(0, line_height_ + extra_));
}

void loading_row_ui(const Theme& theme, Site site) {
    const RichText label =
        body_text(theme, "Fetching " + std::string(site_label(site)) + " stats\xE2\x80\xA6",
                  theme.visuals().text());
    const float spin = kStyle.interact_min_height;
    FlowRow row(spin);
    row.next(ImVec2(spin, spin));
    (void)spinner(theme);
    row.next(rich_text_size(label));
    (void)rich_label(label);
    row.end();
}

void failure_row_ui(const Theme& theme, Site site) {
    const RichText label = body_text(theme, std::string(site_label(site)) + " lookup failed",
                                     theme.visuals().strong_text());
    FlowRow row(kBadgeSide);
    row.next(ImVec2(kBadgeSide, kBadgeSide));
    (void)site_badge(theme, site);
    row.next(rich_text_size(label));
    (void)rich_label(label);
    row.end();
}

void report_header_ui(const Theme& theme, Site site, const Report& report, const Followed* item,
                      std::optional<Action>& action, const UrlOpener& open_url) {
    const float button_height = icon_text_button_height(kStyle.interact_min_height);
    FlowRow row(button_height, true);
    row.next(ImVec2(kBadgeSide, kBadgeSide));
    (void)site_badge(theme, site);

    const TextStyleSpec heading = text_style(TextStyle::Heading);
    const RichText title{report.title, theme.fonts.get(TextStyle::Heading), heading.size,
                         theme.visuals().text(), 0.0f};
    const ImVec2 title_size = rich_text_size(title);
    // With less than a point left, the width of 1 makes next() start a new line, and the title
    // then wraps across that line.
    const float room = std::max(row.room(), 1.0f);
    if (title_size.x <= room) {
        row.next(title_size);
        (void)rich_label(title);
    } else {
        // Too wide for the rest of the line: the title wraps there onto further lines, its
        // first line where a one-line title would be, and the line grows by the others.
        row.next(ImVec2(room, title_size.y));
        // Read before drawing, because wrapped_label moves the cursor. A title of three 20-point
        // lines ends 60 below this, so the line grows by 60 - 20 = 40.
        const float top = ImGui::GetCursorScreenPos().y;
        wrapped_label(title);
        row.grow(ImGui::GetItemRectMax().y - top - title_size.y);
    }

    if (!report.url.empty()) {
        // The size must be measured for the same text that is drawn, since next() decides from it
        // whether the button moves to a new line.
        row.next(icon_text_button_size(theme, "Open page"));
        if (icon_text_button(theme, Icon::ExternalLink, "Open page", false).clicked)
            open_url(report.url);
    }
    if (!report.is_search_results) {
        // A null item means the search isn't followed. The item only selects the look; a click
        // asks for a toggle and leaves the store untouched here.
        const bool following = item != nullptr;
        const std::string_view text = following ? "Following" : "Follow";
        row.next(icon_text_button_size(theme, text));
        const Response r = icon_text_button(theme, following ? Icon::StarFilled : Icon::Star, text,
                                            following, kNoteColour);
        hover_text(r, "Save a snapshot every day to track changes");
        if (r.clicked) action = act::ToggleFollow{site};
    }
    row.end();
}

void report_note_ui(const Theme& theme, std::string_view note) {
    const TextStyleSpec small = text_style(TextStyle::Small);
    constexpr float kIcon = 14;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    (void)icon_label(Icon::Info, kIcon, kNoteColour);
    // The text runs beside the icon, centred on the icon's line when it takes one line.
    const float x = start.x + kIcon + ImGui::GetStyle().ItemSpacing.x;
    ImGui::SetCursorScreenPos(ImVec2(x, start.y + (kIcon - small.size) / 2.0f));
    // The group becomes the last item when it ends, so its rectangle gives the bottom of the
    // wrapped note.
    ImGui::BeginGroup();
    wrapped_label(styled_text(theme, TextStyle::Small, note, kNoteColour));
    ImGui::EndGroup();
    // The taller of icon and text sets the height: a one-line note still takes the icon's 14
    // points, a longer one its own.
    const float bottom = std::max(ImGui::GetItemRectMax().y, start.y + kIcon);
    ImGui::SetCursorScreenPos(start);
    ImGui::ItemSize(ImVec2(0, bottom - start.y));
}

// Each row is a name column, a track and a value column. The caller supplies the scale, which must
// not be zero because bar lengths are divided by it; bar_scale gives at least 1.
void bar_list_ui(const Theme& theme, std::string_view title, const std::vector<Bar>& bars,
                 float name_width, float value_width, double scale, bool percent) {
    semibold_label(theme, title);
    const Palette p = theme.palette();
    ImFont* font = font_or_current(theme.fonts.get(Family::Proportional, kBarTextSize));
    const ImU32 name_ink = draw_colour(p.tone13), value_ink = draw_colour(p.tone11);
    const ImU32 track_fill = draw_colour(scale_colour(p.tone10, 0.6f));
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    for (const Bar& bar : bars) {
        const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
        const ImVec2 pos = w->DC.CursorPos;
        const ImRect bb(pos, pos + ImVec2(width, kBarRowHeight));
        ImGui::ItemSize(bb);
        // Rows out of view stop here, after claiming their height and before the clip rectangle is
        // pushed, so push and pop stay paired.
        if (!ImGui::ItemAdd(bb, 0)) continue;
        Response r;
        r.min = bb.Min;
        r.max = bb.Max;
        r.hovered = ImGui::ItemHoverable(bb, 0);
        ImDrawList* dl = w->DrawList;
        dl->PushClipRect(bb.Min, bb.Max, true);
        const float x0 = bb.Min.x, m = bb.GetCenter().y;
        const std::string name = bar_row_name(bar.name);
        dl->AddText(font, kBarTextSize, ImVec2(x0, m - kBarTextSize / 2.0f), name_ink, name.c_str(),
                    name.c_str() + name.size());
        // A row 600 wide with columns of 180 and 90 has a track of 330. At 280 only 10 would
        // remain, so the track keeps its minimum of 20 and the clip rectangle cuts what runs past
        // the row.
        const float track = std::max(width - name_width - value_width, kBarTrackMinWidth);
        const ImVec2 track_min(x0 + name_width, bb.Min.y + kBarTrackInset);
        const float track_bottom = bb.Max.y - kBarTrackInset;
        dl->AddRectFilled(track_min, ImVec2(track_min.x + track, track_bottom), track_fill,
                          kBarRounding);
        // On a 330-point track a value of 50 at scale 200 gives 82.5 points, and a value of 0
        // still shows 4.
        const float length = bar_length(bar.value, scale, track);
        dl->AddRectFilled(track_min, ImVec2(track_min.x + length, track_bottom),
                          draw_colour(scale_colour(opaque(theme.accent), r.hovered ? 1.0f : 0.8f)),
                          kBarRounding);
        const std::string value = bar_value_text(bar.value, percent);
        dl->AddText(font, kBarTextSize,
                    ImVec2(track_min.x + track + 10.0f, m - kBarTextSize / 2.0f), value_ink,
                    value.c_str(), value.c_str() + value.size());
        dl->PopClipRect();
        hover_text(r, bar_hover_text(bar, percent));
    }
}

std::optional<Action> report_view(const Theme& theme, const SiteSlot& slot,
                                  const std::optional<SearchRequest>& current_search,
                                  std::string& items_filter, const Store& store,
                                  const UrlOpener& open_url) {
    // Lives until the function returns, so it spans the early returns as well.
    MinWidth page(kReportMinWidth);
    if (std::holds_alternative<SlotLoading>(slot.state)) {
        loading_row_ui(theme, slot.site);
        return std::nullopt;
    }
    if (const auto* failed = std::get_if<SlotFailed>(&slot.state)) {
        failure_row_ui(theme, slot.site);
        wrapped_label(body_text(theme, failed->error, kFallColour));
        return std::nullopt;
    }
    // Loading and failed have returned by now; std::get would throw if the slot held anything but
    // a finished report.
    const Report& report = std::get<SlotDone>(slot.state).report;
    // Without a current search there is no key to look up, so the page is drawn as not followed
    // and the tiles get no item to compare with.
    const Followed* item =
        current_search
            ? find_item(store, item_key(slot.site, current_search->kind, current_search->query))
            : nullptr;
    std::optional<Action> action;
    report_header_ui(theme, slot.site, report, item, action, open_url);
    if (!report.subtitle.empty())
        wrapped_label(body_text(theme, report.subtitle, theme.palette().tone11));
    if (report.note) report_note_ui(theme, *report.note);
    add_space(kSpaceAboveTiles);
    if (!report.stats.empty()) metric_tiles_ui(theme, report.stats, item);
    sections_ui(theme, slot.site, report.sections);
    if (!report.rows.empty()) {
        Card card(theme);
        // Gets the same action the header may have set, so a later write in this frame replaces
        // the earlier one.
        report_items_ui(theme, report, items_filter, slot.site, action, open_url);
    }
    return action;
}

}  // namespace qv
