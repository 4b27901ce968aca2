#pragma once
// The followed items with their daily snapshots (following.json), and the arithmetic of their
// changes over days. Nothing here keeps state: the window and the headless pass each own one
// `Store` and hand it in. Nothing saves by itself either: callers save after a change.
//
// Both processes may run at once (the window and the hourly pass), so following.json is only
// ever written under a lock on following.json.lock, from a fresh reading of the file:
// - the window saves with `save_store`, which first merges in the snapshot days that the other
//   process recorded;
// - the headless pass saves with `update_store`, which applies only the pass's own changes to
//   what the file holds by then.
// So a follow, unfollow or reorder made in the window survives the pass, and no snapshot either
// process recorded is lost. A following.json that cannot be read is never saved over: the
// window sets it aside as following.json.unreadable-<local time> first; the pass leaves it be.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report.h"
#include "result.h"
#include "site.h"

namespace qv {

// One day's numbers of a followed item: metric name (a stat's label) to its value, by the bytes
// of the name.
using Snapshot = std::map<std::string, double>;

struct Followed {
    Site source = Site::GitHub;
    Kind kind = Kind::User;
    std::string query;  // trimmed, case as typed
    std::string title;  // the query until the first report, then the last report's title
    std::string url;    // the last report's page; empty until the first one
    std::map<std::string, Snapshot> history;  // Day text ("%Y-%m-%d") to that day's snapshot
    std::optional<std::string> last_error;    // of the last failed fetch; none after a success
    bool operator==(const Followed&) const = default;
};

struct Store {
    std::string my_username;
    std::vector<Followed> followed;  // in the user's order
    bool operator==(const Store&) const = default;
};

// --- Files ---

// Path of following.json in the data folder (history.json and settings.json sit beside it).
[[nodiscard]] std::filesystem::path data_path();
// The same in a given folder.
[[nodiscard]] std::filesystem::path data_path(const std::filesystem::path& dir);

// The text of following.json for a store, and a store read back from it.
[[nodiscard]] std::string write_store(const Store& store);
[[nodiscard]] Result<Store> parse_store(std::string_view text);

// Never fails: a missing or unreadable following.json loads as the empty store.
[[nodiscard]] Store load_store();
[[nodiscard]] Store load_store(const std::filesystem::path& dir);

// The window's save. Under the lock: re-reads following.json, adds to `store` the snapshot days
// the file holds for items `store` has and lacks those days for (each item from its counterpart
// by `match_items`; items no longer in `store` are not brought back; the window's titles, urls,
// errors and order win), then writes `store` through following.json.tmp and a rename. An
// unreadable following.json is set aside first.
// A failure returns the system's error text, e.g. "Is a directory (os error 21)"; the file and
// `store` are then left as they were.
[[nodiscard]] Status save_store(Store& store);
[[nodiscard]] Status save_store(Store& store, const std::filesystem::path& dir);

// The headless pass's save. Under the lock: re-reads following.json (the empty store when there
// is none), lets `apply` make the pass's own changes on it (record_fetch on the items), and
// writes the result. When an existing following.json cannot be read, nothing is applied or
// written and the result is an error starting with kUnreadableStore.
// The pass loads the store for its job list, fetches, and only then applies what it got, each
// result on the loaded item's counterpart in the file as it is now:
//     update_store([&](Store& s) {
//         const auto now_at = match_items(loaded.followed, s.followed);
//         for (auto& [place, result] : fetched)
//             if (now_at[place]) record_fetch(s.followed[*now_at[place]], result);
//     });
[[nodiscard]] Status update_store(const std::function<void(Store&)>& apply);
[[nodiscard]] Status update_store(const std::filesystem::path& dir,
                                  const std::function<void(Store&)>& apply);

inline constexpr std::string_view kUnreadableStore = "following.json could not be read";

// --- Items ---

// "{Site}/{Kind}/{query}" with the query trimmed (Unicode White_Space) and lower-cased by the
// full Unicode rules, e.g. "GitHub/User/åsa".
[[nodiscard]] std::string item_key(Site site, Kind kind, std::string_view query);
[[nodiscard]] std::string item_key(const Followed& item);

// The first item with that key, or null.
[[nodiscard]] const Followed* find_item(const Store& store, std::string_view key);
[[nodiscard]] Followed* find_item(Store& store, std::string_view key);

// For each of `items`, the place of its counterpart in `others`: the n-th item of a key goes
// with the n-th item of that key in `others`, none when `others` has fewer. A hand-edited
// following.json can hold one key more than once; each of those items keeps its own data.
[[nodiscard]] std::vector<std::optional<std::size_t>> match_items(
    const std::vector<Followed>& items, const std::vector<Followed>& others);

// Appends a new item for the trimmed query unless one with its key exists; true when added.
bool follow_item(Store& store, Site site, Kind kind, std::string_view query);

// Removes every item with that key.
void unfollow_item(Store& store, std::string_view key);

// Sets the last error of the first item with that key; nothing else changes.
void set_item_error(Store& store, std::string_view key, std::optional<std::string> error);

// --- Snapshots ---

// Today's local date as "%Y-%m-%d"; the second form for a given instant.
[[nodiscard]] std::string today_text();
[[nodiscard]] std::string today_text(std::time_t now);

// A Day text read by "%Y-%m-%d" as a number of days since 1970-01-01, so that dates can be
// counted across months and years; none when it is no valid date.
[[nodiscard]] std::optional<std::int64_t> parse_day(std::string_view s);

// A report's numbered stats by label (the last of a repeated label wins). Numbers that are not
// finite are left out: the file has no form for them.
[[nodiscard]] Snapshot snapshot_metrics(const Report& report);

// Records a report on the first item with that key: title and url from the report, last error
// cleared, and its numbers, when it has any, as the whole snapshot of the day (today_text at
// the moment of the call, or `day`). A search-results report says the item was not found: the
// item keeps its title, url and snapshots and gets "Not found (404)" as its last error.
// False when no item has the key.
bool record_snapshot(Store& store, std::string_view key, const Report& report);
bool record_snapshot(Store& store, std::string_view key, const Report& report,
                     std::string_view day);

// A refresh's outcome on the item with that key: the report recorded as above, or the error
// text as its last error (its snapshots stay). The second form on a given item.
void record_fetch(Store& store, std::string_view key, const Result<Report>& fetched);
void record_fetch(Followed& item, const Result<Report>& fetched);

// The places of the items that have no snapshot under `day`, in store order.
[[nodiscard]] std::vector<std::size_t> places_missing_today(const std::vector<Followed>& items,
                                                            std::string_view day);
// Copies of those items.
[[nodiscard]] std::vector<Followed> items_missing_today(const std::vector<Followed>& items,
                                                        std::string_view day);

// The change of a metric from the newest snapshot back to the newest one dated at least `days`
// before it; none when there is no such comparison.
[[nodiscard]] std::optional<double> metric_delta(const Followed& item, std::string_view metric,
                                                 std::int64_t days);

// The (day, value) pairs of the snapshots that hold the metric, oldest first.
[[nodiscard]] std::vector<DayPoint> metric_series(const Followed& item, std::string_view metric);

}  // namespace qv
