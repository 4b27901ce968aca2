#pragma once
// The Token page: the GitHub token, its owner and the rate limits, and the three services that
// need no token.

#include <optional>
#include <string>

#include "app/app.h"
#include "ui/report_view.h"
#include "ui/theme.h"

namespace qv {

inline constexpr float kTokenPageMaxWidth = 560;
inline constexpr float kTokenFieldWidth = 320;

// GitHub's page for a new token, with its name filled in and no scope ticked.
inline constexpr const char* kNewTokenUrl =
    "https://github.com/settings/tokens/new?description=Quorvane&scopes=";

// A live cell of the limits grid: "{} of {} left" with thousands separators when the limits
// are known and the limit is above 0, else an em dash.
[[nodiscard]] std::string limit_cell_text(bool known, double remaining, double limit);

// Draws the page into the current window, at most 560 wide. Edits only `app.token_input`;
// returns ConnectToken or DisconnectToken.
[[nodiscard]] std::optional<Action> token_view(App& app, const Theme& theme,
                                               const UrlOpener& open_url = browser_opener());

}  // namespace qv
