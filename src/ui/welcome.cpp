/*
 * Lays out the start page from top to bottom: title, a row of site badges, a one-line blurb and
 * the info icon. Each line is measured before it is drawn, and its start is computed from the left
 * edge and width read at the top. Those are read before the first item because ImGui measures the
 * free width from the cursor.
 */
#include "ui/welcome.h"

#include <algorithm>
#include <cmath>

#include "site.h"
#include "ui/widgets.h"

namespace qv {

namespace {

// Room that a badge row of the four services takes with its spacing.
constexpr float kBadgeRowWidth = 104;

// Moves the layout position so that an item of this width sits in the middle.
void centre_next(float left, float available, float width) {
    // An item wider than the room starts at the left edge instead of left of it. With 400
    // available and a width of 100 it starts 150 in.
    ImGui::SetCursorScreenPos(
        ImVec2(left + std::max(0.0f, (available - width) / 2), ImGui::GetCursorScreenPos().y));
}

}  // namespace

void welcome_view(const Theme& theme) {
    const float left = ImGui::GetCursorScreenPos().x;
    const float available = ImGui::GetContentRegionAvail().x;
    const Visuals v = theme.visuals();

    add_space(80);
    const RichText title{"Quorvane", theme.fonts.get(Family::Semibold, 32), 32, v.strong_text()};
    centre_next(left, available, rich_text_size(title).x);
    (void)rich_label(title);

    add_space(6);
    // The start is rounded to a 32nd of a pixel: 501.3 available gives 198.65, which becomes
    // 198.65625.
    const float lead = std::round(std::max(0.0f, (available - kBadgeRowWidth) * 0.5f) * 32) / 32;
    // Each badge moves the layout on to the next line, so the row's top is kept and set again for
    // every badge.
    const float row_top = ImGui::GetCursorScreenPos().y;
    float x = left + lead;
    for (Site site : kAllSites) {
        ImGui::SetCursorScreenPos(ImVec2(x, row_top));
        (void)site_badge(theme, site);
        x += kBadgeSide + kStyle.item_spacing_x;
    }

    add_space(6);
    const TextStyleSpec body = text_style(TextStyle::Body);
    const RichText blurb{"Developer and package stats from GitHub, npm, PyPI and crates.io.",
                         theme.fonts.get(TextStyle::Body), body.size, v.text()};
    centre_next(left, available, rich_text_size(blurb).x);
    (void)rich_label(blurb);

    add_space(6);
    centre_next(left, available, kInfoTipSide);
    (void)info_tip(theme, kWelcomeHelp);
}

}  // namespace qv
