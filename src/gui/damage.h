#pragma once
// Which part of the window a frame changed. Most frames of an idle window change a few points
// (a caret that blinks, a control under the pointer), and under a software renderer painting
// the whole window for them costs far more than the change; the shell repaints only the part
// that differs from the last frame, which it keeps.

#include <imgui.h>

#include <optional>
#include <string>
#include <vector>

namespace qv {

// A rectangle of the display in points: min x, min y, max x, max y, as ImGui's clip rects.
struct DamageRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const DamageRect&) const = default;
};

class DamageTracker {
  public:
    // The part of the display in which this frame's draw data differs from the last frame's,
    // or none when it draws exactly the same. The first frame, a new display size and a
    // change in which windows draw or in their order damage the whole display.
    [[nodiscard]] std::optional<DamageRect> update(const ImDrawData& data);
    // The next frame damages the whole display (the kept picture was lost).
    void forget() { lists_.clear(), primed_ = false; }

  private:
    struct ListMark {
        std::string owner;
        ImU32 hash = 0;
        DamageRect bounds;
    };
    std::vector<ListMark> lists_;
    ImVec2 display_pos_{0, 0}, display_size_{0, 0};
    bool primed_ = false;
};

}  // namespace qv
