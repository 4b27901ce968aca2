/*
 * Draws an icon by asking icon_shapes for its geometry and translating each shape into ImGui draw
 * list calls, in list order, so later shapes cover earlier ones. The shapes arrive in final
 * coordinates, and nothing is scaled here.
 */
#include "ui/icons.h"

#include <vector>

#include "ui/theme.h"

namespace qv {

namespace {

ImVec2 im(Vec2f p) {
    return ImVec2(p.x, p.y);
}

std::vector<ImVec2> im_points(const std::vector<Vec2f>& pts) {
    std::vector<ImVec2> out;
    out.reserve(pts.size());
    for (Vec2f p : pts) out.push_back(im(p));
    return out;
}

}  // namespace

void paint_icon(ImDrawList* dl, ImVec2 min, ImVec2 max, Icon icon, ImU32 colour) {
    // A fully transparent colour would draw nothing, so the geometry is not even built.
    if (!dl || (colour & IM_COL32_A_MASK) == 0) return;
    for (const IconShape& sh : icon_shapes(icon, {min.x, min.y}, {max.x, max.y})) {
        const std::vector<ImVec2> pts = im_points(sh.points);
        const int n = static_cast<int>(pts.size());
        switch (sh.kind) {
            case IconShape::Kind::Polyline:
                dl->AddPolyline(pts.data(), n, colour, ImDrawFlags_None, sh.width);
                break;
            case IconShape::Kind::Outline:
                dl->AddPolyline(pts.data(), n, colour, ImDrawFlags_Closed, sh.width);
                break;
            case IconShape::Kind::ConvexFill: {
                // The flags belong to the whole draw list, so they are restored at once; otherwise
                // later fills would lose their smooth edges too.
                const ImDrawListFlags saved = dl->Flags;
                if (!sh.soft_edge) dl->Flags &= ~ImDrawListFlags_AntiAliasedFill;
                dl->AddConvexPolyFilled(pts.data(), n, colour);
                dl->Flags = saved;
                break;
            }
            case IconShape::Kind::Circle:
                // A segment count of 0 lets ImGui choose one from the radius.
                dl->AddCircle(im(sh.centre), sh.radius, colour, 0, sh.width);
                break;
            case IconShape::Kind::Disc:
                dl->AddCircleFilled(im(sh.centre), sh.radius, colour);
                break;
            case IconShape::Kind::RectOutline:
                // Through the path so that the stroke is centred on the edge; AddRect would
                // move it half a pixel inwards.
                dl->PathRect(pts[0], pts[1], sh.rounding);
                dl->PathStroke(colour, ImDrawFlags_Closed, sh.width);
                break;
        }
    }
}

void paint_icon(ImDrawList* dl, ImVec2 min, ImVec2 max, Icon icon, Rgba colour) {
    paint_icon(dl, min, max, icon, im_colour(colour));
}

}  // namespace qv
