/*
 * Works in two passes: a layout computed from the app state alone, then drawing that puts each row
 * where the layout says. Both passes depend on the same flags and size constants, so a change to a
 * row's contents needs the matching change in its height. Clicks write straight into the app's
 * sources, status and selected tab. The current ImGui font must be the same in both passes, as its
 * size enters the row heights.
 */
#include "ui/sub_bar.h"

#include <algorithm>

#include "ui/widgets.h"

namespace qv {

namespace {

// The check boxes match the badges beside them rather than the full widget height.
constexpr float kCheckBoxPaddingY = 2;
// A separator line takes this much room, on top of the spacing around it.
constexpr float kSeparatorRoom = 6;
constexpr float kStatusIcon = 14;

// ImGui makes a check box as high as the font plus the vertical frame padding twice, so a 15 point
// font gives 19. This holds only while the same padding is pushed around the boxes, as
// site_chips_ui does.
float check_box_side() {
    return ImGui::GetFontSize() + 2 * kCheckBoxPaddingY;
}

struct TabLook {
    Icon icon;
    Rgba colour;
};

// Any state other than done or failed gets the dots in the weak text colour.
TabLook tab_look(const Theme& theme, const SlotState& state) {
    if (std::holds_alternative<SlotDone>(state)) return {Icon::Check, kRiseColour};
    if (std::holds_alternative<SlotFailed>(state)) return {Icon::Error, kFallColour};
    return {Icon::Dots, theme.visuals().weak_text};
}

}  // namespace

bool sub_bar_shown(const App& app) {
    return app.view == View::Search || app.status.has_value();
}

SubBarLayout sub_bar_layout(const App& app) {
    SubBarLayout l;
    const float gap = kStyle.item_spacing_y;
    float y = kSubBarMarginY;
    bool first = true;
    // Stacks one block and returns its top. The gap goes before every block but the first, so none
    // is left over at the bottom: with a gap of 8 and chips 20 high, the chips start at 6 and the
    // status line at 6 + 20 + 8 = 34.
    const auto place = [&](float height) {
        if (!first) y += gap;
        first = false;
        const float top = y;
        y += height;
        return top;
    };
    l.chips = app.view == View::Search;
    if (l.chips) {
        // The tallest of the badge, the check box and the "Sources:" text, so that none sticks out
        // of the row.
        l.chips_height = std::max({kBadgeSide, check_box_side(), ImGui::GetFontSize()});
        l.chips_y = place(l.chips_height);
    }
    l.status = app.status.has_value();
    if (l.status) {
        l.status_height = std::max({kStatusIcon, ImGui::GetFontSize(), kIconButtonHeight});
        l.status_y = place(l.status_height);
    }
    // The tabs show on the search page only, under the chips, so a row is above the separator.
    l.tabs = l.chips && !app.results.empty();
    if (l.tabs) {
        // `place` returns the top of the room; half the room is added to put the line in its
        // middle.
        l.separator_y = place(kSeparatorRoom) + kSeparatorRoom / 2;
        l.tabs_height = icon_text_button_height(kStyle.interact_min_height);
        l.tabs_y = place(l.tabs_height);
    }
    // With no rows `y` is still the top margin, so 6 + 6 = 12 is raised to the minimum of 20.
    l.height = std::max(kSubBarMinHeight, y + kSubBarMarginY);
    return l;
}

void site_chips_ui(const Theme& theme, Sources& sources, RowLayout& row) {
    row.next(ImGui::GetFontSize());
    ImGui::TextUnformatted("Sources:");
    row.advance();
    // Both pushes must stay in step with the pop of two after the loop.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(ImGui::GetStyle().FramePadding.x, kCheckBoxPaddingY));
    // Square boxes like the badges; the theme's rounding would make them look like discs.
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, kBadgeRounding);
    for (Site site : kAllSites) {
        row.next(kBadgeSide);
        (void)site_badge(theme, site);
        row.advance();
        row.next(check_box_side());
        // ImGui needs a null-terminated string, which a string_view does not promise. The label is
        // also the box's ID, so service names must differ.
        const std::string label(site_label(site));
        {
            // The inner braces end the life of `look` right after its check box, before the row
            // moves on.
            const FieldLook look(theme, FieldLook::Kind::CheckBox, label.c_str());
            ImGui::Checkbox(label.c_str(), &sources[static_cast<std::size_t>(site)]);
        }
        row.advance();
        row.space(6);
    }
    ImGui::PopStyleVar(2);
}

void status_line_ui(const Theme& theme, const std::string& text, bool is_error,
                    std::optional<std::string>& status, RowLayout& row) {
    const Rgba colour = is_error ? kFallColour : theme.visuals().text();
    row.next(kStatusIcon);
    (void)icon_label(Icon::Info, kStatusIcon, colour);
    row.advance();
    const TextStyleSpec body = text_style(TextStyle::Body);
    row.next(body.size);
    (void)rich_label(styled_text(theme, TextStyle::Body, text, colour));
    row.advance();
    row.next(kIconButtonHeight);
    // Clears the message only; the error flag stays as it was.
    if (icon_button(theme, Icon::Close, "Dismiss").clicked) status.reset();
    row.advance();
}

void result_tabs_ui(const Theme& theme, const std::vector<SiteSlot>& results,
                    std::size_t& selected_tab, RowLayout& row, float height) {
    // `selected_tab` is an index into `results` and is not checked here: one past the end simply
    // leaves no tab marked.
    for (std::size_t i = 0; i < results.size(); ++i) {
        const TabLook look = tab_look(theme, results[i].state);
        row.next(height);
        if (icon_text_button(theme, look.icon, site_label(results[i].site), i == selected_tab,
                             look.colour)
                .clicked)
            selected_tab = i;
        row.advance();
    }
}

void sub_bar_ui(App& app, const Theme& theme, Area area) {
    // Taken once before drawing, so dismissing the status does not shift the tabs in this frame;
    // they move up at the next layout.
    const SubBarLayout l = sub_bar_layout(app);
    const float left = area.min.x + kSubBarMarginX;
    // Keeps a long message or many tabs out of the side margins; `true` also keeps the clip
    // rectangle already in force.
    ImGui::PushClipRect(ImVec2(left, area.min.y), ImVec2(area.max.x - kSubBarMarginX, area.max.y),
                        true);
    if (l.chips) {
        // Layout positions count from the bar's top, so the area's top is added, and the row is
        // given its middle: top 40, chips at 6 and 20 high give 56.
        RowLayout row(left, area.min.y + l.chips_y + l.chips_height / 2);
        site_chips_ui(theme, app.sources, row);
    }
    if (l.status) {
        // A copy: "Dismiss" clears the original while the row is drawn.
        const std::string text = *app.status;
        RowLayout row(left, area.min.y + l.status_y + l.status_height / 2);
        status_line_ui(theme, text, app.status_is_error, app.status, row);
    }
    if (l.tabs) {
        const float y = area.min.y + l.separator_y;
        ImGui::GetWindowDrawList()->AddLine(ImVec2(left, y), ImVec2(area.max.x - kSubBarMarginX, y),
                                            im_colour(theme.visuals().noninteractive.border));
        RowLayout row(left, area.min.y + l.tabs_y + l.tabs_height / 2);
        result_tabs_ui(theme, app.results, app.selected_tab, row, l.tabs_height);
    }
    ImGui::PopClipRect();
}

}  // namespace qv
