/*
 * Checks crates.io reports against a local fake server. A test registers replies by URL, asks for
 * a package or user report and compares its parts; a URL without a reply answers 404, which stands
 * for a missing crate or user. A package report reads the crate and then its downloads, and turns
 * to a search only when the crate itself is missing. A user report reads the user's id and then
 * pages of crates. fake.count shows which requests were made, and how often.
 */
#include "api/crates.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "api/fetch.h"
#include "site_report_test.h"

using namespace qv;
using qv::test::FakeServices;

namespace {

std::string fixture(const std::string& name) {
    return test::read_fixture("crates/" + name);
}

const std::string kApi = "https://crates.io/api/v1";

std::vector<std::string> row_names(const Report& r) {
    std::vector<std::string> out;
    for (const Row& row : r.rows) out.push_back(row.name);
    return out;
}

// One page of a user's crates: crate i is named c{first + i} with first + i downloads.
std::string crates_page(int first, int count) {
    Json crates = Json::array();
    for (int i = first; i < first + count; ++i)
        crates.push_back(
            {{"name", "c" + std::to_string(i)}, {"downloads", i}, {"recent_downloads", 1}});
    // The total of 9999 fits none of the pages. A user report has to count the rows it read, 100
    // for one full page, and not repeat this number.
    return Json{{"crates", crates}, {"meta", {{"total", 9999}}}}.dump();
}

// The fake answers by URL, so this must spell the request just as the code under test sends it,
// including the order of the parameters.
std::string user_page_url(int id, int page) {
    return kApi + "/crates?user_id=" + std::to_string(id) +
           "&per_page=100&page=" + std::to_string(page) + "&sort=downloads";
}

using CratesTest = test::SiteReportTest<Site::Crates>;

}  // namespace

TEST(CratesRanking, RelevanceKeys) {
    EXPECT_EQ(dashes_to_underscores("-a-b_c-"), "_a_b_c_");
    // Normalising trims the ends, lower-cases and turns dashes into underscores, so the different
    // spellings of a crate name compare equal.
    const std::string nq = normalise_crate_name("  Foo-Bar ");
    EXPECT_EQ(nq, "foo_bar");
    // Key 0 means the name starts with the query, 1 that it contains it further in, 2 neither.
    // "foo" gets 2 because the query must be inside the name, not the other way round.
    const std::pair<const char*, unsigned> cases[] = {
        {"foo_bar_derive", 0}, {"Foo-Bar", 0}, {" FOO_BAR ", 0}, {"my-foo-bar", 1},
        {"foobar", 2},         {"foo", 2},     {"", 2},
    };
    for (auto [name, key] : cases) EXPECT_EQ(relevance_key(nq, name), key) << name;
    // Full lower-casing: a final capital sigma becomes the final small sigma.
    const std::string sigma = normalise_crate_name("\xCE\xA3\xCE\x91\xCE\xA3");
    EXPECT_EQ(sigma, "\xCF\x83\xCE\xB1\xCF\x82");
    // The last sigma of the name stands before the dash, so it ends a word and takes the final
    // form as well; the name then starts with the query.
    EXPECT_EQ(relevance_key(sigma, "\xCE\xA3\xCE\x91\xCE\xA3-x"), 0u);
    // An empty query is the start of any name, so it ranks them alike.
    EXPECT_EQ(relevance_key("", "anything"), 0u);
}

TEST(CratesRanking, StableWithinEachRank) {
    std::vector<Row> rows;
    for (const char* n : {"b-x", "x-a", "a", "xa", "a-z", "ya"})
        rows.push_back(Row{n, "", "", {}, 0});
    // For "a", the names a and a-z rank 0, x-a, xa and ya rank 1, and b-x ranks 2. A sort that is
    // not stable could swap names of equal rank and lose the site's own order.
    sort_rows_by_relevance(rows, "a");
    std::vector<std::string> names;
    for (const Row& r : rows) names.push_back(r.name);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "a-z", "x-a", "xa", "ya", "b-x"}));
}

TEST_F(CratesTest, CrateReport) {
    fake.reply_json(kApi + "/crates/serde", fixture("serde.json"));
    fake.reply_json(kApi + "/crates/serde/downloads", fixture("serde_downloads.json"));
    auto r = package("serde");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->title, "serde 1.0.210");  // no default version: the max version
    EXPECT_EQ(r->subtitle, "A generic serialization framework");
    EXPECT_EQ(r->url, "https://crates.io/crates/serde");
    // The 90-day figure is not the sum of the chart, whose three points below add up to only 154.
    EXPECT_EQ(test::stats_text(r.value()),
              "All-time downloads=412,345,678;Last 90 days=61,234,567;Versions=3;"
              "Created=2014-12-05;Updated=2024-09-06;");
    ASSERT_EQ(r->sections.size(), 1u);
    const auto& chart = std::get<Chart>(r->sections[0]);
    EXPECT_EQ(chart.title, "Daily downloads (last 90 days)");
    // Both lists add into one point per day; the days without entries stay absent.
    const std::vector<DayPoint> points = {
        {"2024-09-01", 42}, {"2024-09-03", 105}, {"2024-09-05", 7}};
    EXPECT_EQ(chart.points, points);
    EXPECT_TRUE(r->columns.empty());
    EXPECT_FALSE(r->note);
    EXPECT_FALSE(r->is_search_results);
}

