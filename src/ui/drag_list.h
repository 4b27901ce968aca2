#pragma once
// Reordering the rows of a list by dragging one of them: the rows are collected as they are
// drawn, then the drag, if any, is shown and, once let go at a new place, becomes a move.

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/window.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace qv {

// Where a dragged row goes: the index of the first row whose vertical centre lies below the
// pointer, or the number of rows when none does.
[[nodiscard]] std::size_t drop_index(const std::vector<float>& row_centres, float pointer_y);

// A move of one row of a list, from its index to the index it is put before.
struct RowMove {
    std::size_t from = 0, to = 0;
    bool operator==(const RowMove&) const = default;
};

class DragList {
  public:
    // Call after drawing each row of the list, in order.
    void add(const Response& row);

    // After the last row. While a row is dragged and the pointer is over the window: the
    // grabbing hand, the accent tint over the dragged row and, when the drop would change the
    // order, the insertion line; the move when the drag is let go in this frame.
    [[nodiscard]] std::optional<RowMove> finish(const Theme& theme, WindowCommands& window) const;

  private:
    struct Row {
        ImVec2 min, max;
    };
    std::vector<Row> rows_;
    std::optional<std::size_t> dragged_;
    bool released_ = false;
};

}  // namespace qv
