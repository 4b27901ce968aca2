#pragma once
// The geometry of the vector icons and the sizes of the shared controls, free of any GUI
// toolkit: an icon is a short list of lines, outlines and convex fills fitted to a rectangle.

#include <string_view>
#include <vector>

#include "site.h"
#include "ui/palette.h"

namespace qv {

enum class Icon {
    Menu = 0,
    Minimize,
    Maximize,
    Restore,
    Key,
    Clock,
    Trash,
    Back,
    Search,
    Gear,
    User,
    Package,
    ExternalLink,
    Star,
    StarFilled,
    Refresh,
    Close,
    Check,
    Error,
    Dots,
    Info,
    TriangleUp,
    TriangleDown,
};

inline constexpr int kIconCount = 23;

struct Vec2f {
    float x = 0, y = 0;
    constexpr bool operator==(const Vec2f&) const = default;
};

struct IconShape {
    enum class Kind {
        Polyline,     // open path through the points
        Outline,      // closed path through the points, no fill
        ConvexFill,   // filled convex polygon through the points, no outline
        Circle,       // circle outline around centre
        Disc,         // filled circle around centre
        RectOutline,  // rounded rectangle outline from points[0] to points[1]
    };
    Kind kind = Kind::Polyline;
    std::vector<Vec2f> points;
    Vec2f centre;
    float radius = 0;
    float rounding = 0;  // corner radius of a rectangle, in pixels
    float width = 0;     // stroke width; unused by fills
    // Fills that meet other fills edge to edge are drawn without a soft fringe, so that no
    // seam shows between them.
    bool soft_edge = true;
};

// Stroke width for an icon of side s: s / 10 within 1.3..2.0; the three window icons use 1.0.
[[nodiscard]] float icon_stroke_width(Icon icon, float side);

// The shapes of an icon fitted to the rectangle (min, max): a square of the smaller side,
// centred, so the icon never stretches.
[[nodiscard]] std::vector<IconShape> icon_shapes(Icon icon, Vec2f min, Vec2f max);

// Point constructions of the icons, in units of the icon's side around its centre.
[[nodiscard]] std::vector<Vec2f> star_points();
[[nodiscard]] std::vector<Vec2f> ellipse_points(Vec2f centre);
[[nodiscard]] std::vector<Vec2f> arc_points(Vec2f centre, float radius, float a0, float a1,
                                            int segments);

// Sizes of the shared controls, in points.
inline constexpr float kIconButtonWidth = 26, kIconButtonHeight = 24, kIconButtonIcon = 15;
inline constexpr float kBadgeSide = 18, kBadgeRounding = 4, kBadgeLetterSize = 11.5f;
inline constexpr float kWindowButtonWidth = 46, kWindowButtonIcon = 10;
inline constexpr float kInfoTipSide = 20, kInfoTipIcon = 14, kInfoTipPopupWidth = 300;
inline constexpr float kSwatchSide = 30, kSwatchRingRadius = 14, kSwatchDiscRadius = 10.5f;
inline constexpr float kNavRowHeight = 30, kNavRounding = 6, kNavBadgeLetterSize = 10.5f;
inline constexpr float kTextButtonIcon = 14;

// icon_text_button: the text's width + 16, plus 20 for an icon beside a text or 14 for an icon
// alone.
[[nodiscard]] constexpr float icon_text_button_width(float text_width, bool has_icon,
                                                     bool has_text) {
    float w = text_width + 16.0f;
    if (has_icon) w += has_text ? 20.0f : 14.0f;
    return w;
}

// icon_text_button: the style's minimum height of interactive widgets, never below 24.
[[nodiscard]] constexpr float icon_text_button_height(float interact_min_height) {
    return interact_min_height < 24.0f ? 24.0f : interact_min_height;
}

// The badge of a site: its colour and its letter.
struct BadgeLook {
    Rgba colour;
    std::string_view letter;
};

[[nodiscard]] constexpr BadgeLook badge_look(Site s) {
    switch (s) {
        case Site::GitHub:
            return {hex(0x6E7681), "G"};
        case Site::Npm:
            return {hex(0xCB3837), "n"};
        case Site::PyPI:
            return {hex(0x3775A9), "P"};
        case Site::Crates:
            return {hex(0xDE6D2A), "C"};
    }
    return {hex(0x6E7681), "?"};
}

}  // namespace qv
