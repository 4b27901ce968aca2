#pragma once
// The search history (history.json): past searches, newest first, cut to 200 at each addition.
// Only the window uses it; nothing here saves by itself.

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"
#include "site.h"

namespace qv {

inline constexpr std::size_t kHistoryLimit = 200;

// The services a search asked, indexed by the Site number.
using SourceFlags = std::array<bool, 4>;

struct Entry {
    Kind kind = Kind::User;
    std::string query;  // trimmed, case as typed
    SourceFlags sources{};
    std::string at;  // local time, "%Y-%m-%d %H:%M"
    bool operator==(const Entry&) const = default;
};

struct History {
    std::vector<Entry> entries;  // newest first; a loaded file may hold more than 200
    bool operator==(const History&) const = default;
};

// The text of history.json for a history, and a history read back from it.
[[nodiscard]] std::string write_history(const History& history);
[[nodiscard]] Result<History> parse_history(std::string_view text);

// Never fails: a missing or unreadable history.json loads as the empty history.
[[nodiscard]] History load_history();
[[nodiscard]] History load_history(const std::filesystem::path& dir);

// Writes history.json through a temporary file and a rename; an existing history.json that
// cannot be read is first set aside as history.json.unreadable-<local time>. A failure returns
// the system's error text and leaves the file as it was.
[[nodiscard]] Status save_history(const History& history);
[[nodiscard]] Status save_history(const History& history, const std::filesystem::path& dir);

// Puts the search first with the local time now (or `at`), after removing the entries of the
// same search (same kind, same trimmed query byte for byte, same services); keeps 200 at most.
void add_to_history(History& history, Kind kind, std::string_view query, SourceFlags sources);
void add_to_history(History& history, Kind kind, std::string_view query, SourceFlags sources,
                    std::string at);

// Removes the entries of the same kind, query and services.
void remove_same_search(History& history, Kind kind, std::string_view query,
                        const SourceFlags& sources);

// Removes the entry at `position` (0 is the newest); a position past the end removes nothing.
void remove_history_entry(History& history, std::size_t position);

void clear_history(History& history);

}  // namespace qv
