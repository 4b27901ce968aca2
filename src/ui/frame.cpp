#include "ui/frame.h"

#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "track.h"
#include "ui/following_view.h"
#include "ui/history_view.h"
#include "ui/report_view.h"
#include "ui/settings_window.h"
#include "ui/sidebar.h"
#include "ui/sub_bar.h"
#include "ui/title_bar.h"
#include "ui/token_view.h"
#include "ui/welcome.h"
#include "ui/widgets.h"

namespace qv {

namespace {

constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoScrollbar |
                                         ImGuiWindowFlags_NoScrollWithMouse |
                                         ImGuiWindowFlags_NoSavedSettings;

// About sixty frames a second while something moves.
constexpr std::chrono::milliseconds kAnimationFrame{16};

ImVec2 at_least_one(ImVec2 size) {
    return ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f));
}

// A child region of the root window at `area`, with inner margins when given; the content
// runs while it is open.
template <class F>
void region(const char* id, Area area, ImGuiWindowFlags flags, F&& content,
            std::optional<ImVec2> margins = std::nullopt) {
    ImGui::SetCursorScreenPos(area.min);
    if (margins) {
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, *margins);
        flags |= ImGuiWindowFlags_AlwaysUseWindowPadding;
    }
    ScrollBars bars;
    const bool open =
        ImGui::BeginChild(id, at_least_one(ImVec2(area.width(), area.height())), false, flags);
    bars.begun();
    // Only the region's own margins: popups and tooltips opened inside keep the theme's.
    if (margins) ImGui::PopStyleVar();
    if (open) content();
    bars.finish();
    ImGui::EndChild();
}

std::optional<Action> side_panel_ui(App& app, const Theme& theme, WindowCommands& window, Area area,
                                    const SidePanelFn& content) {
    std::optional<Action> action;
    region(
        "sidebar", area, ImGuiWindowFlags_NoSavedSettings,
        [&] { action = content ? content(app, theme) : sidebar_ui(app, theme, window); },
        ImVec2(8, 4));
    return action;
}

// How far the side panel is in, from 0 (hidden) to 1 (all of it), for the frame being drawn:
// it slides toward `open` over the animation time; a panel seen for the first time is where it
// belongs at once. Kept in the root window's state.
float side_panel_slide(bool open) {
    // A frame that comes after a long idle wait must not skip the slide.
    constexpr float kLongestStep = 1.0f / 30;
    ImGuiStorage* storage = ImGui::GetStateStorage();
    float* shown = storage->GetFloatRef(ImGui::GetID("sidebar_slide"), -1.0f);
    const float target = open ? 1.0f : 0.0f;
    if (*shown < 0) *shown = target;
    const float step = std::min(ImGui::GetIO().DeltaTime, kLongestStep) / kStyle.animation_time;
    *shown = *shown < target ? std::min(target, *shown + step) : std::max(target, *shown - step);
    return *shown;
}

// The pages show a spinner while the shown search slot loads, while followed items refresh
// and while a token check runs; a spinner moves only as long as frames keep coming.
bool spinner_shown(const App& app) {
    switch (app.view) {
        case View::Search:
            return app.selected_tab < app.results.size() &&
                   std::holds_alternative<SlotLoading>(app.results[app.selected_tab].state);
        case View::Following:
            return !app.in_flight.empty();
        case View::Token:
            return app.token_check_running;
        case View::History:
            break;
    }
    return false;
}

void window_outline(const Theme& theme) {
    ImDrawList* layer = ImGui::GetForegroundDrawList();
    layer->AddRect(ImVec2(0, 0), ImGui::GetIO().DisplaySize, im_colour(theme.palette().tone9), 0.0f,
                   0, 1.0f);
}

}  // namespace

std::optional<ResizeDirection> frame_resize_direction(const WindowCommands& window) {
    if (window.is_maximized() || !ImGui::IsMousePosValid()) return std::nullopt;
    const ImGuiIO& io = ImGui::GetIO();
    return resize_direction(io.MousePos.x, io.MousePos.y, 0, 0, io.DisplaySize.x, io.DisplaySize.y);
}

