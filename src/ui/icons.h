#pragma once
// Paints the vector icons onto an ImGui draw list: no image files, any size, any colour.

#include <imgui.h>

#include "ui/icon_shapes.h"
#include "ui/palette.h"

namespace qv {

// Adds the icon's shapes, fitted to the rectangle (min, max), all in the one colour.
void paint_icon(ImDrawList* dl, ImVec2 min, ImVec2 max, Icon icon, ImU32 colour);
void paint_icon(ImDrawList* dl, ImVec2 min, ImVec2 max, Icon icon, Rgba colour);

}  // namespace qv
