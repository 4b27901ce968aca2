/*
 * Turns an icon and a rectangle into an ordered list of lines, circles and convex fills that a
 * painter can draw without knowing the icon. The entry point fits a centred square into the
 * rectangle, derives one stroke width and gives both to a builder; the case of the icon then adds
 * shapes in units of the square's side, with the origin at its centre and y growing downwards. The
 * builder scales each shape as it is stored, so the point helpers must return unscaled
 * coordinates. Shapes keep the order in which they were added, and later ones are meant to lie on
 * top.
 */
#include "ui/icon_shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

using Kind = IconShape::Kind;

// Builds the shapes of one icon in units of its side, then maps them onto the target square.
class Builder {
  public:
    Builder(Vec2f centre, float side, float stroke) : c_(centre), s_(side), w_(stroke) {}

    // With the centre at (50, 50) and a side of 20, the unit point (0.25, -0.25) lands on (55,
    // 45).
    Vec2f at(Vec2f p) const { return {c_.x + p.x * s_, c_.y + p.y * s_}; }

    // Only the points are scaled; the width is already in target pixels and is stored as it comes.
    void path(Kind kind, std::vector<Vec2f> pts, float width) {
        IconShape sh;
        sh.kind = kind;
        for (Vec2f& p : pts) p = at(p);
        sh.points = std::move(pts);
        sh.width = width;
        out_.push_back(std::move(sh));
    }
    void line(Vec2f a, Vec2f b) { path(Kind::Polyline, {a, b}, w_); }
    void polyline(std::vector<Vec2f> pts) { path(Kind::Polyline, std::move(pts), w_); }
    void outline(std::vector<Vec2f> pts) { path(Kind::Outline, std::move(pts), w_); }
    void fill(std::vector<Vec2f> pts, bool soft = true) {
        path(Kind::ConvexFill, std::move(pts), 0);
        // Relies on path having just appended the fill, so that back() is that very shape.
        out_.back().soft_edge = soft;
    }
    // The radius is in units of the side, like the centre. A disc keeps width 0 because it has no
    // stroke.
    void round(Kind kind, Vec2f centre, float radius) {
        IconShape sh;
        sh.kind = kind;
        sh.centre = at(centre);
        sh.radius = radius * s_;
        sh.width = kind == Kind::Circle ? w_ : 0;
        out_.push_back(std::move(sh));
    }
    void circle(Vec2f centre, float radius) { round(Kind::Circle, centre, radius); }
    void disc(Vec2f centre, float radius) { round(Kind::Disc, centre, radius); }
    // Stores just two opposite corners. The rounding is in pixels and is not scaled, so corners
    // look the same at every icon size.
    void rect(Vec2f min, Vec2f max, float rounding_px) {
        path(Kind::RectOutline, {min, max}, w_);
        out_.back().rounding = rounding_px;
    }

    float stroke() const { return w_; }
    // Moves the list out, so it has to be the last call on the builder.
    std::vector<IconShape> take() { return std::move(out_); }

  private:
    Vec2f c_;
    float s_;
    float w_;
    std::vector<IconShape> out_;
};

}  // namespace

float icon_stroke_width(Icon icon, float side) {
    if (icon == Icon::Minimize || icon == Icon::Maximize || icon == Icon::Restore) return 1.0f;
    // A side of 10 gives 1.0, raised to 1.3; 15 gives 1.5; 24 gives 2.4, cut to 2.0.
    return std::clamp(side / 10.0f, 1.3f, 2.0f);
}

std::vector<Vec2f> star_points() {
    std::vector<Vec2f> pts;
    for (int i = 0; i < 10; ++i) {
        // Steps of 36 degrees starting at the top, so even indices are the outer tips and odd ones
        // the inner corners; StarFilled depends on this order.
        const float theta = static_cast<float>(i) * kPi / 5.0f - kPi / 2.0f;
        const float r = i % 2 == 0 ? 0.42f : 0.18f;
        // The shift of 0.03 balances the star vertically: its top tip is at -0.39 and its two
        // lowest tips are near 0.37.
        pts.push_back({r * std::cos(theta), r * std::sin(theta) + 0.03f});
    }
    return pts;
}

