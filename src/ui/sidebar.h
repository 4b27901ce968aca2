#pragma once
// The side panel: the menu, whose rows can be put in any order by dragging, the followed
// items, which can be reordered the same way, and the latest searches.

#include <optional>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "platform/window.h"
#include "ui/theme.h"

namespace qv {

// Draws the panel's content at the layout position of the current window. A menu row changes
// `view` or `settings_open` itself; everything else comes back as the one action.
[[nodiscard]] std::optional<Action> sidebar_ui(App& app, const Theme& theme,
                                               WindowCommands& window);

// A section title: 10 points in, small text in the strong text colour.
void section_heading_ui(const Theme& theme, std::string_view title);

// The shown names of the services whose flag is set, in Site order.
[[nodiscard]] std::vector<std::string_view> selected_site_names(const Sources& sources);

// How many of the newest searches the panel lists before "Show all".
inline constexpr std::size_t kSidebarHistoryRows = 8;

}  // namespace qv
