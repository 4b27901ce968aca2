/*
 * Turns the store of followed items into JSON text and back, guards its file with a lock, and does
 * the key, snapshot and day arithmetic on it. Both ways of saving run inside `with_store_lock` and
 * start from `read_on_disk`: `save_store` merges the file into the caller's store, while
 * `update_store` changes what the file holds. Items are found through the text of `item_key`,
 * recomputed on each lookup, so an index or pointer holds only until the list changes. Fetched
 * reports pass through `record_report` into `history`, whose text order serves as date order for
 * `metric_delta` and `metric_series`.
 */
#include "track.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "api/http.h"
#include "datafile.h"
#include "platform/data_folder.h"
#include "platform/file_lock.h"
#include "platform/local_time.h"
#include "text.h"

namespace qv {
namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// following.json

namespace {

JsonValue snapshot_json(const Snapshot& snapshot) {
    std::vector<JsonMember> metrics;
    for (const auto& [name, value] : snapshot) {
        // Never in a snapshot, but a value without a written form would make the file unreadable.
        if (std::isfinite(value)) metrics.push_back({name, JsonValue::number_value(value)});
    }
    return JsonValue::object_value(std::move(metrics));
}

// The member names here must stay equal to the list in `read_item`, or a written store would not
// read back. `history` becomes an object keyed by day, in the map's ascending order, and a missing
// error is written as null.
JsonValue item_json(const Followed& item) {
    std::vector<JsonMember> days;
    for (const auto& [day, snapshot] : item.history) days.push_back({day, snapshot_json(snapshot)});
    return JsonValue::object_value({
        {"source", JsonValue::string_value(std::string(site_name(item.source)))},
        {"kind", JsonValue::string_value(std::string(kind_name(item.kind)))},
        {"query", JsonValue::string_value(item.query)},
        {"title", JsonValue::string_value(item.title)},
        {"url", JsonValue::string_value(item.url)},
        {"history", JsonValue::object_value(std::move(days))},
        {"last_error",
         item.last_error ? JsonValue::string_value(*item.last_error) : JsonValue::null_value()},
    });
}

Result<Snapshot> read_snapshot(const JsonValue& v) {
    return read_map<double>(v, read_float);
}

Result<Followed> read_item(const JsonValue& v) {
    // The number given to each `field` call is the place of its name in this list, so a name
    // inserted in the middle shifts the numbers after it.
    RecordReader r(v, {"source", "kind", "query", "title", "url", "history", "last_error"});
    Followed item;
    r.field(
        0, item.source, [](const JsonValue& j) { return read_enum(j, site_from_name); }, true);
    r.field(
        1, item.kind, [](const JsonValue& j) { return read_enum(j, kind_from_name); }, true);
    r.field(2, item.query, read_text, true);
    r.field(3, item.title, read_text, true);
    r.field(4, item.url, read_text, true);
    r.field(
        5, item.history, [](const JsonValue& j) { return read_map<Snapshot>(j, read_snapshot); },
        false);
    r.field(6, item.last_error, read_optional_text, false);
    // The reader is asked for its status once, after the last field; a failure there discards the
    // partly filled item.
    if (Status s = r.status(); !s) return Error{s.error()};
    return item;
}

}  // namespace

std::string write_store(const Store& store) {
    std::vector<JsonValue> items;
    items.reserve(store.followed.size());
    for (const Followed& item : store.followed) items.push_back(item_json(item));
    return write_json(JsonValue::object_value({
        {"my_username", JsonValue::string_value(store.my_username)},
        {"followed", JsonValue::array_value(std::move(items))},
    }));
}

Result<Store> parse_store(std::string_view text) {
    Result<JsonValue> json = parse_json(text);
    if (!json) return Error{json.error()};
    RecordReader r(json.value(), {"my_username", "followed"});
    Store store;
    r.field(0, store.my_username, read_text, false);
    r.field(
        1, store.followed, [](const JsonValue& j) { return read_list<Followed>(j, read_item); },
        false);
    if (Status s = r.status(); !s) return Error{s.error()};
    return store;
}

fs::path data_path() {
    return data_path(data_folder());
}

fs::path data_path(const fs::path& dir) {
    return dir / "following.json";
}

Store load_store() {
    return load_store(data_folder());
}

// Takes no lock and does not tell a missing file from a broken one: both give an empty store.
// Saving that empty store does not wipe a broken file, because `save_store` reads the file again
// and sets it aside first.
Store load_store(const fs::path& dir) {
    std::optional<std::string> text = read_data_file(data_path(dir));
    if (!text) return {};
    Result<Store> store = parse_store(*text);
    return store ? std::move(store).value() : Store{};
}

namespace {

// What following.json holds at the moment of a save.
struct OnDisk {
    bool exists = false;
    std::optional<Store> store;  // none when it exists but cannot be read
    std::string problem;
};

// Gives one of three outcomes: a read or parse failure has no store but a problem text, a missing
// file has an empty store, and a good file has its content. Since a missing file still yields a
// store, callers need to test only `store` to know whether the file may be replaced.
OnDisk read_on_disk(const fs::path& file) {
    Result<std::optional<std::string>> text = read_whole_file(file);
    if (!text) return {true, std::nullopt, text.error()};
    if (!text.value()) return {false, Store{}, {}};
    Result<Store> store = parse_store(*text.value());
    if (!store) return {true, std::nullopt, store.error()};
    return {true, std::move(store).value(), {}};
}

// Runs `save` with the data folder made and the store's lock held.
Status with_store_lock(const fs::path& dir, const std::function<Status()>& save) {
    // The folder comes first because the lock file lies in it.
    if (Status made = create_folder(dir); !made) return made;
    fs::path lock_path = data_path(dir);
    // The lock is on a neighbouring file, since a save replaces following.json by a rename and a
    // lock on that file would stay with the old one.
    lock_path += ".lock";
    Result<FileLock> lock = FileLock::acquire(lock_path);
    if (!lock) return Error{lock.error()};
    // `lock` lives until this function returns, so reading, changing and replacing the file inside
    // `save` form one step for the other process.
    return save();
}

// Adds to `store` the snapshot days that `disk` holds for its items and it lacks.
void merge_snapshot_days(Store& store, const Store& disk) {
    // Pairing by `match_items` rather than by position keeps the days with the right item after a
    // reorder, and keeps items with the same key apart.
    const auto on_disk = match_items(store.followed, disk.followed);
    for (std::size_t i = 0; i < store.followed.size(); ++i) {
        if (!on_disk[i]) continue;
        // `try_emplace` leaves a day alone that the store already has. With 2024-05-01 in both and
        // 2024-05-02 only on disk, just the second is added; two snapshots of one day are not
        // mixed metric by metric.
        for (const auto& [day, snapshot] : disk.followed[*on_disk[i]].history)
            store.followed[i].history.try_emplace(day, snapshot);
    }
}

}  // namespace

Status save_store(Store& store) {
    return save_store(store, data_folder());
}

Status save_store(Store& store, const fs::path& dir) {
    const fs::path file = data_path(dir);
    return with_store_lock(dir, [&]() -> Status {
        const OnDisk disk = read_on_disk(file);
        Store merged = store;  // a failed save leaves the caller's store as it was
        // An unreadable file has nothing to merge and must be moved away before the replacement.
        // If moving it fails, the save ends here with the file still in place.
        if (disk.store) {
            merge_snapshot_days(merged, *disk.store);
        } else if (Status aside = set_aside_unreadable(file); !aside) {
            return aside;
        }
        Status saved = replace_file(file, temporary_path(file), write_store(merged));
        // The merged days reach the caller only once the file is written, so after a success
        // memory and file hold the same store.
        if (saved) store = std::move(merged);
        return saved;
    });
}

Status update_store(const std::function<void(Store&)>& apply) {
    return update_store(data_folder(), apply);
}

Status update_store(const fs::path& dir, const std::function<void(Store&)>& apply) {
    const fs::path file = data_path(dir);
    return with_store_lock(dir, [&]() -> Status {
        OnDisk disk = read_on_disk(file);
        // The window sets such a file aside at its next save; the pass must not replace it.
        if (!disk.store)
            return Error{std::string(kUnreadableStore) + " (" + disk.problem + "); not saved"};
        // `apply` runs with the lock held and on the file's current content, so slow work such as
        // fetching belongs before the call. Places computed from an earlier load need
        // `match_items` to be valid here.
        apply(*disk.store);
        return replace_file(file, temporary_path(file), write_store(*disk.store));
    });
}

// ---------------------------------------------------------------------------------------------
// Items

std::string item_key(Site site, Kind kind, std::string_view query) {
    std::string key(site_name(site));
    key += '/';
    key += kind_name(kind);
    key += '/';
    // Trimming and lower-casing make "  Torvalds " and "torvalds" one key, while the item's stored
    // query keeps its typed case.
    key += lower_unicode(trim_unicode(query));
    return key;
}

std::string item_key(const Followed& item) {
    return item_key(item.source, item.kind, item.query);
}

const Followed* find_item(const Store& store, std::string_view key) {
    // Compares whole keys, so `key` has to come from `item_key`; a bare query does not match.
    for (const Followed& item : store.followed)
        if (item_key(item) == key) return &item;
    return nullptr;
}

Followed* find_item(Store& store, std::string_view key) {
    // The cast is allowed because `store` itself is not const here. The pointer goes into the
    // vector, so adding or removing items can leave it dangling.
    return const_cast<Followed*>(find_item(std::as_const(store), key));
}

std::vector<std::optional<std::size_t>> match_items(const std::vector<Followed>& items,
                                                    const std::vector<Followed>& others) {
    // Each key's places in `others`, and how many of them are matched so far: one pass over
    // each list, however many days the items hold.
    struct Places {
        std::vector<std::size_t> at;
        std::size_t taken = 0;
    };
    // Example: with keys a, a, b in `items` and c, a in `others`, a has the places {1}. The first
    // a takes 1, the second finds `taken` equal to the size and gets none, and b has no entry and
    // gets none.
    std::unordered_map<std::string, Places> by_key;
    for (std::size_t i = 0; i < others.size(); ++i) by_key[item_key(others[i])].at.push_back(i);
    std::vector<std::optional<std::size_t>> matched;
    matched.reserve(items.size());
    for (const Followed& item : items) {
        const auto found = by_key.find(item_key(item));
        if (found == by_key.end() || found->second.taken == found->second.at.size())
            matched.emplace_back();
        else
            matched.emplace_back(found->second.at[found->second.taken++]);
    }
    return matched;
}

bool follow_item(Store& store, Site site, Kind kind, std::string_view query) {
    // The check is on the key, so a query differing only in case or outer blanks counts as already
    // followed.
    if (find_item(store, item_key(site, kind, query))) return false;
    Followed item;
    item.source = site;
    item.kind = kind;
    item.query = trim_unicode(query);
    item.title = item.query;
    store.followed.push_back(std::move(item));
    return true;
}

void unfollow_item(Store& store, std::string_view key) {
    std::erase_if(store.followed, [&](const Followed& item) { return item_key(item) == key; });
}

void set_item_error(Store& store, std::string_view key, std::optional<std::string> error) {
    // An unknown key is ignored, for instance when the item was removed in the meantime; passing
    // no error clears the old one.
    if (Followed* item = find_item(store, key)) item->last_error = std::move(error);
}

// ---------------------------------------------------------------------------------------------
// Snapshots

std::string today_text() {
    return today_text(std::time(nullptr));
}

std::string today_text(std::time_t now) {
    // Year first and zero-padded, so that comparing these texts orders four-digit years by date;
    // the `history` map relies on this.
    return format_local_time(now, "%Y-%m-%d");
}

Snapshot snapshot_metrics(const Report& report) {
    Snapshot snapshot;
    for (const Stat& stat : report.stats)
        if (stat.number && std::isfinite(*stat.number))
            snapshot.insert_or_assign(stat.label, *stat.number);
    return snapshot;
}

namespace {

void record_report(Followed& item, const Report& report, std::string_view day) {
    if (report.is_search_results) {
        // The exact item was not found this time; its list of look-alikes is not its data.
        item.last_error = std::string(kNotFound);
        // Returning before the assignments below keeps the last good title, url and history.
        return;
    }
    item.title = report.title;
    item.url = report.url;
    item.last_error.reset();
    Snapshot snapshot = snapshot_metrics(report);
    // A second report on the same day replaces the whole snapshot, so a metric it lacks is gone
    // for that day. A report without numbers adds no entry, and the item still counts as missing
    // in `places_missing_today`.
    if (!snapshot.empty()) item.history.insert_or_assign(std::string(day), std::move(snapshot));
}

}  // namespace

bool record_snapshot(Store& store, std::string_view key, const Report& report) {
    return record_snapshot(store, key, report, today_text());
}

void record_fetch(Store& store, std::string_view key, const Result<Report>& fetched) {
    if (Followed* item = find_item(store, key)) record_fetch(*item, fetched);
}

void record_fetch(Followed& item, const Result<Report>& fetched) {
    if (fetched)
        record_report(item, fetched.value(), today_text());
    else
        item.last_error = fetched.error();
}

bool record_snapshot(Store& store, std::string_view key, const Report& report,
                     std::string_view day) {
    Followed* item = find_item(store, key);
    if (!item) return false;
    record_report(*item, report, day);
    return true;
}

std::vector<std::size_t> places_missing_today(const std::vector<Followed>& items,
                                              std::string_view day) {
    std::vector<std::size_t> places;
    // Made once outside the loop because the map is searched by `std::string`.
    const std::string key(day);
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].history.find(key) == items[i].history.end()) places.push_back(i);
    return places;
}

