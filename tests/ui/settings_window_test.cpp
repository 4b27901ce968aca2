// The settings window in whole headless frames: the accent swatches and the custom colour,
// what a chosen accent changes and saves, and the two task buttons on a fake runner.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/drawn_text.h"
#include "support/window_harness.h"
#include "track.h"
#include "ui/settings_window.h"

namespace qv {
namespace {

using Args = std::vector<std::string>;

const Args kAddArgs = {"/Create", "/F",
                       "/SC",     "HOURLY",
                       "/TN",     "Quorvane daily snapshot",
                       "/TR",     "\"/opt/Quorvane App/quorvane\" --snapshot"};
const Args kRemoveArgs = {"/Delete", "/F", "/TN", "Quorvane daily snapshot"};

class SettingsWindow : public ::testing::Test, protected test::FrameTextChecks {
  protected:
    SettingsWindow() {
        h.app->settings_open = true;
        // The window fits itself to its content over its first frames.
        for (int i = 0; i < 3; ++i) h.frame();
        const auto header = find("App style");
        EXPECT_TRUE(header) << test::joined_texts(texts());
        if (!header) return;
        // The header line is 20 high, its label 14 high in the middle of it; the swatch line
        // (30 high) follows after the item spacing.
        left_ = header->x;
        swatch_middle_ = header->y - 3 + 20 + ImGui::GetStyle().ItemSpacing.y + 15;
    }

    ImVec2 swatch(int i) const {
        return ImVec2(left_ + 15 + 34.0f * static_cast<float>(i), swatch_middle_);
    }
    ImVec2 picker() const {
        return ImVec2(left_ + 9 * 34.0f - 4 + 10 + ImGui::GetFrameHeight() / 2, swatch_middle_);
    }
    // The tooltip's text after the pointer rests on the point.
    std::string tooltip_at(ImVec2 p) {
        h.ui.pointer_away();
        h.frame();
        h.hover(p);
        h.hover(p);
        if (!test::WindowHarness::tooltip_shown()) return {};
        // The texts of the tooltip's own draw list.
        ImDrawList* lists[] = {ImGui::FindWindowByName("##Tooltip_00")->DrawList};
        ImDrawData only;
        only.CmdLists = lists;
        only.CmdListsCount = 1;
        std::string out;
        for (const auto& t : test::drawn_texts(&only, *ImGui::GetIO().Fonts))
            out += (out.empty() ? "" : "\n") + t.text;
        return out;
    }
    bool ringed(int i) const {
        const ImVec2 c = swatch(i);
        const test::Pixel p = h.image().at(static_cast<int>(c.x), static_cast<int>(c.y - 14));
        return p.r > 128 && p.g > 128 && p.b > 128;
    }
    void click_text(const std::string& text) {
        const auto at = find(text);
        ASSERT_TRUE(at) << text << "\n" << test::joined_texts(texts());
        h.click(ImVec2(at->x + 2, at->y + at->size / 2));
    }
    Rgba title_bar_fill() const {
        // Between the search area and the settings button.
        const test::Pixel p = h.image().at(920, 20);
        return Rgba{p.r, p.g, p.b, 255};
    }

