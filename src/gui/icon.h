#pragma once
// The window icon: a PNG embedded in the executable at build time, decoded at start.

#include <cstddef>
#include <span>
#include <vector>

#include "result.h"

namespace qv {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;  // rows top to bottom, 4 bytes a pixel: R, G, B, A
};

// The bytes of assets/quorvane-icon.png.
[[nodiscard]] std::span<const unsigned char> window_icon_png();

// Decodes a PNG to 8-bit RGBA whatever its own pixel format.
[[nodiscard]] Result<RgbaImage> decode_png(std::span<const unsigned char> png);

}  // namespace qv
