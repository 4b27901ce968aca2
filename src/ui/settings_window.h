#pragma once
// The floating "Settings" window: the accent colour and the background snapshot task.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "ui/theme.h"

namespace qv {

struct AccentPreset {
    std::string_view name;
    Rgb colour;
};

// The swatches, in the order they are shown; the first is the default accent.
inline constexpr std::array<AccentPreset, 9> kAccentPresets = {{
    {"Ambrell", rgb_hex(0xD97757)},
    {"Blue", rgb_hex(0x4D8DFF)},
    {"Soft yellow", rgb_hex(0xF5D67A)},
    {"Peach", rgb_hex(0xFFA670)},
    {"Rose", rgb_hex(0xF47CA0)},
    {"Lavender", rgb_hex(0xA78BFA)},
    {"Sky", rgb_hex(0x56CCE8)},
    {"Mint", rgb_hex(0x60D4A6)},
    {"Silver", rgb_hex(0xC4C6CE)},
}};

inline constexpr std::string_view kSnapshotTaskName = "Quorvane daily snapshot";

// The scheduled-task commands: add (or replace) the hourly task that runs the program at
// `program` with --snapshot, and remove it.
[[nodiscard]] std::vector<std::string> add_task_args(const std::string& program);
[[nodiscard]] std::vector<std::string> remove_task_args();

// The nine swatches and the custom colour button in a row that wraps; `chosen` is set when the
// user picks a colour in this frame.
void accent_swatches_ui(const Theme& theme, Rgb current, std::optional<Rgb>& chosen);

// The window's content: a chosen accent is applied to `theme` and the style at once, stored in
// the settings and saved; the task buttons run their command. Failures and the task buttons'
// outcomes go to the status line.
void settings_window_ui(App& app, Theme& theme);

// Draws the window while `app.settings_open`; its close button clears the flag.
void settings_window(App& app, Theme& theme);

}  // namespace qv
