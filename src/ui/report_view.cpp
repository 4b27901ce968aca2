#include "ui/report_view.h"

#include <imgui.h>

namespace qv {

std::optional<Action> report_view(const Theme&, const SiteSlot& slot,
                                  const std::optional<SearchRequest>&, std::string&,
                                  const Store&) {
    if (const auto* done = std::get_if<SlotDone>(&slot.state))
        ImGui::TextUnformatted(done->report.title.c_str());
    return std::nullopt;
}

}  // namespace qv
