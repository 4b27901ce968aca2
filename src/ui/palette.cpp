/*
 * Derives the window's colours from one accent. An accent with a fixed palette gets its table, and
 * any other has its hue and saturation applied to a fixed ladder of lightness values; visuals then
 * assigns the resulting tones to widget states and surfaces. The scaling and fading functions work
 * on premultiplied colours, one directly on the stored bytes and the other in linear light.
 */
#include "ui/palette.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qv {

namespace {

Palette fixed_palette(std::optional<Selection> selection, const std::array<std::uint32_t, 13>& t) {
    Palette p;
    p.selection = selection;
    // The pointers put the named tones in table order, so entry i of the table always fills tone i
    // + 1.
    Rgba* tones[] = {&p.tone1, &p.tone2, &p.tone3,  &p.tone4,  &p.tone5,  &p.tone6, &p.tone7,
                     &p.tone8, &p.tone9, &p.tone10, &p.tone11, &p.tone12, &p.tone13};
    for (std::size_t i = 0; i < t.size(); ++i) *tones[i] = hex(t[i]);
    return p;
}

// Saturation factor and lightness of each tone in the computed palette.
struct ToneSpec {
    float k, l;
};
constexpr std::array<ToneSpec, 13> kToneSpecs = {{{0.50f, 0.06f},
                                                  {0.55f, 0.08f},
                                                  {0.50f, 0.07f},
                                                  {0.50f, 0.10f},
                                                  {0.50f, 0.13f},
                                                  {0.52f, 0.165f},
                                                  {0.55f, 0.20f},
                                                  {0.45f, 0.18f},
                                                  {0.45f, 0.28f},
                                                  {0.40f, 0.20f},
                                                  {0.30f, 0.64f},
                                                  {0.22f, 0.82f},
                                                  {0.20f, 0.94f}}};

std::uint8_t channel(float v) {
    const float c = std::clamp(v, 0.0f, 1.0f) * 255.0f;
    return static_cast<std::uint8_t>(std::clamp(std::round(c), 0.0f, 255.0f));
}

Palette computed_palette(Rgb accent) {
    const float r = static_cast<float>(accent.r) / 255.0f;
    const float g = static_cast<float>(accent.g) / 255.0f;
    const float b = static_cast<float>(accent.b) / 255.0f;
    const float mx = std::max({r, g, b});
    const float mn = std::min({r, g, b});
    const float d = mx - mn;
    float h = 0.0f;
    float sat = 0.0f;
    // A grey accent has no hue and would divide by zero below; it keeps saturation 0, which makes
    // every tone a neutral grey.
    if (d >= 0.000001f) {
        const float lightness = (mx + mn) / 2.0f;
        sat = std::min(d / (1.0f - std::fabs(2.0f * lightness - 1.0f)), 1.0f);
        if (r >= g && r >= b) {
            // Hue is counted in sixths of a turn. fmod keeps the sign, so a red with more blue
            // than green comes out negative and is moved up: (1, 0, 0.5) gives -0.5, then 5.5.
            h = std::fmod((g - b) / d, 6.0f);
            if (h < 0.0f) h += 6.0f;
        } else if (g >= b) {
            h = (b - r) / d + 2.0f;
        } else {
            h = (r - g) / d + 4.0f;
        }
    }
    Palette p;
    Rgba* tones[] = {&p.tone1, &p.tone2, &p.tone3,  &p.tone4,  &p.tone5,  &p.tone6, &p.tone7,
                     &p.tone8, &p.tone9, &p.tone10, &p.tone11, &p.tone12, &p.tone13};
    for (std::size_t i = 0; i < kToneSpecs.size(); ++i) {
        const float s = kToneSpecs[i].k * sat;
        const float l = kToneSpecs[i].l;
        // c is the spread between the strongest and weakest channel, x the middle channel's share,
        // and m the offset that brings the tone to lightness l.
        const float c = (1.0f - std::fabs(2.0f * l - 1.0f)) * s;
        const float x = c * (1.0f - std::fabs(std::fmod(h, 2.0f) - 1.0f));
        const float m = l - c / 2.0f;
        float rp = 0, gp = 0, bp = 0;
        // The whole part of the hue selects which channel gets c and which gets x. The remainder
        // sends a hue that rounded up to 6 back to the red sector.
        switch (static_cast<int>(h) % 6) {
            case 0:
                rp = c, gp = x, bp = 0;
                break;
            case 1:
                rp = x, gp = c, bp = 0;
                break;
            case 2:
                rp = 0, gp = c, bp = x;
                break;
            case 3:
                rp = 0, gp = x, bp = c;
                break;
            case 4:
                rp = x, gp = 0, bp = c;
                break;
            default:
                rp = c, gp = 0, bp = x;
                break;
        }
        *tones[i] = Rgba{channel(rp + m), channel(gp + m), channel(bp + m), 255};
    }
    return p;
}

float linear_from_srgb(std::uint8_t v) {
    const float c = static_cast<float>(v) / 255.0f;
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// Rounds half up and saturates, the way 8-bit colour channels are made from floats.
std::uint8_t to_u8(float v) {
    const float r = v + 0.5f;
    // Written as a negation so that NaN gives 0 too; the cast below needs a value within range.
    if (!(r > 0.0f)) return 0;
    if (r >= 255.0f) return 255;
    return static_cast<std::uint8_t>(r);
}

std::uint8_t srgb_from_linear(float l) {
    if (!(l > 0.0f)) return 0;
    // The sRGB curve with its factors already multiplied by 255, for example 12.92 * 255 = 3294.6,
    // so the result is on the byte scale.
    if (l <= 0.0031308f) return to_u8(3294.6f * l);
    if (l <= 1.0f) return to_u8(269.025f * std::pow(l, 1.0f / 2.4f) - 14.025f);
    return 255;
}

}  // namespace

Palette palette(Rgb accent) {
    // The match is exact: an accent that differs by one step in one channel gets a computed
    // palette instead.
    if (accent == kDefaultAccentRgb)
        return fixed_palette(Selection{hex(0x232323), hex(0xF2F3F0)},
                             {0x151515, 0x111111, 0x1F1F1F, 0x151515, 0x1D1D1D, 0x232323, 0x333333,
                              0x2A2A2A, 0x373737, 0x262626, 0x8C8C8C, 0xC4C4C2, 0xF2F3F0});
    if (accent == kBlueAccent)
        return fixed_palette(std::nullopt,
                             {0x0A0A0B, 0x101012, 0x0E0E10, 0x141416, 0x18181B, 0x1E1E21, 0x242428,
                              0x26262A, 0x3A3A40, 0x2C2C30, 0x8C8C94, 0xC8C8CE, 0xECECEE});
    return computed_palette(accent);
}

Rgba scale_colour(Rgba c, float f) {
    const auto one = [f](std::uint8_t v) {
        // With f = 0.3 a channel of 77 becomes 23 and one of 141 becomes 42. The clamp comes
        // before the cast, so factors above 1 saturate instead of wrapping.
        const float s = static_cast<float>(v) * f + 0.5f;
        return static_cast<std::uint8_t>(std::clamp(s, 0.0f, 255.0f));
    };
    return Rgba{one(c.r), one(c.g), one(c.b), one(c.a)};
}

// Alpha is already linear and is only multiplied. White at f = 0.5 gives colour channels of 188
// with an alpha of 128, where scale_colour would give 128 for all four.
Rgba fade_linear(Rgba c, float f) {
    const float a = static_cast<float>(c.a) / 255.0f * f;
    return Rgba{srgb_from_linear(linear_from_srgb(c.r) * f),
                srgb_from_linear(linear_from_srgb(c.g) * f),
                srgb_from_linear(linear_from_srgb(c.b) * f), to_u8(a * 255.0f)};
}

const WidgetVisuals& Visuals::of(WidgetState s) const {
    switch (s) {
        case WidgetState::NonInteractive:
            return noninteractive;
        case WidgetState::Rest:
            return rest;
        case WidgetState::Hovered:
            return hovered;
        case WidgetState::Pressed:
            return pressed;
        case WidgetState::Open:
            return open;
    }
    // Reached only by a value outside the enumeration.
    return rest;
}

Visuals visuals(const Palette& p, Rgb accent) {
    // Every state shares the border width, the rounding and an expansion of 0, so widgets do not
    // grow under the pointer; the one fill serves framed and frameless widgets.
    const auto state = [](Rgba fill, Rgba border, float text_width, Rgba text) {
        return WidgetVisuals{fill, fill, 1.0f, border, text_width, text, 8.0f, 0.0f};
    };
    Visuals v;
    v.noninteractive = state(p.tone4, p.tone8, 1.0f, p.tone13);
    v.rest = state(p.tone5, p.tone8, 1.0f, p.tone12);
    v.hovered = state(p.tone6, p.tone9, 1.5f, p.tone13);
    v.pressed = state(p.tone7, p.tone9, 1.5f, p.tone13);
    // The open state keeps the ordinary text colour of the theme.
    v.open = state(p.tone6, p.tone8, 1.0f, p.tone13);
    v.weak_text = p.tone11;
    // Without a selection of its own, the palette gets the accent at 0.3. Alpha shrinks along with
    // the colour, so the fill is translucent and lets the background show, while the stroke stays
    // opaque.
    v.selection =
        p.selection ? *p.selection : Selection{scale_colour(opaque(accent), 0.3f), opaque(accent)};
    v.selection_stroke_width = 1.0f;
    v.hyperlink = opaque(accent);
    v.faint_bg = p.tone2;
    v.extreme_bg = p.tone3;
    v.code_bg = p.tone4;
    v.window_fill = p.tone4;
    v.window_border = p.tone8;
    v.window_border_width = 1.0f;
    v.window_rounding = 14.0f;
    v.menu_rounding = 10.0f;
    v.panel_fill = p.tone1;
    return v;
}

}  // namespace qv
