#include "ui/drag_list.h"

namespace qv {

namespace {

constexpr float kTintRounding = 6, kTintFactor = 0.12f, kLineWidth = 2;

}  // namespace

std::size_t drop_index(const std::vector<float>& row_centres, float pointer_y) {
    for (std::size_t i = 0; i < row_centres.size(); ++i)
        if (row_centres[i] > pointer_y) return i;
    return row_centres.size();
}

void DragList::add(const Response& row) {
    rows_.push_back(Row{row.min, row.max});
    if (row.dragged || row.drag_released) {
        dragged_ = rows_.size() - 1;
        released_ = row.drag_released;
    }
}

std::optional<RowMove> DragList::finish(const Theme& theme, WindowCommands& window) const {
    // A pointer that left the window has no place among the rows: nothing moves.
    if (!dragged_ || !ImGui::IsMousePosValid()) return std::nullopt;
    const std::size_t d = *dragged_, n = rows_.size();
    std::vector<float> centres;
    centres.reserve(n);
    for (const Row& r : rows_) centres.push_back((r.min.y + r.max.y) / 2);
    const std::size_t t = drop_index(centres, ImGui::GetIO().MousePos.y);

    window.set_cursor(Cursor::Grabbing);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const Row& row = rows_[d];
    const Rgba accent = opaque(theme.accent);
    dl->AddRectFilled(row.min, row.max, draw_colour(scale_colour(accent, kTintFactor)),
                      kTintRounding);
    // Dropped on its own place or just below itself, the row would stay where it is.
    if (t == d || t == d + 1) return std::nullopt;
    const float y = t < n ? rows_[t].min.y - 1 : rows_[n - 1].max.y + 1;
    dl->AddRectFilled(ImVec2(row.min.x, y - kLineWidth / 2), ImVec2(row.max.x, y + kLineWidth / 2),
                      draw_colour(accent));
    if (!released_) return std::nullopt;
    return RowMove{d, t};
}

}  // namespace qv
