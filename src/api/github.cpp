/*
 * Builds reports on repositories and users from GitHub's JSON API. A repository query is first
 * reduced to owner/repo; a query with no slash, or one GitHub answers with not found, goes to the
 * search instead. Each request goes through the reply cache, so repeating a query within ten
 * minutes can be answered without the network. The search and the user report share one row layout
 * and one set of columns, while the repository report adds languages and the latest release when
 * those extra requests succeed.
 */
#include "api/github.h"

#include <algorithm>

#include "text.h"

namespace qv {
namespace {

constexpr std::string_view kWebPrefix = "https://github.com/";

std::string api(std::string_view path) {
    return std::string(kGitHubApi) + std::string(path);
}

// The size test comes first because the subtraction would wrap round for a text shorter than the
// tail.
bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// A pasted repository page address, with or without a final slash or ".git", becomes owner/repo.
std::string normalise_repo_query(std::string_view q) {
    while (q.substr(0, kWebPrefix.size()) == kWebPrefix) q.remove_prefix(kWebPrefix.size());
    while (!q.empty() && q.back() == '/') q.remove_suffix(1);
    while (ends_with(q, ".git")) q.remove_suffix(4);
    // With the prefix gone, "a/b.git/" loses its slash first, which exposes ".git", and ends as
    // "a/b".
    return std::string(q);
}

std::string repo_license(const Json& repo) {
    if (const Json* lic = json_member(repo, "license"))
        if (const Json* id = json_member(*lic, "spdx_id"); id && id->is_string())
            return id->get<std::string>();
    // A dash in UTF-8, reached when the licence is missing or null or its id is not a string;
    // json_member returns null for anything but an object.
    return "\xE2\x80\x94";
}

Row repo_row(const Json& r, std::string name) {
    Row row;
    row.name = std::move(name);
    row.description = json_text(r, "description");
    row.url = json_text(r, "html_url");
    // The order must match kRepoColumns, since cells carry no names of their own.
    row.cells = {fmt_thousands(json_number(r, "stargazers_count")),
                 fmt_thousands(json_number(r, "forks_count")), json_text(r, "language"),
                 date_part(json_text(r, "pushed_at"))};
    // The plain star count is kept beside its formatted cell so that rows can be sorted and
    // charted by number.
    row.value = json_number(r, "stargazers_count");
    return row;
}

const std::vector<std::string> kRepoColumns = {"Stars", "Forks", "Language", "Last push"};
// Equals the five pages of 100 that fetch_github_user asks for; change them together.
constexpr std::size_t kUserRepoCap = 500;

}  // namespace

std::vector<Bar> github_languages(const Json& object) {
    std::vector<Bar> out;
    if (!object.is_object()) return out;
    for (const auto& [name, bytes] : object.items()) out.push_back(Bar{name, json_number(bytes)});
    return out;
}

void sort_languages(std::vector<Bar>& languages) {
    // Stable, so languages with equal values keep the order they came in.
    std::stable_sort(languages.begin(), languages.end(), [](const Bar& a, const Bar& b) {
        return total_order_greater(a.value, b.value);
    });
}

// Gives no row for a fork. A "fork" member that is missing or not a boolean counts as not a fork.
std::optional<Row> github_repo_row(const Json& repo) {
    if (const Json* fork = json_member(repo, "fork");
        fork && fork->is_boolean() && fork->get<bool>())
        return std::nullopt;
    return repo_row(repo, json_text(repo, "name"));
}

Row github_search_row(const Json& hit) {
    return repo_row(hit, json_text(hit, "full_name"));
}

Result<Report> search_github_repos(const Client& client, const std::string& s) {
    // The slash becomes a space, so "a/b" is searched as the words "a b"; the report still gets
    // the query as it was passed in.
    std::string t = s;
    std::replace(t.begin(), t.end(), '/', ' ');
    t = trim_unicode(t);
    auto reply =
        get_json_cached(client, api("/search/repositories?q=" + url_encode(t) + "&per_page=30"));
    if (!reply) return Error{reply.error()};
    const Json& v = *reply.value();
    std::vector<Row> rows;
    if (const Json* items = json_member(v, "items"); items && items->is_array())
        for (const Json& hit : *items) rows.push_back(github_search_row(hit));
    return search_results_report(
        s, "GitHub", std::string(kGitHubWeb) + "/search?q=" + url_encode(t) + "&type=repositories",
        json_number(v, "total_count"), kRepoColumns, std::move(rows));
}

Result<Report> fetch_github_repo(const Client& client, const std::string& q) {
    const std::string s = normalise_repo_query(q);
    const auto slash = s.find('/');
    if (slash == std::string::npos) return search_github_repos(client, s);
    const std::string repo_url = api("/repos/" + url_encode_segment(s.substr(0, slash)) + "/" +
                                     url_encode_segment(s.substr(slash + 1)));
    auto got = get_json_cached(client, repo_url);
    if (!got) {
        // Only a 404 falls back to the search. Other failures, such as a rate limit, are returned
        // as they are.
        if (got.error() == kNotFound) return search_github_repos(client, s);
        return Error{got.error()};
    }
    const Json& r = *got.value();

    std::vector<Bar> languages;
    // A failure here is not passed on: the report just goes without its language section.
    if (auto lang = get_json_cached(client, repo_url + "/languages");
        lang && lang.value()->is_object()) {
        languages = github_languages(*lang.value());
        sort_languages(languages);
        // Turns byte counts into percentages: 300 and 100 become 75 and 25. The total is taken
        // over all languages before the list is cut to 12, so the shares shown may add up to less
        // than 100. An empty or all-zero list skips the division.
        double total = 0;
        for (const Bar& b : languages) total += b.value;
        if (total > 0)
            for (Bar& b : languages) b.value = b.value / total * 100;
        if (languages.size() > 12) languages.resize(12);
    }

    std::string tag;
    // Optional too: with no release or a failed request the tag stays empty and the stat is left
    // out.
    if (auto rel = get_json_cached(client, repo_url + "/releases/latest"))
        tag = json_text(*rel.value(), "tag_name");

    Report out;
    out.title = json_text(r, "full_name");
    out.subtitle = json_text(r, "description");
    out.url = json_text(r, "html_url");
    out.stats = {
        make_stat("Stars", fmt_thousands(json_number(r, "stargazers_count"))),
        make_stat("Forks", fmt_thousands(json_number(r, "forks_count"))),
        make_stat("Watchers", fmt_thousands(json_number(r, "subscribers_count"))),
        make_stat("Open issues + PRs", fmt_thousands(json_number(r, "open_issues_count"))),
        make_stat("Language", json_text(r, "language")),
        make_stat("License", repo_license(r)),
        make_stat("Created", date_part(json_text(r, "created_at"))),
        make_stat("Last push", date_part(json_text(r, "pushed_at"))),
    };
    if (!tag.empty()) out.stats.push_back(make_stat("Latest release", tag));
    if (!languages.empty())
        out.sections.push_back(Bars{"Languages (% of code)", std::move(languages)});
    return out;
}

Result<Report> fetch_github_user(const Client& client, const std::string& q) {
    const std::string user_url = api("/users/" + url_encode_segment(q));
    auto got = get_json_cached(client, user_url);
    if (!got) return Error{got.error()};
    const Json& u = *got.value();

    // Pages stay alive for the repositories that point into them. A page longer than asked
    // is read whole for the paging, but only the first 500 repositories of all pages count.
    std::vector<JsonPtr> pages;
    // These point into the JSON trees held by pages, not into the vector itself, so they stay
    // valid when pages grows or the cache drops a reply.
    std::vector<const Json*> repos;
    std::size_t count = 0;
    for (int p = 1; p <= 5; ++p) {
        auto page = get_json_cached(
            client, user_url + "/repos?per_page=100&type=owner&page=" + std::to_string(p));
        // One failed page fails the whole report, so the totals never come from a partial list.
        if (!page) return Error{page.error()};
        const Json& list = *page.value();
        const std::size_t added = list.is_array() ? list.size() : 0;
        if (added) {
            pages.push_back(page.value());
            for (const Json& repo : list)
                if (repos.size() < kUserRepoCap) repos.push_back(&repo);
        }
        count += added;
        // A short page is the last: 230 repositories take three requests (100, 100, 30). A reply
        // that is not an array adds 0 and also ends the loop.
        if (added < 100) break;
    }

    // Forked repositories count towards both totals but get no row.
    double stars = 0, forks = 0;
    std::vector<Row> rows;
    for (const Json* repo : repos) {
        stars += json_number(*repo, "stargazers_count");
        forks += json_number(*repo, "forks_count");
        if (auto row = github_repo_row(*repo)) rows.push_back(std::move(*row));
    }
    sort_rows_by_value(rows);

    Report out;
    const std::string name = json_text(u, "name"), login = json_text(u, "login");
    out.title = name.empty() ? login : name + " (@" + login + ")";
    for (const char* key : {"bio", "company", "location"}) {
        std::string part = json_text(u, key);
        if (part.empty()) continue;
        if (!out.subtitle.empty()) out.subtitle += "  \xC2\xB7  ";
        out.subtitle += part;
    }
    out.url = json_text(u, "html_url");
    out.stats = {
        make_stat("Followers", fmt_thousands(json_number(u, "followers"))),
        make_stat("Following", fmt_thousands(json_number(u, "following"))),
        make_stat("Public repos", fmt_thousands(json_number(u, "public_repos"))),
        make_stat("Total stars", fmt_thousands(stars)),
        make_stat("Total forks", fmt_thousands(forks)),
        make_stat("Joined", date_part(json_text(u, "created_at"))),
    };
    // Must come before rows is moved into the report below.
    if (auto bars = top_bars(rows, "Top repositories by stars"))
        out.sections.push_back(std::move(*bars));
    out.columns = kRepoColumns;
    out.rows = std::move(rows);
    if (count >= kUserRepoCap) out.note = "Only the first 500 repositories were counted.";
    return out;
}

}  // namespace qv
