/*
 * Draws the bar afresh each frame from absolute screen positions. The drag handle goes in first
 * under everything, the search controls then run rightwards from the left edge, and the window
 * buttons run leftwards from the right edge. Clicks change App fields or call the window commands
 * on the spot, while a submitted query is only flagged. title_bar_ui starts that search once both
 * groups are drawn, so the request carries the kind and text this frame's input left behind.
 */
#include "ui/title_bar.h"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <string>

#include "ui/widgets.h"

namespace qv {

namespace {

// A thin upright line between groups of a row, 6 wide like a separator line's own room.
void row_separator(const Theme& theme, RowLayout& row, float height) {
    constexpr float kWidth = 6;
    row.next(height);
    ImGui::Dummy(ImVec2(kWidth, height));
    const ImVec2 min = ImGui::GetItemRectMin();
    const float x = min.x + kWidth / 2;
    ImGui::GetWindowDrawList()->AddLine(ImVec2(x, min.y), ImVec2(x, min.y + height),
                                        im_colour(theme.visuals().noninteractive.border), 1.0f);
    row.advance();
}

const char* query_hint(Kind kind, bool compact) {
    if (kind == Kind::User) return compact ? "username" : "username, e.g. velmorastrek";
    return compact ? "package or owner/repo" : "package name, or owner/repo for GitHub";
}

}  // namespace

void back_button_ui(App& app, const Theme& theme) {
    ImGui::BeginDisabled(app.back_stack.empty());
    const bool clicked = icon_button(theme, Icon::Back, "Back").clicked;
    ImGui::EndDisabled();
    // The second test keeps back() and pop_back() off an empty stack, where both are undefined.
    if (!clicked || app.back_stack.empty()) return;
    // The request is moved out before pop_back() destroys the element that held it.
    SearchRequest previous = std::move(app.back_stack.back());
    app.back_stack.pop_back();
    app.current_search.reset();
    start_search(app, std::move(previous), false);
}

void search_bar_ui(App& app, const Theme& theme, Area area, bool compact, bool& submit) {
    RowLayout row(area.min.x, (area.min.y + area.max.y) / 2);
    const float button_height = icon_text_button_height(kStyle.interact_min_height);
    // A tab or mode button: in compact mode its icon alone, with the text on hover.
    const auto labelled = [&](Icon icon, const std::string& text, bool selected) {
        row.next(button_height);
        // In compact mode the text is empty, and so is the salt of the button's id, which leaves
        // the buttons told apart by their position alone.
        const Response r = icon_text_button(theme, icon, compact ? "" : text, selected);
        if (compact) hover_text(r, text);
        row.advance();
        return r.clicked;
    };

    row.space(8);
    row.next(kIconButtonHeight);
    if (icon_button(theme, Icon::Menu, "Menu").clicked) app.sidebar_open = !app.sidebar_open;
    row.advance();
    row.next(kIconButtonHeight);
    back_button_ui(app, theme);
    row.advance();
    row.space(4);

    // The selected flag is read before the click is applied. A click on "Search" therefore shows
    // as selected one frame later, while the "Following" button below already sees the new view.
    if (labelled(Icon::Search, "Search", app.view == View::Search)) app.view = View::Search;
    const std::string following = "Following (" + std::to_string(app.store.followed.size()) + ")";
    if (labelled(Icon::Star, following, app.view == View::Following)) app.view = View::Following;
    row_separator(theme, row, button_height);
    if (labelled(Icon::User, "User", app.kind == Kind::User)) app.kind = Kind::User;
    if (labelled(Icon::Package, "Package / repo", app.kind == Kind::Package))
        app.kind = Kind::Package;

    row.next(ImGui::GetFrameHeight());
    // With 400 of room left the field is 300 wide; with 150 it stays at the minimum of 90.
    ImGui::SetNextItemWidth(query_field_width(area.max.x - row.x()));
    // Enter ends the editing, so the field loses the focus in the frame Enter is pressed.
    {
        // The label must be the one given to the input below, because the look works out that
        // widget's id from it. The scope takes the field's colours off again before "Go" is drawn.
        const FieldLook look(theme, FieldLook::Kind::TextField, "##query");
        if (ImGui::InputTextWithHint("##query", query_hint(app.kind, compact), &app.query_text,
                                     ImGuiInputTextFlags_EnterReturnsTrue))
            submit = true;
    }
    row.advance();

    row.next(button_height);
    if (icon_text_button(theme, Icon::Search, "Go", false, opaque(theme.accent)).clicked)
        submit = true;
}

void window_buttons_ui(const Theme& theme, WindowCommands& window, bool maximized,
                       bool& settings_open, Area area) {
    const float middle = (area.min.y + area.max.y) / 2;
    float x = area.max.x;
    // Side by side from the right edge, without spacing between them.
    const auto button = [&](Icon icon, const char* hover) {
        // Stepping left before placing puts the first button's right edge exactly on the area's
        // right edge.
        x -= kWindowButtonWidth;
        ImGui::SetCursorScreenPos(ImVec2(x, middle - kTitleBarHeight / 2));
        return window_button(theme, icon, kTitleBarHeight, hover).clicked;
    };
    if (button(Icon::Close, "Close")) window.close();
    if (button(maximized ? Icon::Restore : Icon::Maximize, maximized ? "Restore" : "Maximize"))
        window.set_maximized(!maximized);
    if (button(Icon::Minimize, "Minimize")) window.minimize();
    x -= 8 + kIconButtonWidth;
    ImGui::SetCursorScreenPos(ImVec2(x, middle - kIconButtonHeight / 2));
    if (icon_button(theme, Icon::Gear, "Settings").clicked) settings_open = !settings_open;
}

void title_bar_ui(App& app, const Theme& theme, WindowCommands& window,
                  std::optional<ResizeDirection> resize, Area bar) {
    // The handle goes in first and lets later controls overlap it, so that they take their
    // own clicks and only the bar's empty parts move the window.
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    const ImRect bb(bar.min, bar.max);
    const ImGuiID id = w->GetID("title_bar");
    bool hovered = false, held = false;
    // ItemAdd fails when the bar is clipped away; both flags then stay false and nothing below
    // moves or resizes the window.
    if (ImGui::ItemAdd(bb, id, nullptr, ImGuiItemFlags_NoNav)) {
        ImGui::KeepAliveID(id);
        ImGui::ButtonBehavior(bb, id, &hovered, &held, ImGuiButtonFlags_AllowItemOverlap);
        ImGui::SetItemAllowOverlap();
    }
    // Read once before any command, so that the double click and the button toggle from the same
    // state.
    const bool maximized = window.is_maximized();
    // Near an edge the press belongs to the resize.
    if (held && ImGui::IsMouseDragging(ImGuiMouseButton_Left) && !resize) window.start_move();
    if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
        window.set_maximized(!maximized);

    // A bar of 1000 leaves 812 for the search, under 820, and is compact; from 1008 on the texts
    // are shown.
    const bool compact = is_compact(bar.width());
    const Area search{bar.min, ImVec2(bar.max.x - kSearchAreaInset, bar.max.y)};
    const Area buttons{ImVec2(bar.max.x - kButtonAreaWidth, bar.min.y), bar.max};
    bool submit = false;
    // Intersecting with the current clip cuts a row that is too long before it reaches the window
    // buttons.
    ImGui::PushClipRect(search.min, search.max, true);
    search_bar_ui(app, theme, search, compact, submit);
    ImGui::PopClipRect();
    window_buttons_ui(theme, window, maximized, app.settings_open, buttons);
    // Enter and "Go" share one flag, so both in the same frame still start a single search.
    if (submit) start_search(app, SearchRequest{app.query_text, app.sources, app.kind}, true);
}

}  // namespace qv
