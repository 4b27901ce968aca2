/*
 * Compiles a private copy of stb_image, limited to PNG from memory, and uses it to turn PNG bytes
 * into an RgbaImage that owns its pixels.
 */
#include "gui/icon.h"

#include <climits>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

// Written by the build from assets/quorvane-icon.png.
extern const unsigned char qv_window_icon_png[];
extern const std::size_t qv_window_icon_png_size;

namespace qv {

std::span<const unsigned char> window_icon_png() {
    return {qv_window_icon_png, qv_window_icon_png_size};
}

Result<RgbaImage> decode_png(std::span<const unsigned char> png) {
    // stb_image takes the length as an int, so the cast below needs this bound.
    if (png.size() > static_cast<std::size_t>(INT_MAX)) return Error{"the image is too large"};
    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width,
                                                  &height, &channels, 4);
    if (!pixels) return Error{stbi_failure_reason()};
    RgbaImage image;
    image.width = width;
    image.height = height;
    // The 4 requested from the decoder sets the bytes per pixel, whatever `channels` reports.
    // Widening first keeps the product out of int.
    image.pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * height * 4);
    stbi_image_free(pixels);
    return image;
}

}  // namespace qv
