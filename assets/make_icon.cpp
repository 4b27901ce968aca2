// Draws the window icon, assets/quorvane-icon.png: a rounded square in a deep shade of the
// default accent with a white rising bar chart. Run once after changing the artwork:
//   ninja -C build qv-make-icon && build/qv-make-icon assets/quorvane-icon.png
// The PNG is committed; the build only embeds it.

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSize = 256;
constexpr int kSamples = 4;  // per axis: 16 samples a pixel smooth the edges

// Signed distance from (x, y) to a rounded rectangle; negative inside.
double rounded_rect(double x, double y, double left, double top, double right, double bottom,
                    double radius) {
    const double cx = (left + right) / 2;
    const double cy = (top + bottom) / 2;
    const double hx = (right - left) / 2 - radius;
    const double hy = (bottom - top) / 2 - radius;
    const double dx = std::abs(x - cx) - hx;
    const double dy = std::abs(y - cy) - hy;
    const double outside = std::hypot(std::max(dx, 0.0), std::max(dy, 0.0));
    return outside + std::min(std::max(dx, dy), 0.0) - radius;
}

struct Rgb {
    double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The white marks: four rising bars on a baseline.
bool in_chart(double x, double y) {
    constexpr std::array<double, 4> heights{48, 78, 108, 142};
    constexpr double bar_width = 28;
    constexpr double gap = 12;
    constexpr double first_left = 54;
    constexpr double floor = 190;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        const double left = first_left + static_cast<double>(i) * (bar_width + gap);
        if (rounded_rect(x, y, left, floor - heights[i], left + bar_width, floor + 6, 6) < 0)
            return true;
    }
    return rounded_rect(x, y, 46, 198, 210, 208, 5) < 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
        return 2;
    }
    const Rgb top{0xD2, 0x6E, 0x4E};
    const Rgb bottom{0x9C, 0x43, 0x29};
    const Rgb white{0xFF, 0xFF, 0xFF};

    std::vector<unsigned char> pixels(kSize * kSize * 4);
    for (int py = 0; py < kSize; ++py) {
        for (int px = 0; px < kSize; ++px) {
            int tile = 0;
            int mark = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double x = px + (sx + 0.5) / kSamples;
                    const double y = py + (sy + 0.5) / kSamples;
                    if (rounded_rect(x, y, 8, 8, 248, 248, 54) < 0) {
                        ++tile;
                        if (in_chart(x, y)) ++mark;
                    }
                }
            }
            unsigned char* out = &pixels[static_cast<std::size_t>(py * kSize + px) * 4];
            if (tile == 0) continue;  // fully transparent, colour irrelevant
            const Rgb ground = mix(top, bottom, (py - 8) / 240.0);
            const Rgb colour = mix(ground, white, static_cast<double>(mark) / tile);
            out[0] = static_cast<unsigned char>(std::lround(colour.r));
            out[1] = static_cast<unsigned char>(std::lround(colour.g));
            out[2] = static_cast<unsigned char>(std::lround(colour.b));
            out[3] = static_cast<unsigned char>(tile * 255 / (kSamples * kSamples));
        }
    }
    if (!stbi_write_png(argv[1], kSize, kSize, 4, pixels.data(), kSize * 4)) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
