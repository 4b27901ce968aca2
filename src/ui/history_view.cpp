#include "ui/history_view.h"

namespace qv {

std::optional<Action> history_view(App&, const Theme&) { return std::nullopt; }

}  // namespace qv
