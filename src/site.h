/*
 * Pairs each service and search mode with a label for display and a name for storage. Only the
 * names are read back, through site_from_name and kind_from_name, so a label can change freely
 * while a changed name makes stored values unreadable.
 */
#pragma once
// The four services and the two search modes, shared by every subsystem.

#include <array>
#include <optional>
#include <string_view>

namespace qv {

enum class Site { GitHub = 0, Npm = 1, PyPI = 2, Crates = 3 };
enum class Kind { User = 0, Package = 1 };

// site_from_name searches this list, so a site left out of it could not be read back.
inline constexpr std::array<Site, 4> kAllSites = {Site::GitHub, Site::Npm, Site::PyPI,
                                                  Site::Crates};

// Shown to the user.
[[nodiscard]] constexpr std::string_view site_label(Site s) {
    switch (s) {
        case Site::GitHub:
            return "GitHub";
        case Site::Npm:
            return "npm";
        case Site::PyPI:
            return "PyPI";
        case Site::Crates:
            return "crates.io";
    }
    return "";
}

// Written to the data files and used in item keys.
[[nodiscard]] constexpr std::string_view site_name(Site s) {
    switch (s) {
        case Site::GitHub:
            return "GitHub";
        case Site::Npm:
            return "Npm";
        case Site::PyPI:
            return "PyPI";
        case Site::Crates:
            return "Crates";
    }
    return "";
}

[[nodiscard]] constexpr std::string_view kind_label(Kind k) {
    return k == Kind::User ? "User" : "Package / repo";
}

[[nodiscard]] constexpr std::string_view kind_name(Kind k) {
    return k == Kind::User ? "User" : "Package";
}

// The match is exact: "Npm" gives Site::Npm, while the label "npm" gives none.
[[nodiscard]] constexpr std::optional<Site> site_from_name(std::string_view n) {
    for (Site s : kAllSites)
        if (site_name(s) == n) return s;
    return std::nullopt;
}

// Must accept the same texts that kind_name returns; the label "Package / repo" gives none.
[[nodiscard]] constexpr std::optional<Kind> kind_from_name(std::string_view n) {
    if (n == "User") return Kind::User;
    if (n == "Package") return Kind::Package;
    return std::nullopt;
}

}  // namespace qv