TEST_F(CratesTest, VersionsCountAndOddMembers) {
    Json versions = Json::array();
    for (int i = 0; i < 1000; ++i) versions.push_back({{"num", i}});
    // The two bytes of the accented letter in created_at are the 10th and 11th, so cutting the
    // text to the 10 bytes of a date would split it. The downloads member is text, not a number,
    // and counts as 0.
    fake.reply_json(kApi + "/crates/big", Json{{"crate",
                                                {{"name", "big"},
                                                 {"default_version", "2.0.0"},
                                                 {"max_version", "3.0.0-rc"},
                                                 {"created_at", "2020-01-0\xC3\xA9x"},
                                                 {"downloads", "many"}}},
                                               {"versions", versions}}
                                              .dump());
    // Here version_downloads is an object where a list is expected. It gives no points, so the
    // report has no chart, but it does not fail.
    fake.reply_json(kApi + "/crates/big/downloads",
                    R"({"version_downloads":{"a":1},"meta":{"extra_downloads":"none"}})");
    auto r = package("big");
    ASSERT_TRUE(r) << r.error();
    // default_version comes before max_version when both are present.
    EXPECT_EQ(r->title, "big 2.0.0");
    // Four digits, no separator; a cut inside a character keeps the text whole.
    EXPECT_EQ(test::stats_text(r.value()),
              "All-time downloads=0;Last 90 days=0;Versions=1000;"
              "Created=2020-01-0\xC3\xA9x;Updated=;");
    EXPECT_TRUE(r->sections.empty());

    // Valid JSON of the wrong type is read as if each member were missing. The title joins name
    // and version with a space, so two empty texts leave " ".
    fake.reply_json(kApi + "/crates/bare", "[]");
    fake.reply_json(kApi + "/crates/bare/downloads", "7");
    r = package("bare");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->title, " ");
    EXPECT_EQ(r->url, "https://crates.io/crates/");
}

TEST_F(CratesTest, FailedDownloadsFailTheReport) {
    fake.reply_json(kApi + "/crates/serde", fixture("serde.json"));
    fake.reply_json(kApi + "/crates/serde/downloads", "{}", 500);
    auto r = package("serde");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "HTTP 500 from " + kApi + "/crates/serde/downloads");
    // A missing downloads record is no reason to search either.
    fake.reply_json(kApi + "/crates/serde/downloads", "{}", 404);
    // Replies are cached between calls. Without this the second report could be built from what
    // the first one fetched, and the new 404 might not be seen.
    reply_cache_clear_for_tests();
    EXPECT_EQ(package("serde").error(), "Not found (404)");
    // Only a missing crate leads to a search; here the crate exists and just its downloads are
    // missing.
    EXPECT_EQ(fake.count(kApi + "/crates?"), 0u);

    // A server error says nothing about whether the crate exists, so it is passed on and does not
    // start a search.
    fake.reply_json(kApi + "/crates/gone", "{}", 503);
    EXPECT_EQ(package("gone").error(), "HTTP 503 from " + kApi + "/crates/gone");
}

