#pragma once
// The search page before there is a result to show: the name, the four services and a help
// text behind an info icon.

#include <string_view>

#include "ui/theme.h"

namespace qv {

inline constexpr std::string_view kWelcomeHelp =
    "User: look up a username on each site (followers, stars, packages, downloads).\n\n"
    "Package / repo: look up a package (react, requests, quelm) or a repo (brumvale/brumvale) "
    "for download history and details.\n\n"
    "Following: star a report, or enter your username on the Following page, to track changes "
    "every day.";

// Draws the page top-down, each line centred in the current window's width.
void welcome_view(const Theme& theme);

}  // namespace qv
