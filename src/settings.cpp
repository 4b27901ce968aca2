/*
 * Converts the settings between their JSON text and a Settings value, and loads or saves them in a
 * folder. Loading runs the text through parse_settings and then normalize_menu, starting from the
 * defaults. Saving writes with write_settings and passes save_data_file a check built on
 * parse_settings, so both directions agree on what a readable file is. The overloads without a
 * folder use data_folder().
 */
#include "settings.h"

#include <algorithm>
#include <utility>

#include "datafile.h"
#include "platform/data_folder.h"

namespace qv {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFileName = "settings.json";

// A colour channel: a plain integer literal from 0 to 255; a fraction, an exponent or a sign
// fails even when the value is whole.
Result<std::uint8_t> read_channel(const JsonValue& v) {
    // The order matters: v.integer may be unset, so it is tested before it is dereferenced.
    if (v.type != JsonValue::Type::Number || !v.integer || *v.integer < 0 || *v.integer > 255)
        return Error{"invalid value: expected an integer from 0 to 255"};
    // The range check makes this narrowing lossless; 256 would otherwise wrap to 0.
    return static_cast<std::uint8_t>(*v.integer);
}

}  // namespace

std::string_view menu_item_name(MenuItem item) {
    switch (item) {
        case MenuItem::Search:
            return "Search";
        case MenuItem::Following:
            return "Following";
        case MenuItem::History:
            return "History";
        case MenuItem::Token:
            return "Token";
        case MenuItem::Settings:
            return "Settings";
    }
    return "";
}

// Searches kDefaultMenu, so an entry missing from that list could not be read back. Case counts:
// "search" gives none.
std::optional<MenuItem> menu_item_from_name(std::string_view name) {
    for (MenuItem item : kDefaultMenu)
        if (menu_item_name(item) == name) return item;
    return std::nullopt;
}

Result<MenuItem> parse_menu_item(const JsonValue& value) {
    return read_enum(value, menu_item_from_name);
}

Result<Settings> parse_settings(std::string_view text) {
    Result<JsonValue> json = parse_json(text);
    if (!json) return Error{json.error()};
    RecordReader r(json.value(), {"accent", "menu"});
    // Starts from the defaults, which stay for absent keys. The number given to each field call is
    // the key's place in the list above.
    Settings settings;
    r.field(
        0, settings.accent,
        [](const JsonValue& j) { return read_fixed<std::uint8_t, 3>(j, read_channel); }, false);
    r.field(
        1, settings.menu,
        [](const JsonValue& j) { return read_list<MenuItem>(j, parse_menu_item); }, false);
    if (Status s = r.status(); !s) return Error{s.error()};
    return settings;
}

std::string write_settings(const Settings& settings) {
    std::vector<JsonValue> accent;
    for (std::uint8_t channel : settings.accent)
        accent.push_back(JsonValue::integer_value(channel));
    std::vector<JsonValue> menu;
    for (MenuItem item : settings.menu)
        menu.push_back(JsonValue::string_value(std::string(menu_item_name(item))));
    return write_json(JsonValue::object_value({
        {"accent", JsonValue::array_value(std::move(accent))},
        {"menu", JsonValue::array_value(std::move(menu))},
    }));
}

// History, Search, History becomes History, Search, Following, Token, Settings.
std::vector<MenuItem> normalize_menu(const std::vector<MenuItem>& menu) {
    std::vector<MenuItem> out;
    auto add = [&](MenuItem item) {
        if (std::find(out.begin(), out.end(), item) == out.end()) out.push_back(item);
    };
    for (MenuItem item : menu) add(item);
    for (MenuItem item : kDefaultMenu) add(item);
    return out;
}

Settings load_settings() {
    return load_settings(data_folder());
}

Settings load_settings(const fs::path& dir) {
    Settings settings;
    if (std::optional<std::string> text = read_data_file(dir / kFileName)) {
        // Parsing is all or nothing: a bad accent also discards a valid menu.
        if (Result<Settings> parsed = parse_settings(*text)) settings = std::move(parsed).value();
    }
    // An empty menu in the file becomes the full default menu here.
    settings.menu = normalize_menu(settings.menu);
    return settings;
}

Status save_settings(const Settings& settings) {
    return save_settings(settings, data_folder());
}

Status save_settings(const Settings& settings, const fs::path& dir) {
    return save_data_file(dir, kFileName, write_settings(settings),
                          [](std::string_view text) { return parse_settings(text).ok(); });
}

}  // namespace qv
