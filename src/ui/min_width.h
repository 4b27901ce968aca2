#pragma once
// Pages that bound the width of their content: at least a width, so that a narrow panel
// scrolls sideways instead of squeezing them, or at most one, so that they stay readable in a
// wide window.

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace qv {

// Moves the right edge of the current window's content region for as long as it lives.
class ContentRight {
  public:
    ContentRight(const ContentRight&) = delete;
    ContentRight& operator=(const ContentRight&) = delete;

  protected:
    ContentRight() : w_(ImGui::GetCurrentWindow()) {
        left_ = w_->DC.CursorPos.x;
        saved_content_ = w_->ContentRegionRect.Max.x;
        saved_work_ = w_->WorkRect.Max.x;
    }
    ~ContentRight() {
        w_->ContentRegionRect.Max.x = saved_content_;
        w_->WorkRect.Max.x = saved_work_;
    }
    // The right edge becomes `pick` of the saved edge and `right`.
    template <class Pick>
    void move_to(float right, Pick pick) {
        w_->ContentRegionRect.Max.x = pick(saved_content_, right);
        w_->WorkRect.Max.x = pick(saved_work_, right);
    }

    ImGuiWindow* w_;
    float left_ = 0, saved_content_ = 0, saved_work_ = 0;
};

// Widens the content region to at least `min` from the layout position, and makes the content
// at least that wide.
class MinWidth : ContentRight {
  public:
    explicit MinWidth(float min) : min_(min) {
        move_to(left_ + min, [](float a, float b) { return std::max(a, b); });
    }
    ~MinWidth() { w_->DC.CursorMaxPos.x = std::max(w_->DC.CursorMaxPos.x, left_ + min_); }

  private:
    float min_;
};

// Narrows the content region to at most `max` from the layout position.
class MaxWidth : ContentRight {
  public:
    explicit MaxWidth(float max) {
        move_to(left_ + max, [](float a, float b) { return std::min(a, b); });
    }
};

}  // namespace qv