void central_ui(App& app, const Theme& theme, Area area, std::optional<Action>& slot,
                const TodayFn& today) {
    const Area inner{ImVec2(area.min.x + kCentralMarginX, area.min.y + kCentralMarginY),
                     ImVec2(area.max.x - kCentralMarginX, area.max.y - kCentralMarginY)};
    const ImGuiWindowFlags scrolled =
        ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoSavedSettings;
    std::optional<Action> page;
    switch (app.view) {
        case View::Search:
            if (app.selected_tab < app.results.size()) {
                // Each report scrolls on its own: a tab opens where it was left, and the tabs
                // of a new search open at the top.
                ImGui::PushID(static_cast<int>(app.generation & 0x7FFFFFFF));
                ImGui::PushID(static_cast<int>(app.selected_tab));
                region("results", inner, scrolled, [&] {
                    page = report_view(theme, app.results[app.selected_tab], app.current_search,
                                       app.items_filter, app.store);
                });
                ImGui::PopID();
                ImGui::PopID();
            } else {
                region("welcome", inner, kPanelFlags, [&] { welcome_view(theme); });
            }
            break;
        case View::Following:
            region("following", inner, scrolled, [&] { page = following_view(app, theme); });
            break;
        case View::History:
            region("history", inner, scrolled, [&] {
                page = history_view(theme, app.search_history, today ? today() : today_text());
            });
            break;
        case View::Token:
            region("token", inner, scrolled, [&] { page = token_view(app, theme); });
            break;
    }
    if (page && !slot) slot = std::move(page);
}

void update(App& app, Theme& theme, FrameContext& frame, const SidePanelFn& side_panel,
            const TodayFn& today) {
    frame_begin(app);
    const std::optional<ResizeDirection> resize = frame_resize_direction(frame.window);
    const ImVec2 size = ImGui::GetIO().DisplaySize;

    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, im_colour(theme.palette().tone1));
    ImGui::Begin("##window", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | kPanelFlags |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNavFocus);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);

    const Area bar{ImVec2(0, 0), ImVec2(size.x, kTitleBarHeight)};
    region("title_bar", bar, kPanelFlags,
           [&] { title_bar_ui(app, theme, frame.window, resize, bar); });
    float top = kTitleBarHeight;

    if (sub_bar_shown(app)) {
        const float height = sub_bar_layout(app).height;
        const Area sub{ImVec2(0, top), ImVec2(size.x, top + height)};
        region("sub_bar", sub, kPanelFlags, [&] { sub_bar_ui(app, theme, sub); });
        top += height;
        // The line between the bar and the content lies on the bar's last row of pixels.
        ImGui::GetWindowDrawList()->AddLine(ImVec2(0, top - 1), ImVec2(size.x, top - 1),
                                            im_colour(theme.visuals().noninteractive.border), 1.0f);
    }

    settings_window(app, theme);

    std::optional<Action> action;
    // The panel slides in from the left edge: the part not yet in lies left of the window.
    const float slide = side_panel_slide(app.sidebar_open);
    const float left = std::round(kSidePanelWidth * slide);
    if (app.sidebar_open || left > 0)
        action = side_panel_ui(app, theme, frame.window,
                               Area{ImVec2(left - kSidePanelWidth, top), ImVec2(left, size.y)},
                               side_panel);
    const bool sliding = slide != (app.sidebar_open ? 1.0f : 0.0f);
    central_ui(app, theme, Area{ImVec2(left, top), size}, action, today);
    ImGui::End();

    frame_end(app, std::move(action));

    if (resize) {
        frame.window.set_cursor(resize_cursor(*resize));
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
            frame.window.begin_resize(*resize);
            // The window manager has the pointer now: the control under the band must not
            // take the release as a click of its own.
            ImGui::ClearActiveID();
        }
    }
    if (!frame.window.is_maximized()) window_outline(theme);
    if (sliding || spinner_shown(app)) frame.repaint.repaint_after(kAnimationFrame);
}

}  // namespace qv
