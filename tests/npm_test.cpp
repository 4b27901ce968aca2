/*
 * Exercises the npm fetchers without a network: a test registers canned replies per URL on the
 * fake services, calls a fetcher, then checks both the resulting report and the exact requests
 * that were sent. Explicit replies cover single URLs, and a fallback handler answers the rest,
 * mostly to simulate the downloads API with a constant daily count per package. The fixture and
 * the fake keep state between calls, so a test that reuses a URL must clear the reply cache first,
 * and one that counts requests per case must clear the request log. Package tests follow the path
 * from manifest to daily range, single periods or search; user tests follow paged maintainer
 * search, filtering, batched ranges and totals.
 */
#include "api/npm.h"

#include <gtest/gtest.h>

#include "api/fetch.h"
#include "fake_services.h"
#include "npm_fakes.h"

using namespace qv;
using qv::test::FakeReply;
using qv::test::FakeRequest;
using qv::test::FakeServices;
using qv::test::npm_search_object;

namespace {

const std::string kRegistry = "https://registry.npmjs.org";
const std::string kDownloads = "https://api.npmjs.org";
// The exact sentence for one package without a fresh series.
// RateLimitedSeriesFallBackToSearchCounts swaps the digit for 2, so the text "1 package" has to
// stay in it.
const std::string kRateLimitNote =
    "npm's downloads API is rate-limiting, so 1 package(s) show npm search's cached counts"
    "              (may be a few days old). Search again in a minute for exact numbers.";

// Flattens the stats to "label=text" strings, so one vector comparison checks labels, formatting,
// order and number of stats at once.
std::vector<std::string> texts(const Report& r) {
    std::vector<std::string> out;
    for (const auto& s : r.stats) out.push_back(s.label + "=" + s.text);
    return out;
}

std::vector<std::string> names(const std::vector<Row>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.name);
    return out;
}

FakeReply json(const std::string& body, int status = 200) {
    return FakeReply{status, body, {}};
}

// Builds a search reply. total is separate from the number of objects because the two differ in
// several tests, for example 250 objects on a page out of 600.
Json page(const std::vector<Json>& objects, double total) {
    return Json{{"objects", objects}, {"total", total}};
}

// The reply cache is cleared through a free function and outlives a fixture object, so SetUp
// empties it; otherwise a test could be served a reply that an earlier one fetched from the same
// URL. The fake must stay declared before the client, since members are initialised in that order
// and the client is built from the fake's seams.
class NpmTest : public ::testing::Test {
  protected:
    void SetUp() override { reply_cache_clear_for_tests(); }
    FakeServices fake;
    const Client client = new_client(std::nullopt, fake.seams());
};

using NpmPackage = NpmTest;
using NpmUser = NpmTest;

}  // namespace

// The fixture holds three days of 10, 20.5 and 30 downloads. Their sum of 60.5 is shown as 61 for
// every period longer than the data, while the last day alone is 30 and the chart keeps the
// unrounded 20.5. A license given as an object is shown as its JSON text.
TEST_F(NpmPackage, ReportFromManifestAndLastYear) {
    fake.reply_json(kRegistry + "/left-pad/latest",
                    qv::test::npm_fixture("manifest-left-pad.json"));
    fake.reply_json(kDownloads + "/downloads/range/last-year/left-pad",
                    qv::test::npm_fixture("range-three-days.json"));

    // Through the fetcher: the query is trimmed, its blanks removed and lower-cased.
    auto r = fetch_report(Site::Npm, Kind::Package, "  Left -Pad ", std::nullopt, fake.seams());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->title, "left-pad @ 1.3.0");
    EXPECT_EQ(r->subtitle, "String left pad");
    EXPECT_EQ(r->url, "https://www.npmjs.com/package/left-pad");
    EXPECT_EQ(texts(r.value()),
              (std::vector<std::string>{"Last day=30", "Last 7 days=61", "Last 30 days=61",
                                        "Last 365 days=61",
                                        R"(License={"type":"WTFPL","url":"http://www.wtfpl.net/"})",
                                        "Dependencies=0", "Maintainers=2"}));
    EXPECT_EQ(r->stats[5].number, 0.0);
    ASSERT_EQ(r->sections.size(), 1u);
    const auto& chart = std::get<Chart>(r->sections[0]);
    EXPECT_EQ(chart.title, "Daily downloads (last year)");
    EXPECT_EQ(chart.points, (std::vector<DayPoint>{
                                {"2024-05-28", 10}, {"2024-05-29", 20.5}, {"2024-05-30", 30}}));
    EXPECT_FALSE(r->note);
    EXPECT_TRUE(r->columns.empty());
    EXPECT_FALSE(r->is_search_results);
    // One request for the manifest and one for the year. The four periods are summed from that
    // single range, with no request of their own.
    EXPECT_EQ(fake.requests().size(), 2u);
}

