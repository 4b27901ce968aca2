#include "ui/theme.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <imgui_freetype.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include "text.h"
#include "ui/widgets.h"

namespace qv {

namespace {

// What body text covers: Latin, Greek, Cyrillic and the punctuation, arrows and symbols that
// the pages use (dashes, ellipsis, middle dot) or that names and typed text may hold.
constexpr ImWchar kFullRanges[] = {
    0x0020, 0x024F,  // Basic Latin to Latin Extended-B
    0x0370, 0x03FF,  // Greek
    0x0400, 0x052F,  // Cyrillic
    0x2000, 0x206F,  // General Punctuation
    0x20A0, 0x20CF,  // Currency Symbols
    0x2100, 0x214F,  // Letterlike Symbols
    0x2190, 0x21FF,  // Arrows
    0x2200, 0x22FF,  // Mathematical Operators
    0x2500, 0x25FF,  // Box Drawing, Block Elements, Geometric Shapes
    0xFFFD, 0xFFFD,  // Replacement Character
    0,
};
// Monospace text (the times of past searches): Latin script and its punctuation.
constexpr ImWchar kLatinRanges[] = {
    0x0020, 0x00FF,  // Basic Latin, Latin-1 Supplement
    0x2000, 0x206F,  // General Punctuation (the dash of an empty value, the ellipsis)
    0xFFFD, 0xFFFD,  // Replacement Character
    0,
};
// Sizes that draw only the program's own words: the badge letters and the welcome title.
constexpr ImWchar kAsciiRanges[] = {
    0x0020, 0x007E,  // Basic Latin
    0xFFFD, 0xFFFD,  // Replacement Character
    0,
};

// One size a family is baked at, and the glyphs it needs there.
struct BakedSize {
    float size;
    const ImWchar* ranges;
};

// Sizes each family is baked at: those of the text styles and of the widgets and pages.
const std::vector<BakedSize>& baked_sizes(Family f) {
    static const std::array<std::vector<BakedSize>, 4> kSizes = {{
        {{10.5f, kAsciiRanges},
         {11.5f, kAsciiRanges},
         {12.0f, kFullRanges},
         {13.0f, kFullRanges},
         {14.0f, kFullRanges},
         {15.0f, kFullRanges}},                                               // proportional
        {{13.0f, kLatinRanges}},                                              // monospace
        {{15.0f, kFullRanges}, {24.0f, kFullRanges}, {32.0f, kAsciiRanges}},  // semibold
        // A tile's value may be a name the service gives (an author, a top package), so it
        // covers what body text covers.
        {{26.0f, kFullRanges}},  // number
    }};
    return kSizes[static_cast<std::size_t>(f)];
}

// Every code point past a font's last glyph below U+FFFD draws the fallback glyph, which is
// U+FFFD itself where the font has it; so the glyph index can end there instead of spanning
// 64K entries for that one glyph.
void shrink_glyph_index(ImFont& font) {
    if (!font.FallbackGlyph) return;
    int last = -1;
    for (int c = 0; c < font.IndexLookup.Size && c < IM_UNICODE_CODEPOINT_INVALID; ++c)
        if (font.IndexLookup[c] != static_cast<ImWchar>(-1)) last = c;
    const int size = last + 1;
    if (size >= font.IndexLookup.Size) return;
    // Copies get exactly the capacity they need; resizing in place would keep it all.
    ImVector<float> advances;
    advances.reserve(size);
    for (int c = 0; c < size; ++c) advances.push_back(font.IndexAdvanceX[c]);
    ImVector<ImWchar> lookup;
    lookup.reserve(size);
    for (int c = 0; c < size; ++c) lookup.push_back(font.IndexLookup[c]);
    font.IndexAdvanceX.swap(advances);
    font.IndexLookup.swap(lookup);
}

// Returns nothing if the file cannot be opened, is not a regular file or fails during reading; an
// empty file gives an empty vector, which is_font() then turns down.
std::optional<std::vector<unsigned char>> read_whole_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // Closes the descriptor on every return below, the early ones included.
    std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* p) {
        ::close(*p);
        delete p;
    });
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::vector<unsigned char> bytes;
    unsigned char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            // A signal interrupted the read before any data came; nothing is lost by trying again.
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buf, buf + n);
    }
    return bytes;
}