// Being copies, the results stay usable when the store changes, but recording on them does not
// reach the store.
std::vector<Followed> items_missing_today(const std::vector<Followed>& items,
                                          std::string_view day) {
    std::vector<Followed> jobs;
    for (std::size_t i : places_missing_today(items, day)) jobs.push_back(items[i]);
    return jobs;
}

namespace {

// The calendar this program counts days in.
constexpr std::int64_t kMinYear = -999999;
// Six digits, the most that `parse_day` reads for a year.
constexpr std::int64_t kMaxYear = 999999;

// Days since 1970-01-01 of a proleptic Gregorian date.
constexpr std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
    // January and February count to the year before, so a leap day falls at the end of the shifted
    // year and does not move the other months.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted to round down: year -1 gives
    // era -1 and `yoe` 399 instead of era 0 and -1.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Day of the year counted from 1 March as 0; 1 January gives (153 * 10 + 2) / 5 = 306.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 moves the zero from 0000-03-01 to 1970-01-01. For
    // that date `era` is 4, `yoe` 369 and `doe` 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

constexpr std::int64_t kFirstDay = days_from_civil(kMinYear, 1, 1);
constexpr std::int64_t kLastDay = days_from_civil(kMaxYear, 12, 31);

// Reads at most `max_len` digits and moves `pos` past them; false when there is none. The length
// limit also keeps `out` from overflowing.
bool read_digits(std::string_view s, std::size_t& pos, std::size_t max_len, std::int64_t& out) {
    const std::size_t start = pos;
    out = 0;
    while (pos < s.size() && pos - start < max_len && s[pos] >= '0' && s[pos] <= '9')
        out = out * 10 + (s[pos++] - '0');
    return pos > start;
}

}  // namespace

