/*
 * Converts the search history to and from JSON and edits the list in memory. Loading reads the
 * file's text and parses it, and a failure of either step ends as an empty history; saving writes
 * the text and passes the same parser along as a check. The edits touch only the History they are
 * given, so a change reaches the disk when the caller saves.
 */
#include "history.h"

#include <ctime>
#include <utility>

#include "datafile.h"
#include "platform/data_folder.h"
#include "platform/local_time.h"
#include "text.h"

namespace qv {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFileName = "history.json";

JsonValue entry_json(const Entry& entry) {
    std::vector<JsonValue> sources;
    for (bool on : entry.sources) sources.push_back(JsonValue::boolean_value(on));
    return JsonValue::object_value({
        {"kind", JsonValue::string_value(std::string(kind_name(entry.kind)))},
        {"query", JsonValue::string_value(entry.query)},
        {"sources", JsonValue::array_value(std::move(sources))},
        {"at", JsonValue::string_value(entry.at)},
    });
}

Result<Entry> read_entry(const JsonValue& v) {
    // The numbers given to r.field below are positions in this list, so both must change together,
    // and the names must match those entry_json writes.
    RecordReader r(v, {"kind", "query", "sources", "at"});
    Entry entry;
    r.field(
        0, entry.kind, [](const JsonValue& j) { return read_enum(j, kind_from_name); }, true);
    r.field(1, entry.query, read_text, true);
    r.field(
        2, entry.sources, [](const JsonValue& j) { return read_fixed<bool, 4>(j, read_bool); },
        true);
    r.field(3, entry.at, read_text, true);
    if (Status s = r.status(); !s) return Error{s.error()};
    return entry;
}

}  // namespace

std::string write_history(const History& history) {
    std::vector<JsonValue> entries;
    entries.reserve(history.entries.size());
    for (const Entry& entry : history.entries) entries.push_back(entry_json(entry));
    return write_json(
        JsonValue::object_value({{"entries", JsonValue::array_value(std::move(entries))}}));
}

Result<History> parse_history(std::string_view text) {
    Result<JsonValue> json = parse_json(text);
    if (!json) return Error{json.error()};
    RecordReader r(json.value(), {"entries"});
    History history;
    r.field(
        0, history.entries, [](const JsonValue& j) { return read_list<Entry>(j, read_entry); },
        false);
    if (Status s = r.status(); !s) return Error{s.error()};
    return history;
}

History load_history() {
    return load_history(data_folder());
}

History load_history(const fs::path& dir) {
    std::optional<std::string> text = read_data_file(dir / kFileName);
    if (!text) return {};
    Result<History> history = parse_history(*text);
    // Text that does not parse gives the same empty history as a missing file, so the caller
    // cannot tell the two apart.
    return history ? std::move(history).value() : History{};
}

Status save_history(const History& history) {
    return save_history(history, data_folder());
}

Status save_history(const History& history, const fs::path& dir) {
    return save_data_file(dir, kFileName, write_history(history),
                          [](std::string_view text) { return parse_history(text).ok(); });
}

void remove_same_search(History& history, Kind kind, std::string_view query,
                        const SourceFlags& sources) {
    // The time is not compared, and the query is taken as given: "cats " does not match a stored
    // "cats", so it must be trimmed beforehand.
    std::erase_if(history.entries, [&](const Entry& e) {
        return e.kind == kind && e.query == query && e.sources == sources;
    });
}

void add_to_history(History& history, Kind kind, std::string_view query, SourceFlags sources) {
    add_to_history(history, kind, query, sources,
                   format_local_time(std::time(nullptr), "%Y-%m-%d %H:%M"));
}

void add_to_history(History& history, Kind kind, std::string_view query, SourceFlags sources,
                    std::string at) {
    std::string trimmed = trim_unicode(query);
    // Runs on the trimmed text, the form in which entries are stored, and before the move below
    // gives that text away. Repeating a search therefore brings it to the front with a new time
    // instead of listing it twice.
    remove_same_search(history, kind, trimmed, sources);
    history.entries.insert(history.entries.begin(),
                           Entry{kind, std::move(trimmed), sources, std::move(at)});
    // With 200 entries a new search makes 201 and the oldest is dropped; a loaded list of 250
    // shrinks to 200 in one addition.
    if (history.entries.size() > kHistoryLimit) history.entries.resize(kHistoryLimit);
}

void remove_history_entry(History& history, std::size_t position) {
    if (position < history.entries.size())
        history.entries.erase(history.entries.begin() + static_cast<std::ptrdiff_t>(position));
}

void clear_history(History& history) {
    history.entries.clear();
}

}  // namespace qv
