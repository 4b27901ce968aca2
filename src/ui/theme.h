#pragma once
// The window's one look: the accent-derived palette installed into Dear ImGui's style, the
// fonts of the four families and the text styles. The caller owns the Theme and hands it to
// every view and widget; nothing here is kept in globals.

#include <imgui.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fonts.h"
#include "ui/palette.h"

namespace qv {

// A premultiplied colour as ImGui's packed straight-alpha colour. A colour brighter than its
// alpha allows (an additive tint such as a colour faded in linear light) keeps the light it
// adds and covers the ground slightly more than it would with premultiplied blending.
[[nodiscard]] ImU32 im_colour(Rgba c);
[[nodiscard]] ImVec4 im_colour_vec(Rgba c);
// A colour for the draw lists, under the style's global alpha as ImGui's own widgets are.
[[nodiscard]] ImU32 draw_colour(Rgba c);
// The font given, or the current one when that is missing.
[[nodiscard]] ImFont* font_or_current(ImFont* f);

// One font of a family, baked at one size.
struct SizedFont {
    float size = 0;
    ImFont* font = nullptr;
};

struct Fonts {
    std::array<std::vector<SizedFont>, 4> families;  // indexed by Family
    // Which of the four system faces were read, indexed by SystemFont.
    std::array<bool, 4> loaded{};

    // The font of the family baked closest to the size (nullptr before install_fonts, which
    // ImGui reads as its current font). Painting with the returned font at `size` scales it.
    [[nodiscard]] ImFont* get(Family family, float size) const;
    [[nodiscard]] ImFont* get(TextStyle style) const;
};

struct Theme {
    Rgb accent = kDefaultAccentRgb;  // the current accent
    Fonts fonts;

    [[nodiscard]] Palette palette() const { return qv::palette(accent); }
    [[nodiscard]] Visuals visuals() const { return qv::visuals(palette(), accent); }
};

// The font set before it is baked: font data by name and the ordered font names of each
// family. Later fonts of a family only fill glyphs that the earlier ones lack.
struct FontData {
    std::vector<unsigned char> bytes;
    int index = 0;  // face number inside a font collection
};
struct FontSet {
    std::map<std::string, FontData> data;
    std::array<std::vector<std::string>, 4> families;  // indexed by Family
};

// The name under which a family list holds ImGui's own font.
inline constexpr std::string_view kToolkitFont = "imgui-default";

// One row of the font table: the font's name, the system face it is read from, its family.
struct FontRow {
    std::string_view name;
    SystemFont face;
    Family family;
};
inline constexpr std::array<FontRow, 4> kFontRows = {{
    {"segoe", SystemFont::Regular, Family::Proportional},
    {"consolas", SystemFont::Mono, Family::Monospace},
    {"segoe-semibold", SystemFont::Semibold, Family::Semibold},
    {"consolas-bold", SystemFont::MonoBold, Family::Number},
}};

// The toolkit's own set: ImGui's font in the proportional and the monospace family.
[[nodiscard]] FontSet default_font_set();

// Reads one font file and puts its bytes under `name` at the front of `family`. A file that
// cannot be read is skipped; the result says whether it was loaded.
bool load_font_file(FontSet& set, std::string_view name, const FontFile& file, Family family);

// Appends the proportional list to "semibold" and the monospace list to "number".
void complete_font_families(FontSet& set);

// Stores the accent in the theme and installs the dark theme built from it into the style.
void apply_theme(Theme& theme, ImGuiStyle& style, Rgb accent);

// Spacing, padding, scroll bars and rounding of the style.
void style_setup(ImGuiStyle& style);

// The whole start-up set-up on the current ImGui context: fonts from the given files (faces
// left empty fall back to ImGui's font), the dark theme with the accent, and the style. Call
// it before the renderer uploads the font texture, or upload it again afterwards.
void install_fonts(Theme& theme, Rgb accent, const std::array<std::optional<FontFile>, 4>& files);
// The same with the faces the system provides.
void install_fonts(Theme& theme, Rgb accent);

// Text with its own font, size, colour and letter spacing.
struct RichText {
    std::string text;
    ImFont* font = nullptr;  // nullptr: ImGui's current font
    float size = 14;
    Rgba colour;
    float letter_spacing = 0;
};

// Text in one of the text styles: its font and size, the given colour.
[[nodiscard]] RichText styled_text(const Theme& theme, TextStyle style, std::string_view text,
                                   Rgba colour);
// The value of a stat tile: family "number", 26, tone13.
[[nodiscard]] RichText number_text(const Theme& theme, std::string_view text);
// A small caption: upper-cased (full Unicode rules), 12, tone11, letter spacing 0.8.
[[nodiscard]] RichText caption_text(const Theme& theme, std::string_view text);
// A section title label: family "semibold", 15, tone13.
void semibold_label(const Theme& theme, std::string_view text);

}  // namespace qv
