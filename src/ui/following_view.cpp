#include "ui/following_view.h"

namespace qv {

std::optional<Action> following_view(App&, const Theme&, const UrlOpener&) { return std::nullopt; }

}  // namespace qv