// Whether FreeType can open the face: a file that is not a font is as good as unreadable.
bool is_font(const std::vector<unsigned char>& bytes, int index) {
    // The upper limit keeps the size within the int that add_family_font() later passes to the
    // atlas.
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return false;
    FT_Face face = nullptr;
    const bool ok = FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), index,
                                       &face) == 0;
    // The face goes before its library. FreeType reads a memory face from the caller's bytes
    // without copying them, so they must outlive it; here both end within the call.
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return ok;
}

ImFont* add_family_font(ImFontAtlas& atlas, const FontSet& set, Family family, BakedSize baked) {
    const float size = baked.size;
    ImFont* font = nullptr;
    bool first = true;
    for (const std::string& name : set.families[static_cast<std::size_t>(family)]) {
        ImFontConfig cfg;
        cfg.MergeMode = !first;
        cfg.SizePixels = size;
        cfg.GlyphRanges = baked.ranges;
        std::snprintf(cfg.Name, sizeof cfg.Name, "%s, %.1fpx", name.c_str(),
                      static_cast<double>(size));
        ImFont* added = nullptr;
        if (name == kToolkitFont) {
            added = atlas.AddFontDefault(&cfg);
        } else {
            const auto it = set.data.find(name);
            if (it == set.data.end() || it->second.bytes.empty()) continue;
            const std::vector<unsigned char>& bytes = it->second.bytes;
            cfg.FontNo = it->second.index;
            // The atlas reads the set's own bytes while it builds; build_atlas forgets them.
            cfg.FontDataOwnedByAtlas = false;
            added = atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(bytes.data()),
                                               static_cast<int>(bytes.size()), size, &cfg,
                                               baked.ranges);
        }
        if (first) font = added;
        first = false;
    }
    return font;
}

bool build_atlas(ImGuiIO& io, Fonts& fonts, const FontSet& set) {
    ImFontAtlas& atlas = *io.Fonts;
    atlas.Clear();
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
    for (std::size_t f = 0; f < 4; ++f) {
        fonts.families[f].clear();
        for (const BakedSize& baked : baked_sizes(static_cast<Family>(f))) {
            ImFont* font = add_family_font(atlas, set, static_cast<Family>(f), baked);
            if (font) fonts.families[f].push_back({baked.size, font});
        }
    }
    const bool built = atlas.Build();
    // The glyphs are in the atlas now; the font files' bytes go with the set. The configs
    // stay, without their data, to tell which faces make up each font.
    for (ImFontConfig& cfg : atlas.ConfigData) {
        if (cfg.FontDataOwnedByAtlas) IM_FREE(cfg.FontData);
        cfg.FontData = nullptr;
        cfg.FontDataSize = 0;
    }
    if (!built) return false;
    for (ImFont* font : atlas.Fonts) shrink_glyph_index(*font);
    io.FontDefault = fonts.get(TextStyle::Body);
    return true;
}

}  // namespace

ImU32 im_colour(Rgba c) {
    // Alpha 0 gives full transparency whatever the channels hold, and past this line the divisor
    // `a` is at least 1.
    if (c.a == 0) return 0;
    // Premultiplied to straight alpha; an additive colour gets the alpha its brightest
    // channel needs.
    const int a = std::max({static_cast<int>(c.a), static_cast<int>(c.r), static_cast<int>(c.g),
                            static_cast<int>(c.b)});
    // Adding a / 2 rounds to nearest. As `a` is no smaller than any channel, the result never
    // exceeds 255. Premultiplied (64, 32, 0) with alpha 128 becomes (128, 64, 0) with alpha 128;
    // (200, 100, 0) with alpha 50 takes alpha 200 and becomes (255, 128, 0).
    const auto un = [a](std::uint8_t v) {
        return static_cast<ImU32>((static_cast<int>(v) * 255 + a / 2) / a);
    };
    return IM_COL32(un(c.r), un(c.g), un(c.b), static_cast<ImU32>(a));
}

