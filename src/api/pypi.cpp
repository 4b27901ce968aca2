/*
 * Builds two reports about PyPI, one for a project and one for all packages of a user. The project
 * report reads PyPI's JSON reply first, takes the name from it and then asks the statistics host
 * for recent and daily figures, whose absence never fails the report. The user report posts an
 * XML-RPC call, turns the flat strings of the reply into package and role pairs, sorts them, drops
 * repeats and asks for statistics one package at a time. Both reach the statistics host through
 * one helper that normalises the name first.
 */
#include "api/pypi.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <tuple>

#include "api/xmlrpc.h"
#include "text.h"

namespace qv {
namespace {

// Stands where a licence or a download figure could not be had, so that a missing figure looks
// different from a real 0.
constexpr std::string_view kDash = "\xE2\x80\x94";
// Each package of a user costs one statistics request, sent one after another, so this bounds both
// the waiting time and the rows of a user report.
constexpr std::size_t kUserStatsCap = 40;

bool is_separator(char c) {
    return c == '-' || c == '.' || c == '_';
}

// One statistics request for a project. A name that normalises to nothing would leave an
// empty path segment, which servers fold into another endpoint, so it is never sent.
Result<JsonPtr> pypistats_get(const Client& client, std::string_view name,
                              std::string_view endpoint) {
    const std::string p = normalize_pypi_name(name);
    if (p.empty()) return Error{"No project name to look up"};
    return get_json_cached(client, "https://" + std::string(kPyPIStatsHost) + "/api/packages/" +
                                       url_encode_segment(p) + std::string(endpoint));
}

// Prefers "license_expression". The "license" field may hold a whole licence text, so it is used
// only below 40 bytes: 39 bytes are shown, 40 give the dash.
std::string pypi_license(const Json& info) {
    std::string expression = json_text(info, "license_expression");
    if (!expression.empty()) return expression;
    std::string text = json_text(info, "license");
    if (!text.empty() && text.size() < 40) return text;
    return std::string(kDash);
}

std::string project_link(std::string_view package) {
    return std::string(kPyPIWeb) + "/project/" + url_encode_segment(package) + "/";
}

}  // namespace

// "Foo._-Bar" gives "foo-bar". Separators at either end are kept as a dash, so "_a_" gives "-a-".
std::string normalize_pypi_name(std::string_view name) {
    std::string out;
    const auto* p = reinterpret_cast<const uint8_t*>(name.data());
    const auto n = static_cast<int32_t>(name.size());
    for (int32_t i = 0; i < n;) {
        if (is_separator(name[static_cast<std::size_t>(i)])) {
            while (i < n && is_separator(name[static_cast<std::size_t>(i)])) ++i;
            out.push_back('-');
            continue;
        }
        const int32_t start = i;
        UChar32 c;
        // ICU moves i past one character and sets c negative on malformed UTF-8. It consumes at
        // least one byte either way, so the loop ends; malformed bytes are copied unchanged.
        U8_NEXT(p, i, n, c);
        const std::string_view one =
            name.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
        // Alone, a character gets its context-free mapping (a capital sigma gives small sigma).
        out += c < 0 ? std::string(one) : lower_unicode(one);
    }
    return out;
}

std::vector<DayPoint> pypistats_without_mirrors(const Json& rows) {
    std::vector<DayPoint> out;
    if (!rows.is_array()) return out;
    for (const Json& row : rows) {
        const Json* category = json_member(row, "category");
        // The type test has to come before get_ref, which throws when the value is not a string.
        if (!category || !category->is_string() ||
            category->get_ref<const std::string&>() != "without_mirrors")
            continue;
        out.push_back(DayPoint{json_text(row, "date"), json_number(row, "downloads")});
    }
    return out;
}

// Byte order is calendar order only for zero-padded year-month-day texts, where month 09 sorts
// before month 10. Points of the same day keep the order of the reply.
void sort_points_by_day(std::vector<DayPoint>& points) {
    std::stable_sort(points.begin(), points.end(),
                     [](const DayPoint& a, const DayPoint& b) { return a.day < b.day; });
}

std::string pypi_user_packages_body(std::string_view user) {
    return "<?xml version=\"1.0\"?><methodCall><methodName>user_packages</methodName><params>"
           "<param><value><string>" +
           xml_escape_text(user) + "</string></value></param></params></methodCall>";
}

std::vector<PackageRole> pair_package_roles(const std::vector<std::string>& values) {
    std::vector<PackageRole> out;
    // Comparing i + 1 keeps the unsigned arithmetic from wrapping on an empty list, as size() - 1
    // would. With five values i takes 0 and 2, and the fifth is left out.
    for (std::size_t i = 0; i + 1 < values.size(); i += 2)
        out.push_back(PackageRole{values[i + 1], values[i]});
    return out;
}

// Brings the roles of one package together for dedup_by_package. The role decides which entry
// comes first, so of "Owner" and "Maintainer" for one package the latter is kept.
void sort_package_roles(std::vector<PackageRole>& pairs) {
    std::stable_sort(pairs.begin(), pairs.end(), [](const PackageRole& a, const PackageRole& b) {
        return std::tie(a.package, a.role) < std::tie(b.package, b.role);
    });
}

// Only neighbours are compared, so the list must be sorted first: packages a, b, a in that order
// would all stay.
void dedup_by_package(std::vector<PackageRole>& pairs) {
    pairs.erase(std::unique(pairs.begin(), pairs.end(),
                            [](const PackageRole& a, const PackageRole& b) {
                                return a.package == b.package;
                            }),
                pairs.end());
}

// Only a failed request to PyPI itself makes this an error. Fields absent from the reply and
// failed statistics requests still give a report.
Result<Report> fetch_pypi_package(const Client& client, const std::string& q) {
    auto got =
        get_json_cached(client, std::string(kPyPIWeb) + "/pypi/" + url_encode_segment(q) + "/json");
    if (!got) {
        if (got.error() == kNotFound)
            return Error{"No PyPI package named \"" + q +
                         "\". PyPI has no search API, so check the exact name."};
        return Error{got.error()};
    }
    const Json& reply = *got.value();
    // info and releases refer into the reply that got owns, so got has to stay alive and unchanged
    // while they are read.
    const Json& info = json_member_or_null(reply, "info");
    // PyPI's own spelling goes into the title, not what was typed. If it is empty, pypistats_get
    // returns an error without sending anything and the note carries that error.
    const std::string name = json_text(info, "name");

    // Both are asked whatever the other's outcome; neither fails the report.
    auto recent = pypistats_get(client, name, "/recent");
    auto overall = pypistats_get(client, name, "/overall?mirrors=false");

    std::vector<DayPoint> points;
    if (overall) {
        points = pypistats_without_mirrors(json_member_or_null(*overall.value(), "data"));
        sort_points_by_day(points);
    }

    Report out;
    out.title = name + " " + json_text(info, "version");
    out.subtitle = json_text(info, "summary");
    out.url = json_text(info, "package_url");
    // A failure here shows up as a stat and a note, whereas a failed "overall" request merely
    // leaves out the chart.
    if (recent) {
        const Json& d = json_member_or_null(*recent.value(), "data");
        out.stats.push_back(make_stat("Last day", fmt_thousands(json_number(d, "last_day"))));
        out.stats.push_back(make_stat("Last week", fmt_thousands(json_number(d, "last_week"))));
        out.stats.push_back(make_stat("Last month", fmt_thousands(json_number(d, "last_month"))));
    } else {
        out.stats.push_back(make_stat("Downloads", "unavailable"));
        out.note = std::string(kPyPIStatsHost) + ": " + recent.error();
    }
    const Json& releases = json_member_or_null(reply, "releases");
    out.stats.push_back(
        make_stat("Releases", std::to_string(releases.is_object() ? releases.size() : 0)));
    out.stats.push_back(make_stat("License", pypi_license(info)));
    out.stats.push_back(make_stat("Requires Python", json_text(info, "requires_python")));
    std::string author = json_text(info, "author");
    out.stats.push_back(
        make_stat("Author", author.empty() ? json_text(info, "author_email") : std::move(author)));
    if (!points.empty())
        out.sections.push_back(Chart{
            "Daily downloads, without mirrors (\xE2\x89\x88 last 180 days)", std::move(points)});
    return out;
}

Result<Report> fetch_pypi_user(const Client& client, const std::string& q) {
    const std::string endpoint(kPyPIXmlRpc);
    // The one POST: straight through the agent, so no JSON headers, no cache and no retries.
    auto sent = client.agent.post(endpoint, pypi_user_packages_body(q), {"Content-Type: text/xml"});
    if (!sent) return Error{"Request to " + endpoint + " failed: " + sent.error()};
    if (sent->status >= 400)
        return Error{"Request to " + endpoint + " failed: status code " +
                     std::to_string(sent->status)};
    const std::string& body = sent->body;
    if (!is_valid_utf8(body))
        return Error{"The reply of " + endpoint + " is not valid UTF-8 text."};
    // An XML-RPC fault normally arrives with status 200, so the status test above does not catch
    // it. Its message is itself a string value and could otherwise be taken for a role or package.
    if (body.find("<fault>") != std::string::npos)
        return Error{"PyPI returned an error for this user."};

    std::vector<PackageRole> pairs = pair_package_roles(xmlrpc_string_values(body));
    sort_package_roles(pairs);
    dedup_by_package(pairs);
    const std::size_t n = pairs.size();
    if (n == 0)
        return Error{"No PyPI packages found for user \"" + q +
                     "\" (usernames are case-sensitive)."};

    std::vector<Row> rows;
    double weekly_total = 0, monthly_total = 0;
    // The pairs are in name order here, so beyond 40 packages the totals and the top package cover
    // the first 40 by name, while the "Packages" stat still counts all n.
    for (std::size_t i = 0; i < std::min(n, kUserStatsCap); ++i) {
        const PackageRole& pair = pairs[i];
        Row row;
        row.name = pair.package;
        row.url = project_link(pair.package);
        double weekly = 0, monthly = 0;
        // On failure weekly and monthly stay 0: the cells show dashes, the totals gain nothing and
        // the row is sorted as having no downloads.
        if (auto recent = pypistats_get(client, pair.package, "/recent")) {
            const Json& d = json_member_or_null(*recent.value(), "data");
            weekly = json_number(d, "last_week");
            monthly = json_number(d, "last_month");
            row.cells = {fmt_thousands(weekly), fmt_thousands(monthly), pair.role};
        } else {
            row.cells = {std::string(kDash), std::string(kDash), pair.role};
        }
        row.value = monthly;
        weekly_total += weekly;
        monthly_total += monthly;
        rows.push_back(std::move(row));
    }
    // Has to run before rows.front() is read for "Top package". There is at least one row, because
    // n == 0 has returned above.
    sort_rows_by_value(rows);

    Report out;
    out.title = q + " on PyPI";
    out.subtitle = "Packages this user owns or maintains";
    out.url = std::string(kPyPIWeb) + "/user/" + url_encode_segment(q) + "/";
    out.stats = {
        make_stat("Packages", fmt_thousands(static_cast<double>(n))),
        make_stat("Weekly downloads", fmt_thousands(weekly_total)),
        make_stat("Monthly downloads", fmt_thousands(monthly_total)),
        make_stat("Top package", rows.front().name),
    };
    // The bars are made from rows before rows is moved into the report.
    if (auto bars = top_bars(rows, "Top packages by monthly downloads"))
        out.sections.push_back(std::move(*bars));
    out.columns = {"Weekly", "Monthly", "Role"};
    out.rows = std::move(rows);
    // With 57 packages the note says that stats were fetched for the first 40 of 57.
    if (n > kUserStatsCap)
        out.note = "Download stats fetched for the first " + std::to_string(kUserStatsCap) +
                   " of " + std::to_string(n) + " packages.";
    return out;
}

}  // namespace qv
