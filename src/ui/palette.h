#pragma once
// Colours of the window without any GUI toolkit: the accent-derived palette, the per-state
// widget looks built from it, colour scaling and fading, and the text styles. Everything here
// is a pure function of its arguments so that it can be checked without a GUI context.

#include <cstdint>
#include <optional>

namespace qv {

// An opaque sRGB colour, 8 bits per channel.
struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    constexpr bool operator==(const Rgb&) const = default;
};

// An sRGB colour with premultiplied alpha: an opaque colour has a = 255, and scaling
// multiplies all four channels alike.
struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    constexpr bool operator==(const Rgba&) const = default;
};

[[nodiscard]] constexpr Rgb rgb_hex(std::uint32_t rrggbb) {
    return Rgb{static_cast<std::uint8_t>(rrggbb >> 16), static_cast<std::uint8_t>(rrggbb >> 8),
               static_cast<std::uint8_t>(rrggbb)};
}
[[nodiscard]] constexpr Rgba opaque(Rgb c) {
    return Rgba{c.r, c.g, c.b, 255};
}
[[nodiscard]] constexpr Rgba hex(std::uint32_t rrggbb) {
    return opaque(rgb_hex(rrggbb));
}

// The default accent of the settings and the blue preset; both have a palette of their own.
inline constexpr Rgb kDefaultAccentRgb = rgb_hex(0xD97757);
inline constexpr Rgb kBlueAccent = rgb_hex(0x4D8DFF);

// Signal colours that never follow the accent.
inline constexpr Rgba kRiseColour = hex(0x22C55E);  // rises, success, done
inline constexpr Rgba kFallColour = hex(0xEF4444);  // falls, errors
inline constexpr Rgba kNoteColour = hex(0xEAB308);  // notes, the follow star
inline constexpr Rgba kCloseHoverColour = hex(0xC42B1C);
inline constexpr Rgba kWhite = hex(0xFFFFFF);
inline constexpr Rgba kTransparent = Rgba{0, 0, 0, 0};

struct Selection {
    Rgba fill;
    Rgba stroke;
    constexpr bool operator==(const Selection&) const = default;
};

struct Palette {
    std::optional<Selection> selection;  // only the default accent's palette has one
    Rgba tone1;                          // panel background
    Rgba tone2;                          // faint background (striped rows)
    Rgba tone3;                          // deepest background (text fields, plot areas)
    Rgba tone4;                          // card and window fill, non-interactive widgets
    Rgba tone5;                          // interactive widgets at rest
    Rgba tone6;                          // hovered and open widgets
    Rgba tone7;                          // pressed widgets
    Rgba tone8;                          // border
    Rgba tone9;                          // strong border, window outline
    Rgba tone10;                         // muted lines (charts, change lines)
    Rgba tone11;                         // secondary text
    Rgba tone12;                         // text of interactive widgets at rest
    Rgba tone13;                         // primary text
    bool operator==(const Palette&) const = default;
};

// The palette of an accent: the two known accents get their fixed palettes (compared by exact
// value), any other a palette computed from the accent's hue and saturation.
[[nodiscard]] Palette palette(Rgb accent);

// Each of the four premultiplied channels times f, plus 0.5, clamped to 0..255, truncated.
[[nodiscard]] Rgba scale_colour(Rgba c, float f);

// The colour converted to linear light, all four linear components times f, and back to
// sRGB with premultiplied alpha.
[[nodiscard]] Rgba fade_linear(Rgba c, float f);

// The look of one widget state.
struct WidgetVisuals {
    Rgba fill;       // normal background
    Rgba weak_fill;  // background of frameless widgets
    float border_width = 1.0f;
    Rgba border;
    float text_width = 1.0f;  // stroke width of text-coloured shapes
    Rgba text;
    float rounding = 8.0f;
    float expansion = 0.0f;  // growth when hovered or pressed
    bool operator==(const WidgetVisuals&) const = default;
};

enum class WidgetState { NonInteractive, Rest, Hovered, Pressed, Open };

struct Visuals {
    WidgetVisuals noninteractive;
    WidgetVisuals rest;
    WidgetVisuals hovered;
    WidgetVisuals pressed;
    WidgetVisuals open;
    Rgba weak_text;
    Selection selection;
    float selection_stroke_width = 1.0f;
    Rgba hyperlink;
    Rgba faint_bg;
    Rgba extreme_bg;
    Rgba code_bg;
    Rgba window_fill;
    Rgba window_border;
    float window_border_width = 1.0f;
    float window_rounding = 14.0f;
    float menu_rounding = 10.0f;
    Rgba panel_fill;

    [[nodiscard]] const WidgetVisuals& of(WidgetState s) const;
    // The theme's normal text colour (labels).
    [[nodiscard]] Rgba text() const { return noninteractive.text; }
    // The pressed state's text colour.
    [[nodiscard]] Rgba strong_text() const { return pressed.text; }
    bool operator==(const Visuals&) const = default;
};

// The dark theme's widget looks for a palette and its accent.
[[nodiscard]] Visuals visuals(const Palette& p, Rgb accent);

// A control's state: pressed while held, focused or clicked in this frame; else hovered while
// the pointer is over it; else at rest.
[[nodiscard]] constexpr WidgetState widget_state(bool held, bool focused, bool clicked,
                                                 bool hovered) {
    if (held || focused || clicked) return WidgetState::Pressed;
    if (hovered) return WidgetState::Hovered;
    return WidgetState::Rest;
}

// Font families: the two standard ones and the two extra lists.
enum class Family { Proportional = 0, Monospace = 1, Semibold = 2, Number = 3 };

enum class TextStyle { Small, Body, Button, Heading, Monospace };

struct TextStyleSpec {
    float size;
    Family family;
    constexpr bool operator==(const TextStyleSpec&) const = default;
};

[[nodiscard]] constexpr TextStyleSpec text_style(TextStyle s) {
    switch (s) {
        case TextStyle::Small:
            return {12.0f, Family::Proportional};
        case TextStyle::Body:
            return {14.0f, Family::Proportional};
        case TextStyle::Button:
            return {14.0f, Family::Proportional};
        case TextStyle::Heading:
            return {24.0f, Family::Semibold};
        case TextStyle::Monospace:
            return {13.0f, Family::Monospace};
    }
    return {14.0f, Family::Proportional};
}

// Spacing of the style, beyond colours.
struct StyleNumbers {
    float item_spacing_x = 8, item_spacing_y = 6;
    float button_padding_x = 10, button_padding_y = 5;
    float interact_min_width = 40, interact_min_height = 30;
    float window_margin = 18;
    float scroll_bar_width = 6, scroll_handle_min_length = 12;
    float scroll_bar_inner_margin = 4, scroll_bar_outer_margin = 0;
    float animation_time = 0.18f;  // sliding side panel, collapsing and fading
};

inline constexpr StyleNumbers kStyle{};

}  // namespace qv
