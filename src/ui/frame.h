#pragma once
// One frame of the window: the state's worker results and timers, then the panels (title bar,
// sub bar, the settings window, the side panel, the central page), the one user action they
// returned, and the window's own resize edges and outline.

#include <functional>
#include <optional>
#include <string>

#include "app/app.h"
#include "platform/window.h"
#include "ui/row_layout.h"
#include "ui/theme.h"

namespace qv {

inline constexpr float kSidePanelWidth = 220;
// Inner margins of the central panel: left and right, top and bottom.
inline constexpr float kCentralMarginX = 24, kCentralMarginY = 18;

// The side panel's content, drawn while the panel is open (`sidebar_ui` when none is given);
// its action wins over the central page's in the same frame.
using SidePanelFn = std::function<std::optional<Action>(App& app, const Theme& theme)>;
// Today's local date as a Day text (`today_text` when none is given), read when the History
// page is drawn.
using TodayFn = std::function<std::string()>;

// One frame; call between ImGui::NewFrame and ImGui::Render. The theme is the window's own,
// which a change of accent replaces.
void update(App& app, Theme& theme, FrameContext& frame, const SidePanelFn& side_panel = {},
            const TodayFn& today = {});

// The edge band under the pointer: none while maximised or with the pointer away.
[[nodiscard]] std::optional<ResizeDirection> frame_resize_direction(const WindowCommands& window);

// The page of `view` in `area` (the central panel, margins included): the report of the
// selected tab in a scroll area, or the welcome page; the History page is labelled against
// `today`, as in update. Its action goes into `slot` unless the slot holds one already.
void central_ui(App& app, const Theme& theme, Area area, std::optional<Action>& slot,
                const TodayFn& today = {});

}  // namespace qv
