#pragma once
// The Following page: the followed items' cards with their numbers, changes and history.

#include <optional>

#include "app/app.h"
#include "ui/report_view.h"
#include "ui/theme.h"

namespace qv {

// Draws the page into the current window and returns the user's action, if any (the control
// drawn last in the frame wins). The one change it makes itself: the user-name field edits
// `app.store.my_username` and saves the store whenever it loses the focus. What the cards
// show of the store is kept in `app.following_cache` until `app.store_revision` moves.
[[nodiscard]] std::optional<Action> following_view(App& app, const Theme& theme,
                                                   const UrlOpener& open_url = browser_opener());

}  // namespace qv