    test::WindowHarness h;
    float left_ = 0, swatch_middle_ = 0;
};

TEST_F(SettingsWindow, DefaultAccentSelectsTheFirstSwatchAndNamesThemAll) {
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(tooltip_at(swatch(i)), kAccentPresets[static_cast<std::size_t>(i)].name) << i;
    EXPECT_EQ(tooltip_at(picker()), "Custom colour");
    h.ui.pointer_away();
    h.frame();
    EXPECT_TRUE(ringed(0));
    for (int i = 1; i < 9; ++i) EXPECT_FALSE(ringed(i)) << i;
}

TEST_F(SettingsWindow, ASwatchRecoloursAtOnceAndIsSavedEveryTime) {
    h.click(swatch(1));
    EXPECT_EQ(h.ui.theme.accent, kBlueAccent);
    EXPECT_EQ(h.app->settings.accent, (Accent{77, 141, 255}));
    EXPECT_EQ(h.env->stored_settings.accent, (Accent{77, 141, 255}));
    EXPECT_EQ(h.env->settings_saves, 1);
    EXPECT_FALSE(h.app->status.has_value());
    h.frame();
    EXPECT_EQ(title_bar_fill(), palette(kBlueAccent).tone1);
    EXPECT_TRUE(ringed(1));
    EXPECT_FALSE(ringed(0));
    // The selected swatch again: applied and saved again.
    h.click(swatch(1));
    EXPECT_EQ(h.env->settings_saves, 2);
}

TEST_F(SettingsWindow, CustomColourSelectsNoSwatch) {
    h.click(picker());
    h.frame();  // the popup shows once it has been measured
    h.frame();
    const auto hex = find("#D97757");
    ASSERT_TRUE(hex) << "the picker's hex field\n" << test::joined_texts(texts());
    h.double_click(ImVec2(hex->x + 4, hex->y + hex->size / 2));  // selects the whole field
    h.type("123456");
    EXPECT_EQ(h.app->settings.accent, (Accent{18, 52, 86}));
    EXPECT_EQ(h.env->stored_settings.accent, (Accent{18, 52, 86}));
    EXPECT_EQ(h.ui.theme.accent, rgb_hex(0x123456));
    // Away from the popup, which closes it.
    h.click(ImVec2(900, 700));
    EXPECT_EQ(tooltip_at(picker()), "Custom colour (selected)");
    h.ui.pointer_away();
    h.frame();
    EXPECT_EQ(title_bar_fill(), palette(rgb_hex(0x123456)).tone1);
    for (int i = 0; i < 9; ++i) EXPECT_FALSE(ringed(i)) << i;
}

TEST_F(SettingsWindow, AFailedSaveKeepsTheNewAccentAndSaysWhy) {
    h.env->fail_saves = "Permission denied (os error 13)";
    h.click(swatch(2));
    EXPECT_EQ(h.ui.theme.accent, rgb_hex(0xF5D67A));
    EXPECT_EQ(h.app->settings.accent, (Accent{0xF5, 0xD6, 0x7A}));
    EXPECT_EQ(h.app->status, "Could not save settings: Permission denied (os error 13)");
    EXPECT_TRUE(h.app->status_is_error);
}

TEST_F(SettingsWindow, TaskButtonsRunTheirCommandsAndReport) {
    struct Step {
        const char* button;
        std::optional<std::string> failure;
        std::string status;
        bool is_error;
        Args ran;
    };
    const std::string rejected = "schtasks exited with exit code: 1";
    const Step steps[] = {
        {"Enable background task",
         {},
         "Background snapshot task added to your crontab.",
         false,
         kAddArgs},
        // Every click runs the command again; /F replaces the task.
        {"Enable background task",
         {},
         "Background snapshot task added to your crontab.",
         false,
         kAddArgs},
        {"Remove task", {}, "Background snapshot task removed.", false, kRemoveArgs},
        {"Enable background task", rejected, "Could not add the task: " + rejected, true, kAddArgs},
        {"Remove task", rejected, "Could not remove the task: " + rejected, true, kRemoveArgs},
    };
    for (const Step& s : steps) {
        h.env->fail_schtasks = s.failure;
        h.env->schtasks_runs.clear();
        click_text(s.button);
        EXPECT_EQ(h.env->schtasks_runs, std::vector<Args>{s.ran}) << s.button;
        EXPECT_EQ(h.app->status, s.status);
        EXPECT_EQ(h.app->status_is_error, s.is_error) << s.status;
    }
    // Without the program's own path nothing runs.
    h.env->schtasks_runs.clear();
    h.env->own_path = Error{"No such file or directory (os error 2)"};
    click_text("Enable background task");
    EXPECT_TRUE(h.env->schtasks_runs.empty());
    EXPECT_EQ(h.app->status, "Could not add the task: No such file or directory (os error 2)");
    EXPECT_TRUE(h.app->status_is_error);
}

TEST_F(SettingsWindow, SnapshotTipEndsWithTheDataFile) {
    const auto header = find("Daily snapshots");
    ASSERT_TRUE(header);
    ImFont* font = font_or_current(h.ui.theme.fonts.get(TextStyle::Body));
    const float width = font->CalcTextSizeA(14, FLT_MAX, 0, "Daily snapshots").x;
    const std::string tip =
        tooltip_at(ImVec2(header->x + width + ImGui::GetStyle().ItemSpacing.x + 10, header->y + 7));
    // After the text and a blank line (which draws nothing), the path on a line of its own;
    // long lines wrap, so the breaks inside the path and the sentences are the tooltip's own.
    const std::size_t at = tip.rfind("\nData file: ");
    ASSERT_NE(at, std::string::npos) << tip;
    std::string tail = tip.substr(at + 1);
    std::erase(tail, '\n');
    EXPECT_EQ(tail, "Data file: " + data_path().string());
    std::string text = tip.substr(0, at);
    std::replace(text.begin(), text.end(), '\n', ' ');
    EXPECT_EQ(text.rfind("While Quorvane is open it records today's numbers", 0), 0u) << tip;
}

TEST(ProgramPath, NamesTheRunningProgram) {
    const auto path = current_program_path();
    ASSERT_TRUE(path) << path.error();
    const std::filesystem::path p = path.value();
    EXPECT_TRUE(p.is_absolute());
    EXPECT_EQ(p.filename(), "quorvane_ui_tests");
    EXPECT_TRUE(std::filesystem::is_regular_file(p));
}

}  // namespace
}  // namespace qv
