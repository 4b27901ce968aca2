/*
 * Draws the side panel in three stacked parts: the menu, the followed items and the latest
 * searches. One empty action is handed by reference through all three, and whichever part sees a
 * click or a finished drag fills it in. Since the lists are only read here, a reorder or a new
 * search happens after the caller gets the action back. Switching view and toggling the settings
 * window are done on the spot.
 */
#include "ui/sidebar.h"

#include <imgui.h>

#include <string>

#include "ui/drag_list.h"
#include "ui/widgets.h"

namespace qv {

namespace {

// UTF-8 for U+00B7 with a space on each side. The space after \xB7 also ends the hex escape; a hex
// digit put there would be read as part of it.
constexpr std::string_view kMiddleDot = " \xC2\xB7 ";

struct MenuRow {
    Icon icon;
    std::string text;
    bool selected;
};

// Builds the row afresh each frame from the current state, so the count and the login follow the
// data: three followed items give "Following (3)", and a known viewer turns "Add token" into
// "Token · @login".
MenuRow menu_row(const App& app, MenuItem item) {
    switch (item) {
        case MenuItem::Search:
            return {Icon::Search, "Search", app.view == View::Search};
        case MenuItem::Following:
            return {Icon::Star, "Following (" + std::to_string(app.store.followed.size()) + ")",
                    app.view == View::Following};
        case MenuItem::History:
            return {Icon::Clock, "History", app.view == View::History};
        case MenuItem::Token:
            return {Icon::Key,
                    app.viewer ? "Token" + std::string(kMiddleDot) + "@" + app.viewer->login
                               : std::string("Add token"),
                    app.view == View::Token};
        case MenuItem::Settings:
            return {Icon::Gear, "Settings", app.settings_open};
    }
    // Reached only if `item` holds none of the enumerators. With no default case in the switch,
    // compilers can warn when a new menu item is left out.
    return {Icon::Dots, "", false};
}

void click_menu(App& app, MenuItem item, std::optional<Action>& action) {
    switch (item) {
        case MenuItem::Search:
            app.view = View::Search;
            break;
        case MenuItem::Following:
            app.view = View::Following;
            break;
        case MenuItem::History:
            app.view = View::History;
            break;
        case MenuItem::Token:
            // Unlike the other pages, this one is asked for through an action and leaves `view`
            // alone here.
            action = act::OpenToken{};
            break;
        case MenuItem::Settings:
            app.settings_open = !app.settings_open;
            break;
    }
}

void menu_ui(App& app, const Theme& theme, WindowCommands& window, std::optional<Action>& action) {
    DragList drag;
    // The click is kept until all rows are drawn, so a change of view cannot alter which rows look
    // selected halfway through the menu.
    std::optional<MenuItem> clicked;
    for (MenuItem item : app.settings.menu) {
        const MenuRow row = menu_row(app, item);
        const Response r = nav_item(theme, row.icon, std::nullopt, row.text, row.selected);
        // Every row is added, in list order, because the positions in the resulting move are used
        // as indexes into that list.
        drag.add(r);
        if (r.clicked) clicked = item;
    }
    if (const auto move = drag.finish(theme, window))
        action = act::MoveMenuItem{move->from, move->to};
    // Runs after the drag, so an action from a click replaces a move set just before.
    if (clicked) click_menu(app, *clicked, action);
}

void followed_ui(const App& app, const Theme& theme, WindowCommands& window,
                 std::optional<Action>& action) {
    const std::vector<Followed>& items = app.store.followed;
    if (items.empty()) return;
    add_space(10);
    section_heading_ui(theme, "FOLLOWED");
    add_space(2);
    DragList drag;
    for (const Followed& item : items) {
        const Response r = nav_item(theme, std::nullopt, item.source, item.title, false);
        hover_text(r, std::string(site_label(item.source)) + std::string(kMiddleDot) + item.title +
                          "\nDrag to reorder");
        drag.add(r);
        if (r.clicked) {
            // All flags start false and one is set, so clicking a followed item searches its own
            // service only, whatever is ticked in the search page's chips.
            Sources only{};
            only[static_cast<std::size_t>(item.source)] = true;
            action = act::RunSearch{SearchRequest{item.query, only, item.kind}};
        }
    }
    if (const auto move = drag.finish(theme, window))
        action = act::MoveFollowed{move->from, move->to};
}

// The separator goes before each name but the first: "A" and "B" with ", " give "A, B", and an
// empty list gives an empty string.
std::string joined(const std::vector<std::string_view>& names, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += separator;
        out += names[i];
    }
    return out;
}

void history_ui(App& app, const Theme& theme, std::optional<Action>& action) {
    const std::vector<Entry>& entries = app.search_history.entries;
    if (entries.empty()) return;
    add_space(10);
    section_heading_ui(theme, "HISTORY");
    add_space(2);
    for (std::size_t i = 0; i < entries.size() && i < kSidebarHistoryRows; ++i) {
        const Entry& entry = entries[i];
        const Icon icon = entry.kind == Kind::User ? Icon::User : Icon::Package;
        const Response r = nav_item(theme, icon, std::nullopt, entry.query, false);
        hover_text(r, entry.at + std::string(kMiddleDot) +
                          joined(selected_site_names(entry.sources), ", "));
        if (r.clicked)
            action = act::RunSearch{SearchRequest{entry.query, entry.sources, entry.kind}};
    }
    // The size is tested first, so the extra row is drawn only when something is left out: 8
    // searches show 8 rows, 9 show 8 rows and "Show all".
    if (entries.size() > kSidebarHistoryRows &&
        nav_item(theme, Icon::Dots, std::nullopt, "Show all", false).clicked)
        app.view = View::History;
}

}  // namespace

void section_heading_ui(const Theme& theme, std::string_view title) {
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 10);
    (void)rich_label(styled_text(theme, TextStyle::Small, title, theme.palette().tone13));
}

std::vector<std::string_view> selected_site_names(const Sources& sources) {
    std::vector<std::string_view> names;
    for (Site site : kAllSites)
        if (sources[static_cast<std::size_t>(site)]) names.push_back(site_label(site));
    return names;
}

std::optional<Action> sidebar_ui(App& app, const Theme& theme, WindowCommands& window) {
    std::optional<Action> action;
    // Tightens the vertical gap to 2 and keeps the horizontal one. It covers all three parts and
    // must be matched by the pop before returning.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 2));
    add_space(6);
    menu_ui(app, theme, window, action);
    followed_ui(app, theme, window, action);
    history_ui(app, theme, action);
    ImGui::PopStyleVar();
    return action;
}

}  // namespace qv
