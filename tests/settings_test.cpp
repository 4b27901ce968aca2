/*
 * Exercises reading, writing, completing and saving the accent colour and menu order, partly on
 * text in memory and partly through real files in scratch folders. The loading tests pair a JSON
 * text with the value it must give; one fault anywhere must yield the full defaults, not the half
 * that could be read. The saving test works in one folder throughout, so its later steps depend on
 * the files left by the earlier ones.
 */
#include "settings.h"

#include <gtest/gtest.h>

#include "datafile.h"
#include "scratch_dir.h"

namespace qv {
namespace {

using test::read_text_file;
using test::ScratchDir;
using test::write_text;
namespace fs = std::filesystem;
using M = MenuItem;
using Menu = std::vector<MenuItem>;

const Menu kDefault(kDefaultMenu.begin(), kDefaultMenu.end());

// Each call makes its own ScratchDir, so a file written or set aside for one text plays no part in
// loading the next.
Settings load_from(const std::string& text) {
    ScratchDir dir;
    write_text(dir / "settings.json", text);
    return load_settings(dir.path());
}

TEST(SettingsFile, LoadsEachKeyWithItsOwnDefault) {
    ScratchDir empty;
    EXPECT_EQ(load_settings(empty.path()), Settings{});
    EXPECT_EQ(Settings{}.accent, (Accent{217, 119, 87}));
    EXPECT_EQ(Settings{}.menu, kDefault);

    // Beyond the plain object, these rows accept accent and menu by position in an array, a menu
    // entry written as an object with a null value, and an unknown key. Loaded menus are always
    // complete: ["Token", "Token", "Search"] loses its second Token, then gains Following, History
    // and Settings in default order.
    const struct {
        const char* text;
        Accent accent;
        Menu menu;
    } cases[] = {
        {R"({"accent": [77, 141, 255]})", {77, 141, 255}, kDefault},
        {R"({"menu": ["Token", "Token", "Search"]})",
         kDefaultAccent,
         {M::Token, M::Search, M::Following, M::History, M::Settings}},
        {R"({"menu": []})", kDefaultAccent, kDefault},
        {R"({"menu": [{"Settings": null}, "History"], "theme": {"dark": [true]}})",
         kDefaultAccent,
         {M::Settings, M::History, M::Search, M::Following, M::Token}},
        {R"([[0, 0, 0], ["Following"]])",
         {0, 0, 0},
         {M::Following, M::Search, M::History, M::Token, M::Settings}},
        {R"([[1, 2, 3]])", {1, 2, 3}, kDefault},
        {"{}", kDefaultAccent, kDefault},
    };
    for (const auto& c : cases) {
        const Settings s = load_from(c.text);
        EXPECT_EQ(s.accent, c.accent) << c.text;
        EXPECT_EQ(s.menu, c.menu) << c.text;
    }
}

TEST(SettingsFile, AnyFaultGivesAllDefaults) {
    // Most rows join one faulty field to a valid one that differs from its default, so keeping the
    // valid half would show up. In the first, 300 exceeds 255 and must also discard the menu
    // ["Token"].
    const char* bad[] = {
        R"({"accent": [300, 0, 0], "menu": ["Token"]})",
        R"({"accent": [-1, 0, 0], "menu": ["Token"]})",
        R"({"accent": [2.5, 0, 0], "menu": ["Token"]})",
        R"({"accent": [217, 119, 87.5], "menu": ["Token"]})",
        R"({"accent": [217.0, 119, 87], "menu": ["Token"]})",
        R"({"accent": [2e2, 119, 87], "menu": ["Token"]})",
        R"({"accent": [-0, 119, 87], "menu": ["Token"]})",
        R"({"accent": ["217", 119, 87], "menu": ["Token"]})",
        R"({"accent": [null, 119, 87], "menu": ["Token"]})",
        R"({"accent": [217, 119], "menu": ["Token"]})",
        R"({"accent": [217, 119, 87, 1], "menu": ["Token"]})",
        R"({"accent": {"r": 1}, "menu": ["Token"]})",
        R"({"accent": [1, 2, 3], "menu": ["token"]})",
        R"({"accent": [1, 2, 3], "menu": ["Token", "Help"]})",
        R"({"accent": [1, 2, 3], "menu": [{"Token": 1}]})",
        R"({"accent": [1, 2, 3], "accent": [1, 2, 3]})",
        R"([[1, 2, 3], ["Token"], 1])",
        "\xEF\xBB\xBF{\"accent\": [1, 2, 3]}",
        R"({"accent": [1, 2, 3]} [])",
        "{\"menu\": [\"Token\xff\"]}",
    };
    for (const char* text : bad) {
        EXPECT_FALSE(parse_settings(text)) << text;
        EXPECT_EQ(load_from(text), Settings{}) << text;
    }
}

TEST(SettingsFile, ExactWrittenForm) {
    EXPECT_EQ(write_settings(Settings{}), R"({
  "accent": [
    217,
    119,
    87
  ],
  "menu": [
    "Search",
    "Following",
    "History",
    "Token",
    "Settings"
  ]
})");
    // The one-entry menu must come back as it was, so parse_settings does not fill in missing
    // entries, although load_settings does.
    Settings s{{0, 255, 9}, {M::Token}};
    EXPECT_EQ(parse_settings(write_settings(s)).value(), s);
}

TEST(SettingsFile, NormalizeMenu) {
    // The first occurrence of an entry fixes its place: Settings and Search stay in front, and the
    // three missing entries follow in default order.
    EXPECT_EQ(normalize_menu({M::Settings, M::Settings, M::Search, M::Settings}),
              (Menu{M::Settings, M::Search, M::Following, M::History, M::Token}));
    EXPECT_EQ(normalize_menu({}), kDefault);
    for (M item : kDefaultMenu) {
        EXPECT_EQ(menu_item_from_name(menu_item_name(item)), item);
    }
}

TEST(SettingsFile, SaveReplacesAndProtectsAnUnreadableFile) {
    ScratchDir dir;
    // Neither level of this path exists yet, so the save has to create both.
    const fs::path folder = dir / "new/Quorvane";
    Settings s;
    s.accent = {1, 2, 3};
    ASSERT_TRUE(save_settings(s, folder));
    EXPECT_EQ(read_text_file(folder / "settings.json"), write_settings(s));
    EXPECT_EQ(load_settings(folder), s);

    const std::string hand_edited = R"({"accent": [300, 0, 0]})";
    write_text(folder / "settings.json", hand_edited);
    ASSERT_TRUE(save_settings(s, folder));
    const auto aside = test::set_aside_files(folder, "settings.json");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(read_text_file(aside[0]), hand_edited);
    EXPECT_EQ(load_settings(folder), s);

    // A directory under the temporary file's name makes the save fail with Linux error 21. The
    // settings saved before must still load.
    fs::create_directory(folder / "settings.json.tmp");
    Status blocked = save_settings(Settings{}, folder);
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error(), "Is a directory (os error 21)");
    EXPECT_EQ(load_settings(folder), s);
}

}  // namespace
}  // namespace qv
