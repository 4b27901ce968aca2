// Renders the icons, the controls and two charts with the system fonts, so that their look can
// be checked by eye: with QV_UI_PNG_DIR set, the frames are written there as PNG files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/headless.h"
#include "ui/chart.h"
#include "ui/icons.h"
#include "ui/widgets.h"

namespace qv {
namespace {

// With the variable unset or empty it returns before writing anything, so an ordinary run leaves
// no files. When a directory is given, a failed write fails the calling test, but as an EXPECT it
// lets the test run on.
void maybe_write(const test::Image& img, const char* name) {
    const char* dir = std::getenv("QV_UI_PNG_DIR");
    if (!dir || !*dir) return;
    EXPECT_TRUE(test::write_png(img, std::string(dir) + "/" + name));
}

test::Pixel tone1_pixel(const Theme& theme) {
    const Rgba c = theme.palette().tone1;
    return {c.r, c.g, c.b, 255};
}

TEST(Gallery, IconsAtThreeSizes) {
    test::HeadlessUi ui(ImVec2(23 * 40 + 20, 200), true);
    ui.frame([&] {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const float sizes[] = {10, 15, 32};
        for (int row = 0; row < 3; ++row)
            for (int i = 0; i < kIconCount; ++i) {
                // Cells are 40 wide and 50 tall from (10, 10). The 23rd icon starts at 10 + 22 *
                // 40 = 890 and its largest form ends at 922, inside the 940 of the window; the
                // lowest row ends at 110 + 32 = 142 of 200. The width is written for 23 columns
                // while the loop runs to kIconCount, so both must change together: a 24th icon
                // would end at 962.
                const ImVec2 min(10.0f + static_cast<float>(i) * 40.0f,
                                 10.0f + static_cast<float>(row) * 50.0f);
                paint_icon(dl, min, ImVec2(min.x + sizes[row], min.y + sizes[row]),
                           static_cast<Icon>(i), ui.theme.palette().tone13);
            }
    });
    const test::Image img = ui.image(tone1_pixel(ui.theme));
    ASSERT_EQ(img.width, 23 * 40 + 20);
    maybe_write(img, "icons.png");
}

TEST(Gallery, ControlsAndCharts) {
    test::HeadlessUi ui(ImVec2(900, 1000), true);
    std::vector<DayPoint> series;
    // The loop below reads exactly 21 entries, so its bound must follow the length of this list.
    const double values[] = {120,  180, 160, 400,  380,  390,  900,  850,  1200, 1100, 1150,
                             1400, 300, 320, 1800, 2100, 2000, 1900, 2500, 2600, 2400};
    for (int i = 0; i < 21; ++i) {
        char day[16];
        // Ten characters and the terminator fit in the 16 bytes, and %02d pads day 1 to "01" so
        // that each label has the full date form.
        std::snprintf(day, sizeof day, "2024-03-%02d", i + 1);
        series.push_back({day, values[i]});
    }
    // Set before the first frame and left there. ImGui finds what the pointer is over from the
    // layout of earlier frames, so a hover needs more than one frame to show, and the image is
    // taken after the third.
    ui.pointer(ImVec2(500, 700));
    for (int f = 0; f < 3; ++f)
        ui.frame([&] {
            const Theme& t = ui.theme;
            (void)icon_button(t, Icon::Menu, "Menu");
            ImGui::SameLine();
            (void)icon_text_button(t, Icon::Search, "Search", true);
            ImGui::SameLine();
            (void)icon_text_button(t, Icon::Star, "Following (3)", false);
            ImGui::SameLine();
            (void)icon_text_button(t, Icon::Search, "Go", false, opaque(t.accent));
            ImGui::SameLine();
            for (Site s : kAllSites) {
                (void)site_badge(t, s);
                ImGui::SameLine();
            }
            (void)info_tip(t, "Help");
            ImGui::SameLine();
            (void)window_button(t, Icon::Minimize, 40, "Minimize");
            // The second argument is the spacing: zero puts the window buttons edge to edge, where
            // the plain SameLine calls leave the style's gap.
            ImGui::SameLine(0, 0);
            (void)window_button(t, Icon::Maximize, 40, "Maximize");
            ImGui::SameLine(0, 0);
            (void)window_button(t, Icon::Close, 40, "Close");
            (void)accent_swatch(t, kDefaultAccentRgb, true, "Ambrell");
            ImGui::SameLine();
            (void)accent_swatch(t, kBlueAccent, false, "Blue");
            ImGui::SameLine();
            (void)spinner(t);
            ImGui::SameLine();
            (void)link_text(t, "brumvale/brumvale", "Show stats", 15);
            // The child's 220 points bound the width the navigation items have, which is what the
            // long package name is there to try. EndChild has to be called whatever BeginChild
            // returned.
            ImGui::BeginChild("side", ImVec2(220, 100));
            (void)nav_item(t, Icon::Search, std::nullopt, "Search", true);
            (void)nav_item(t, std::nullopt, Site::Npm, "a-rather-long-package-name-that-is-cut",
                           false);
            ImGui::EndChild();
            (void)rich_label(caption_text(t, "Downloads last week"));
            (void)rich_label(number_text(t, "1,234,567"));
            semibold_label(t, "Top repositories");
            (void)history_chart(t, "npm", "Daily downloads", series, true);
            {
                // The braces bound the card's lifetime, so the short chart of three points is
                // drawn while the card is alive.
                Card card(t);
                (void)history_chart(t, "key", "stars: history",
                                    std::vector<DayPoint>(series.begin(), series.begin() + 3),
                                    false);
            }
        });
    const test::Image img = ui.image(tone1_pixel(ui.theme));
    ASSERT_EQ(img.height, 1000);
    maybe_write(img, "controls.png");
}

}  // namespace
}  // namespace qv
