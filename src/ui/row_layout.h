#pragma once
// Placing controls side by side on one line of a bar, each centred on the line's middle. ImGui
// aligns a line's items at their tops; the bars want controls of different heights (icon
// buttons, framed buttons, text fields, badges) on one middle line instead.

#include <imgui.h>

#include "ui/palette.h"

namespace qv {

// A rectangle of the screen, in points.
struct Area {
    ImVec2 min, max;
    [[nodiscard]] float width() const { return max.x - min.x; }
    [[nodiscard]] float height() const { return max.y - min.y; }
};

class RowLayout {
  public:
    // Starts at `left`, centring controls on `middle_y`; `spacing` follows each control.
    RowLayout(float left, float middle_y, float spacing = kStyle.item_spacing_x)
        : x_(left), middle_(middle_y), spacing_(spacing) {}

    // Puts the layout position where the next control, `height` high, goes.
    void next(float height) const { ImGui::SetCursorScreenPos(ImVec2(x_, middle_ - height / 2)); }
    // After the control just drawn: the row goes on past its right edge and the spacing.
    void advance() { x_ = ImGui::GetItemRectMax().x + spacing_; }
    // Extra room before the next control, on top of the spacing already there.
    void space(float width) { x_ += width; }

    [[nodiscard]] float x() const { return x_; }
    [[nodiscard]] float middle() const { return middle_; }

  private:
    float x_;
    float middle_;
    float spacing_;
};

}  // namespace qv
