/*
 * rasterise() makes an image of the display's size and feeds each indexed triangle to triangle(),
 * which finds the covered pixels, interpolates vertex colour and texture coordinates there,
 * multiplies the colour by sample() and hands the result to blend(). Blending mixes with what the
 * image already holds, so lists, commands and triangles must be walked in the order ImGui stored
 * them. Positions and clip rectangles are shifted by the display position first, so all the later
 * work is in image coordinates. write_png() saves the finished pixels.
 */
#pragma once
// A small CPU rasteriser for ImGui draw data, so that tests can look at pixels and write what
// a frame shows to a PNG file: triangles with per-vertex colours, the font atlas sampled
// bilinearly, clip rectangles, and straight-alpha blending as ImGui's own renderers do it.
// Header-only, for the UI tests.

#include <imgui.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

// Four bytes in the order r, g, b, a: write_png() passes the pixel array as raw RGBA, so the order
// and size must stay as they are.
struct Pixel {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Pixel&) const = default;
};

// Rows run from the top without padding: in an image 800 wide, (3, 2) is element 1603.
struct Image {
    int width = 0, height = 0;
    std::vector<Pixel> pixels;

    // There is no bounds check, so callers must keep x and y inside the image.
    [[nodiscard]] Pixel at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
    Pixel& ref(int x, int y) {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

// The font atlas as ImGui hands it out (GetTexDataAsRGBA32).
struct Texture {
    // Borrowed, so the atlas pixels must outlive each use; when null, sample() answers opaque
    // white and vertex colours stand alone.
    const unsigned char* rgba = nullptr;
    int width = 0, height = 0;
};

namespace raster_detail {

struct Colour4 {
    float r, g, b, a;
};

inline Colour4 unpack(ImU32 c) {
    return {static_cast<float>((c >> IM_COL32_R_SHIFT) & 0xFF) / 255.0f,
            static_cast<float>((c >> IM_COL32_G_SHIFT) & 0xFF) / 255.0f,
            static_cast<float>((c >> IM_COL32_B_SHIFT) & 0xFF) / 255.0f,
            static_cast<float>((c >> IM_COL32_A_SHIFT) & 0xFF) / 255.0f};
}

// Coordinates outside the texture take the nearest border texel, which sample() relies on when its
// 2x2 neighbourhood hangs over an edge.
inline Colour4 texel(const Texture& t, int x, int y) {
    x = std::clamp(x, 0, t.width - 1);
    y = std::clamp(y, 0, t.height - 1);
    const unsigned char* p = t.rgba + (static_cast<std::size_t>(y) * t.width + x) * 4;
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

inline Colour4 sample(const Texture& t, float u, float v) {
    if (!t.rgba) return {1, 1, 1, 1};
    // Texel centres lie at half positions, hence the shift: with a width of 4, u = 0.5 gives x =
    // 1.5, an equal mix of texels 1 and 2.
    const float x = u * static_cast<float>(t.width) - 0.5f;
    const float y = v * static_cast<float>(t.height) - 0.5f;
    // floor, not a plain cast: x = -0.5 must give x0 = -1 and fx = 0.5, while truncation would
    // give 0 and a negative weight.
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    const Colour4 a = texel(t, x0, y0), b = texel(t, x0 + 1, y0);
    const Colour4 c = texel(t, x0, y0 + 1), d = texel(t, x0 + 1, y0 + 1);
    const auto mix = [&](float p, float q, float r, float s) {
        return (p * (1 - fx) + q * fx) * (1 - fy) + (r * (1 - fx) + s * fx) * fy;
    };
    return {mix(a.r, b.r, c.r, d.r), mix(a.g, b.g, c.g, d.g), mix(a.b, b.b, c.b, d.b),
            mix(a.a, b.a, c.a, d.a)};
}

// Rounds to nearest and clamps, so 0.5 becomes 128 and 1.0 stays 255.
inline std::uint8_t to_byte(float v) {
    return static_cast<std::uint8_t>(std::clamp(v * 255.0f + 0.5f, 0.0f, 255.0f));
}

inline void blend(Pixel& dst, Colour4 src) {
    const float a = src.a;
    if (a <= 0) return;
    const auto mix = [a](std::uint8_t d, float s) {
        return to_byte(s * a + (static_cast<float>(d) / 255.0f) * (1 - a));
    };
    dst.r = mix(dst.r, src.r);
    dst.g = mix(dst.g, src.g);
    dst.b = mix(dst.b, src.b);
    // Alpha accumulates as coverage, so an opaque background stays opaque whatever is painted over
    // it.
    dst.a = to_byte(a + (static_cast<float>(dst.a) / 255.0f) * (1 - a));
}

// Triangles are filled with exact fixed-point edge tests and a tie rule, so that a pixel on an
// edge shared by two triangles is painted by exactly one of them: no gaps and no doubling.
inline void triangle(Image& img, const Texture& tex, ImDrawVert v0, ImDrawVert v1, ImDrawVert v2,
                     ImVec2 offset, float clip_x0, float clip_y0, float clip_x1, float clip_y1) {
    // Positions become integers in 1/256 pixel; the literals 256 and 128 below rest on this value.
    constexpr float kSub = 256.0f;
    const auto fixed = [](float v) { return static_cast<std::int64_t>(std::llround(v * kSub)); };
    // A NaN or infinity in any coordinate makes the sum non-finite, and llround has no defined
    // result for such values.
    if (!std::isfinite(v0.pos.x + v0.pos.y + v1.pos.x + v1.pos.y + v2.pos.x + v2.pos.y)) return;
    std::int64_t x0 = fixed(v0.pos.x - offset.x), y0 = fixed(v0.pos.y - offset.y);
    std::int64_t x1 = fixed(v1.pos.x - offset.x), y1 = fixed(v1.pos.y - offset.y);
    std::int64_t x2 = fixed(v2.pos.x - offset.x), y2 = fixed(v2.pos.y - offset.y);
    // Twice the signed area; zero means a degenerate triangle, which covers nothing and would make
    // the weights divide by zero.
    std::int64_t area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    if (area == 0) return;
    // Forces one winding so that inside points have non-negative edge values. The vertices are
    // swapped along with their coordinates to keep colours and texture coordinates matched; they
    // are copies, so the draw data is untouched.
    if (area < 0) {
        std::swap(v1, v2);
        std::swap(x1, x2);
        std::swap(y1, y2);
        area = -area;
    }
    const auto edge = [](std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by,
                         std::int64_t px,
                         std::int64_t py) { return (bx - ax) * (py - ay) - (by - ay) * (px - ax); };
    // Of the two triangles that share an edge, exactly one runs it in this direction.
    const auto owns = [](std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) {
        // With y pointing down and the winding fixed above, these are the left and top edges. A
        // rectangle from x = 10.5 to 12.5 thus paints pixels 10 and 11, but not 12, whose centre
        // is on the right edge.
        return by - ay < 0 || (by == ay && bx - ax > 0);
    };
    const bool own01 = owns(x0, y0, x1, y1), own12 = owns(x1, y1, x2, y2);
    const bool own20 = owns(x2, y2, x0, y0);
    // The bounds are a pixel or so generous because the division truncates; the edge tests reject
    // the surplus. The clip and image limits also keep ref() in range.
    const auto lo = [](std::int64_t a, std::int64_t b, std::int64_t c, float clip) {
        return std::max(static_cast<int>(std::min({a, b, c}) / 256) - 1,
                        std::max(0, static_cast<int>(std::floor(clip))));
    };
    const auto hi = [](std::int64_t a, std::int64_t b, std::int64_t c, float clip, int size) {
        return std::min({static_cast<int>(std::max({a, b, c}) / 256) + 2,
                         static_cast<int>(std::ceil(clip)), size});
    };
    const int minx = lo(x0, x1, x2, clip_x0), maxx = hi(x0, x1, x2, clip_x1, img.width);
    const int miny = lo(y0, y1, y2, clip_y0), maxy = hi(y0, y1, y2, clip_y1, img.height);
    const Colour4 c0 = unpack(v0.col), c1 = unpack(v1.col), c2 = unpack(v2.col);
    const float farea = static_cast<float>(area);
    for (int y = miny; y < maxy; ++y) {
        const float cy = static_cast<float>(y) + 0.5f;
        // Clipping goes by pixel centres and is half-open: a clip from 10 to 20 keeps pixels 10 to
        // 19.
        if (cy < clip_y0 || cy >= clip_y1) continue;
        const std::int64_t py = static_cast<std::int64_t>(y) * 256 + 128;
        for (int x = minx; x < maxx; ++x) {
            const float cx = static_cast<float>(x) + 0.5f;
            if (cx < clip_x0 || cx >= clip_x1) continue;
            const std::int64_t px = static_cast<std::int64_t>(x) * 256 + 128;
            const std::int64_t e0 = edge(x1, y1, x2, y2, px, py);  // weight of v0
            const std::int64_t e1 = edge(x2, y2, x0, y0, px, py);  // weight of v1
            const std::int64_t e2 = edge(x0, y0, x1, y1, px, py);  // weight of v2
            if (e0 < 0 || e1 < 0 || e2 < 0) continue;
            // Each value is zero on the edge opposite its vertex, so e0 is paired with the edge
            // from v1 to v2, and so on.
            if ((e0 == 0 && !own12) || (e1 == 0 && !own20) || (e2 == 0 && !own01)) continue;
            // The three edge values add up to the area, so dividing gives weights that sum to 1
            // and the third follows from the other two.
            const float w0 = static_cast<float>(e0) / farea;
            const float w1 = static_cast<float>(e1) / farea;
            const float w2 = 1.0f - w0 - w1;
            const float u = w0 * v0.uv.x + w1 * v1.uv.x + w2 * v2.uv.x;
            const float v = w0 * v0.uv.y + w1 * v1.uv.y + w2 * v2.uv.y;
            const Colour4 t = sample(tex, u, v);
            const Colour4 src{(w0 * c0.r + w1 * c1.r + w2 * c2.r) * t.r,
                              (w0 * c0.g + w1 * c1.g + w2 * c2.g) * t.g,
                              (w0 * c0.b + w1 * c1.b + w2 * c2.b) * t.b,
                              (w0 * c0.a + w1 * c1.a + w2 * c2.a) * t.a};
            blend(img.ref(x, y), src);
        }
    }
}

}  // namespace raster_detail

// Paints the draw data over a background of the given colour.
inline Image rasterise(const ImDrawData* dd, const Texture& tex,
                       Pixel background = {0, 0, 0, 255}) {
    Image img;
    // Without draw data the result is an empty image, 0 by 0, on which at() must not be called.
    if (!dd) return img;
    img.width = static_cast<int>(dd->DisplaySize.x);
    img.height = static_cast<int>(dd->DisplaySize.y);
    img.pixels.assign(static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height),
                      background);
    const ImVec2 offset = dd->DisplayPos;
    for (int l = 0; l < dd->CmdListsCount; ++l) {
        const ImDrawList* list = dd->CmdLists[l];
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            // Callback commands are skipped without being invoked.
            if (cmd.UserCallback) continue;
            const float cx0 = cmd.ClipRect.x - offset.x, cy0 = cmd.ClipRect.y - offset.y;
            const float cx1 = cmd.ClipRect.z - offset.x, cy1 = cmd.ClipRect.w - offset.y;
            for (unsigned int i = 0; i + 2 < cmd.ElemCount; i += 3) {
                // Indices count from the command's own VtxOffset, which can be non-zero since
                // HeadlessUi announces support for it; leaving it out would pick the wrong
                // vertices in large lists.
                const ImDrawIdx* idx = list->IdxBuffer.Data + cmd.IdxOffset + i;
                const ImDrawVert* vtx = list->VtxBuffer.Data + cmd.VtxOffset;
                raster_detail::triangle(img, tex, vtx[idx[0]], vtx[idx[1]], vtx[idx[2]], offset,
                                        cx0, cy0, cx1, cy1);
            }
        }
    }
    return img;
}

// Returns false when the file could not be written; the last argument is the row stride in bytes.
inline bool write_png(const Image& img, const std::string& path) {
    return stbi_write_png(path.c_str(), img.width, img.height, 4, img.pixels.data(),
                          img.width * 4) != 0;
}

}  // namespace qv::test
