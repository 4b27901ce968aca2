#pragma once
// The report of the selected service tab: title, stat tiles, charts and bars, the item table.

#include <functional>
#include <optional>
#include <string>

#include "app/app.h"
#include "ui/theme.h"

namespace qv {

// Opens a web page in the default browser. Views take one so that tests can see the pages a
// click would open without starting a browser.
using UrlOpener = std::function<void(const std::string& url)>;

// The system's browser (open_in_browser); a page that cannot be opened is let be.
[[nodiscard]] const UrlOpener& browser_opener();

// Draws one slot of the current search (loading, failed or done) into the current window.
// Returns the user's action, if any (a row name that runs a search, Follow / Following).
[[nodiscard]] std::optional<Action> report_view(const Theme& theme, const SiteSlot& slot,
                                                const std::optional<SearchRequest>& current_search,
                                                std::string& items_filter, const Store& store,
                                                const UrlOpener& open_url = browser_opener());

}  // namespace qv
