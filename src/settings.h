#pragma once
// The user's lasting choices (settings.json): the accent colour and the order of the menu.
// Only the window uses them; nothing here saves by itself.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "result.h"

namespace qv {

struct JsonValue;

enum class MenuItem : std::uint8_t {
    Search = 0,
    Following = 1,
    History = 2,
    Token = 3,
    Settings = 4
};

// The default order, which is also the order missing entries are added back in.
inline constexpr std::array<MenuItem, 5> kDefaultMenu = {
    MenuItem::Search, MenuItem::Following, MenuItem::History, MenuItem::Token, MenuItem::Settings};

// Red, green, blue of the opaque accent colour.
using Accent = std::array<std::uint8_t, 3>;
inline constexpr Accent kDefaultAccent = {217, 119, 87};

struct Settings {
    Accent accent = kDefaultAccent;
    std::vector<MenuItem> menu{kDefaultMenu.begin(), kDefaultMenu.end()};
    bool operator==(const Settings&) const = default;
};

// The entry's name in the file: "Search", "Following", "History", "Token", "Settings".
[[nodiscard]] std::string_view menu_item_name(MenuItem item);
[[nodiscard]] std::optional<MenuItem> menu_item_from_name(std::string_view name);

// An entry as written in the file: its exact name, or {"Name": null}.
[[nodiscard]] Result<MenuItem> parse_menu_item(const JsonValue& value);

// The text of settings.json; each missing key takes its default. The menu comes as written.
[[nodiscard]] Result<Settings> parse_settings(std::string_view text);
[[nodiscard]] std::string write_settings(const Settings& settings);

// Each entry once: the given order with later repeats dropped, then the missing entries in
// the default order.
[[nodiscard]] std::vector<MenuItem> normalize_menu(const std::vector<MenuItem>& menu);

// Never fails: a missing or unreadable settings.json gives the defaults. The menu is
// normalised; the file is not written back.
[[nodiscard]] Settings load_settings();
[[nodiscard]] Settings load_settings(const std::filesystem::path& dir);

// Writes settings.json through a temporary file and a rename; an existing settings.json that
// cannot be read is first set aside as settings.json.unreadable-<local time>. A failure
// returns the system's error text and leaves the file as it was.
[[nodiscard]] Status save_settings(const Settings& settings);
[[nodiscard]] Status save_settings(const Settings& settings, const std::filesystem::path& dir);

}  // namespace qv