std::optional<std::int64_t> parse_day(std::string_view s) {
    std::size_t pos = 0;
    bool negative = false;
    // A sign is optional and padding is not required, so "+2024-5-1" reads as the same day as
    // "2024-05-01".
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) negative = s[pos++] == '-';
    std::int64_t year = 0, month = 0, day = 0;
    // The bounds test stands before `s[pos++]`, so a text that ends early is refused without
    // reading past it. A seventh year digit fails as well, since a dash must follow.
    if (!read_digits(s, pos, 6, year) || pos >= s.size() || s[pos++] != '-') return std::nullopt;
    if (!read_digits(s, pos, 2, month) || pos >= s.size() || s[pos++] != '-') return std::nullopt;
    if (!read_digits(s, pos, 2, day) || pos != s.size()) return std::nullopt;
    if (negative) year = -year;
    // Must precede the table lookup, which uses `month - 1` as its index.
    if (month < 1 || month > 12 || day < 1) return std::nullopt;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The century rule decides here: 1900-02-29 is refused and 2000-02-29 accepted.
    if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return std::nullopt;
    return days_from_civil(year, month, day);
}

std::optional<double> metric_delta(const Followed& item, std::string_view metric,
                                   std::int64_t days) {
    if (item.history.empty()) return std::nullopt;
    const auto& [newest_key, newest] = *item.history.rbegin();
    const auto current = newest.find(std::string(metric));
    // When the newest snapshot lacks the metric there is no result; an older value does not stand
    // in as the current one.
    if (current == newest.end()) return std::nullopt;
    const std::optional<std::int64_t> newest_day = parse_day(newest_key);
    if (!newest_day) return std::nullopt;
    std::int64_t cutoff = 0;
    // `days` comes from the caller, so the subtraction is checked for overflow and the cutoff kept
    // within the calendar's range.
    if (__builtin_sub_overflow(*newest_day, days, &cutoff) || cutoff < kFirstDay ||
        cutoff > kLastDay)
        return std::nullopt;
    // Walks from newest to oldest and stops at the first day on or before the cutoff. With 120 on
    // 2024-05-10, 100 on 05-04 and 90 on 05-02, `days` = 7 sets the cutoff at 05-03, so 05-04 is
    // passed over and the result is 120 - 90 = 30.
    for (auto it = item.history.rbegin(); it != item.history.rend(); ++it) {
        const std::optional<std::int64_t> day = parse_day(it->first);
        // A key that is no valid date is skipped here, whereas one in the newest place ends the
        // call above.
        if (!day || *day > cutoff) continue;
        const auto base = it->second.find(std::string(metric));
        // The chosen day decides alone: if it lacks the metric, older days are not tried.
        if (base == it->second.end()) return std::nullopt;
        return current->second - base->second;
    }
    return std::nullopt;
}

// Days without the metric give no point rather than a zero. The chart's `raw_points` places points
// by their index, so such a day leaves no gap there.
std::vector<DayPoint> metric_series(const Followed& item, std::string_view metric) {
    std::vector<DayPoint> points;
    for (const auto& [day, snapshot] : item.history) {
        const auto value = snapshot.find(std::string(metric));
        if (value != snapshot.end()) points.push_back({day, value->second});
    }
    return points;
}

}  // namespace qv
