/*
 * Draws the History page afresh each frame and hands back what the user clicked, without changing
 * the history itself. history_view sets the minimum width, draws the header, then walks the
 * entries in stored order and adds a caption wherever the day differs from the previous entry's.
 * Header and rows write their clicks into one shared action, so a later write in the same frame
 * replaces an earlier one.
 */
#include "ui/history_view.h"

#include <imgui_internal.h>

#include <algorithm>

#include "text.h"
#include "track.h"
#include "ui/min_width.h"
#include "ui/row_layout.h"
#include "ui/widgets.h"

namespace qv {

namespace {

// Puts the layout position below a row drawn from `top`, `height` high.
void end_row(ImVec2 top, float height) {
    // Placing the items has moved the layout position, so it returns to the top before the row's
    // height is added.
    ImGui::SetCursorScreenPos(top);
    ImGui::ItemSize(ImVec2(0, height));
}

}  // namespace

std::string entry_day(std::string_view at) {
    return date_part(at);
}

std::string entry_time(std::string_view at) {
    constexpr std::size_t kFrom = 11;
    // Byte 11 is the first after a 10-byte date and the blank, so a 16-byte text ending in 14:30
    // gives "14:30". A shorter text gives nothing, and so does one where byte 11 continues a UTF-8
    // character (top bits 10).
    if (at.size() <= kFrom || (static_cast<unsigned char>(at[kFrom]) & 0xC0) == 0x80) return {};
    return std::string(at.substr(kFrom));
}

std::string day_label(std::string_view day, std::string_view today) {
    const auto date = parse_day(day);
    const auto now = parse_day(today);
    // Both texts must parse before they are compared; otherwise, and for any other day, the text
    // is shown unchanged.
    if (date && now) {
        if (*date == *now) return "TODAY";
        if (*date == *now - 1) return "YESTERDAY";
    }
    return std::string(day);
}

void history_header_ui(const Theme& theme, bool has_entries, std::optional<Action>& action) {
    const float button_height = icon_text_button_height(kStyle.interact_min_height);
    const RichText title =
        styled_text(theme, TextStyle::Heading, "History", theme.visuals().strong_text());
    // The button is 30 high and sets the row's height; without entries only the title counts.
    const float height = has_entries ? std::max(button_height, title.size) : title.size;
    const ImVec2 top = ImGui::GetCursorScreenPos();
    RowLayout row(top.x, top.y + height / 2);
    row.next(title.size);
    (void)rich_label(title);
    row.advance();
    row.next(kInfoTipSide);
    (void)info_tip(theme, "Your past searches (last 200). Click one to run it again.");
    row.advance();
    row.space(8);
    if (has_entries) {
        row.next(button_height);
        if (icon_text_button(theme, Icon::Trash, "Clear all", false).clicked)
            action = act::ClearHistory{};
    }
    end_row(top, height);
}

void history_row_ui(const Theme& theme, const Entry& entry, std::size_t index, float right,
                    std::optional<Action>& action) {
    const Rgba weak = theme.visuals().weak_text;
    const float height = kIconButtonHeight;
    const ImVec2 top = ImGui::GetCursorScreenPos();
    RowLayout row(top.x, top.y + height / 2);

    const RichText time = styled_text(theme, TextStyle::Monospace, entry_time(entry.at), weak);
    row.next(time.size);
    (void)rich_label(time);
    row.advance();

    constexpr float kKindIcon = 14;
    row.next(kKindIcon);
    (void)icon_label(entry.kind == Kind::User ? Icon::User : Icon::Package, kKindIcon, weak);
    row.advance();

    // A long query is cut so that its badges and the remove icon keep their room: the link
    // would otherwise lie under the icon and take its clicks.
    const float spacing = kStyle.item_spacing_x;
    const auto badges = std::count(entry.sources.begin(), entry.sources.end(), true);
    // Three badges take 3 * (18 + 8) = 78 and the remove icon 26 + 8 = 34, so the query gets the
    // distance from row.x() to right, less 112. The time and kind icon must have advanced row.x()
    // before this.
    const float room = right - kIconButtonWidth - spacing -
                       static_cast<float>(badges) * (kBadgeSide + spacing) - row.x();
    const RichText query = link_label(theme, entry.query, 0, room);
    row.next(query.size);
    // The link may show a shortened text, but the search repeats the full query with the entry's
    // own sources and kind.
    if (link_text(theme, query.text, "Search again").clicked)
        action = act::RunSearch{SearchRequest{entry.query, entry.sources, entry.kind}};
    row.advance();

    for (Site site : kAllSites) {
        if (!entry.sources[static_cast<std::size_t>(site)]) continue;
        row.next(kBadgeSide);
        (void)site_badge(theme, site);
        row.advance();
    }

    ImGui::SetCursorScreenPos(ImVec2(right - kIconButtonWidth, row.middle() - height / 2));
    // The index counts in the list as drawn, so it names the right entry only while that list is
    // unchanged.
    if (icon_button(theme, Icon::Close, "Remove from history").clicked)
        action = act::RemoveHistory{index};
    end_row(top, height);
}

std::optional<Action> history_view(const Theme& theme, const History& history,
                                   std::string_view today) {
    // The page is at least this wide; a narrower panel scrolls sideways.
    MinWidth page(kHistoryMinWidth);
    std::optional<Action> action;
    // Must be read after MinWidth has widened the content region: in a panel 400 wide, right still
    // lies 560 from the left edge.
    const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;

    history_header_ui(theme, !history.entries.empty(), action);
    add_space(8);
    if (history.entries.empty()) {
        (void)rich_label(
            styled_text(theme, TextStyle::Body, "No searches yet.", theme.visuals().weak_text));
    } else {
        // Groups follow the list: a day that comes back after another one starts a new group.
        std::string previous;
        for (std::size_t i = 0; i < history.entries.size(); ++i) {
            const Entry& entry = history.entries[i];
            std::string day = entry_day(entry.at);
            if (day != previous) {
                add_space(8);
                (void)rich_label(styled_text(theme, TextStyle::Small, day_label(day, today),
                                             theme.visuals().strong_text()));
                ImGui::Separator();
                previous = std::move(day);
            }
            history_row_ui(theme, entry, i, right, action);
        }
    }
    return action;
}

}  // namespace qv