ImVec4 im_colour_vec(Rgba c) {
    return ImGui::ColorConvertU32ToFloat4(im_colour(c));
}

// Unlike im_colour(), this also applies the current style's global alpha, so what is drawn with it
// fades along with ImGui's own widgets.
ImU32 draw_colour(Rgba c) {
    return ImGui::GetColorU32(im_colour(c));
}

ImFont* font_or_current(ImFont* f) {
    return f ? f : ImGui::GetFont();
}

// Picks the baked size nearest to the one asked for, or null if the family has no fonts. Semibold
// at 20 gives 24 (4 away) rather than 15 (5 away). On a tie the earlier entry stays: proportional
// 14.5 gives 14, not 15.
ImFont* Fonts::get(Family family, float size) const {
    const auto& list = families[static_cast<std::size_t>(family)];
    ImFont* best = nullptr;
    float best_diff = 0;
    for (const SizedFont& sf : list) {
        const float diff = std::fabs(sf.size - size);
        if (!best || diff < best_diff) best = sf.font, best_diff = diff;
    }
    return best;
}

ImFont* Fonts::get(TextStyle style) const {
    const TextStyleSpec look = text_style(style);
    return get(look.family, look.size);
}

// Semibold and Number stay empty here; complete_font_families() gives them their fallbacks.
FontSet default_font_set() {
    FontSet set;
    set.families[static_cast<std::size_t>(Family::Proportional)] = {std::string(kToolkitFont)};
    set.families[static_cast<std::size_t>(Family::Monospace)] = {std::string(kToolkitFont)};
    return set;
}

// On failure the set is left untouched. On success the font becomes the family's first choice,
// ahead of those loaded before it.
bool load_font_file(FontSet& set, std::string_view name, const FontFile& file, Family family) {
    auto bytes = read_whole_file(file.path);
    if (!bytes || !is_font(*bytes, file.index)) return false;
    const std::string key(name);
    set.data[key] = FontData{std::move(*bytes), file.index};
    auto& list = set.families[static_cast<std::size_t>(family)];
    // Removing the name first keeps it from appearing twice when the same font is loaded again.
    list.erase(std::remove(list.begin(), list.end(), key), list.end());
    list.insert(list.begin(), key);
    return true;
}

// Appends the proportional fonts to Semibold and the monospace ones to Number, behind any font of
// their own: Semibold {A} and Proportional {B, C} give Semibold {A, B, C}. Call it once, after all
// files are loaded; fonts loaded later would not be passed on, and a second call would append the
// names again.
void complete_font_families(FontSet& set) {
    const auto proportional = set.families[static_cast<std::size_t>(Family::Proportional)];
    const auto monospace = set.families[static_cast<std::size_t>(Family::Monospace)];
    auto& semibold = set.families[static_cast<std::size_t>(Family::Semibold)];
    auto& number = set.families[static_cast<std::size_t>(Family::Number)];
    semibold.insert(semibold.end(), proportional.begin(), proportional.end());
    number.insert(number.end(), monospace.begin(), monospace.end());
}