// The periods count back from the end of the list, not from its start. Days 0 to 34 hold 0 and
// days 35 to 399 hold 1, so the last 7 entries give 7 and the last 365 give 365, where the first 7
// would give 0. The chart is not cut down and keeps all 400 points.
TEST_F(NpmPackage, LongRangeSumsOnlyTheLastDays) {
    Json days = Json::array();
    for (int i = 0; i < 400; ++i)
        days.push_back({{"day", std::to_string(i)}, {"downloads", i < 35 ? 0 : 1}});
    fake.reply_json(kRegistry + "/big/latest",
                    R"({"name":"big","version":"2.0.0","dependencies":{"a":"1","b":"2"}})");
    fake.reply_json(kDownloads + "/downloads/range/last-year/big",
                    Json{{"downloads", days}}.dump());
    auto r = fetch_npm_package(client, "big");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(texts(r.value())[0], "Last day=1");
    EXPECT_EQ(texts(r.value())[1], "Last 7 days=7");
    EXPECT_EQ(texts(r.value())[2], "Last 30 days=30");
    EXPECT_EQ(texts(r.value())[3], "Last 365 days=365");
    EXPECT_EQ(texts(r.value())[5], "Dependencies=2");
    EXPECT_EQ(std::get<Chart>(r->sections[0]).points.size(), 400u);
}

// When the daily range fails, the four periods are asked for one by one. Here only last-week has a
// reply, and that is enough for a report: the other three show 0, the chart is left out, and the
// note carries the range's error.
TEST_F(NpmPackage, RangeFailsWhileSomePeriodsAnswer) {
    fake.reply_json(kRegistry + "/left-pad/latest",
                    qv::test::npm_fixture("manifest-left-pad.json"));
    const std::string range = kDownloads + "/downloads/range/last-year/left-pad";
    fake.reply_json(range, "{}", 500);
    fake.reply_json(kDownloads + "/downloads/point/last-week/left-pad", R"({"downloads":500})");

    auto r = fetch_npm_package(client, "left-pad");
    ASSERT_TRUE(r) << r.error();
    const auto t = texts(r.value());
    EXPECT_EQ(std::vector<std::string>(t.begin(), t.begin() + 4),
              (std::vector<std::string>{"Last day=0", "Last 7 days=500", "Last 30 days=0",
                                        "Last 365 days=0"}));
    EXPECT_TRUE(r->sections.empty());
    EXPECT_EQ(r->note, "Daily chart unavailable: HTTP 500 from " + range);
    for (const char* period : {"last-day", "last-week", "last-month", "last-year"})
        EXPECT_EQ(fake.count(kDownloads + "/downloads/point/" + std::string(period) + "/left-pad"),
                  1u);
    // The manifest, the range and four periods make 6, so the range that answered 500 was not
    // tried again.
    EXPECT_EQ(fake.requests().size(), 6u);
}

// With no range and no period there are no numbers to show, so the whole report fails even though
// the manifest was fine. The error is that of the range, not of a period.
TEST_F(NpmPackage, RangeAndEveryPeriodFail) {
    fake.reply_json(kRegistry + "/left-pad/latest",
                    qv::test::npm_fixture("manifest-left-pad.json"));
    const std::string range = kDownloads + "/downloads/range/last-year/left-pad";
    fake.reply(range, json(qv::test::npm_fixture("error-page.html")));
    auto r = fetch_npm_package(client, "left-pad");
    ASSERT_FALSE(r);
    // Only the start is compared, because what follows the last colon is the JSON parser's own
    // wording.
    EXPECT_EQ(r.error().rfind("npm downloads: Bad JSON from " + range + ": ", 0), 0u) << r.error();
}

