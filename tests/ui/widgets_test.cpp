#define IMGUI_DEFINE_MATH_OPERATORS
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "support/drawn_text.h"
#include "support/headless.h"
#include "text.h"
#include "ui/icon_shapes.h"
#include "ui/icons.h"
#include "ui/widgets.h"

namespace qv {
namespace {

// Expected pixel for an opaque colour. The alpha is set to 255 because the rendered image is
// opaque, so a translucent colour can't be checked this way: on screen it would be blended with
// its ground.
test::Pixel px(Rgba c) {
    return {c.r, c.g, c.b, 255};
}

// Ranges from 0 to 765. It serves the checks where antialiasing makes an exact colour
// unpredictable.
int brightness(test::Pixel p) {
    return p.r + p.g + p.b;
}

std::pair<float, float> size_of(const Response& r) {
    return {r.max.x - r.min.x, r.max.y - r.min.y};
}

// --- icon geometry -----------------------------------------------------------------------

TEST(IconShapes, StrokeWidthFollowsTheSideWithinLimits) {
    struct Case {
        Icon icon;
        float side, width;
    };
    // The cases fit a tenth of the side held between limits: for Search, 10 would give 1.0 but is
    // raised to 1.3, 15 gives 1.5, and 24 would give 2.4 but is lowered to 2.0. Minimize, Maximize
    // and Restore keep a width of 1 at the sizes tried.
    const Case cases[] = {
        {Icon::Search, 10, 1.3f},   {Icon::Search, 15, 1.5f},  {Icon::Search, 24, 2.0f},
        {Icon::Search, 26, 2.0f},   {Icon::Close, 14, 1.4f},   {Icon::Minimize, 10, 1.0f},
        {Icon::Maximize, 26, 1.0f}, {Icon::Restore, 15, 1.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(icon_stroke_width(c.icon, c.side), c.width);
    for (const IconShape& sh : icon_shapes(Icon::Restore, {0, 0}, {40, 40}))
        EXPECT_EQ(sh.width, 1.0f);
}

TEST(IconShapes, NonSquareTargetsUseTheCentredSquare) {
    // The cast relies on the Icon values running from 0 to kIconCount - 1 without gaps, so a newly
    // added icon is covered with no change here.
    for (int i = 0; i < kIconCount; ++i) {
        const Icon icon = static_cast<Icon>(i);
        const auto wide = icon_shapes(icon, {0, 0}, {40, 20});
        // A 40 x 20 target leaves 20 over in width, 10 on each side, so its square runs from x =
        // 10 to x = 30.
        const auto square = icon_shapes(icon, {10, 0}, {30, 20});
        ASSERT_EQ(wide.size(), square.size()) << i;
        for (std::size_t k = 0; k < wide.size(); ++k) {
            EXPECT_EQ(wide[k].points, square[k].points) << i;
            EXPECT_EQ(wide[k].centre, square[k].centre) << i;
            EXPECT_EQ(wide[k].radius, square[k].radius) << i;
            EXPECT_EQ(wide[k].width, square[k].width) << i;
            // Everything stays inside the square.
            for (Vec2f p : wide[k].points) {
                EXPECT_GE(p.x, 10.0f) << i;
                EXPECT_LE(p.x, 30.0f) << i;
            }
            // Shapes without a circle have nothing to check here. The limits apply to the geometry
            // itself; half the stroke width may reach beyond it.
            if (wide[k].radius > 0) {
                EXPECT_GE(wide[k].centre.x - wide[k].radius, 10.0f) << i;
                EXPECT_LE(wide[k].centre.x + wide[k].radius, 30.0f) << i;
            }
        }
    }
}

TEST(IconShapes, PointConstructions) {
    // The points are in units of the icon's side, with the origin at the centre and y growing
    // downwards. Even indexes are the tips, 0.42 from the star's own centre at (0, 0.03), and odd
    // ones are the inner corners at 0.18.
    const auto star = star_points();
    ASSERT_EQ(star.size(), 10u);
    EXPECT_NEAR(star[0].x, 0.0f, 1e-6f);
    EXPECT_NEAR(star[0].y, -0.42f + 0.03f, 1e-6f);  // the top tip, 0.03 below centre
    EXPECT_NEAR(std::hypot(star[1].x, star[1].y - 0.03f), 0.18f, 1e-6f);
    // The key's rings lie along the rising diagonal.
    const auto ring = ellipse_points({0, 0});
    ASSERT_EQ(ring.size(), 32u);
    // The first point lies 0.24 from the centre at 45 degrees; y is negative because up is the
    // negative direction.
    EXPECT_NEAR(ring[0].x, 0.24f * 0.7071f, 1e-6f);
    EXPECT_NEAR(ring[0].y, -0.24f * 0.7071f, 1e-6f);
    // 24 segments need 25 points, since both ends are included. The angles run from pi to 2 pi, so
    // point 12 is at the middle of the arc, its top: y = 0.4 - 0.3 = 0.1.
    const auto arc = arc_points({0, 0.4f}, 0.3f, 3.14159265f, 6.2831853f, 24);
    ASSERT_EQ(arc.size(), 25u);
    EXPECT_NEAR(arc.front().x, -0.3f, 1e-5f);
    EXPECT_NEAR(arc[12].y, 0.1f, 1e-5f);
    EXPECT_NEAR(arc.back().x, 0.3f, 1e-5f);
}

// Walks round the closed outline and compares the direction of the turn at each corner; two
// opposite turns mean a dent. Corners in a straight line count for neither side. With fewer than
// three points there is no turn, and the result is true.
bool convex(const std::vector<Vec2f>& p) {
    int sign = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        // The modulo closes the outline, so the corners at the last and first points are tested
        // too.
        const Vec2f a = p[i], b = p[(i + 1) % p.size()], c = p[(i + 2) % p.size()];
        const float cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        const int s = cross > 0 ? 1 : cross < 0 ? -1 : 0;
        if (s != 0 && sign != 0 && s != sign) return false;
        if (s != 0) sign = s;
    }
    return true;
}

TEST(IconShapes, FilledStarIsConvexPiecesUnderItsOutline) {
    const auto shapes = icon_shapes(Icon::StarFilled, {0, 0}, {30, 30});
    // One pentagon, five more convex pieces and the outline on top. The star is split because
    // ImGui's convex fill can't draw a shape with inward corners.
    ASSERT_EQ(shapes.size(), 7u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(shapes[i].kind, IconShape::Kind::ConvexFill);
        EXPECT_TRUE(convex(shapes[i].points));
        // Pieces that share an edge need hard edges. If each faded out there, the ground would
        // show through as a thin line; the outline drawn last covers the hard outer rim.
        EXPECT_FALSE(shapes[i].soft_edge);
    }
    EXPECT_EQ(shapes[0].points.size(), 5u);
    EXPECT_EQ(shapes.back().kind, IconShape::Kind::Outline);
    // Both stars must have the same contour, so that switching between them doesn't shift the
    // shape.
    EXPECT_EQ(shapes.back().points, icon_shapes(Icon::Star, {0, 0}, {30, 30})[0].points);
}

TEST(IconPainting, TransparentColourAddsNothing) {
    test::HeadlessUi ui;
    ui.frame([&] {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        // The window may already have vertices of its own, so the test compares with the count
        // before painting instead of with zero.
        const int before = dl->VtxBuffer.Size;
        for (int i = 0; i < kIconCount; ++i)
            paint_icon(dl, ImVec2(20, 20), ImVec2(44, 44), static_cast<Icon>(i), kTransparent);
        EXPECT_EQ(dl->VtxBuffer.Size, before);
    });
}

TEST(IconPainting, FilledStarHasNoSeams) {
    // Seams depend on how edges fall on the pixel grid, so small, odd and large sides are tried.
    for (float side : {14.0f, 31.0f, 64.0f}) {
        test::HeadlessUi ui(ImVec2(100, 100));
        ui.frame([&] {
            paint_icon(ImGui::GetWindowDrawList(), ImVec2(10, 10), ImVec2(10 + side, 10 + side),
                       Icon::StarFilled, kWhite);
        });
        const test::Image img = ui.image();
        const auto star = star_points();
        // Maps star coordinates to a pixel: the icon starts at 10, so its centre is 10 + side / 2.
        // With side 64, the top tip at (0, -0.39) lands on x = 42 and y = 42 - 24.96, cut to 17.
        const auto at = [&](Vec2f p) {
            return img.at(static_cast<int>(10 + side / 2 + p.x * side),
                          static_cast<int>(10 + side / 2 + p.y * side));
        };
        // Where the pentagon meets each tip, and on the way to each tip, it is fully covered.
        for (int k = 1; k < 10; k += 2) {
            // Two neighbouring inner corners span the edge shared by the pentagon and one tip, and
            // their midpoint lies right on it. The modulo takes the last corner, 9, back to 1.
            const Vec2f a = star[k], b = star[(k + 2) % 10];
            EXPECT_EQ(at({(a.x + b.x) / 2, (a.y + b.y) / 2}), (test::Pixel{255, 255, 255, 255}))
                << side;
        }
        // Scales about the star's centre, hence 0.03 is taken off and added again. Six tenths of
        // 0.42 is about 0.25 from that centre, past the pentagon and well inside the tip.
        for (int k = 0; k < 10; k += 2)
            EXPECT_EQ(at({star[k].x * 0.6f, (star[k].y - 0.03f) * 0.6f + 0.03f}),
                      (test::Pixel{255, 255, 255, 255}))
                << side;
    }
}

// --- controls ----------------------------------------------------------------------------

class Controls : public ::testing::Test {
  protected:
    // Draws the control each frame at the window's content origin and keeps its response.
    Response run(const std::function<Response()>& control) {
        // One call is one frame, and the response belongs to that frame only. A click therefore
        // takes at least two calls, one with the button down and one after its release.
        Response r;
        ui.frame([&] { r = control(); });
        return r;
    }
    // Googletest builds a new fixture for each test, so no pointer position or pressed button
    // carries over from one to the next.
    test::HeadlessUi ui;
};

TEST_F(Controls, IconButtonClicksOnlyOnReleaseInside) {
    const auto button = [&] { return icon_button(ui.theme, Icon::Menu, "Menu"); };
    ui.pointer_away();
    const Response r = run(button);
    EXPECT_EQ(size_of(r), std::make_pair(26.0f, 24.0f));
    const ImVec2 inside = r.min + ImVec2(10, 10);
    const ImVec2 outside = r.max + ImVec2(40, 40);

    ui.pointer(inside);
    EXPECT_TRUE(run(button).hovered);
    ui.pointer(inside, true);
    const Response pressed = run(button);
    EXPECT_TRUE(pressed.held);
    EXPECT_FALSE(pressed.clicked);
    ui.pointer(inside, false);
    EXPECT_TRUE(run(button).clicked);
    // A click is reported for a single frame; the next one, with the pointer still there, must be
    // quiet.
    EXPECT_FALSE(run(button).clicked);

    // Held down over many frames, then released inside.
    ui.pointer(inside, true);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(run(button).held);
    ui.pointer(inside, false);
    EXPECT_TRUE(run(button).clicked);

    // Pressed inside, released outside.
    ui.pointer(inside, true);
    run(button);
    // The button stays held while the pointer is dragged off it, since the press still belongs to
    // it. Only the place of the release decides about the click.
    ui.pointer(outside, true);
    EXPECT_TRUE(run(button).held);
    ui.pointer(outside, false);
    EXPECT_FALSE(run(button).clicked);

    // Pressed outside, released inside.
    ui.pointer(outside, true);
    // This frame records the press outside. Without it ImGui would see the button go down already
    // over the control.
    run(button);
    ui.pointer(inside, true);
    run(button);
    ui.pointer(inside, false);
    EXPECT_FALSE(run(button).clicked);
}

TEST_F(Controls, TwoAlikeControlsSideBySideAreTwo) {
    Response left, right;
    const auto draw = [&] {
        ui.frame([&] {
            left = window_button(ui.theme, Icon::Minimize, 40, "Minimize");
            ImGui::SameLine(0, 0);
            right = window_button(ui.theme, Icon::Minimize, 40, "Minimize");
        });
    };
    ui.pointer_away();
    draw();
    // Same icon, same size, same label: ids built from these alone would be equal, and a press on
    // one button would act on both.
    EXPECT_NE(left.id, right.id);
    const ImVec2 on_right = right.min + ImVec2(20, 20);
    // The press needs a frame of its own before the release, as ImGui pairs the two across frames.
    ui.pointer(on_right, true);
    draw();
    EXPECT_FALSE(left.held);
    ui.pointer(on_right, false);
    draw();
    EXPECT_TRUE(right.clicked);
    EXPECT_FALSE(left.clicked);
}

TEST_F(Controls, DisabledButtonNeitherHoversNorClicks) {
    const auto button = [&] {
        // Begin and end have to be paired within the frame, so both sit inside the lambda that
        // run() calls.
        ImGui::BeginDisabled();
        const Response r = icon_button(ui.theme, Icon::Back, "Back");
        ImGui::EndDisabled();
        return r;
    };
    ui.pointer_away();
    const Response r = run(button);
    const ImVec2 inside = r.min + ImVec2(10, 10);
    ui.pointer(inside, true);
    EXPECT_FALSE(run(button).hovered);
    ui.pointer(inside, false);
    EXPECT_FALSE(run(button).clicked);
}

TEST_F(Controls, CloseButtonTurnsRedOnlyUnderThePointer) {
    const Palette p = ui.theme.palette();
    Response close, maximize;
    const auto draw = [&] {
        ui.frame([&] {
            maximize = window_button(ui.theme, Icon::Maximize, 40, "Maximize");
            ImGui::SameLine(0, 0);
            close = window_button(ui.theme, Icon::Close, 40, "Close");
        });
        return ui.image();
    };
    ui.pointer_away();
    test::Image img = draw();
    EXPECT_EQ(size_of(close), std::make_pair(46.0f, 40.0f));
    // A point 3 in from the corner lies in the fill, clear of the icon in the middle.
    const auto corner = [](const Response& r) { return ImVec2(r.min.x + 3, r.min.y + 3); };
    const auto at = [&](ImVec2 v) { return img.at(static_cast<int>(v.x), static_cast<int>(v.y)); };
    EXPECT_EQ(at(corner(close)), px(p.tone4));  // the window's own fill

    ui.pointer(close.min + ImVec2(5, 5));
    draw();
    img = draw();
    EXPECT_EQ(at(corner(close)), px(kCloseHoverColour));
    EXPECT_EQ(at(corner(maximize)), px(p.tone4));
    // The white X crosses at the centre.
    const ImVec2 c = (close.min + close.max) * 0.5f;
    // Looks 2.5 to the right of and below the centre, on one arm of the X. A brightness above 600
    // out of 765 leaves room for antialiasing yet rules out the red ground.
    EXPECT_GT(brightness(at(ImVec2(c.x + 2.5f, c.y + 2.5f))), 600);

    // Any other window button shows the hovered fill and keeps its icon colour.
    ui.pointer(maximize.min + ImVec2(5, 5));
    draw();
    img = draw();
    EXPECT_EQ(at(corner(maximize)), px(p.tone6));
    EXPECT_EQ(at(corner(close)), px(p.tone4));
}

TEST_F(Controls, IconTextButtonWidth) {
    ImFont* font = ui.theme.fonts.get(TextStyle::Button);
    // Measured with the font and size the button uses, so the expected widths follow whichever
    // font is loaded.
    const float go = font->CalcTextSizeA(14, FLT_MAX, 0, "Go").x;
    struct Case {
        std::optional<Icon> icon;
        std::string text;
        float width;
    };
    // The widths add up from 16 of padding, 14 for an icon and 6 between icon and text: 16 + 14 =
    // 30 for the icon alone and 16 + 14 + 6 = 36 beside the text. The gap disappears when either
    // one is absent.
    const Case cases[] = {
        {Icon::Search, "", 30},
        {Icon::Search, "Go", go + 36},
        {std::nullopt, "Go", go + 16},
        {std::nullopt, "", 16},
    };
    for (const Case& c : cases) {
        const Response r = run([&] { return icon_text_button(ui.theme, c.icon, c.text, false); });
        EXPECT_FLOAT_EQ(r.max.x - r.min.x, c.width) << c.text;
        EXPECT_FLOAT_EQ(r.max.y - r.min.y, 30.0f);
    }
}

TEST_F(Controls, SelectedButtonTakesTheSelectionFill) {
    const Visuals v = ui.theme.visuals();
    for (bool selected : {false, true}) {
        ui.pointer_away();
        const Response r =
            run([&] { return icon_text_button(ui.theme, std::nullopt, "Go", selected); });
        const test::Image img = ui.image();
        // Sampled 4 in from the left at mid height, inside the side padding and so left of the
        // text.
        const test::Pixel inner =
            img.at(static_cast<int>(r.min.x + 4), static_cast<int>((r.min.y + r.max.y) / 2));
        EXPECT_EQ(inner, px(selected ? v.selection.fill : v.rest.weak_fill)) << selected;
    }
}

TEST_F(Controls, NavItemTellsClicksFromDrags) {
    const auto row = [&] {
        return nav_item(ui.theme, Icon::Gear, std::nullopt, "Settings", false);
    };
    ui.pointer_away();
    const Response r = run(row);
    EXPECT_FLOAT_EQ(r.max.y - r.min.y, 30.0f);
    // The row fills the window's content width, which is the display less the margin on both
    // sides.
    EXPECT_FLOAT_EQ(r.max.x - r.min.x, ImGui::GetIO().DisplaySize.x - 2 * ui.origin);
    const ImVec2 at = r.min + ImVec2(50, 8);

    ui.pointer(at, true);
    run(row);
    ui.pointer(at, false);
    Response click = run(row);
    EXPECT_TRUE(click.clicked);
    EXPECT_FALSE(click.drag_released);

    ui.pointer(at, true);
    run(row);
    // Moving 15 with the button down turns the press into a drag. The release then reports
    // drag_released in place of clicked, so dropping a row doesn't also activate it.
    ui.pointer(at + ImVec2(0, 15), true);
    EXPECT_TRUE(run(row).dragged);
    ui.pointer(at + ImVec2(0, 15), false);
    const Response drop = run(row);
    EXPECT_TRUE(drop.drag_released);
    EXPECT_FALSE(drop.clicked);
}

TEST_F(Controls, NavItemCutsLongTextBeforeTheRowEnd) {
    // A narrow window of its own, so that the label can't fit.
    test::HeadlessUi narrow(ImVec2(160, 60));
    Response r;
    narrow.pointer_away();
    narrow.frame([&] {
        r = nav_item(narrow.theme, std::nullopt, Site::Npm,
                     "a-package-name-far-too-long-for-its-row", false);
    });
    const test::Image img = narrow.image();
    const int y0 = static_cast<int>(r.min.y), y1 = static_cast<int>(r.max.y);
    const int right = static_cast<int>(r.max.x);
    const test::Pixel ground = px(narrow.theme.palette().tone4);
    bool text_near_end = false;
    for (int y = y0; y < y1; ++y) {
        // The last 4 columns must be bare ground, while the 8 before them must hold some bright
        // text. Together these show that the label is cut close to the row's end, neither running
        // over it nor stopping far too early.
        for (int x = right - 4; x < right; ++x) EXPECT_EQ(img.at(x, y), ground) << x << "," << y;
        for (int x = right - 12; x < right - 4; ++x)
            text_near_end = text_near_end || brightness(img.at(x, y)) > brightness(ground) + 150;
    }
    EXPECT_TRUE(text_near_end);
}

// ImGui keeps a window's record after it stops being shown, so finding it by name is not enough;
// Active tells whether it is in use now. Before the first tooltip there is no record and the
// lookup gives null.
bool tooltip_shown() {
    ImGuiWindow* w = ImGui::FindWindowByName("##Tooltip_00");
    return w && w->Active;
}

// Hover texts are compact boxes that stand out from the page; long ones wrap at 400.
TEST_F(Controls, TooltipsAreCompactWrappedAndStandOut) {
    const std::string long_text =
        "Package / repo: look up a package (react, requests, quelm) or a repo "
        "(brumvale/brumvale) for download history and details.";
    struct Case {
        std::string text;
        bool wraps;
    };
    const Case cases[] = {{"Menu", false}, {long_text, true}};
    for (const Case& c : cases) {
        const auto button = [&] { return icon_button(ui.theme, Icon::Menu, c.text); };
        ui.pointer_away();
        const Response r = run(button);
        ui.pointer(r.min + ImVec2(10, 10));
        for (int i = 0; i < 3; ++i) run(button);
        ASSERT_TRUE(tooltip_shown()) << c.text;
        const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
        const float line = ImGui::GetTextLineHeight();
        const float one_line =
            ImGui::CalcTextSize(c.text.c_str(), c.text.c_str() + c.text.size()).x;
        if (c.wraps) {
            EXPECT_LE(tip->Size.x, kTooltipMaxWidth) << c.text;
            EXPECT_GT(tip->Size.x, kTooltipMaxWidth - 60) << c.text;
            EXPECT_GE(tip->Size.y, 2 * line + 2 * kTooltipMargin) << c.text;
        } else {
            EXPECT_FLOAT_EQ(tip->Size.x, std::ceil(one_line) + 2 * kTooltipMargin) << c.text;
            EXPECT_FLOAT_EQ(tip->Size.y, line + 2 * kTooltipMargin) << c.text;
        }
        // The fill is the hovered widgets' fill, not the card or panel fill under it, and the
        // border the strong one.
        const test::Image img = ui.image();
        const Palette p = ui.theme.palette();
        const ImVec2 inside = tip->Pos + ImVec2(3, tip->Size.y / 2);
        EXPECT_EQ(img.at(static_cast<int>(inside.x), static_cast<int>(inside.y)), px(p.tone6));
        EXPECT_NE(p.tone6, p.tone4);
        EXPECT_NE(p.tone6, p.tone1);
        const ImVec2 edge = tip->Pos + ImVec2(0, tip->Size.y / 2);
        EXPECT_EQ(img.at(static_cast<int>(edge.x), static_cast<int>(edge.y)), px(p.tone9));
    }
}

// ImGui's own field and check box in the theme's colours of their state.
TEST_F(Controls, FieldsAndCheckBoxesTakeTheColoursOfTheirState) {
    char buffer[32] = "react";
    bool on = true;
    const auto draw = [&] {
        ui.frame([&] {
            ImGui::SetCursorScreenPos(ImVec2(10, 10));
            ImGui::SetNextItemWidth(200);
            {
                const FieldLook look(ui.theme, FieldLook::Kind::TextField, "##field");
                ImGui::InputText("##field", buffer, sizeof buffer);
            }
            ImGui::SetCursorScreenPos(ImVec2(10, 60));
            {
                const FieldLook look(ui.theme, FieldLook::Kind::CheckBox, "npm");
                ImGui::Checkbox("npm", &on);
            }
        });
    };
    const Palette p = ui.theme.palette();
    const Visuals v = ui.theme.visuals();
    struct Look {
        Rgba fill, border, text;
    };
    // The state of the frame: the pointer, then the look of the field and of the check box.
    struct Case {
        const char* state;
        std::optional<ImVec2> pointer;
        bool down;
        Look field, box;
    };
    const Look field_rest{p.tone3, p.tone8, p.tone12}, box_rest{p.tone5, p.tone8, p.tone12};
    const Case cases[] = {
        {"at rest", std::nullopt, false, field_rest, box_rest},
        {"field hovered", ImVec2(100, 25), false, {p.tone6, p.tone9, p.tone13}, box_rest},
        {"box hovered", ImVec2(25, 75), false, field_rest, {p.tone6, p.tone9, p.tone13}},
        {"box held", ImVec2(25, 75), true, field_rest, {p.tone7, p.tone9, p.tone13}},
        {"box released", ImVec2(25, 75), false, field_rest, {p.tone6, p.tone9, p.tone13}},
        {"field pressed", ImVec2(100, 25), true, {p.tone3, v.selection.stroke, p.tone13}, box_rest},
        {"field edited", std::nullopt, false, {p.tone3, v.selection.stroke, p.tone13}, box_rest},
    };
    for (const Case& c : cases) {
        if (c.pointer)
            ui.pointer(*c.pointer, c.down);
        else
            ui.pointer_away();
        draw();
        draw();
        const test::Image img = ui.image();
        const auto texts = test::frame_texts();
        const auto colour_of = [&](const std::string& text) {
            for (const auto& t : texts)
                if (t.text == text) return t.colour;
            return ImU32{0};
        };
        EXPECT_EQ(img.at(15, 25), px(c.field.fill)) << c.state;
        EXPECT_EQ(img.at(10, 25), px(c.field.border)) << c.state;
        EXPECT_EQ(colour_of("react"), im_colour(c.field.text)) << c.state;
        EXPECT_EQ(img.at(13, 75), px(c.box.fill)) << c.state;
        EXPECT_EQ(img.at(10, 75), px(c.box.border)) << c.state;
        EXPECT_EQ(colour_of("npm"), im_colour(c.box.text)) << c.state;
    }
}

// A scroll area's bar: 6 wide at the area's edge, 4 from the content, and only it scrolls.
TEST_F(Controls, ScrollBarsAreSixWideBesideTheContent) {
    const ImVec2 min(10, 10), size(200, 150);
    float content_right = 0;
    ImGuiWindow* area = nullptr;
    const auto draw = [&] {
        ui.frame([&] {
            ImGui::SetCursorScreenPos(min);
            ScrollBars bars;
            ImGui::BeginChild("area", size, false, ImGuiWindowFlags_NoSavedSettings);
            bars.begun();
            area = ImGui::GetCurrentWindow();
            content_right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
            ImGui::Dummy(ImVec2(50, 600));
            bars.finish();
            ImGui::EndChild();
        });
    };
    ui.pointer_away();
    draw();
    draw();
    const float edge = min.x + size.x;
    EXPECT_FLOAT_EQ(content_right, edge - 10);
    const test::Image img = ui.image();
    const test::Pixel handle = img.at(static_cast<int>(edge) - 3, static_cast<int>(min.y) + 4);
    const test::Pixel ground = img.at(static_cast<int>(edge) - 8, static_cast<int>(min.y) + 4);
    EXPECT_NE(handle, ground);
    for (int x = static_cast<int>(edge) - 6; x < static_cast<int>(edge); ++x)
        EXPECT_EQ(img.at(x, static_cast<int>(min.y) + 4), handle) << x;
    EXPECT_EQ(img.at(static_cast<int>(edge) - 7, static_cast<int>(min.y) + 4), ground);

    // A drag on the handle's outer column scrolls; one just left of the handle, where ImGui's
    // own bar would take it, does not.
    const auto drag_from = [&](float x) {
        const ImVec2 at(x, min.y + 5);
        ui.pointer(at);
        draw();
        ui.pointer(at, true);
        draw();
        ui.pointer(at + ImVec2(0, 40), true);
        draw();
        draw();
        ui.pointer(at + ImVec2(0, 40), false);
        draw();
        return area->Scroll.y;
    };
    EXPECT_EQ(drag_from(edge - 6.5f), 0.0f);
    EXPECT_GT(drag_from(edge - 0.5f), 0.0f);
}

TEST_F(Controls, InfoTipOpensAndClosesItsPopupOnClicks) {
    const auto tip = [&] { return info_tip(ui.theme, "A long explanation."); };
    ui.pointer_away();
    const Response r = run(tip);
    EXPECT_EQ(size_of(r), std::make_pair(20.0f, 20.0f));
    const ImVec2 on = r.min + ImVec2(10, 10);
    // Press and release take a frame each, and a third lets the popup or tooltip settle before the
    // checks.
    const auto click = [&] {
        ui.pointer(on, true);
        run(tip);
        ui.pointer(on, false);
        run(tip);
        run(tip);
    };
    ui.pointer(on);
    run(tip);
    EXPECT_TRUE(tooltip_shown());

    click();
    // An ASSERT, because the stack's first entry is read below.
    ASSERT_EQ(GImGui->OpenPopupStack.Size, 1);
    // The pointer still rests on the control, but the open popup already shows the explanation, so
    // the tooltip has to give way.
    EXPECT_FALSE(tooltip_shown());
    EXPECT_FLOAT_EQ(GImGui->OpenPopupStack[0].Window->Size.x, 300.0f);

    click();
    // ImGui closes a popup by itself when a press lands outside it. The control must not take the
    // release of that same click as a request to open it again.
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 0);
    EXPECT_TRUE(tooltip_shown());

    click();
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 1);
}

TEST_F(Controls, SiteBadgeIsHoverOnly) {
    const auto badge = [&] { return site_badge(ui.theme, Site::Npm); };
    ui.pointer_away();
    const Response r = run(badge);
    EXPECT_EQ(size_of(r), std::make_pair(18.0f, 18.0f));
    ui.pointer(r.min + ImVec2(9, 9));
    EXPECT_TRUE(run(badge).hovered);
    EXPECT_TRUE(tooltip_shown());
    // Pressing where no widget takes the mouse makes the window's MoveId active in ImGui, which is
    // how the check below tells that the badge left the press alone.
    ui.pointer(r.min + ImVec2(9, 9), true);
    run(badge);
    // The press goes to what lies under it, here the window itself.
    EXPECT_EQ(GImGui->ActiveId, ImGui::FindWindowByName("test")->MoveId);
    const test::Image img = ui.image();
    EXPECT_EQ(img.at(static_cast<int>(r.min.x + 2), static_cast<int>(r.min.y + 9)),
              px(hex(0xCB3837)));
}

TEST_F(Controls, AccentSwatchRings) {
    const Visuals v = ui.theme.visuals();
    // Returns the response together with the pixel at the middle of the swatch's top edge, one row
    // down, where a ring passes. The pointer is moved away first, so the hover of an earlier call
    // can't affect the next.
    const auto ring_pixel = [&](bool selected, bool hovered) {
        Response r;
        const auto swatch = [&] { return accent_swatch(ui.theme, kBlueAccent, selected, "Blue"); };
        ui.pointer_away();
        r = run(swatch);
        if (hovered) ui.pointer(r.min + ImVec2(15, 15));
        run(swatch);
        const test::Image img = ui.image();
        return std::pair{r, img.at(static_cast<int>(r.min.x + 15), static_cast<int>(r.min.y + 1))};
    };
    const auto [r, plain] = ring_pixel(false, false);
    EXPECT_EQ(size_of(r), std::make_pair(30.0f, 30.0f));
    EXPECT_EQ(plain, px(ui.theme.palette().tone4));
    // The expected order of brightness is no ring, then hovered, then selected, so a chosen swatch
    // stands out from one merely under the pointer.
    EXPECT_GT(brightness(ring_pixel(false, true).second), brightness(plain));
    EXPECT_GT(brightness(ring_pixel(true, false).second),
              brightness(ring_pixel(false, true).second));
    (void)v;
}

TEST_F(Controls, CardSpansTheWidthAroundItsContent) {
    float inner_avail = 0, outer_avail = 0, top = 0, after = 0;
    ImVec2 content_min;
    ui.frame([&] {
        outer_avail = ImGui::GetContentRegionAvail().x;
        top = ImGui::GetCursorScreenPos().y;
        {
            // The card ends when this object goes out of scope. The inner block therefore closes
            // before `after` is read; otherwise the cursor would still be inside the card.
            Card card(ui.theme);
            content_min = ImGui::GetCursorScreenPos();
            inner_avail = ImGui::GetContentRegionAvail().x;
            ImGui::Dummy(ImVec2(50, 100));
        }
        after = ImGui::GetCursorScreenPos().y;
    });
    EXPECT_FLOAT_EQ(inner_avail, outer_avail - 2 * kCardMargin);
    EXPECT_FLOAT_EQ(content_min.y, top + kCardMargin);
    // From top to bottom: margin, the dummy's 100, margin, and the ordinary item spacing that
    // ImGui leaves after an item.
    EXPECT_FLOAT_EQ(after, top + kCardMargin + 100 + kCardMargin + ImGui::GetStyle().ItemSpacing.y);
    const test::Image img = ui.image();
    const Palette p = ui.theme.palette();
    // Fill inside, the 1-point stroke on the edge, the card's full width.
    EXPECT_EQ(img.at(static_cast<int>(ui.origin + outer_avail - 30), static_cast<int>(top + 60)),
              px(p.tone4));
    // Taken at half the width, away from the corners, where rounding would bend the stroke off
    // this row.
    EXPECT_EQ(img.at(static_cast<int>(ui.origin + outer_avail / 2), static_cast<int>(top)),
              px(p.tone8));
}

TEST_F(Controls, LabelsCutWithAnEllipsis) {
    // Each é takes two bytes, so a cut made by bytes could split one; the UTF-8 check below guards
    // against that.
    const RichText t{"A rather long label \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 that will not fit",
                     nullptr, 14, hex(0xFFFFFF), 0};
    std::string cut;
    float width = 0, full = 0;
    ui.frame([&] {
        full = rich_text_size(t).x;
        cut = fit_with_ellipsis(t, 100);
        RichText shown = t;
        shown.text = cut;
        width = rich_text_size(shown).x;
        // The limit is inclusive: text exactly as wide as the room is returned whole, without an
        // ellipsis.
        EXPECT_EQ(fit_with_ellipsis(t, full), t.text);
        // Letter spacing widens the text by the spacing between every two characters.
        RichText spaced = t;
        spaced.text = "abc";
        spaced.letter_spacing = 0.8f;
        RichText plain = spaced;
        plain.letter_spacing = 0;
        EXPECT_FLOAT_EQ(rich_text_size(spaced).x, rich_text_size(plain).x + 1.6f);
    });
    EXPECT_LE(width, 100.0f);
    // The lower bound catches a result that is cut far more than needed, such as the ellipsis
    // alone.
    EXPECT_GT(width, 60.0f);
    EXPECT_TRUE(is_valid_utf8(cut));
    EXPECT_EQ(cut.substr(cut.size() - 3), "...");  // ImGui's own font has no ellipsis glyph
}

}  // namespace
}  // namespace qv
