#pragma once
// A stand-in frame until the application's own title bar and views exist: an empty dark window
// with a title strip to drag and double-click, a close button, resize edges and an outline.

#include "platform/window.h"

namespace qv {

void placeholder_frame(FrameContext& frame);

}  // namespace qv
