#pragma once
// The History page: every past search, newest first, grouped under the days they were made.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "ui/theme.h"

namespace qv {

inline constexpr float kHistoryMinWidth = 560;

// The page at the layout position of the current window. `today` is the local date as a Day
// text, read when the page is drawn, so that a window left open over midnight relabels its
// groups on the next frame.
[[nodiscard]] std::optional<Action> history_view(const Theme& theme, const History& history,
                                                 std::string_view today);

// The title, its info tip and, when there is anything to clear, "Clear all".
void history_header_ui(const Theme& theme, bool has_entries, std::optional<Action>& action);

// One search: time, mode, the query as a link and the services, with the remove icon at
// `right`. `index` is the entry's place in the history.
void history_row_ui(const Theme& theme, const Entry& entry, std::size_t index, float right,
                    std::optional<Action>& action);

// "TODAY" or "YESTERDAY" for those dates, else the day text itself (also when it is no date).
[[nodiscard]] std::string day_label(std::string_view day, std::string_view today);

// The date and the time of day of an entry's local time ("%Y-%m-%d %H:%M"), never cut inside
// a character: the first 10 bytes, or all of it when the cut cannot be made; and what follows
// the blank after them, or nothing.
[[nodiscard]] std::string entry_day(std::string_view at);
[[nodiscard]] std::string entry_time(std::string_view at);

}  // namespace qv