// Sets colours, roundings and border widths only; spacing and padding belong to style_setup(). The
// accent is stored first, so that visuals() is called on a theme that already has it.
void apply_theme(Theme& theme, ImGuiStyle& style, Rgb accent) {
    theme.accent = accent;
    const Visuals v = theme.visuals();
    // Fills the whole colour table first, so the entries not set below, such as the dimming behind
    // modal windows, still have a value.
    ImGui::StyleColorsDark(&style);
    ImVec4* c = style.Colors;
    const auto set = [c](ImGuiCol col, Rgba value) { c[col] = im_colour_vec(value); };
    set(ImGuiCol_Text, v.text());
    set(ImGuiCol_TextDisabled, v.weak_text);
    set(ImGuiCol_WindowBg, v.window_fill);
    set(ImGuiCol_ChildBg, kTransparent);
    set(ImGuiCol_PopupBg, v.window_fill);
    set(ImGuiCol_Border, v.window_border);
    set(ImGuiCol_BorderShadow, kTransparent);
    // ImGui frames are text fields first of all, which sit on the deepest background.
    set(ImGuiCol_FrameBg, v.extreme_bg);
    set(ImGuiCol_FrameBgHovered, v.extreme_bg);
    set(ImGuiCol_FrameBgActive, v.extreme_bg);
    set(ImGuiCol_TitleBg, v.window_fill);
    set(ImGuiCol_TitleBgActive, v.window_fill);
    set(ImGuiCol_TitleBgCollapsed, v.window_fill);
    set(ImGuiCol_MenuBarBg, v.panel_fill);
    set(ImGuiCol_ScrollbarBg, kTransparent);
    set(ImGuiCol_ScrollbarGrab, v.pressed.fill);
    set(ImGuiCol_ScrollbarGrabHovered, v.hovered.border);
    set(ImGuiCol_ScrollbarGrabActive, v.pressed.border);
    set(ImGuiCol_CheckMark, v.strong_text());
    set(ImGuiCol_SliderGrab, v.hovered.border);
    set(ImGuiCol_SliderGrabActive, v.hyperlink);
    set(ImGuiCol_Button, v.rest.fill);
    set(ImGuiCol_ButtonHovered, v.hovered.fill);
    set(ImGuiCol_ButtonActive, v.pressed.fill);
    set(ImGuiCol_Header, v.selection.fill);
    set(ImGuiCol_HeaderHovered, v.hovered.fill);
    set(ImGuiCol_HeaderActive, v.pressed.fill);
    set(ImGuiCol_Separator, v.noninteractive.border);
    set(ImGuiCol_SeparatorHovered, v.hovered.border);
    set(ImGuiCol_SeparatorActive, v.pressed.border);
    set(ImGuiCol_ResizeGrip, kTransparent);
    set(ImGuiCol_ResizeGripHovered, kTransparent);
    set(ImGuiCol_ResizeGripActive, kTransparent);
    set(ImGuiCol_Tab, v.rest.fill);
    set(ImGuiCol_TabHovered, v.hovered.fill);
    set(ImGuiCol_TabActive, v.selection.fill);
    set(ImGuiCol_TabUnfocused, v.rest.fill);
    set(ImGuiCol_TabUnfocusedActive, v.selection.fill);
    set(ImGuiCol_PlotLines, v.hyperlink);
    set(ImGuiCol_PlotLinesHovered, v.hyperlink);
    set(ImGuiCol_PlotHistogram, v.hyperlink);
    set(ImGuiCol_PlotHistogramHovered, v.hyperlink);
    set(ImGuiCol_TableHeaderBg, kTransparent);
    set(ImGuiCol_TableBorderStrong, v.noninteractive.border);
    set(ImGuiCol_TableBorderLight, v.noninteractive.border);
    set(ImGuiCol_TableRowBg, kTransparent);
    set(ImGuiCol_TableRowBgAlt, v.faint_bg);
    set(ImGuiCol_TextSelectedBg, v.selection.fill);
    set(ImGuiCol_DragDropTarget, v.hyperlink);
    set(ImGuiCol_NavHighlight, v.selection.stroke);

    style.WindowRounding = v.window_rounding;
    style.WindowBorderSize = v.window_border_width;
    style.PopupRounding = v.menu_rounding;
    style.PopupBorderSize = v.window_border_width;
    style.ChildRounding = 0;
    style.ChildBorderSize = 0;
    style.FrameRounding = v.rest.rounding;
    style.FrameBorderSize = v.rest.border_width;
    style.GrabRounding = 4;
    style.TabRounding = v.rest.rounding;
}

