/*
 * Builds the npm reports: one package, one maintainer's packages, or a search. Registry and
 * download replies come through get_json_cached, and search hits are handled as raw pointers into
 * those replies, so the owning JsonPtr must outlive every use of them. Daily series from
 * npm_last_month_series are preferred for the counts in rows, with the figures in the search hits
 * as the fallback. fetch_npm_package turns to search_npm_packages when the registry does not know
 * the name, while fetch_npm_user pages through the search and adds up what it finds.
 */
#include "api/npm.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "text.h"

namespace qv {
namespace {

// Has to agree with the literal size=250 in fetch_npm_user's URL, or the offsets would skip or
// repeat hits. Four pages at offsets 0, 250, 500 and 750 cover 1,000 hits.
constexpr std::size_t kMaintainerPageSize = 250;
constexpr int kMaintainerPages = 4;

std::string registry(std::string_view path) {
    return std::string(kNpmRegistry) + std::string(path);
}
std::string downloads(std::string_view path) {
    return std::string(kNpmDownloads) + std::string(path);
}
std::string package_page(std::string_view name) {
    return std::string(kNpmWeb) + "/package/" + npm_name_path(name);
}

// A member of a member, or nullptr when either is missing.
const Json* json_path(const Json& value, std::string_view outer, std::string_view inner) {
    const Json* o = json_member(value, outer);
    return o ? json_member(*o, inner) : nullptr;
}
// A missing outer or inner member gives an empty string, so rows can be built from incomplete
// hits.
std::string path_text(const Json& value, std::string_view outer, std::string_view inner) {
    const Json* o = json_member(value, outer);
    return o ? json_text(*o, inner) : std::string();
}
double path_number(const Json& value, std::string_view outer, std::string_view inner) {
    const Json* m = json_path(value, outer, inner);
    return m ? json_number(*m) : 0.0;
}

// The sum of the last n values (of all when there are fewer).
double last_sum(const std::vector<DayPoint>& points, std::size_t n) {
    double sum = 0;
    // The comparison keeps the unsigned subtraction from wrapping: 30 points with n = 7 start at
    // index 23, while 5 points start at 0. The points must be in day order, oldest first, for the
    // tail to be the latest days.
    const std::size_t from = points.size() > n ? points.size() - n : 0;
    for (std::size_t i = from; i < points.size(); ++i) sum += points[i].value;
    return sum;
}

std::string decimal(std::uint64_t n) {
    return std::to_string(n);
}

// The search total as a count: fraction dropped, negative or no number 0, saturating.
std::uint64_t search_total(const Json& page) {
    const double t = json_number(page, "total");
    // Written as a negated comparison so that NaN would also be turned away.
    if (!(t > 0)) return 0;
    // The constant is 2^64, which a double holds exactly. Converting a value that large to
    // uint64_t would be undefined.
    if (t >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(t);
}

// The result points into reply and is empty when "objects" is missing or not an array. The caller
// keeps the reply alive.
std::vector<const Json*> search_objects(const Json& reply) {
    std::vector<const Json*> out;
    if (const Json* list = json_member(reply, "objects"); list && list->is_array())
        for (const Json& o : *list) out.push_back(&o);
    return out;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
    // Folds A to Z only, independent of the locale; bytes of non-ASCII characters have to match
    // exactly.
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return fold(x) == fold(y); });
}

const std::string kRateLimitNote =
    "npm's downloads API is rate-limiting, so {} package(s) show npm search's cached counts"
    "              (may be a few days old). Search again in a minute for exact numbers.";

std::string fill(std::string text, const std::string& value) {
    // Replaces just the first "{}" and returns the text unchanged when there is none.
    const auto at = text.find("{}");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

}  // namespace

// An error is passed on as it came, while a reply without a numeric "downloads" member is a
// success with 0.
Result<double> npm_point_downloads(const Client& client, const std::string& name,
                                   const std::string& period) {
    auto reply = get_json_cached(
        client, downloads("/downloads/point/" + period + "/" + npm_name_path(name)));
    if (!reply) return Error{reply.error()};
    return json_number(*reply.value(), "downloads");
}

std::array<double, 4> points_or_zero(const std::array<Result<double>, 4>& points) {
    std::array<double, 4> out{};
    // A failed period becomes 0, so the caller has to check beforehand whether any period
    // succeeded.
    for (std::size_t i = 0; i < points.size(); ++i) out[i] = points[i] ? points[i].value() : 0.0;
    return out;
}

// Gives one name per object in the same order, duplicates included, and an empty string where the
// name is missing. The counts of names and objects therefore agree.
std::vector<std::string> npm_package_names(const std::vector<const Json*>& objects) {
    std::vector<std::string> out;
    out.reserve(objects.size());
    for (const Json* o : objects) out.push_back(path_text(*o, "package", "name"));
    return out;
}

bool has_maintainer(std::string_view user, const Json& object) {
    const Json* list = json_path(object, "package", "maintainers");
    // A hit without a usable maintainer list counts as not maintained by the user.
    if (!list || !list->is_array() || list->empty()) return false;
    return std::any_of(list->begin(), list->end(),
                       [&](const Json& m) { return ascii_iequal(json_text(m, "username"), user); });
}

NpmCountsMap npm_search_counts(const std::vector<const Json*>& objects) {
    NpmCountsMap out;
    // When two hits carry the same name, the later one's counts replace the earlier one's.
    for (const Json* o : objects)
        out.insert_or_assign(path_text(*o, "package", "name"),
                             NpmCounts{path_number(*o, "downloads", "weekly"),
                                       path_number(*o, "downloads", "monthly")});
    return out;
}

Row npm_search_row(const Json& object, const SeriesMap& series) {
    Row row;
    row.name = path_text(object, "package", "name");
    const auto it = series.find(row.name);
    const double weekly =
        it != series.end() ? last_sum(it->second, 7) : path_number(object, "downloads", "weekly");
    row.description = path_text(object, "package", "description");
    row.url = package_page(row.name);
    // The cells follow the order of the column titles given in search_npm_packages: Weekly,
    // Version, Published.
    row.cells = {fmt_thousands(weekly), path_text(object, "package", "version"),
                 date_part(path_text(object, "package", "date"))};
    row.value = weekly;
    return row;
}

Row npm_user_row(const Json& object, const SeriesMap& series, const NpmCountsMap& counts) {
    Row row;
    row.name = path_text(object, "package", "name");
    double weekly = 0, monthly = 0;
    // Both figures come from the same source, the series or else the search counts, so a row does
    // not mix the two. A name found in neither shows 0.
    if (const auto s = series.find(row.name); s != series.end()) {
        weekly = last_sum(s->second, 7);
        monthly = last_sum(s->second, 30);
    } else if (const auto c = counts.find(row.name); c != counts.end()) {
        weekly = c->second.weekly;
        monthly = c->second.monthly;
    }
    row.description = path_text(object, "package", "description");
    row.url = package_page(row.name);
    // Must stay in the order of out.columns in fetch_npm_user: Weekly, Monthly, Version,
    // Published.
    row.cells = {fmt_thousands(weekly), fmt_thousands(monthly),
                 path_text(object, "package", "version"),
                 date_part(path_text(object, "package", "date"))};
    // The monthly figure is what sort_rows_by_value orders a user's packages by, unlike search
    // rows, which carry the weekly one.
    row.value = monthly;
    return row;
}

Result<Report> search_npm_packages(const Client& client, const std::string& q) {
    auto reply =
        get_json_cached(client, registry("/-/v1/search?text=" + url_encode(q) + "&size=25"));
    if (!reply) return Error{reply.error()};
    // v and the pointers in objects refer into the reply, which lives until this function returns.
    const Json& v = *reply.value();
    const auto objects = search_objects(v);
    const SeriesMap series = npm_last_month_series(client, npm_package_names(objects));
    std::vector<Row> rows;
    rows.reserve(objects.size());
    for (const Json* o : objects) rows.push_back(npm_search_row(*o, series));
    return search_results_report(q, "npm", std::string(kNpmWeb) + "/search?q=" + url_encode(q),
                                 json_number(v, "total"), {"Weekly", "Version", "Published"},
                                 std::move(rows));
}

Result<Report> fetch_npm_package(const Client& client, const std::string& q) {
    std::string spaceless = q;
    std::erase(spaceless, ' ');
    // Spaces are dropped and letters lowered for the lookup, so "My Pkg" is looked up as "mypkg".
    const std::string n = lower_unicode(spaceless);
    if (n.empty()) return Error{"Empty query"};  // "//latest" would be another endpoint
    const std::string path = npm_name_path(n);

    auto manifest = get_json_cached(client, registry("/" + path + "/latest"));
    if (!manifest) {
        // Only the exact kNotFound text leads to a search, and it uses the query as typed, spaces
        // and case included. Any other failure ends the report.
        if (manifest.error() == kNotFound) return search_npm_packages(client, q);
        return Error{manifest.error()};
    }
    const Json& m = *manifest.value();

    std::vector<DayPoint> points;
    std::array<double, 4> figures{};  // last day, 7, 30 and 365 days
    std::optional<std::string> note;
    // One range reply supplies both the chart and all four figures. The single-period requests
    // below are made only when it fails.
    if (auto range = get_json_cached(client, downloads("/downloads/range/last-year/" + path))) {
        // If the reply holds no readable days, points stays empty: the figures are then 0 and the
        // chart is left out.
        if (auto read = npm_day_points(*range.value())) points = std::move(*read);
        figures = {points.empty() ? 0.0 : points.back().value, last_sum(points, 7),
                   last_sum(points, 30), last_sum(points, 365)};
    } else {
        std::array<Result<double>, 4> periods = {npm_point_downloads(client, n, "last-day"),
                                                 npm_point_downloads(client, n, "last-week"),
                                                 npm_point_downloads(client, n, "last-month"),
                                                 npm_point_downloads(client, n, "last-year")};
        // The report fails only if all four periods fail, and then names the range error. With at
        // least one success it goes on, and points_or_zero fills the gaps with 0.
        if (std::none_of(periods.begin(), periods.end(), [](const auto& p) { return p.ok(); }))
            return Error{"npm downloads: " + range.error()};
        figures = points_or_zero(periods);
        // Tells the reader why the report has figures but no chart.
        note = "Daily chart unavailable: " + range.error();
    }

    const Json* deps = json_member(m, "dependencies");
    const Json* maintainers = json_member(m, "maintainers");
    Report out;
    out.title = json_text(m, "name") + " @ " + json_text(m, "version");
    out.subtitle = json_text(m, "description");
    out.url = package_page(n);
    out.stats = {
        make_stat("Last day", fmt_thousands(figures[0])),
        make_stat("Last 7 days", fmt_thousands(figures[1])),
        make_stat("Last 30 days", fmt_thousands(figures[2])),
        make_stat("Last 365 days", fmt_thousands(figures[3])),
        make_stat("License", json_text(m, "license")),
        make_stat("Dependencies", decimal(deps && deps->is_object() ? deps->size() : 0)),
        make_stat("Maintainers",
                  decimal(maintainers && maintainers->is_array() ? maintainers->size() : 0)),
    };
    // The points are moved out here, which is possible because the figures were computed from them
    // earlier.
    if (!points.empty())
        out.sections.push_back(Chart{"Daily downloads (last year)", std::move(points)});
    out.note = std::move(note);
    return out;
}

Result<Report> fetch_npm_user(const Client& client, const std::string& q) {
    // Strips every leading "~", so "~~Bob" becomes "bob". For a query of tildes alone
    // find_first_not_of returns npos, and std::min turns that into the length, since substr would
    // throw for a start beyond the end.
    const std::string u = lower_unicode(q.substr(std::min(q.find_first_not_of('~'), q.size())));

    // Pages stay alive for the objects that point into them.
    std::vector<JsonPtr> pages;
    std::vector<const Json*> objects;
    std::uint64_t total = 0;
    for (std::size_t from = 0, page = 0; page < kMaintainerPages;
         ++page, from += kMaintainerPageSize) {
        auto reply =
            get_json_cached(client, registry("/-/v1/search?text=maintainer:" + url_encode(u) +
                                             "&size=250&from=" + decimal(from)));
        // One failed page fails the whole report, even when earlier pages arrived.
        if (!reply) return Error{reply.error()};
        // The page is stored before its hits are collected. When the vector grows it moves the
        // shared pointers, not the JSON behind them, so pointers from earlier pages stay valid.
        pages.push_back(reply.value());
        for (const Json* o : search_objects(*pages.back())) objects.push_back(o);
        total = search_total(*pages.back());
        // Stops once everything is collected or the next offset would lie past the end. With a
        // total of 600 the pages at 0, 250 and 500 are read, and 500 + 250 >= 600 ends the loop.
        // The second test also ends it when pages held fewer hits than asked for.
        if (objects.size() >= total || from + kMaintainerPageSize >= total) break;
    }

    std::vector<const Json*> kept;
    // Keeps the hits whose own maintainer list names the user, compared without regard to ASCII
    // case.
    std::copy_if(objects.begin(), objects.end(), std::back_inserter(kept),
                 [&](const Json* o) { return has_maintainer(u, *o); });
    if (kept.empty()) kept = std::move(objects);  // nobody lists the user: keep what search found
    if (kept.empty()) return Error{"No npm packages found for maintainer \"" + u + "\"."};

    const std::vector<std::string> names = npm_package_names(kept);
    const SeriesMap series = npm_last_month_series(client, names);
    // Counts the packages without a daily series. Their rows use the search counts, and the number
    // goes into the note and the chart title.
    const auto missing = static_cast<std::uint64_t>(std::count_if(
        names.begin(), names.end(), [&](const std::string& n) { return !series.count(n); }));
    const NpmCountsMap counts = npm_search_counts(kept);

    std::vector<Row> rows;
    rows.reserve(kept.size());
    for (const Json* o : kept) rows.push_back(npm_user_row(*o, series, counts));
    // Has to come before the statistics, since "Top package" takes the first row.
    sort_rows_by_value(rows);

    double weekly = 0, monthly = 0;
    for (const std::string& n : names) {
        // Uses the same preference as npm_user_row, series first and search counts second, so that
        // the totals match the sum of the rows. Change both together.
        if (const auto s = series.find(n); s != series.end()) {
            weekly += last_sum(s->second, 7);
            monthly += last_sum(s->second, 30);
        } else if (const auto c = counts.find(n); c != counts.end()) {
            weekly += c->second.weekly;
            monthly += c->second.monthly;
        }
    }

    // Adds up the packages day by day. The ordered map then yields the days in ascending order for
    // the chart, and packages without a series add nothing.
    std::map<std::string, double> by_day;
    for (const auto& [name, points] : series)
        for (const DayPoint& p : points) by_day[p.day] += p.value;
    std::vector<DayPoint> daily;
    daily.reserve(by_day.size());
    for (const auto& [day, value] : by_day) daily.push_back(DayPoint{day, value});

    std::vector<std::string> notes;
    // 1,000 is kMaintainerPageSize times kMaintainerPages, so the limit is mentioned only when
    // every page was full and no hit was filtered out.
    if (total > kept.size() && kept.size() >= 1000)
        notes.push_back("npm search returns at most 1,000 results; showing " +
                        decimal(kept.size()) + " of " + decimal(total) + ".");
    if (missing > 0) notes.push_back(fill(kRateLimitNote, decimal(missing)));

    Report out;
    out.title = "~" + u + " on npm";
    out.subtitle = "Packages maintained by this user";
    out.url = std::string(kNpmWeb) + "/~" + url_encode(u);
    out.stats = {
        make_stat("Packages", fmt_thousands(static_cast<double>(kept.size()))),
        make_stat("Weekly downloads", fmt_thousands(weekly)),
        make_stat("Monthly downloads", fmt_thousands(monthly)),
        make_stat("Top package", rows.empty() ? std::string() : rows.front().name),
    };
    if (!daily.empty()) {
        // With series for 3 of 5 packages the title says "3 of 5 packages", so that a partial sum
        // is not taken for the total.
        const std::string title = missing > 0
                                      ? "Daily downloads, " + decimal(series.size()) + " of " +
                                            decimal(names.size()) + " packages (last 30 days)"
                                      : "Daily downloads, all packages (last 30 days)";
        out.sections.push_back(Chart{title, std::move(daily)});
    }
    // Reads the rows, so it must run before they are moved into the report below. The section is
    // left out when top_bars returns nothing.
    if (auto bars = top_bars(rows, "Top packages by monthly downloads"))
        out.sections.push_back(std::move(*bars));
    out.columns = {"Weekly", "Monthly", "Version", "Published"};
    out.rows = std::move(rows);
    if (!notes.empty()) {
        // The report has a single note, so several are joined with a space between them.
        std::string joined = notes.front();
        for (std::size_t i = 1; i < notes.size(); ++i) joined += " " + notes[i];
        out.note = std::move(joined);
    }
    return out;
}

}  // namespace qv