// Valid JSON with unexpected types must give empty or zero values, never an error or a note. In
// the second case the downloads are the text "7", a missing field and a bare 3: all count as 0,
// yet each entry still makes a chart point, hence 3 points. In the third, two empty maintainer
// objects still count as 2.
TEST_F(NpmPackage, RepliesOfTheWrongShape) {
    struct Case {
        const char* manifest;
        const char* range;
        std::vector<std::string> stats;
        std::size_t points;
    } cases[] = {
        {"[]",
         R"({"downloads":"many"})",
         {"Last day=0", "Last 7 days=0", "Last 30 days=0", "Last 365 days=0",
          "License=", "Dependencies=0", "Maintainers=0"},
         0},
        {R"({"name":5,"version":null,"license":"MIT","dependencies":[1,2],"maintainers":{"a":1}})",
         R"({"downloads":[{"day":"d1","downloads":"7"},{"day":"d2"},3]})",
         {"Last day=0", "Last 7 days=0", "Last 30 days=0", "Last 365 days=0", "License=MIT",
          "Dependencies=0", "Maintainers=0"},
         3},
        {R"({"name":"x","version":"1","license":null,"maintainers":[{},{}]})",
         "[]",
         {"Last day=0", "Last 7 days=0", "Last 30 days=0", "Last 365 days=0",
          "License=", "Dependencies=0", "Maintainers=2"},
         0},
    };
    for (const auto& c : cases) {
        // All cases share the same two URLs, so without this the second case would be given the
        // first one's cached replies.
        reply_cache_clear_for_tests();
        fake.reply_json(kRegistry + "/shape/latest", c.manifest);
        fake.reply_json(kDownloads + "/downloads/range/last-year/shape", c.range);
        auto r = fetch_npm_package(client, "shape");
        ASSERT_TRUE(r) << c.manifest << ": " << r.error();
        EXPECT_EQ(texts(r.value()), c.stats) << c.manifest;
        // A range without entries gives no chart section at all, rather than an empty chart.
        EXPECT_EQ(r->sections.size(), c.points ? 1u : 0u) << c.manifest;
        if (c.points) {
            EXPECT_EQ(std::get<Chart>(r->sections[0]).points.size(), c.points);
        }
        EXPECT_FALSE(r->note) << c.manifest;
    }
    // The replies of the last case still stand here. The title uses the name from the manifest,
    // "x", and not the name that was asked for, "shape".
    EXPECT_EQ(fetch_npm_package(client, "shape").value().title, "x @ 1");
}

// Only a 404 means "no such package" and leads on to the search. An HTML page sent with status 200
// and a 502 are both reported as they are, and the last check makes sure that no search was sent.
TEST_F(NpmPackage, ManifestFailuresOtherThan404AreTheError) {
    const std::string url = kRegistry + "/left-pad/latest";
    fake.reply(url, json(qv::test::npm_fixture("error-page.html")));
    auto bad = fetch_npm_package(client, "left-pad");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().rfind("Bad JSON from " + url + ": ", 0), 0u) << bad.error();

    reply_cache_clear_for_tests();
    fake.reply_json(url, "{}", 502);
    auto down = fetch_npm_package(client, "left-pad");
    ASSERT_FALSE(down);
    EXPECT_EQ(down.error(), "HTTP 502 from " + url);
    EXPECT_EQ(fake.count(kRegistry + "/-/v1/search"), 0u);
}

// The manifest is asked for under the cleaned name, "leftpad", but the search after its 404 gets
// the text as typed, "Left Pad". Unscoped names share one downloads request, and the scoped one
// gets its own. Weekly counts come from the series where there is one: 2 a day gives 14 and 3 a
// day gives 21, while pad-start keeps the 2,345 from the search. The rows are not sorted by these
// counts.
TEST_F(NpmPackage, NotFoundShowsTheSearchAsTyped) {
    fake.reply_json(kRegistry + "/-/v1/search?text=Left%20Pad&size=25",
                    qv::test::npm_fixture("search-pad.json"));
    // The batch answers for left-pad only; pad-start keeps npm search's weekly count.
    fake.set_fallback(
        qv::test::npm_range_handler([](const std::string& n) -> std::optional<double> {
            if (n == "left-pad") return 2.0;
            if (n == "@pads/right") return 3.0;
            return std::nullopt;
        }));

    auto r = fetch_npm_package(client, "Left Pad");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(fake.count(kRegistry + "/leftpad/latest"), 1u);
    EXPECT_EQ(fake.count(kDownloads + "/downloads/range/last-month/left-pad,pad-start"), 1u);
    EXPECT_EQ(fake.count(kDownloads + "/downloads/range/last-month/@pads/right"), 1u);
    EXPECT_EQ(r->title, "Results for \"Left Pad\"");
    EXPECT_EQ(r->url, "https://www.npmjs.com/search?q=Left%20Pad");
    EXPECT_EQ(texts(r.value()), (std::vector<std::string>{"Matches=1,234", "Shown=3"}));
    EXPECT_EQ(r->columns, (std::vector<std::string>{"Weekly", "Version", "Published"}));
    ASSERT_EQ(r->rows.size(), 3u);
    EXPECT_EQ(r->rows[0], (Row{"left-pad",
                               "String left pad",
                               "https://www.npmjs.com/package/left-pad",
                               {"14", "1.3.0", "2018-04-09"},
                               14}));
    EXPECT_EQ(r->rows[1].url, "https://www.npmjs.com/package/@pads/right");
    EXPECT_EQ(r->rows[1].cells[0], "21");
    EXPECT_EQ(r->rows[2], (Row{"pad-start",
                               "",
                               "https://www.npmjs.com/package/pad-start",
                               {"2,345", "2.0.1", "2020-12-31"},
                               2345}));
    EXPECT_TRUE(r->is_search_results);

    // Neither the manifest nor the search knows this name. A search that succeeds with no objects
    // becomes an error that quotes the query.
    fake.reply_json(kRegistry + "/-/v1/search?text=zzz&size=25", R"({"objects":[],"total":0})");
    auto none = fetch_npm_package(client, "zzz");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "Nothing on npm matches \"zzz\".");
}