std::vector<Vec2f> ellipse_points(Vec2f centre) {
    // The long axis turned by -45 degrees, so that it runs from lower left to upper right.
    constexpr float c = 0.7071f;
    // The sine of -45 degrees, with c as the cosine. At t = 0 the offset is about (0.17, -0.17),
    // which is up and to the right because y grows downwards.
    constexpr float n = -0.7071f;
    std::vector<Vec2f> pts;
    // Stops before the full turn, since the closed outline joins the last point to the first.
    for (int i = 0; i < 32; ++i) {
        const float t = static_cast<float>(i) * 2.0f * kPi / 32.0f;
        const float a = 0.24f * std::cos(t);
        const float b = 0.12f * std::sin(t);
        pts.push_back({centre.x + c * a - n * b, centre.y + n * a + c * b});
    }
    return pts;
}

// Returns segments + 1 points, both ends included, for an open path. segments must be positive
// because it is the divisor.
std::vector<Vec2f> arc_points(Vec2f centre, float radius, float a0, float a1, int segments) {
    std::vector<Vec2f> pts;
    for (int i = 0; i <= segments; ++i) {
        const float a = a0 + static_cast<float>(i) * (a1 - a0) / static_cast<float>(segments);
        pts.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
    }
    return pts;
}

std::vector<IconShape> icon_shapes(Icon icon, Vec2f min, Vec2f max) {
    const float side = std::min(max.x - min.x, max.y - min.y);
    const Vec2f centre{(min.x + max.x) / 2.0f, (min.y + max.y) / 2.0f};
    Builder b(centre, side, icon_stroke_width(icon, side));
    switch (icon) {
        case Icon::Menu:
            for (float y : {-0.25f, 0.0f, 0.25f}) b.line({-0.32f, y}, {0.32f, y});
            break;
        case Icon::Minimize:
            b.line({-0.32f, 0}, {0.32f, 0});
            break;
        case Icon::Maximize:
            b.rect({-0.3f, -0.3f}, {0.3f, 0.3f}, 1.0f);
            break;
        case Icon::Restore:
            b.rect({-0.32f, -0.18f}, {0.18f, 0.32f}, 1.0f);
            // Only the visible part of the rear window: the path starts on the front rectangle's
            // top edge and ends on its right edge.
            b.polyline({{-0.18f, -0.18f},
                        {-0.18f, -0.32f},
                        {0.32f, -0.32f},
                        {0.32f, 0.18f},
                        {0.18f, 0.18f}});
            break;
        case Icon::Key:
            // The centres are about 0.40 apart and each half axis is 0.24, so the two outlines
            // overlap in the middle.
            b.outline(ellipse_points({-0.14f, 0.14f}));
            b.outline(ellipse_points({0.14f, -0.14f}));
            break;
        case Icon::Clock:
            b.circle({0, 0}, 0.4f);
            b.polyline({{0, -0.24f}, {0, 0}, {0.17f, 0.12f}});
            break;
        case Icon::Trash:
            b.line({-0.36f, -0.24f}, {0.36f, -0.24f});
            b.polyline({{-0.12f, -0.24f}, {-0.12f, -0.36f}, {0.12f, -0.36f}, {0.12f, -0.24f}});
            b.polyline({{-0.27f, -0.24f}, {-0.22f, 0.38f}, {0.22f, 0.38f}, {0.27f, -0.24f}});
            b.line({0, -0.08f}, {0, 0.24f});
            break;
        case Icon::Back:
            b.polyline({{0.12f, -0.3f}, {-0.18f, 0}, {0.12f, 0.3f}});
            break;
        case Icon::Search:
            b.circle({-0.07f, -0.07f}, 0.25f);
            b.line({0.12f, 0.12f}, {0.36f, 0.36f});
            break;
        case Icon::Gear:
            b.circle({0, 0}, 0.24f);
            b.circle({0, 0}, 0.08f);
            for (int k = 0; k < 8; ++k) {
                const float a = static_cast<float>(k) * kPi / 4.0f;
                b.line({0.24f * std::cos(a), 0.24f * std::sin(a)},
                       {0.4f * std::cos(a), 0.4f * std::sin(a)});
            }
            break;
        case Icon::User:
            b.circle({0, -0.17f}, 0.15f);
            // From pi to 2 pi the sine is negative, so the arc bulges upwards, from (-0.3, 0.4)
            // over (0, 0.1) to (0.3, 0.4).
            b.polyline(arc_points({0, 0.4f}, 0.3f, kPi, 2.0f * kPi, 24));
            break;
        case Icon::Package:
            b.rect({-0.33f, -0.30f}, {0.33f, 0.33f}, 2.0f);
            b.line({-0.33f, -0.08f}, {0.33f, -0.08f});
            b.line({-0.08f, 0.08f}, {0.08f, 0.08f});
            break;
        case Icon::ExternalLink:
            b.polyline({{0, -0.3f}, {-0.3f, -0.3f}, {-0.3f, 0.3f}, {0.3f, 0.3f}, {0.3f, 0}});
            b.line({-0.04f, 0.04f}, {0.34f, -0.34f});
            b.polyline({{0.08f, -0.34f}, {0.34f, -0.34f}, {0.34f, -0.08f}});
            break;
        case Icon::Star:
            b.outline(star_points());
            break;
        case Icon::StarFilled: {
            const std::vector<Vec2f> p = star_points();
            // Convex pieces only: the inner pentagon and one triangle per tip.
            b.fill({p[1], p[3], p[5], p[7], p[9]}, false);
            // Each tip k is joined to its two inner neighbours; (k + 9) % 10 is the previous index
            // and wraps for tip 0, giving 9, 0, 1. Soft edges are off because each triangle shares
            // a side with the pentagon.
            for (int k = 0; k < 10; k += 2) b.fill({p[(k + 9) % 10], p[k], p[k + 1]}, false);
            // Added last, so that the stroke covers the hard edges of the fills.
            b.outline(p);
            break;
        }
        case Icon::Refresh: {
            const float a0 = -kPi / 2.0f + 0.5f;
            // The sweep is 297 degrees, which leaves a gap of 63 degrees around the top.
            const float a1 = a0 + 1.65f * kPi;
            b.polyline(arc_points({0, 0}, 0.3f, a0, a1, 24));
            // r points outwards at the arc's end and t along its direction of travel. The
            // arrowhead runs from e back by 0.16 along t and 0.128 to either side along r, so it
            // follows the arc if the angles change.
            const Vec2f r{std::cos(a1), std::sin(a1)};
            const Vec2f t{-std::sin(a1), std::cos(a1)};
            const Vec2f e{0.3f * r.x, 0.3f * r.y};
            b.polyline({{e.x - 0.16f * t.x + 0.128f * r.x, e.y - 0.16f * t.y + 0.128f * r.y},
                        e,
                        {e.x - 0.16f * t.x - 0.128f * r.x, e.y - 0.16f * t.y - 0.128f * r.y}});
            break;
        }
        case Icon::Close:
            b.line({-0.25f, -0.25f}, {0.25f, 0.25f});
            b.line({-0.25f, 0.25f}, {0.25f, -0.25f});
            break;
        case Icon::Check:
            b.polyline({{-0.30f, 0.02f}, {-0.08f, 0.25f}, {0.32f, -0.25f}});
            break;
        case Icon::Error:
            b.line({-0.28f, -0.28f}, {0.28f, 0.28f});
            b.line({-0.28f, 0.28f}, {0.28f, -0.28f});
            break;
        case Icon::Dots:
            for (float x : {-0.25f, 0.0f, 0.25f}) b.disc({x, 0}, 0.06f);
            break;
        case Icon::Info:
            b.circle({0, 0}, 0.4f);
            b.disc({0, -0.18f}, 0.05f);
            b.line({0, -0.04f}, {0, 0.22f});
            break;
        case Icon::TriangleUp:
            b.fill({{0, -0.25f}, {0.28f, 0.2f}, {-0.28f, 0.2f}});
            break;
        case Icon::TriangleDown:
            b.fill({{-0.28f, -0.2f}, {0.28f, -0.2f}, {0, 0.25f}});
            break;
    }
    return b.take();
}

}  // namespace qv