void style_setup(ImGuiStyle& style) {
    style.ItemSpacing = ImVec2(kStyle.item_spacing_x, kStyle.item_spacing_y);
    // ImGui has no minimum widget height: the frame padding makes a body-text frame exactly
    // as high as the minimum, and never pads less than a button's padding.
    const float body = text_style(TextStyle::Body).size;
    style.FramePadding =
        ImVec2(kStyle.button_padding_x,
               std::max(kStyle.button_padding_y, (kStyle.interact_min_height - body) / 2.0f));
    style.WindowPadding = ImVec2(kStyle.window_margin, kStyle.window_margin);
    // The room beside the content: the bar and its margins. ImGui's own bars would draw a
    // handle inset by 3 on each side in it; ScrollBars draws the theme's instead.
    style.ScrollbarSize =
        kStyle.scroll_bar_inner_margin + kStyle.scroll_bar_width + kStyle.scroll_bar_outer_margin;
    style.GrabMinSize = kStyle.scroll_handle_min_length;
    style.ScrollbarRounding = 3;
}

// `files` is indexed by face, and an empty entry or an unusable file just leaves its `loaded` flag
// false. Needs an ImGui context and must run outside a frame, because ImGui locks the atlas
// between NewFrame and EndFrame.
void install_fonts(Theme& theme, Rgb accent, const std::array<std::optional<FontFile>, 4>& files) {
    ImGuiIO& io = ImGui::GetIO();
    FontSet set = default_font_set();
    theme.fonts.loaded = {};
    for (const FontRow& row : kFontRows) {
        const auto& file = files[static_cast<std::size_t>(row.face)];
        if (!file) continue;
        if (load_font_file(set, row.name, *file, row.family))
            theme.fonts.loaded[static_cast<std::size_t>(row.face)] = true;
    }
    // Has to follow the loop, so that the fallbacks include the files just loaded.
    complete_font_families(set);
    if (!build_atlas(io, theme.fonts, set)) {
        // A face FreeType opened but could not bake: start with ImGui's font alone.
        FontSet fallback = default_font_set();
        complete_font_families(fallback);
        // The fallback set holds none of the files, so flags set in the loop no longer apply.
        theme.fonts.loaded = {};
        build_atlas(io, theme.fonts, fallback);
    }
    ImGuiStyle& style = ImGui::GetStyle();
    apply_theme(theme, style, accent);
    style_setup(style);
}

void install_fonts(Theme& theme, Rgb accent) {
    install_fonts(theme, accent, find_system_fonts());
}

RichText styled_text(const Theme& theme, TextStyle style, std::string_view text, Rgba colour) {
    return RichText{std::string(text), theme.fonts.get(style), text_style(style).size, colour,
                    0.0f};
}

// 26 is the one size Number is baked at, so the digits are drawn without scaling; change it
// together with baked_sizes().
RichText number_text(const Theme& theme, std::string_view text) {
    return RichText{std::string(text), theme.fonts.get(Family::Number, 26.0f), 26.0f,
                    theme.palette().tone13, 0.0f};
}

RichText caption_text(const Theme& theme, std::string_view text) {
    return RichText{upper_unicode(text), theme.fonts.get(Family::Proportional, 12.0f), 12.0f,
                    theme.palette().tone11, 0.8f};
}

void semibold_label(const Theme& theme, std::string_view text) {
    (void)rich_label(RichText{std::string(text), theme.fonts.get(Family::Semibold, 15.0f), 15.0f,
                              theme.palette().tone13, 0.0f});
}

}  // namespace qv
