#include "ui/settings_window.h"

#include <imgui.h>

#include <cfloat>

namespace qv {

void settings_window(App& app, Theme&) {
    if (!app.settings_open) return;
    // Wide enough for its title while it has no content, in the middle under the bars.
    ImGui::SetNextWindowPos(ImVec2(ImGui::GetIO().DisplaySize.x / 2, 120), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0));
    ImGui::SetNextWindowSizeConstraints(ImVec2(320, 0), ImVec2(FLT_MAX, FLT_MAX));
    ImGui::Begin("Settings", &app.settings_open,
                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
    ImGui::End();
}

}  // namespace qv