TEST_F(CratesTest, MissingCrateSearchesAndRanks) {
    // No reply is registered for the crate itself, so the fake's 404 sends the report to this
    // search.
    fake.reply_json(kApi + "/crates?q=Foo-Bar&per_page=25&sort=downloads",
                    fixture("search_foo_bar.json"));
    auto r = package("Foo-Bar");
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->is_search_results);
    EXPECT_EQ(r->title, "Results for \"Foo-Bar\"");
    EXPECT_EQ(r->subtitle, "No exact match on crates.io. Showing its search results.");
    EXPECT_EQ(r->url, "https://crates.io/search?q=Foo-Bar");
    // Matches is the total the site states, while Shown counts the rows that came with the reply.
    EXPECT_EQ(test::stats_text(r.value()), "Matches=1,234;Shown=5;");
    EXPECT_EQ(r->columns, (std::vector<std::string>{"All-time", "Last 90 days", "Version"}));
    // Starts with, then contains, then the rest; crates.io's order within each.
    EXPECT_EQ(row_names(r.value()),
              (std::vector<std::string>{"foo_bar_derive", "Foo-Bar", "my-foo-bar", "zz_FOO_bar",
                                        "foobar"}));
    // The cells follow the columns: all-time, last 90 days, version. The final 500 is the all-time
    // count again, as a number.
    const Row want = {
        "Foo-Bar", "starts", "https://crates.io/crates/Foo-Bar", {"500", "50", "0.0.1"}, 500};
    EXPECT_EQ(r->rows[1], want);
    EXPECT_EQ(r->rows[3].cells[2], "2.0.0");

    fake.reply_json(kApi + "/crates?q=zzz&per_page=25&sort=downloads",
                    R"({"crates":[],"meta":{"total":0}})");
    EXPECT_EQ(package("zzz").error(), "Nothing on crates.io matches \"zzz\".");
    // An object in place of the crates list counts as no results and gives the same error as an
    // empty list.
    fake.reply_json(kApi + "/crates?q=odd&per_page=25&sort=downloads", R"({"crates":{"x":1}})");
    EXPECT_EQ(package("odd").error(), "Nothing on crates.io matches \"odd\".");
    EXPECT_EQ(package("down").error(), "Not found (404)");  // the search itself answers 404
}

TEST_F(CratesTest, NoNameOfQueryOrReplyChangesTheEndpoint) {
    EXPECT_FALSE(package(".."));
    // As a path segment ".." must be escaped, since plain dots there mean the parent directory. In
    // the query string below they have no such meaning and stay as they are.
    EXPECT_EQ(fake.count(kApi + "/crates/%2E%2E"), 1u);
    EXPECT_EQ(fake.count(kApi + "/crates?q=..&per_page=25&sort=downloads"), 1u);
    EXPECT_FALSE(package("a/b?c&d=e"));
    EXPECT_EQ(fake.count(kApi + "/crates/a%2Fb%3Fc%26d%3De"), 1u);
    EXPECT_EQ(fake.count(kApi + "/crates?q=a%2Fb%3Fc%26d%3De&per_page=25&sort=downloads"), 1u);
    EXPECT_FALSE(user("."));
    EXPECT_EQ(fake.count(kApi + "/users/%2E"), 1u);

    // Names from replies only ever appear encoded in links; an id that is no number is 0.
    fake.reply_json(kApi + "/users/x", R"({"user":{"id":"7&user_id=8","login":"../admin"}})");
    // The id in the reply is text, so it is read as 0 and its "&user_id=8" never reaches the
    // request.
    fake.reply_json(user_page_url(0, 1), R"({"crates":[{"name":"a/../b"}]})");
    auto r = user("x");
    ASSERT_TRUE(r) << r.error();
    // The slash is encoded, so the login stays one path segment and the link still points below
    // /users/.
    EXPECT_EQ(r->url, "https://crates.io/users/..%2Fadmin");
    EXPECT_EQ(r->rows.at(0).url, "https://crates.io/crates/a%2F..%2Fb");
}

TEST_F(CratesTest, UserReportPagesAndTotals) {
    fake.reply_json(kApi + "/users/ferris", fixture("user.json"));
    fake.reply_json(user_page_url(4242, 1), crates_page(1, 100));
    // The first page is full with 100 crates, so another must be asked for; the empty second page
    // ends the reading.
    fake.reply_json(user_page_url(4242, 2), crates_page(0, 0));
    auto r = user("ferris");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(fake.count(kApi + "/crates?user_id=4242"), 2u);
    EXPECT_EQ(r->title, "Ferris Crab (ferris)");
    EXPECT_EQ(r->subtitle, "Crates owned by this user");
    EXPECT_EQ(r->url, "https://crates.io/users/ferris");
    // The downloads run from 1 to 100 and add up to 5,050; each crate has one recent download,
    // which makes 100.
    EXPECT_EQ(test::stats_text(r.value()),
              "Crates=100;All-time downloads=5,050;Last 90 days=100;Top crate=c100;");
    EXPECT_EQ(r->columns,
              (std::vector<std::string>{"All-time", "Last 90 days", "Version", "Updated"}));
    ASSERT_EQ(r->rows.size(), 100u);
    // The served page lists c1 first, but the report puts the highest download count on top, so
    // c100 leads and c1 closes.
    EXPECT_EQ(r->rows.front().cells, (std::vector<std::string>{"100", "1", "", ""}));
    EXPECT_EQ(r->rows.back().name, "c1");
    ASSERT_EQ(r->sections.size(), 1u);
    const auto& bars = std::get<Bars>(r->sections[0]);
    EXPECT_EQ(bars.title, "Top crates by all-time downloads");
    EXPECT_EQ(bars.items.size(), 15u);
    EXPECT_FALSE(r->note);

    // Five full pages are the most read, with no word of more.
    fake.reply_json(kApi + "/users/busy", R"({"user":{"id":9.7,"login":"busy","name":null}})");
    // Six full pages are on offer, but reading stops after five: 5 x 100 gives 500 crates. The
    // fifth page runs from c5000 to c5099, hence the top crate. The id 9.7 is cut to 9, and a null
    // name leaves the login as the title.
    for (int p = 1; p <= 6; ++p) fake.reply_json(user_page_url(9, p), crates_page(p * 1000, 100));
    r = user("busy");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(fake.count(kApi + "/crates?user_id=9&"), 5u);
    EXPECT_EQ(r->title, "busy");
    EXPECT_EQ(r->stats[0].text, "500");
    EXPECT_EQ(r->stats[3].text, "c5099");
    EXPECT_FALSE(r->note);
}

