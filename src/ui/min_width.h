#pragma once
// Pages that make their content at least a given width, so that a narrow panel scrolls
// sideways instead of squeezing them.

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace qv {

// Widens the content region to at least `min` from the layout position for as long as it
// lives, and makes the content at least that wide.
class MinWidth {
  public:
    explicit MinWidth(float min) : w_(ImGui::GetCurrentWindow()) {
        left_ = w_->DC.CursorPos.x;
        min_ = min;
        saved_content_ = w_->ContentRegionRect.Max.x;
        saved_work_ = w_->WorkRect.Max.x;
        const float right = left_ + min;
        w_->ContentRegionRect.Max.x = std::max(saved_content_, right);
        w_->WorkRect.Max.x = std::max(saved_work_, right);
    }
    ~MinWidth() {
        w_->ContentRegionRect.Max.x = saved_content_;
        w_->WorkRect.Max.x = saved_work_;
        w_->DC.CursorMaxPos.x = std::max(w_->DC.CursorMaxPos.x, left_ + min_);
    }
    MinWidth(const MinWidth&) = delete;
    MinWidth& operator=(const MinWidth&) = delete;

  private:
    ImGuiWindow* w_;
    float left_ = 0, min_ = 0, saved_content_ = 0, saved_work_ = 0;
};

}  // namespace qv
