#pragma once
// The History page: past searches grouped by day.

#include <optional>

#include "app/app.h"
#include "ui/theme.h"

namespace qv {

[[nodiscard]] std::optional<Action> history_view(App& app, const Theme& theme);

}  // namespace qv
