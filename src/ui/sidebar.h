#pragma once
// The side panel: the menu, the followed items and the latest searches.

#include <optional>

#include "app/app.h"
#include "ui/theme.h"

namespace qv {

// Draws the panel's content into the current window; returns the user's action, if any.
[[nodiscard]] std::optional<Action> sidebar_ui(App& app, const Theme& theme);

}  // namespace qv
