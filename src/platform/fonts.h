#pragma once
// Where the system keeps the four font faces the window is drawn with.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// The four faces: the proportional text face, its semibold weight for titles, and a
// monospace face with its bold weight for figures.
enum class SystemFont { Regular = 0, Semibold = 1, Mono = 2, MonoBold = 3 };

inline constexpr std::array<SystemFont, 4> kAllSystemFonts = {
    SystemFont::Regular, SystemFont::Semibold, SystemFont::Mono, SystemFont::MonoBold};

// The Windows file name of each face in the system fonts folder.
[[nodiscard]] constexpr std::string_view system_font_file_name(SystemFont f) {
    switch (f) {
        case SystemFont::Regular:
            return "segoeui.ttf";
        case SystemFont::Semibold:
            return "seguisb.ttf";
        case SystemFont::Mono:
            return "consola.ttf";
        case SystemFont::MonoBold:
            return "consolab.ttf";
    }
    return "";
}

struct FontFile {
    std::string path;
    int index = 0;  // face number inside a font collection
    bool operator==(const FontFile&) const = default;
};

// Finds the installed file of each face; a face the system lacks is left empty. Never fails:
// the caller falls back to the toolkit's own font.
[[nodiscard]] std::array<std::optional<FontFile>, 4> find_system_fonts();

}  // namespace qv