// Whatever is typed must stay inside the one path segment meant for the name. Nothing is
// registered at first, so each query sends exactly two requests, the manifest and then the search,
// and fails with the 404. "@Babel/Core" has the form of a scoped name and keeps its slash, while
// "@s/../../x" does not and is encoded whole. "a%2Fb" is lower-cased and its percent sign encoded,
// giving "a%252fb". Lone dots are encoded too, since "." and ".." would otherwise act as path
// steps.
TEST_F(NpmPackage, TypedNamesCannotChangeTheEndpoint) {
    const std::pair<const char*, const char*> cases[] = {
        {"Left Pad", "/leftpad/latest"},
        {"@Babel/Core", "/@babel/core/latest"},
        {"a?b=1", "/a%3Fb%3D1/latest"},
        {"a#b", "/a%23b/latest"},
        {"a%2Fb", "/a%252fb/latest"},
        {"..", "/%2E%2E/latest"},
        {".", "/%2E/latest"},
        {"../-/v1/search", "/..%2F-%2Fv1%2Fsearch/latest"},
        {"a\tb", "/a%09b/latest"},
        {"@s/../../x", "/%40s%2F..%2F..%2Fx/latest"},
        {"a,b", "/a%2Cb/latest"},
    };
    for (auto [query, manifest] : cases) {
        // The checks below read the log by position, so it must hold this query's requests only.
        fake.clear_requests();
        auto r = fetch_npm_package(client, query);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "Not found (404)");
        const auto sent = fake.requests();
        // This has to be an ASSERT: the next lines index sent[0] and sent[1].
        ASSERT_EQ(sent.size(), 2u) << query;
        EXPECT_EQ(sent[0].target, manifest);
        EXPECT_EQ(sent[1].target, "/-/v1/search?text=" + url_encode(query) + "&size=25");
    }

    // Should the registry ever answer such a name, the download paths stay encoded too.
    fake.reply_json(kRegistry + "/a%3Fb/latest", R"({"name":"a?b","version":"1"})");
    // The range for this name has no reply, so the report depends on the single periods. One
    // answer, for last-day, is enough to make it succeed, and that lets the test see both kinds of
    // download path.
    fake.reply_json(kDownloads + "/downloads/point/last-day/a%3Fb", R"({"downloads":4})");
    auto odd = fetch_npm_package(client, "a?b");
    ASSERT_TRUE(odd) << odd.error();
    EXPECT_EQ(odd->url, "https://www.npmjs.com/package/a%3Fb");
    EXPECT_EQ(fake.count(kDownloads + "/downloads/range/last-year/a%3Fb"), 1u);
    EXPECT_EQ(fake.count(kDownloads + "/downloads/point/last-year/a%3Fb"), 1u);
}

