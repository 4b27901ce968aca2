#pragma once
// The Token page: the GitHub token, its owner and the rate limits.

#include <optional>

#include "app/app.h"
#include "ui/report_view.h"
#include "ui/theme.h"

namespace qv {

[[nodiscard]] std::optional<Action> token_view(App& app, const Theme& theme,
                                               const UrlOpener& open_url = browser_opener());

}  // namespace qv
