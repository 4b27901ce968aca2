// The Windows fonts folder does not exist here: fontconfig finds the installed faces that come
// closest to the four Windows faces. Fontconfig always answers with some face, so a match only
// counts when its family and weight are the ones asked for.

#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>

#include <memory>
#include <vector>

namespace qv {

namespace {

struct Candidate {
    const char* family;
    int weight;  // fontconfig weight: 80 regular, 180 semibold, 200 bold
};

// Closest look-alikes first; DejaVu ships with every Debian system.
std::vector<Candidate> candidates(SystemFont f) {
    switch (f) {
        case SystemFont::Regular:
            return {{"Segoe UI", FC_WEIGHT_REGULAR},
                    {"Open Sans", FC_WEIGHT_REGULAR},
                    {"Noto Sans", FC_WEIGHT_REGULAR},
                    {"DejaVu Sans", FC_WEIGHT_REGULAR}};
        case SystemFont::Semibold:
            return {{"Segoe UI", FC_WEIGHT_DEMIBOLD},
                    {"Open Sans", FC_WEIGHT_DEMIBOLD},
                    {"Noto Sans", FC_WEIGHT_DEMIBOLD}};
        case SystemFont::Mono:
            return {{"Consolas", FC_WEIGHT_REGULAR},
                    {"Noto Sans Mono", FC_WEIGHT_REGULAR},
                    {"DejaVu Sans Mono", FC_WEIGHT_REGULAR},
                    {"Liberation Mono", FC_WEIGHT_REGULAR}};
        case SystemFont::MonoBold:
            return {{"Consolas", FC_WEIGHT_BOLD},
                    {"Noto Sans Mono", FC_WEIGHT_BOLD},
                    {"DejaVu Sans Mono", FC_WEIGHT_BOLD},
                    {"Liberation Mono", FC_WEIGHT_BOLD}};
    }
    return {};
}

using PatternPtr = std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)>;

bool has_family(FcPattern* p, const char* family) {
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(p, FC_FAMILY, i, &value) == FcResultMatch; ++i)
        if (FcStrCmpIgnoreCase(value, reinterpret_cast<const FcChar8*>(family)) == 0) return true;
    return false;
}

// An upright face of normal width, of exactly the family and weight asked for.
bool accepted(FcPattern* match, const Candidate& c) {
    int weight = -1;
    if (FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) != FcResultMatch) return false;
    if (weight != c.weight || !has_family(match, c.family)) return false;
    int slant = FC_SLANT_ROMAN;
    if (FcPatternGetInteger(match, FC_SLANT, 0, &slant) == FcResultMatch && slant != FC_SLANT_ROMAN)
        return false;
    int width = FC_WIDTH_NORMAL;
    if (FcPatternGetInteger(match, FC_WIDTH, 0, &width) == FcResultMatch &&
        width != FC_WIDTH_NORMAL)
        return false;
    return true;
}

std::optional<FontFile> find_one(FcConfig* config, const Candidate& c) {
    PatternPtr pattern(FcPatternCreate(), &FcPatternDestroy);
    if (!pattern) return std::nullopt;
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(c.family));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, c.weight);
    FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddInteger(pattern.get(), FC_WIDTH, FC_WIDTH_NORMAL);
    if (!FcConfigSubstitute(config, pattern.get(), FcMatchPattern)) return std::nullopt;
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(config, pattern.get(), &result), &FcPatternDestroy);
    if (!match || result != FcResultMatch || !accepted(match.get(), c)) return std::nullopt;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || !file)
        return std::nullopt;
    int index = 0;
    if (FcPatternGetInteger(match.get(), FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    return FontFile{reinterpret_cast<const char*>(file), index};
}

}  // namespace

std::array<std::optional<FontFile>, 4> find_system_fonts() {
    std::array<std::optional<FontFile>, 4> out;
    // A configuration of our own, so that nothing stays behind in fontconfig's default one.
    std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> config(FcInitLoadConfigAndFonts(),
                                                                 &FcConfigDestroy);
    if (!config) return out;
    for (SystemFont f : kAllSystemFonts) {
        for (const Candidate& c : candidates(f)) {
            if (auto found = find_one(config.get(), c)) {
                out[static_cast<std::size_t>(f)] = std::move(found);
                break;
            }
        }
    }
    return out;
}

}  // namespace qv