// Leading blanks and tildes are dropped and the name lower-cased, so " ~~Alice" searches for
// "alice". "other" is dropped because alice is not among its maintainers, despite its 1,000
// downloads; "big" stays because "ALICE" matches without regard to case.
TEST_F(NpmUser, MaintainerReport) {
    const std::vector<Json> objects = {
        npm_search_object("nos", {"alice"}, 5, 25),
        npm_search_object("big", {"someone", "ALICE"}, 1, 1),
        npm_search_object("other", {"bob"}, 1000, 1000),
        npm_search_object("@alice/small", {"alice"}, 0, 0),
    };
    fake.reply_json(kRegistry + "/-/v1/search?text=maintainer:alice&size=250&from=0",
                    page(objects, 4).dump());
    // "nos" gets no series and keeps the search's counts, 5 a week and 25 a month. The other two
    // are computed from their series: 10 a day makes 70 and 300, and 1 a day makes 7 and 30.
    fake.set_fallback(
        qv::test::npm_range_handler([](const std::string& n) -> std::optional<double> {
            if (n == "big") return 10.0;
            if (n == "@alice/small") return 1.0;
            return std::nullopt;
        }));

    auto r = fetch_report(Site::Npm, Kind::User, " ~~Alice", std::nullopt, fake.seams());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(fake.count(kDownloads + "/downloads/range/last-month/nos,big"), 1u);
    EXPECT_EQ(r->title, "~alice on npm");
    EXPECT_EQ(r->subtitle, "Packages maintained by this user");
    EXPECT_EQ(r->url, "https://www.npmjs.com/~alice");
    // Weekly is 70 + 7 + 5 = 82 and monthly 300 + 30 + 25 = 355, so series and search counts are
    // added together. The top package is the one with the highest monthly count.
    EXPECT_EQ(texts(r.value()),
              (std::vector<std::string>{"Packages=3", "Weekly downloads=82",
                                        "Monthly downloads=355", "Top package=big"}));
    EXPECT_EQ(r->columns, (std::vector<std::string>{"Weekly", "Monthly", "Version", "Published"}));
    // Sorted by monthly downloads, highest first: 300, 30, 25.
    EXPECT_EQ(names(r->rows), (std::vector<std::string>{"big", "@alice/small", "nos"}));
    EXPECT_EQ(r->rows[0], (Row{"big",
                               "About big",
                               "https://www.npmjs.com/package/big",
                               {"70", "300", "1.0.0", "2024-05-30"},
                               300}));
    EXPECT_EQ(r->rows[2].cells, (std::vector<std::string>{"5", "25", "1.0.0", "2024-05-30"}));

    ASSERT_EQ(r->sections.size(), 2u);
    const auto& chart = std::get<Chart>(r->sections[0]);
    // The chart adds up only the packages that have a series, 10 + 1 = 11 each day, and its title
    // says how many those are. "nos" is still in the totals and the bars.
    EXPECT_EQ(chart.title, "Daily downloads, 2 of 3 packages (last 30 days)");
    ASSERT_EQ(chart.points.size(), qv::test::kNpmFakeDays);
    EXPECT_EQ(chart.points.front(), (DayPoint{"2024-05-01", 11}));
    EXPECT_EQ(chart.points.back(), (DayPoint{"2024-05-30", 11}));
    const auto& bars = std::get<Bars>(r->sections[1]);
    EXPECT_EQ(bars.title, "Top packages by monthly downloads");
    EXPECT_EQ(bars.items, (std::vector<Bar>{{"big", 300}, {"@alice/small", 30}, {"nos", 25}}));
    EXPECT_EQ(r->note, kRateLimitNote);
    EXPECT_FALSE(r->is_search_results);
}

// A series of zeros is still a series: "two" counts towards "all packages" and causes no note. It
// has no bar, though, as only packages with downloads get one; "one" has 2 a day over 30 days, so
// 60.
TEST_F(NpmUser, EveryPackageWithASeries) {
    fake.reply_json(
        kRegistry + "/-/v1/search?text=maintainer:carol&size=250&from=0",
        page({npm_search_object("one", {"carol"}), npm_search_object("two", {"carol"})}, 2).dump());
    fake.set_fallback(qv::test::npm_range_handler(
        [](const std::string& n) { return std::optional<double>(n == "one" ? 2.0 : 0.0); }));
    auto r = fetch_npm_user(client, "carol");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(std::get<Chart>(r->sections[0]).title,
              "Daily downloads, all packages (last 30 days)");
    EXPECT_EQ(std::get<Bars>(r->sections[1]).items, (std::vector<Bar>{{"one", 60}}));
    EXPECT_FALSE(r->note);
}

// Every downloads request gets a 429, while the search has its own reply and still works. The
// report then rests on the search's counts alone: 3 + 4 = 7 a week, 9 + 16 = 25 a month.
TEST_F(NpmUser, RateLimitedSeriesFallBackToSearchCounts) {
    fake.reply_json(
        kRegistry + "/-/v1/search?text=maintainer:dave&size=250&from=0",
        page({npm_search_object("a", {"dave"}, 3, 9), npm_search_object("@d/b", {"dave"}, 4, 16)},
             2)
            .dump());
    fake.set_fallback([](const FakeRequest&) { return json("{}", 429); });
    auto r = fetch_npm_user(client, "dave");
    ASSERT_TRUE(r) << r.error();
    // The lone batch is tried five times; the scoped name is never asked.
    EXPECT_EQ(fake.count(kDownloads + "/downloads/range/last-month/a"), 5u);
    EXPECT_EQ(fake.count(kDownloads + "/downloads/range/last-month/@d/b"), 0u);
    EXPECT_EQ(texts(r.value()),
              (std::vector<std::string>{"Packages=2", "Weekly downloads=7", "Monthly downloads=25",
                                        "Top package=@d/b"}));
    ASSERT_EQ(r->sections.size(), 1u);  // no days to chart, only the bars
    EXPECT_EQ(std::get<Bars>(r->sections[0]).title, "Top packages by monthly downloads");
    std::string note = kRateLimitNote;
    // Replaces the single digit at the start of "1 package", turning the expected note into the
    // one for 2 packages.
    note.replace(note.find("1 package"), 1, "2");
    EXPECT_EQ(r->note, note);
}

