#pragma once
// The window's own title bar: the drag handle of the frameless window, with the search bar on
// the left (menu, back, page tabs, mode, query field, "Go") and the window buttons on the
// right. It draws from the state every frame and changes a few of its fields directly.

#include <optional>

#include "app/app.h"
#include "platform/window.h"
#include "ui/row_layout.h"
#include "ui/theme.h"

namespace qv {

inline constexpr float kTitleBarHeight = 40;
// The search area ends this far from the bar's right edge; the button area starts at 180.
inline constexpr float kSearchAreaInset = 188, kButtonAreaWidth = 180;
// Narrower search areas show the tab and mode buttons as icons alone.
inline constexpr float kCompactBelow = 820;
inline constexpr float kQueryMinWidth = 90, kQueryMaxWidth = 460;

// Whether a bar of this width lays the search bar out compactly.
[[nodiscard]] constexpr bool is_compact(float bar_width) {
    return bar_width - kSearchAreaInset < kCompactBelow;
}

// The query field's width for the room left beside it: 100 less, within 90..460.
[[nodiscard]] constexpr float query_field_width(float available) {
    const float w = available - 100;
    return w < kQueryMinWidth ? kQueryMinWidth : (w > kQueryMaxWidth ? kQueryMaxWidth : w);
}

// The whole bar in `bar` (the panel's full width, 40 high) of the current window. A drag on
// its empty parts moves the window, unless the pointer is in a resize band (`resize`); a
// double click maximises or restores it. Starts a search when the query is submitted.
void title_bar_ui(App& app, const Theme& theme, WindowCommands& window,
                  std::optional<ResizeDirection> resize, Area bar);

// Menu, back, page tabs, mode buttons, the query field and "Go", from the area's left edge.
// Enter in the field or "Go" sets `submit`.
void search_bar_ui(App& app, const Theme& theme, Area area, bool compact, bool& submit);

// Goes one search back, without recording it; disabled while there is nowhere to go back to.
void back_button_ui(App& app, const Theme& theme);

// Close, maximise or restore, minimise and the settings button, from the area's right edge.
void window_buttons_ui(const Theme& theme, WindowCommands& window, bool maximized,
                       bool& settings_open, Area area);

}  // namespace qv
