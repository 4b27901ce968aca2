#pragma once
// The Following page: the followed items' cards with their numbers, changes and history.

#include <optional>

#include "app/app.h"
#include "ui/report_view.h"
#include "ui/theme.h"

namespace qv {

[[nodiscard]] std::optional<Action> following_view(App& app, const Theme& theme,
                                                   const UrlOpener& open_url = browser_opener());

}  // namespace qv