TEST_F(CratesTest, UserWithoutCrates) {
    fake.reply_json(kApi + "/users/idle", R"({"user":{"id":5,"login":"idle","name":""}})");
    fake.reply_json(user_page_url(5, 1), R"({"crates":[]})");
    auto r = user("idle");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->title, "idle");
    EXPECT_EQ(test::stats_text(r.value()),
              "Crates=0;All-time downloads=0;Last 90 days=0;Top crate=;");
    // Without crates the top-crate entry stays in place with empty text and no number, so the
    // positions of the stats do not change.
    EXPECT_EQ(r->stats[3].number, std::nullopt);
    EXPECT_TRUE(r->sections.empty());
    EXPECT_TRUE(r->rows.empty());
    // The columns are set even when there are no rows to fill them.
    EXPECT_EQ(r->columns.size(), 4u);
}

TEST_F(CratesTest, UserErrors) {
    EXPECT_EQ(user("nobody").error(), "Not found (404)");
    fake.reply_json(kApi + "/users/ferris", fixture("user.json"));
    fake.reply_json(user_page_url(4242, 1), crates_page(1, 100));
    fake.reply_json(user_page_url(4242, 2), "{}", 500);
    // A failure on a later page fails the whole report; the 100 crates already read are not shown
    // as if they were complete.
    EXPECT_EQ(user("ferris").error(), "HTTP 500 from " + user_page_url(4242, 2));
    EXPECT_EQ(fake.count(kApi + "/crates?"), 2u);
}

// The command-line view prints both services' reports without any change of its own.
TEST_F(CratesTest, FetchToolPrintsReports) {
    fake.reply_json(kApi + "/crates/serde", fixture("serde.json"));
    fake.reply_json(kApi + "/crates/serde/downloads", fixture("serde_downloads.json"));
    // The reply is a flat list of strings that is read in pairs, role first and then package:
    // "Owner" of "one".
    test::FakeReply xml{
        200,
        "<methodResponse><string>Owner</string><string>one</string></methodResponse>",
        {},
        "text/xml"};
    fake.reply("https://pypi.org/pypi", xml);
    fake.reply_json("https://pypistats.org/api/packages/one/recent",
                    R"({"data":{"last_month":12}})");
    // Runs the real tool as a child process. --connect-to sends each service's host to the fake
    // server, and --ca-file makes the tool accept that server's certificate.
    const auto run = [&](const std::string& args) {
        std::string cmd = std::string(QV_FETCH_TOOL) + " --ca-file " + FakeServices::ca_file();
        for (const auto& c : fake.connect_to()) cmd += " --connect-to " + c;
        cmd += " " + args;
        std::string out;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char buf[4096];
            // fread returns 0 at the end of the output, so the loop also collects output longer
            // than the buffer.
            for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
            pclose(p);
        }
        // The false turns off exceptions: output that is not JSON gives a discarded value, which
        // the assertions below catch.
        return Json::parse(out, nullptr, false);
    };
    const Json crate = run("Crates Package serde");
    ASSERT_FALSE(crate.is_discarded());
    // at() so that a missing member fails the test instead of reading past the value.
    EXPECT_EQ(crate.at("ok").at("title"), "serde 1.0.210") << crate.dump();
    EXPECT_EQ(crate.at("ok").at("sections").at(0).at("chart").at("points").size(), 3u);
    const Json pypi = run("PyPI User someone");
    ASSERT_FALSE(pypi.is_discarded());
    EXPECT_EQ(pypi.at("ok").at("title"), "someone on PyPI") << pypi.dump();
    // The 12 is the last_month figure served above, and the role from the XML reply fills the last
    // cell.
    EXPECT_EQ(pypi.at("ok").at("rows").at(0).at("cells"), Json({"0", "12", "Owner"}));
}
