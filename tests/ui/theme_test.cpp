/*
 * Checks the colour and font layer from pure functions up to a baked font atlas. Accents become
 * thirteen-tone palettes, palettes become per-state visuals, and those are written into an ImGui
 * style; the colour arithmetic in between is pinned to exact bytes. The font tests first examine
 * the fallback lists as plain data, then bake real atlases and look up glyphs in them. Tests that
 * need an ImGui context make their own, through HeadlessUi or by hand, and tests that need
 * particular system fonts skip when those cannot be read.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/headless.h"
#include "text.h"
#include "ui/palette.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace qv {
namespace {

// Index i holds tone i + 1, so one comparison covers a whole palette. The expected tables below
// rely on this order.
std::array<Rgba, 13> tones(const Palette& p) {
    return {p.tone1, p.tone2, p.tone3,  p.tone4,  p.tone5,  p.tone6, p.tone7,
            p.tone8, p.tone9, p.tone10, p.tone11, p.tone12, p.tone13};
}

// The values become opaque colours. The array length is fixed at thirteen, but a shorter
// initialiser list would still compile and leave zeros, which read as black, at the end.
std::array<Rgba, 13> hexes(const std::array<std::uint32_t, 13>& v) {
    std::array<Rgba, 13> out;
    for (std::size_t i = 0; i < v.size(); ++i) out[i] = hex(v[i]);
    return out;
}

TEST(Palette, KnownAccentsTakeTheirFixedPalettes) {
    const Palette ambrell = palette(rgb_hex(0xD97757));
    EXPECT_EQ(tones(ambrell),
              hexes({0x151515, 0x111111, 0x1F1F1F, 0x151515, 0x1D1D1D, 0x232323, 0x333333, 0x2A2A2A,
                     0x373737, 0x262626, 0x8C8C8C, 0xC4C4C2, 0xF2F3F0}));
    // Must be an ASSERT: the next checks dereference the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(ambrell.selection.has_value());
    EXPECT_EQ(ambrell.selection->fill, hex(0x232323));
    EXPECT_EQ(ambrell.selection->stroke, hex(0xF2F3F0));

    const Palette blue = palette(rgb_hex(0x4D8DFF));
    EXPECT_EQ(tones(blue),
              hexes({0x0A0A0B, 0x101012, 0x0E0E10, 0x141416, 0x18181B, 0x1E1E21, 0x242428, 0x26262A,
                     0x3A3A40, 0x2C2C30, 0x8C8C94, 0xC8C8CE, 0xECECEE}));
    // With no selection in the palette, visuals() derives one from the accent; the Visuals test
    // below pins the result.
    EXPECT_FALSE(blue.selection.has_value());

    // One unit away is an ordinary accent.
    const Palette near = palette(rgb_hex(0xD97758));
    // The accent differs by one in blue alone, so the fixed palettes are matched exactly, without
    // any tolerance.
    EXPECT_FALSE(near.selection.has_value());
    EXPECT_NE(tones(near), tones(ambrell));
}

TEST(Palette, GreyAccentsGiveGreysOfTheToneLightness) {
    // A grey accent has no chroma, so what remains is each tone's own lightness: tone1 at 0.06 is
    // 0.06 x 255 = 15.3, or 0x0F. The accent's own lightness plays no part, which is why black,
    // white and two greys share one table.
    const auto greys = hexes({0x0F0F0F, 0x141414, 0x121212, 0x1A1A1A, 0x212121, 0x2A2A2A, 0x333333,
                              0x2E2E2E, 0x474747, 0x333333, 0xA3A3A3, 0xD1D1D1, 0xF0F0F0});
    for (std::uint32_t grey : {0x808080u, 0x000000u, 0xFFFFFFu, 0x121212u})
        EXPECT_EQ(tones(palette(rgb_hex(grey))), greys) << std::hex << grey;
}

TEST(Palette, ComputedToneFollowsHueSector) {
    // Pure hues at tone1 (k 0.5, l 0.06): chroma 0.06, m 0.03, so 23 on the hue's channel and
    // 8 elsewhere; the sector picks the channel.
    EXPECT_EQ(palette(rgb_hex(0xFF0000)).tone1, (Rgba{23, 8, 8, 255}));
    EXPECT_EQ(palette(rgb_hex(0x00FF00)).tone1, (Rgba{8, 23, 8, 255}));
    EXPECT_EQ(palette(rgb_hex(0x0000FF)).tone1, (Rgba{8, 8, 23, 255}));
    // A red-magenta accent: hue (g - b) / d is negative and wraps into sector 5.
    EXPECT_EQ(palette(rgb_hex(0xFF0080)).tone13, (Rgba{243, 237, 240, 255}));
    // Yellow (red and green tie): sector 1 with X equal to the chroma.
    EXPECT_EQ(palette(rgb_hex(0xFFFF00)).tone1, (Rgba{23, 23, 8, 255}));
}

// Alpha is scaled along with the colour, so an opaque input yields a premultiplied result.
TEST(ColourScaling, MultipliesAllFourChannels) {
    struct Case {
        Rgba in;
        float f;
        Rgba out;
    };
    // First row: 34, 197, 94, 255 times 0.14 is 4.76, 27.58, 13.16, 35.7, rounded to 5, 28, 13,
    // 36. The last two rows leave the byte range on purpose: 128 x 2 = 256 must clamp to 255 and
    // negative products to 0, not wrap around.
    const Case cases[] = {
        {hex(0x22C55E), 0.14f, Rgba{5, 28, 13, 36}},
        {hex(0xEF4444), 0.6f, Rgba{143, 41, 41, 153}},
        {hex(0xD97757), 0.8f, Rgba{174, 95, 70, 204}},
        {hex(0x8C8C8C), 0.5f, Rgba{70, 70, 70, 128}},
        {hex(0x4D8DFF), 0.3f, Rgba{23, 42, 77, 77}},
        {hex(0x808080), 2.0f, Rgba{255, 255, 255, 255}},
        {hex(0x808080), -1.0f, Rgba{0, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(scale_colour(c.in, c.f), c.out) << c.f;
}

TEST(ColourScaling, FadeInLinearLight) {
    // White: linear 1 x 0.1 back to sRGB is 89; alpha is linear, 0.1 of 255 rounded.
    EXPECT_EQ(fade_linear(hex(0xFFFFFF), 0.1f), (Rgba{89, 89, 89, 26}));
    // Black has no light to fade, so alpha alone shows the factor: 25.5 rounds up to 26.
    EXPECT_EQ(fade_linear(hex(0x000000), 0.1f), (Rgba{0, 0, 0, 26}));
    // Red 217 becomes 74 here, where scaling the byte directly would give 22. It ends up above its
    // alpha of 26, the additive kind of colour that im_colour has to handle below.
    EXPECT_EQ(fade_linear(hex(0xD97757), 0.1f), (Rgba{74, 37, 25, 26}));
    // A factor of 1 must survive the trip to linear light and back without shifting a byte.
    EXPECT_EQ(fade_linear(hex(0xD97757), 1.0f), hex(0xD97757));
}

// ImGui blends with straight alpha, so the conversion divides the colour channels by alpha. When a
// channel exceeds alpha, as in (74, 37, 26, 26), the brightest channel becomes the divisor: 37 x
// 255 / 74 = 127.5, giving 128.
TEST(ColourConversion, PremultipliedToImGui) {
    EXPECT_EQ(im_colour(hex(0xC42B1C)), IM_COL32(0xC4, 0x2B, 0x1C, 255));
    // 23 x 255 / 77 = 76.2 and 42 x 255 / 77 = 139.1. The accent behind this colour is 77, 141,
    // 255; the small loss comes from rounding to bytes while premultiplied.
    EXPECT_EQ(im_colour(Rgba{23, 42, 77, 77}), IM_COL32(76, 139, 255, 77));
    // Here there is no alpha to divide by, and the result must be the zero word.
    EXPECT_EQ(im_colour(kTransparent), 0u);
    // An additive tint keeps the light it adds: its alpha rises to its brightest channel.
    EXPECT_EQ(im_colour(Rgba{74, 37, 26, 26}), IM_COL32(255, 128, 90, 74));
}

TEST(Visuals, StatesTakeTheirTones) {
    const Palette p = palette(kDefaultAccentRgb);
    const Visuals v = visuals(p, kDefaultAccentRgb);
    struct Case {
        WidgetState s;
        Rgba fill, border, text;
        float text_width;
    };
    // Pressed differs from Hovered in its fill alone. Open shares Hovered's fill and text colour
    // but keeps the border tone and text width of Rest.
    const Case cases[] = {
        {WidgetState::NonInteractive, p.tone4, p.tone8, p.tone13, 1.0f},
        {WidgetState::Rest, p.tone5, p.tone8, p.tone12, 1.0f},
        {WidgetState::Hovered, p.tone6, p.tone9, p.tone13, 1.5f},
        {WidgetState::Pressed, p.tone7, p.tone9, p.tone13, 1.5f},
        {WidgetState::Open, p.tone6, p.tone8, p.tone13, 1.0f},
    };
    for (const Case& c : cases) {
        const WidgetVisuals& w = v.of(c.s);
        EXPECT_EQ(w.fill, c.fill);
        EXPECT_EQ(w.weak_fill, c.fill);
        EXPECT_EQ(w.border, c.border);
        EXPECT_EQ(w.text, c.text);
        EXPECT_EQ(w.text_width, c.text_width);
        // Border width, rounding and expansion are the same in all five states, so a widget's
        // outline does not move or grow when it is hovered or pressed.
        EXPECT_EQ(w.border_width, 1.0f);
        EXPECT_EQ(w.rounding, 8.0f);
        EXPECT_EQ(w.expansion, 0.0f);
    }
    EXPECT_EQ(v.weak_text, p.tone11);
    EXPECT_EQ(v.strong_text(), p.tone13);
    // The default accent's palette brings its own selection, and visuals() passes it on unchanged.
    EXPECT_EQ(v.selection, (Selection{hex(0x232323), hex(0xF2F3F0)}));
    EXPECT_EQ(v.faint_bg, p.tone2);
    EXPECT_EQ(v.extreme_bg, p.tone3);
    EXPECT_EQ(v.panel_fill, p.tone1);
    EXPECT_EQ(v.window_fill, p.tone4);

    const Visuals blue = visuals(palette(kBlueAccent), kBlueAccent);
    // Derived from the accent 77, 141, 255 at 0.3, premultiplied: 23.1, 42.3, 76.5 and alpha 76.5.
    // The stroke is the accent at full strength.
    EXPECT_EQ(blue.selection.fill, (Rgba{23, 42, 77, 77}));
    EXPECT_EQ(blue.selection.stroke, hex(0x4D8DFF));
    EXPECT_EQ(blue.hyperlink, hex(0x4D8DFF));
}

TEST(WidgetState, PressedBeatsHoveredBeatsRest) {
    EXPECT_EQ(widget_state(false, false, false, false), WidgetState::Rest);
    EXPECT_EQ(widget_state(false, false, false, true), WidgetState::Hovered);
    EXPECT_EQ(widget_state(true, false, false, false), WidgetState::Pressed);
    // The fourth flag alone means Hovered; here it is set as well, and the second flag must still
    // win.
    EXPECT_EQ(widget_state(false, true, false, true), WidgetState::Pressed);
    EXPECT_EQ(widget_state(false, false, true, true), WidgetState::Pressed);
}

// A style stores colours as floats. Packing them back into bytes lets them be compared exactly
// with im_colour's result.
ImU32 u32(const ImVec4& c) {
    return ImGui::ColorConvertFloat4ToU32(c);
}

TEST(ApplyTheme, InstallsTheAccentIntoTheStyle) {
    Theme theme;
    ImGuiStyle style;
    // The style is a local object, so this test needs no ImGui context.
    apply_theme(theme, style, kBlueAccent);
    EXPECT_EQ(theme.accent, kBlueAccent);
    const Palette p = palette(kBlueAccent);
    EXPECT_EQ(u32(style.Colors[ImGuiCol_Text]), im_colour(p.tone13));
    EXPECT_EQ(u32(style.Colors[ImGuiCol_TextDisabled]), im_colour(p.tone11));
    EXPECT_EQ(u32(style.Colors[ImGuiCol_WindowBg]), im_colour(p.tone4));
    EXPECT_EQ(u32(style.Colors[ImGuiCol_Border]), im_colour(p.tone8));
    EXPECT_EQ(u32(style.Colors[ImGuiCol_FrameBg]), im_colour(p.tone3));
    EXPECT_EQ(u32(style.Colors[ImGuiCol_Button]), im_colour(p.tone5));
    EXPECT_EQ(u32(style.Colors[ImGuiCol_ButtonHovered]), im_colour(p.tone6));
    EXPECT_EQ(u32(style.Colors[ImGuiCol_ButtonActive]), im_colour(p.tone7));
    // The premultiplied selection fill (23, 42, 77, 77) has to reach ImGui in straight alpha,
    // hence these larger channels.
    EXPECT_EQ(u32(style.Colors[ImGuiCol_Header]), IM_COL32(76, 139, 255, 77));
    EXPECT_EQ(u32(style.Colors[ImGuiCol_TableRowBgAlt]), im_colour(p.tone2));
    EXPECT_EQ(u32(style.Colors[ImGuiCol_MenuBarBg]), im_colour(p.tone1));
    EXPECT_EQ(style.WindowRounding, 14.0f);
    EXPECT_EQ(style.PopupRounding, 10.0f);
    EXPECT_EQ(style.FrameRounding, 8.0f);
    EXPECT_EQ(style.WindowBorderSize, 1.0f);

    // A new accent changes the colours at once.
    apply_theme(theme, style, kDefaultAccentRgb);
    // The same theme and style are reused, so a colour left over from the blue accent would show
    // up here.
    EXPECT_EQ(u32(style.Colors[ImGuiCol_WindowBg]), im_colour(hex(0x151515)));
    EXPECT_EQ(u32(style.Colors[ImGuiCol_Header]), im_colour(hex(0x232323)));
}

TEST(StyleSetup, SpacingAndWidgetHeight) {
    // The constructor's install_fonts call is what sets up the context's style. The object must
    // outlive the reference taken next, since its destructor destroys the context.
    test::HeadlessUi ui;
    const ImGuiStyle& style = ImGui::GetStyle();
    EXPECT_EQ(style.ItemSpacing.x, 8.0f);
    EXPECT_EQ(style.ItemSpacing.y, 6.0f);
    EXPECT_EQ(style.FramePadding.x, 10.0f);
    EXPECT_EQ(style.WindowPadding.x, 18.0f);
    EXPECT_EQ(style.WindowPadding.y, 18.0f);
    EXPECT_EQ(style.GrabMinSize, 12.0f);
    float frame_height = 0;
    // Measured inside a frame because the height depends on the current font: 14 plus twice the
    // vertical padding of 8.
    ui.frame([&] { frame_height = ImGui::GetFrameHeight(); });
    // Body text is 14 high, so a framed widget reaches the minimum height of 30.
    EXPECT_EQ(frame_height, 30.0f);
}

TEST(Fonts, WithoutFilesEveryFamilyFallsBackToImGuisFont) {
    test::HeadlessUi ui;
    for (bool loaded : ui.theme.fonts.loaded) EXPECT_FALSE(loaded);
    for (Family f : {Family::Proportional, Family::Monospace, Family::Semibold, Family::Number})
        EXPECT_NE(ui.theme.fonts.get(f, 14), nullptr);
    // Text drawn without pushing a font therefore comes out in the body font.
    EXPECT_EQ(ImGui::GetIO().FontDefault, ui.theme.fonts.get(TextStyle::Body));
    // The heading asks for the "semibold" family at 24 and gets a font of that size.
    EXPECT_EQ(ui.theme.fonts.get(TextStyle::Heading)->FontSize, 24.0f);
    ui.frame([&] { semibold_label(ui.theme, "Still draws"); });
}

TEST(Fonts, FamiliesAreOrderedFallbackLists) {
    FontSet set = default_font_set();
    const std::string dir = ::testing::TempDir();
    // A directory, a missing file and a file that is no font are all skipped.
    EXPECT_FALSE(load_font_file(set, "segoe", FontFile{dir, 0}, Family::Proportional));
    EXPECT_FALSE(
        load_font_file(set, "segoe", FontFile{dir + "/missing.ttf", 0}, Family::Proportional));
    const std::string junk = dir + "/junk.ttf";
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the loader reads them.
    std::ofstream(junk) << "not a font";
    EXPECT_FALSE(load_font_file(set, "segoe", FontFile{junk, 0}, Family::Proportional));
    // A rejected file must leave no entry behind in the set.
    EXPECT_TRUE(set.data.empty());

    const std::string face = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // The skip comes this late so that the rejection checks above run even on machines without the
    // font.
    if (::access(face.c_str(), R_OK) != 0) GTEST_SKIP() << "no DejaVu Sans here";
    EXPECT_TRUE(load_font_file(set, "segoe", FontFile{face, 0}, Family::Proportional));
    EXPECT_TRUE(load_font_file(set, "consolas-bold", FontFile{face, 0}, Family::Number));
    // Must follow the loads: it appends ImGui's font to each list, and a semibold family without a
    // face takes over the proportional list.
    complete_font_families(set);
    const std::string tk(kToolkitFont);
    EXPECT_EQ(set.families[0], (std::vector<std::string>{"segoe", tk}));
    EXPECT_EQ(set.families[1], (std::vector<std::string>{tk}));
    EXPECT_EQ(set.families[2], (std::vector<std::string>{"segoe", tk}));
    EXPECT_EQ(set.families[3], (std::vector<std::string>{"consolas-bold", tk}));
}

TEST(Fonts, SemiboldFamilyMergesTheProportionalListBehindItsOwnFace) {
    const std::string regular = "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf";
    const std::string semibold = "/usr/share/fonts/truetype/open-sans/OpenSans-Semibold.ttf";
    if (::access(regular.c_str(), R_OK) != 0 || ::access(semibold.c_str(), R_OK) != 0)
        GTEST_SKIP() << "fonts-open-sans is not installed";
    ImGuiContext* ctx = ImGui::CreateContext();
    Theme theme;
    // The context is made by hand because HeadlessUi cannot be given particular files. The first
    // slot is the regular face and the second the semibold one.
    install_fonts(theme, kDefaultAccentRgb,
                  {FontFile{regular, 0}, FontFile{semibold, 0}, std::nullopt, std::nullopt});
    EXPECT_EQ(theme.fonts.loaded, (std::array<bool, 4>{true, true, false, false}));
    ImFont* heading = theme.fonts.get(TextStyle::Heading);
    ASSERT_NE(heading, nullptr);
    // segoe-semibold first, then segoe and ImGui's font filling only missing glyphs.
    std::vector<std::string> sources;
    // ConfigData lists the sources in the order they were added, and DstFont tells which font each
    // feeds. A "+" marks a merged source, which fills in glyphs the earlier ones lack.
    for (const ImFontConfig& cfg : ImGui::GetIO().Fonts->ConfigData)
        if (cfg.DstFont == heading)
            sources.push_back(std::string(cfg.Name) + (cfg.MergeMode ? "+" : ""));
    EXPECT_EQ(sources, (std::vector<std::string>{"segoe-semibold, 24.0px", "segoe, 24.0px+",
                                                 "imgui-default, 24.0px+"}));
    // "number" has no face of its own: the monospace list, ImGui's font.
    ImFont* number = theme.fonts.get(Family::Number, 26);
    int number_sources = 0;
    for (const ImFontConfig& cfg : ImGui::GetIO().Fonts->ConfigData)
        number_sources += cfg.DstFont == number ? 1 : 0;
    // A second source would mean that the number family had picked up the proportional face too.
    EXPECT_EQ(number_sources, 1);
    // The middle dot and the ellipsis the pages show are baked.
    EXPECT_NE(theme.fonts.get(TextStyle::Body)->FindGlyphNoFallback(0x2026), nullptr);
    // The lookup without fallback returns null for a missing glyph; plain FindGlyph would return
    // the substitute and hide the gap.
    EXPECT_NE(theme.fonts.get(TextStyle::Body)->FindGlyphNoFallback(0x00B7), nullptr);
    ImGui::DestroyContext(ctx);
}

// After the atlas is built nothing of the font files stays, and each font's glyph index ends
// at its last real glyph, while every code point it lacks (U+FFFD too) still draws U+FFFD.
TEST(Fonts, BakedAtlasKeepsNoFileBytesAndSmallIndexes) {
    const std::string regular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const std::string mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";
    if (::access(regular.c_str(), R_OK) != 0 || ::access(mono.c_str(), R_OK) != 0)
        GTEST_SKIP() << "no DejaVu fonts here";
    ImGuiContext* ctx = ImGui::CreateContext();
    Theme theme;
    install_fonts(theme, kDefaultAccentRgb,
                  {FontFile{regular, 0}, std::nullopt, std::nullopt, FontFile{mono, 0}});
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    // The config entries themselves remain after the build, so their names can still be printed.
    for (const ImFontConfig& cfg : atlas.ConfigData) EXPECT_EQ(cfg.FontData, nullptr) << cfg.Name;
    for (const ImFont* font : atlas.Fonts) {
        // The index is addressed by code point, so an entry for U+FFFD would stretch it to 65,534
        // places. The limit of 0x3000 is 12,288. Capacity is checked rather than size because it
        // is the memory really held.
        EXPECT_LT(font->IndexLookup.Capacity, 0x3000) << font->GetDebugName();
        EXPECT_LT(font->IndexAdvanceX.Capacity, 0x3000) << font->GetDebugName();
    }
    struct Case {
        ImFont* font;
        unsigned int code_point;
        bool baked;
    };
    ImFont* body = theme.fonts.get(TextStyle::Body);
    ImFont* number = theme.fonts.get(Family::Number, 26);
    const Case cases[] = {
        {body, 0x0416, true},    // Cyrillic: typed text and names in body text
        {body, 0x25CF, true},    // a geometric shape, the last block baked
        {number, '7', true},     // figures
        {number, 0x2014, true},  // the dash of an empty value
        {number, 0x00E9, true},  // a licence or version in Latin script
        // an author or package name the service gives, in any script body text covers
        {number, 0x0141, true},
        {number, 0x0416, true},
        {number, 0x4E2D, false},  // beyond what body text covers
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.font->FindGlyphNoFallback(static_cast<ImWchar>(c.code_point)) != nullptr,
                  c.baked)
            << std::hex << c.code_point;
    for (ImFont* font : {body, number}) {
        // U+FFFD itself is in the list because it lies past the end of the shortened index and
        // must be reached as the fallback glyph.
        for (ImWchar missing : {ImWchar{0xFFFD}, ImWchar{0x4E2D}, ImWchar{0x3000}}) {
            const ImFontGlyph* glyph = font->FindGlyph(missing);
            ASSERT_NE(glyph, nullptr);
            EXPECT_EQ(glyph->Codepoint, 0xFFFDu) << std::hex << missing;
        }
        // Advances come from a table of their own, which needs the same fallback; otherwise
        // measured text would not match the width drawn.
        EXPECT_EQ(font->GetCharAdvance(0x4E2D), font->FindGlyph(0xFFFD)->AdvanceX);
    }
    ImGui::DestroyContext(ctx);
}

TEST(TextHelpers, CaptionNumberAndUpperCasing) {
    Theme theme;
    // The sharp s grows to two letters, so upper-casing cannot work in place or one character at a
    // time.
    const RichText caption = caption_text(theme, "Downloads straße");
    EXPECT_EQ(caption.text, "DOWNLOADS STRASSE");
    EXPECT_EQ(caption.size, 12.0f);
    EXPECT_EQ(caption.colour, theme.palette().tone11);
    EXPECT_EQ(caption.letter_spacing, 0.8f);
    const RichText number = number_text(theme, "1,234");
    EXPECT_EQ(number.text, "1,234");
    EXPECT_EQ(number.size, 26.0f);
    EXPECT_EQ(number.colour, theme.palette().tone13);
    // The medial and the final sigma are different code points with the same capital.
    EXPECT_EQ(upper_unicode("\xCF\x83\xCE\xB1\xCF\x82"), "\xCE\xA3\xCE\x91\xCE\xA3");  // σας
    // A byte that is not valid UTF-8 passes through unchanged and the rest is still upper-cased.
    // The literal is split because a, b and c are hex digits and would otherwise be read as part
    // of the escape.
    EXPECT_EQ(upper_unicode("\xFF"
                            "abc"),
              "\xFF"
              "ABC");
}

}  // namespace
}  // namespace qv