// Covers paging, batching and filtering at full size. In the first round all 1,000 packages
// received belong to alice; in the second the last 100 belong to bob and are filtered out after
// all four pages are read.
TEST_F(NpmUser, MoreThan1000Packages) {
    // Every tenth package is scoped; 1,200 match but search hands out at most 1,000.
    const auto name_of = [](std::size_t i) {
        return (i % 10 == 0 ? "@big/p" : "p") + std::to_string(i);
    };
    for (std::size_t passing : {1000u, 900u}) {
        reply_cache_clear_for_tests();
        fake.clear_requests();
        fake.set_fallback(qv::test::npm_maintainer_handler(
            "alice", 1200,
            [passing, name_of](std::size_t from) {
                std::vector<Json> out;
                // Each page holds up to 250 objects, and the second bound ends the list at 1,000
                // although the handler announces 1,200 matches.
                for (std::size_t i = from; i < from + 250 && i < 1000; ++i)
                    out.push_back(npm_search_object(name_of(i), {i < passing ? "alice" : "bob"}));
                return out;
            },
            qv::test::npm_range_handler([](const std::string&) { return 1.0; })));

        auto r = fetch_npm_user(client, "alice");
        ASSERT_TRUE(r) << r.error();
        const std::string search = kRegistry + "/-/v1/search?text=maintainer:alice&size=250&from=";
        // count() also takes in longer URLs that continue the given one, so the bare prefix gives
        // the sum over all pages. The loop after it checks that each offset was asked for once.
        EXPECT_EQ(fake.count(search), 4u);
        for (const char* from : {"0", "250", "500", "750"})
            EXPECT_EQ(fake.count(search + from), 1u);
        const std::size_t scoped = passing / 10;
        EXPECT_EQ(fake.count(kDownloads + "/downloads/range/last-month/@big/"), scoped);
        // Each scoped name costs one request and the others go in batches of up to 128, rounded
        // up. For 1,000 packages that is 100 + (900 + 127) / 128 = 108 requests, and for 900 it is
        // 90 + (810 + 127) / 128 = 97.
        EXPECT_EQ(fake.count(kDownloads + "/downloads/range/last-month/"),
                  scoped + (passing - scoped + 127) / 128);
        EXPECT_EQ(r->rows.size(), passing);
        EXPECT_EQ(texts(r.value())[0], "Packages=" + fmt_thousands(static_cast<double>(passing)));
        EXPECT_EQ(texts(r.value())[2],
                  "Monthly downloads=" + fmt_thousands(30.0 * static_cast<double>(passing)));
        EXPECT_EQ(std::get<Chart>(r->sections[0]).title,
                  "Daily downloads, all packages (last 30 days)");
        // The bars stop at 15 packages, however many rows there are.
        EXPECT_EQ(std::get<Bars>(r->sections[1]).items.size(), 15u);
        // The note about the 1,000 limit is expected only when every package received was kept.
        // With 900 left after filtering there is none.
        if (passing == 1000)
            EXPECT_EQ(r->note, "npm search returns at most 1,000 results; showing 1000 of 1200.");
        else
            EXPECT_FALSE(r->note);
    }
}

