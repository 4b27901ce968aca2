#include "ui/token_view.h"

namespace qv {

std::optional<Action> token_view(App&, const Theme&, const UrlOpener&) { return std::nullopt; }

}  // namespace qv
