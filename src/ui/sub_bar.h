#pragma once
// The bar under the title bar: the service chips of the search page, the status line with its
// "Dismiss" button, and one tab per service of the current search.

#include <optional>
#include <string>

#include "app/app.h"
#include "ui/row_layout.h"
#include "ui/theme.h"

namespace qv {

// Inner margins of the sub bar panel, and its least height.
inline constexpr float kSubBarMarginX = 14, kSubBarMarginY = 6, kSubBarMinHeight = 20;

// Shown on the search page, and on the others while a status message shows.
[[nodiscard]] bool sub_bar_shown(const App& app);

// Where the rows of the sub bar go, from its top edge, and its whole height: known before
// drawing, so the panels below are placed in the same frame. Each row is there only when its
// flag is set; the separator line sits in the middle of its room.
struct SubBarLayout {
    bool chips = false, status = false, tabs = false;
    float chips_y = 0, chips_height = 0;
    float status_y = 0, status_height = 0;
    float separator_y = 0;
    float tabs_y = 0, tabs_height = 0;
    float height = kSubBarMinHeight;
};
[[nodiscard]] SubBarLayout sub_bar_layout(const App& app);

// The rows into `area` (the panel, margins included) of the current window.
void sub_bar_ui(App& app, const Theme& theme, Area area);

// "Sources:", then a badge and a check box for each service.
void site_chips_ui(const Theme& theme, Sources& sources, RowLayout& row);

// The message in red for an error, else in the text colour; "Dismiss" clears `status`.
void status_line_ui(const Theme& theme, const std::string& text, bool is_error,
                    std::optional<std::string>& status, RowLayout& row);

// One tab per slot, its icon telling loading, done or failed; a click selects it.
void result_tabs_ui(const Theme& theme, const std::vector<SiteSlot>& results,
                    std::size_t& selected_tab, RowLayout& row, float height);

}  // namespace qv