// The number of pages follows from the announced total, not from how many objects came. A total
// that is missing, zero, negative or text means one page; 250.9 is still one page and 300 needs
// two. 600 gives three pages even with 10 objects on each, and 1e30 stops at four, the search's
// limit of 1,000, even when every page is empty.
TEST_F(NpmUser, PagesStopAtTheTotal) {
    struct Case {
        Json total;
        std::size_t per_page;
        std::size_t pages;
    } cases[] = {
        {nullptr, 3, 1}, {0, 3, 1},     {-5, 3, 1},   {"900", 3, 1},  {250, 250, 1},
        {250.9, 250, 1}, {300, 250, 2}, {600, 10, 3}, {1e30, 250, 4}, {1e30, 0, 4},
    };
    const std::string search = kRegistry + "/-/v1/search?text=maintainer:erin&size=250&from=";
    for (const auto& c : cases) {
        reply_cache_clear_for_tests();
        fake.clear_requests();
        fake.set_fallback([&](const FakeRequest& req) {
            // Downloads get a 404 here, and the report must succeed all the same whenever the
            // pages held any package.
            if (req.target.rfind("/-/v1/search", 0) != 0) return json("{}", 404);
            std::vector<Json> objects(c.per_page, npm_search_object("x", {"erin"}));
            Json body{{"objects", objects}};
            // A null total stands for a reply that lacks the field altogether.
            if (!c.total.is_null()) body["total"] = c.total;
            return json(body.dump());
        });
        auto r = fetch_npm_user(client, "erin");
        EXPECT_EQ(fake.count(search), c.pages) << c.total;
        // Pages without objects leave nothing to report on, so that case checks the number of
        // pages and nothing more.
        if (c.per_page) {
            EXPECT_TRUE(r) << c.total;
        }
    }
}

// One failed page fails the whole report instead of showing a partial list whose totals would be
// too low. The first page is full and announces 600, which is what makes the second page
// necessary. No downloads are asked for, since that step comes after all pages are in.
TEST_F(NpmUser, FailedPageFailsTheReport) {
    const std::string search = kRegistry + "/-/v1/search?text=maintainer:erin&size=250&from=";
    std::vector<Json> full(250, npm_search_object("x", {"erin"}));
    fake.reply_json(search + "0", page(full, 600).dump());
    fake.reply_json(search + "250", "{}", 500);
    auto r = fetch_npm_user(client, "erin");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "HTTP 500 from " + search + "250");
    EXPECT_EQ(fake.count(kDownloads), 0u);
}

