#pragma once
// The floating "Settings" window: the accent colour and the background snapshot task.

#include "app/app.h"
#include "ui/theme.h"

namespace qv {

// Draws the window while `app.settings_open`; its close button clears the flag. A chosen
// accent replaces `theme`.
void settings_window(App& app, Theme& theme);

}  // namespace qv
