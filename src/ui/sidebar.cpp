#include "ui/sidebar.h"

namespace qv {

std::optional<Action> sidebar_ui(App&, const Theme&) { return std::nullopt; }

}  // namespace qv