// The user is passed in already lower-cased, and only the letters A to Z of the listed name are
// folded before comparing. The whole name must match, so "alice2" and "alic" do not. A username
// that is the number 5 matches "5", but a bare string in the list, or a "name" key in place of
// "username", does not.
TEST_F(NpmUser, HasMaintainerFoldsOnlyAsciiLetters) {
    const auto object = [](const char* maintainers) {
        return Json::parse(std::string(R"({"package":{"maintainers":)") + maintainers + "}}");
    };
    struct Case {
        const char* user;
        const char* maintainers;
        bool want;
    } cases[] = {
        {"alice", R"([{"username":"Alice"}])", true},
        {"alice", R"([{"username":"bob"},{"username":"ALICE"}])", true},
        {"alice", R"([{"username":"alice2"}])", false},
        {"alice", R"([{"username":"alic"}])", false},
        {"\xC3\xA5sa", R"([{"username":"\u00c5SA"}])", false},
        {"\xC3\xA5sa", R"([{"username":"\u00e5SA"}])", true},
        {"alice", "[]", false},
        {"alice", R"({"username":"alice"})", false},
        {"alice", R"(["alice"])", false},
        {"5", R"([{"username":5}])", true},
        {"alice", R"([{"name":"alice"}])", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(has_maintainer(c.user, object(c.maintainers)), c.want) << c.maintainers;
    // A package that is not an object, or an object that is just a number, means "not a
    // maintainer" rather than an exception.
    EXPECT_FALSE(has_maintainer("alice", Json::parse(R"({"package":"alice"})")));
    EXPECT_FALSE(has_maintainer("alice", Json(5)));
}

// If the filter would drop every object, it is ignored and all the search's results are shown. The
// typed name is lower-cased beyond ASCII, so the title and the query use "åsa", while the listed
// "ÅSA" only folds to "Åsa" and does not match.
TEST_F(NpmUser, NobodyListedKeepsEverything) {
    // "ÅSA" is not the lower-cased user under the ASCII-only rule, so no object passes.
    fake.reply_json(
        kRegistry + "/-/v1/search?text=maintainer:%C3%A5sa&size=250&from=0",
        page({npm_search_object("p1", {"\xC3\x85SA"}, 1, 4), npm_search_object("p2", {"x"}, 2, 8)},
             2)
            .dump());
    auto r = fetch_npm_user(client, "\xC3\x85SA");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->title, "~\xC3\xA5sa on npm");
    EXPECT_EQ(r->url, "https://www.npmjs.com/~%C3%A5sa");
    // The downloads have no reply here, so the search's monthly counts decide the order: 8 comes
    // before 4.
    EXPECT_EQ(names(r->rows), (std::vector<std::string>{"p2", "p1"}));
}

// An empty list, objects of the wrong type, a missing field and a top-level array all count as "no
// packages" and give the same message with the cleaned name. A reply that is not JSON is different
// and keeps its parse error.
TEST_F(NpmUser, NoPackagesIsAnError) {
    const std::string search = kRegistry + "/-/v1/search?text=maintainer:bob&size=250&from=0";
    for (const char* body :
         {R"({"objects":[],"total":0})", R"({"objects":{},"total":3})", "{}", "[]"}) {
        reply_cache_clear_for_tests();
        fake.reply_json(search, body);
        auto r = fetch_npm_user(client, "~Bob");
        ASSERT_FALSE(r) << body;
        EXPECT_EQ(r.error(), "No npm packages found for maintainer \"bob\".");
    }
    reply_cache_clear_for_tests();
    fake.reply(search, json(qv::test::npm_fixture("error-page.html")));
    auto html = fetch_npm_user(client, "bob");
    ASSERT_FALSE(html);
    EXPECT_EQ(html.error().rfind("Bad JSON from " + search + ": ", 0), 0u) << html.error();
}

// Six malformed objects each still make a row. None of them lists gil in a usable way, since even
// "maintainers":"gil" is not an array, so the filter would leave nothing and all are kept. Counts
// of the wrong type, such as "9" or [1], are 0.
TEST_F(NpmUser, ObjectsOfTheWrongShape) {
    fake.reply_json(kRegistry + "/-/v1/search?text=maintainer:gil&size=250&from=0",
                    R"({"total":"5","objects":[5,"x",null,{"package":3},
                        {"package":{"name":["n"],"maintainers":"gil","version":2,"date":true},
                         "downloads":{"weekly":"9","monthly":[1]}},
                        {"package":{"name":"ok"},"downloads":7}]})");
    fake.set_fallback(qv::test::npm_range_handler([](const std::string&) { return std::nullopt; }));
    auto r = fetch_npm_user(client, "gil");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->rows.size(), 6u);
    EXPECT_EQ(texts(r.value()), (std::vector<std::string>{"Packages=6", "Weekly downloads=0",
                                                          "Monthly downloads=0", "Top package="}));
    // A name that is not a string is shown as its JSON text. It is still at index 4 because all
    // six have 0 monthly downloads and ties keep the order of the search.
    EXPECT_EQ(r->rows[4].name, R"(["n"])");
    EXPECT_EQ(r->rows[4].cells, (std::vector<std::string>{"0", "0", "2", "true"}));
    // Only "ok" is a name npm could know; the others are not asked for.
    EXPECT_EQ(fake.count(kDownloads), 1u);
    EXPECT_EQ(fake.count(kDownloads + "/downloads/range/last-month/ok"), 1u);
    ASSERT_TRUE(r->note);
    // The count is 6 and not 1: the five packages that were never asked for lack a series just as
    // "ok" does.
    EXPECT_EQ(r->note->rfind("npm's downloads API is rate-limiting, so 6 package(s)", 0), 0u);
}

// Names from the registry's replies are also kept from altering a URL. Names that are not
// plausible package names are left out of the batch; a comma in "a,b", for instance, would split
// into two names there. They still get rows, with their links encoded.
TEST_F(NpmUser, ReceivedNamesNeverChangeTheRequest) {
    fake.reply_json(
        kRegistry + "/-/v1/search?text=maintainer:hal&size=250&from=0",
        page({npm_search_object("../../x", {"hal"}), npm_search_object("a?b", {"hal"}),
              npm_search_object("ok", {"hal"}), npm_search_object("a,b", {"hal"}),
              npm_search_object("@s/../y", {"hal"}), npm_search_object("fine", {"hal"})},
             6)
            .dump());
    fake.set_fallback(qv::test::npm_range_handler([](const std::string&) { return 1.0; }));
    auto r = fetch_npm_user(client, "hal");
    ASSERT_TRUE(r) << r.error();
    std::vector<std::string> sent;
    for (const auto& q : fake.requests())
        if (q.host == "api.npmjs.org") sent.push_back(q.target);
    EXPECT_EQ(sent, (std::vector<std::string>{"/downloads/range/last-month/ok,fine"}));
    std::vector<std::string> urls;
    for (const auto& row : r->rows) urls.push_back(row.url);
    const std::string page_url = "https://www.npmjs.com/package/";
    // "ok" and "fine" have a series, 30 a month each, and come first. The other four follow in the
    // order of the search.
    EXPECT_EQ(urls, (std::vector<std::string>{page_url + "ok", page_url + "fine",
                                              page_url + "..%2F..%2Fx", page_url + "a%3Fb",
                                              page_url + "a%2Cb", page_url + "%40s%2F..%2Fy"}));
}
