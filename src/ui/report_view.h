#pragma once
// The report of the selected service tab: title, stat tiles, charts and bars, the item table.

#include <optional>
#include <string>

#include "app/app.h"
#include "ui/theme.h"

namespace qv {

// Draws one slot of the current search (loading, failed or done) into the current window.
// Returns the user's action, if any (a row name that runs a search, Follow / Following).
[[nodiscard]] std::optional<Action> report_view(const Theme& theme, const SiteSlot& slot,
                                                const std::optional<SearchRequest>& current_search,
                                                std::string& items_filter, const Store& store);

}  // namespace qv
