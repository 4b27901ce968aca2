/*
 * Turns crates.io's JSON replies into reports for one crate, one user or a search. A crate lookup
 * that ends in not found falls back to the search, whose hits are ranked by name, while a user
 * lookup first resolves the login to a numeric id and then pages through that user's crates. The
 * row builders are shared: a user's row is a search row with one more cell, so cells and column
 * lists must keep the same order. Replies are read by reference, so a reply has to be held for as
 * long as anything reads from it.
 */
#include "api/crates.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>

#include "text.h"

namespace qv {
namespace {

// A list member, or an empty list when it is missing or no list.
const Json& list_member(const Json& value, std::string_view key) {
    // Static because a reference to it is returned and must outlive the call.
    static const Json kEmptyList = Json::array();
    const Json* m = json_member(value, key);
    return m && m->is_array() ? *m : kEmptyList;
}

std::string api(const std::string& path) {
    return std::string(kCratesApi) + path;
}

std::string crate_link(std::string_view name) {
    return std::string(kCratesWeb) + "/crates/" + url_encode_segment(name);
}

std::string version_text(const Json& crate) {
    std::string v = json_text(crate, "default_version");
    return v.empty() ? json_text(crate, "max_version") : v;
}

// The fraction dropped; negative, missing or non-numeric gives 0, too large the largest id.
uint64_t user_id(const Json& user) {
    const double id = json_number(user, "id");
    // Written as a negation so that NaN, for which the comparison is false, gives 0 too.
    if (!(id > 0)) return 0;
    // The bound is 2^64, one above UINT64_MAX, which a double cannot hold exactly; converting a
    // double this large or larger would be undefined.
    if (id >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<uint64_t>(id);
}

const std::vector<std::string> kSearchColumns = {"All-time", "Last 90 days", "Version"};
const std::vector<std::string> kListColumns = {"All-time", "Last 90 days", "Version", "Updated"};
constexpr std::size_t kUserCrateCap = 500;

}  // namespace

std::string dashes_to_underscores(std::string_view s) {
    std::string out(s);
    std::replace(out.begin(), out.end(), '-', '_');
    return out;
}

std::string normalise_crate_name(std::string_view s) {
    // " Serde-JSON " becomes "serde_json", so the dash and underscore spellings of a name compare
    // equal.
    return dashes_to_underscores(lower_unicode(trim_unicode(s)));
}

unsigned relevance_key(std::string_view normalised_query, std::string_view name) {
    // For the query "serde_json", "serde-json-core" gives 0, "my-serde-json" gives 1 and "simd"
    // gives 2. An empty query is a prefix of any name, so the result is then 0.
    const std::string n = normalise_crate_name(name);
    if (std::string_view(n).substr(0, normalised_query.size()) == normalised_query) return 0;
    if (n.find(normalised_query) != std::string::npos) return 1;
    return 2;
}

void sort_rows_by_relevance(std::vector<Row>& rows, std::string_view normalised_query) {
    // Keys first: normalising a name costs a case mapping, too much to repeat per comparison.
    std::vector<unsigned> keys;
    keys.reserve(rows.size());
    for (const Row& r : rows) keys.push_back(relevance_key(normalised_query, r.name));
    // Sorts indices instead of rows: keys 2, 0, 1, 0 give the order 1, 3, 2, 0. Equal keys keep
    // their places, and each index occurs once, so no row is moved from twice.
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<Row> sorted;
    sorted.reserve(rows.size());
    for (std::size_t i : order) sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
}

Row crates_search_row(const Json& crate) {
    Row row;
    row.name = json_text(crate, "name");
    row.description = trim_unicode(json_text(crate, "description"));
    row.url = crate_link(row.name);
    row.cells = {fmt_thousands(json_number(crate, "downloads")),
                 fmt_thousands(json_number(crate, "recent_downloads")), version_text(crate)};
    row.value = json_number(crate, "downloads");
    return row;
}

Row crates_list_row(const Json& crate) {
    Row row = crates_search_row(crate);
    row.cells.push_back(date_part(json_text(crate, "updated_at")));
    return row;
}

Result<Report> search_crates(const Client& client, const std::string& q) {
    auto got =
        get_json_cached(client, api("/crates?q=" + url_encode(q) + "&per_page=25&sort=downloads"));
    if (!got) return Error{got.error()};
    const Json& reply = *got.value();
    std::vector<Row> rows;
    for (const Json& crate : list_member(reply, "crates")) rows.push_back(crates_search_row(crate));
    // The request asked for the most downloaded first, and the stable sort keeps that order within
    // each rank.
    sort_rows_by_relevance(rows, normalise_crate_name(q));
    return search_results_report(
        q, "crates.io", std::string(kCratesWeb) + "/search?q=" + url_encode(q),
        json_number(json_member_or_null(reply, "meta"), "total"), kSearchColumns, std::move(rows));
}

Result<Report> fetch_crates_package(const Client& client, const std::string& q) {
    const std::string crate_url = api("/crates/" + url_encode_segment(q));
    auto got = get_json_cached(client, crate_url);
    if (!got) {
        // Only a not-found reply leads to the search; another failure is returned as it is.
        if (got.error() == kNotFound) return search_crates(client, q);
        return Error{got.error()};
    }
    const Json& reply = *got.value();
    const Json& c = json_member_or_null(reply, "crate");

    // Without its downloads the report would be half a record; the failure is the answer.
    auto downloads = get_json_cached(client, crate_url + "/downloads");
    if (!downloads) return Error{downloads.error()};
    // One sum per day across versions and extra downloads: 120 and 30 from two versions and 50
    // extra on one date give 200. The map also yields the dates in text order, which for
    // year-first dates is the order of time.
    std::map<std::string, double> per_day;
    const auto add_days = [&](const Json& list) {
        for (const Json& e : list) per_day[json_text(e, "date")] += json_number(e, "downloads");
    };
    add_days(list_member(*downloads.value(), "version_downloads"));
    add_days(list_member(json_member_or_null(*downloads.value(), "meta"), "extra_downloads"));
    std::vector<DayPoint> points;
    points.reserve(per_day.size());
    for (const auto& [day, sum] : per_day) points.push_back(DayPoint{day, sum});

    const std::string name = json_text(c, "name");
    Report out;
    out.title = name + " " + version_text(c);
    out.subtitle = trim_unicode(json_text(c, "description"));
    out.url = crate_link(name);
    out.stats = {
        make_stat("All-time downloads", fmt_thousands(json_number(c, "downloads"))),
        make_stat("Last 90 days", fmt_thousands(json_number(c, "recent_downloads"))),
        make_stat("Versions", std::to_string(list_member(reply, "versions").size())),
        make_stat("Created", date_part(json_text(c, "created_at"))),
        make_stat("Updated", date_part(json_text(c, "updated_at"))),
    };
    if (!points.empty())
        out.sections.push_back(Chart{"Daily downloads (last 90 days)", std::move(points)});
    return out;
}

Result<Report> fetch_crates_user(const Client& client, const std::string& q) {
    auto got = get_json_cached(client, api("/users/" + url_encode_segment(q)));
    if (!got) return Error{got.error()};
    const Json& u = json_member_or_null(*got.value(), "user");
    // Goes through an integer so that the address holds plain digits: to_string on the double
    // itself would add a fraction, as in 42.000000.
    const std::string id = std::to_string(user_id(u));

    std::vector<JsonPtr> pages;  // keep the replies alive for the crates read from them
    std::vector<const Json*> crates;
    for (int page = 1; page <= 5; ++page) {
        auto listed = get_json_cached(client, api("/crates?user_id=" + id + "&per_page=100&page=" +
                                                  std::to_string(page) + "&sort=downloads"));
        // One failed page fails the whole report, as totals from the pages before it would be too
        // low.
        if (!listed) return Error{listed.error()};
        const Json& list = list_member(*listed.value(), "crates");
        for (const Json& crate : list)
            if (crates.size() < kUserCrateCap) crates.push_back(&crate);
        pages.push_back(listed.value());
        // A short page is the last: 230 crates take three requests, of 100, 100 and 30. Exactly
        // 200 take a third, empty one.
        if (list.size() < 100) break;
    }

    std::vector<Row> rows;
    double downloads = 0, recent = 0;
    for (const Json* crate : crates) {
        rows.push_back(crates_list_row(*crate));
        downloads += json_number(*crate, "downloads");
        recent += json_number(*crate, "recent_downloads");
    }
    // Must come before the "Top crate" stat, which takes the first row.
    sort_rows_by_value(rows);

    const std::string name = json_text(u, "name"), login = json_text(u, "login");
    Report out;
    out.title = name.empty() ? login : name + " (" + login + ")";
    out.subtitle = "Crates owned by this user";
    out.url = std::string(kCratesWeb) + "/users/" + url_encode_segment(login);
    out.stats = {
        make_stat("Crates", fmt_thousands(static_cast<double>(crates.size()))),
        make_stat("All-time downloads", fmt_thousands(downloads)),
        make_stat("Last 90 days", fmt_thousands(recent)),
        make_stat("Top crate", rows.empty() ? std::string() : rows.front().name),
    };
    if (auto bars = top_bars(rows, "Top crates by all-time downloads"))
        out.sections.push_back(std::move(*bars));
    out.columns = kListColumns;
    // Moved last, since the stats and bars above still read the rows.
    out.rows = std::move(rows);
    return out;
}

}  // namespace qv
