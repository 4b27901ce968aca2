// The fixture states of tests/fixtures/render rendered as the window shows them: what each
// picture must hold, checked on its pixels and on the texts its frame drew.

#include <gtest/gtest.h>

#include <string>

#include "render/render_state.h"

namespace qv {
namespace {

test::Rendered render(const std::string& name) {
    auto state = test::load_render_state(std::string(QV_RENDER_FIXTURES) + "/" + name + ".json");
    EXPECT_TRUE(state) << state.error();
    return state ? test::render_state(std::move(state).value()) : test::Rendered{};
}

const test::DrawnText* find(const test::Rendered& r, const std::string& text) {
    for (const auto& t : r.texts)
        if (t.text == text) return &t;
    return nullptr;
}

// The last place a text was drawn (a name shown in a bar list and in the grid below it).
const test::DrawnText* find_last(const test::Rendered& r, const std::string& text) {
    const test::DrawnText* last = nullptr;
    for (const auto& t : r.texts)
        if (t.text == text) last = &t;
    return last;
}

test::Pixel px(Rgba c) {
    return {c.r, c.g, c.b, 255};
}

test::Pixel at(const test::Rendered& r, float x, float y) {
    return r.image.at(static_cast<int>(x), static_cast<int>(y));
}

TEST(RenderState, FollowedGitHubRepository) {
    const auto r = render("github_repo");
    for (const char* text :
         {"brumvale/lumen", "Open page", "Following", "STARS", "12,345", "+1,234", "-6",
          "OPEN ISSUES + PRS", "Languages (% of code)", "82.4%", "A-language-with-a-very-lon"})
        EXPECT_TRUE(find(r, text)) << text << "\n" << test::joined_texts(r.texts);
    EXPECT_FALSE(find(r, "Follow"));
    // The rise's triangle sits 8.5 left of its text, on the pill's middle.
    const auto* rise = find(r, "+1,234");
    ASSERT_TRUE(rise);
    EXPECT_EQ(at(r, rise->x - 8.5f, rise->y + 6), px(kRiseColour));
    EXPECT_EQ(rise->colour, IM_COL32(0x22, 0xC5, 0x5E, 0xFF));
}

TEST(RenderState, GitHubUserWithItemGrid) {
    const auto r = render("github_user");
    for (const char* text : {"Orla Brennan (@orla)", "Follow", "All items (8)", "NAME", "STARS",
                             "DESCRIPTION", "paper-lanterns", "Top repositories by stars", "12.3K",
                             "Only the first 500 repositories were counted.", "filter\xE2\x80\xA6"})
        EXPECT_TRUE(find(r, text)) << text << "\n" << test::joined_texts(r.texts);
    const Palette p = palette(kBlueAccent);
    // Inside the first tile, right of its figure; and the panel between the margins.
    const auto* followers = find(r, "FOLLOWERS");
    ASSERT_TRUE(followers);
    EXPECT_EQ(at(r, followers->x + 150, followers->y + 40), px(p.tone4));
    EXPECT_EQ(at(r, 10, 300), px(p.tone1));
    // The note is amber.
    const auto* note = find(r, "Only the first 500 repositories were counted.");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->colour, IM_COL32(0xEA, 0xB3, 0x08, 0xFF));
    // The first row of items lies on the faint background of the striped grid, the second not.
    const auto* first = find_last(r, "lumen");
    const auto* second = find_last(r, "quill-cli");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(at(r, first->x + 260, first->y - 1), px(p.tone2));
    EXPECT_EQ(at(r, second->x + 260, second->y - 1), px(p.tone4));
}

TEST(RenderState, NpmPackageWithDailyChart) {
    const auto r = render("npm_package");
    for (const char* text : {"kestrel-fetch @ 4.2.0", "Daily downloads (last year)",
                             "LAST 365 DAYS", "2,356,911", "03-16", "5.0K", "0"})
        EXPECT_TRUE(find(r, text)) << text << "\n" << test::joined_texts(r.texts);
}

TEST(RenderState, SearchResultsFilteredAndWithoutStar) {
    const auto r = render("search_results");
    EXPECT_TRUE(find(r, "Results for \"lumen\""));
    EXPECT_TRUE(find(r, "All items (6)"));
    EXPECT_TRUE(find(r, "orla/lumen-cli"));
    EXPECT_TRUE(find(r, "nightjar/clipper-lumen"));
    EXPECT_FALSE(find(r, "lumenjs/lumen"));
    EXPECT_FALSE(find(r, "Follow"));
    EXPECT_FALSE(find(r, "Following"));
}

TEST(RenderState, FailedAndLoadingSlots) {
    const auto failed = render("error_slot");
    EXPECT_TRUE(find(failed, "GitHub lookup failed")) << test::joined_texts(failed.texts);
    const auto* error = find(failed, "Rate limited (429). Try again in a minute.");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->colour, IM_COL32(0xEF, 0x44, 0x44, 0xFF));
    // Its strokes show red on the panel.
    bool red = false;
    for (int y = static_cast<int>(error->y); y < static_cast<int>(error->y + error->size); ++y)
        for (int x = static_cast<int>(error->x); x < static_cast<int>(error->x) + 150; ++x) {
            const test::Pixel p = failed.image.at(x, y);
            red = red || (p.r > 150 && p.g < 90 && p.b < 90);
        }
    EXPECT_TRUE(red);

    const auto loading = render("loading_slot");
    EXPECT_TRUE(find(loading, "Fetching PyPI stats\xE2\x80\xA6"))
        << test::joined_texts(loading.texts);
}

}  // namespace
}  // namespace qv
