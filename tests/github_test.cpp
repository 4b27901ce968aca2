/*
 * Fetches GitHub reports, the signed-in viewer and the rate limits from a fake service and checks
 * the results field by field. Every call gets the fixture's seams, so its requests end at the
 * fake, which answers by full URL and records what was asked. A URL without a prepared reply is
 * answered with 404, and several tests rely on that. The reply cache outlives a single fetch, so a
 * test that changes the reply for a URL it already fetched must clear the cache first, or the old
 * reply may be used.
 */
#include "api/github.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "api/fetch.h"
#include "fake_services.h"

using namespace qv;
using test::FakeServices;

namespace {

const std::string kApi = "https://api.github.com";

class GitHub : public ::testing::Test {
  protected:
    void SetUp() override { reply_cache_clear_for_tests(); }
    Result<Report> fetch(Kind kind, const std::string& q,
                         std::optional<std::string> token = std::nullopt) {
        return fetch_report(Site::GitHub, kind, q, token, fake.seams());
    }
    // The license is spliced in as raw JSON, so pass an object or the word null, not a bare name.
    // Only the URL follows the path; the body says o/r whatever the path is. The forks count is
    // written 6.0 to show that a float prints as "6".
    void repo(const std::string& path, const std::string& license = R"({"spdx_id":"MIT"})") {
        fake.reply_json(kApi + "/repos/" + path, R"({"full_name":"o/r","description":"A repo",
            "html_url":"https://github.com/o/r","stargazers_count":12345,"forks_count":6.0,
            "subscribers_count":7,"open_issues_count":8,"language":"C++","license":)" +
                                                     license + R"(,
            "created_at":"2011-01-26T19:01:12Z","pushed_at":"2024-05-01T00:00:00Z"})");
    }
    // Paths with their query but without the host, in the order the fake recorded them.
    std::vector<std::string> targets() const {
        std::vector<std::string> out;
        for (const auto& r : fake.requests()) out.push_back(r.target);
        return out;
    }
    FakeServices fake;
};

// One page of a repository listing, numbered on from the given start. Repository n has n % 7 stars
// and one fork, so expected totals can be worked out from the numbers alone. With forks set, the
// odd ones are marked as forks: repos_page(0, 100, true) holds 50 of them.
std::string repos_page(int from, int count, bool forks = false) {
    std::string out = "[";
    for (int i = 0; i < count; ++i) {
        const int n = from + i;
        if (i) out += ",";
        out += R"({"name":"r)" + std::to_string(n) + R"(","html_url":"u","stargazers_count":)" +
               std::to_string(n % 7) + R"(,"forks_count":1,"fork":)" +
               (forks && n % 2 ? "true" : "false") + R"(,"pushed_at":"2020-01-02T03:04:05Z"})";
    }
    return out + "]";
}

}  // namespace

TEST_F(GitHub, RepositoryReport) {
    repo("o/r");
    // Fifteen languages, La with 100 bytes up to Lo with 114, 1605 in all; that is three more than
    // the report shows.
    std::string langs = "{";
    for (int i = 0; i < 15; ++i)
        langs +=
            (i ? ",\"L" : "\"L") + std::string(1, char('a' + i)) + "\":" + std::to_string(100 + i);
    fake.reply_json(kApi + "/repos/o/r/languages", langs + "}");
    fake.reply_json(kApi + "/repos/o/r/releases/latest", R"({"tag_name":"v1.2"})");

    // Outer spaces, the site prefix, the closing slash and ".git" must all go before the query
    // reads o/r.
    auto r = fetch(Kind::Package, "  https://github.com/o/r.git/ ");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->title, "o/r");
    EXPECT_EQ(r->subtitle, "A repo");
    ASSERT_EQ(r->stats.size(), 9u);
    const std::pair<const char*, const char*> want[] = {
        {"Stars", "12,345"},       {"Forks", "6"},
        {"Watchers", "7"},         {"Open issues + PRs", "8"},
        {"Language", "C++"},       {"License", "MIT"},
        {"Created", "2011-01-26"}, {"Last push", "2024-05-01"},
        {"Latest release", "v1.2"}};
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(r->stats[i].label, want[i].first);
        EXPECT_EQ(r->stats[i].text, want[i].second);
    }
    EXPECT_EQ(r->stats[0].number, 12345.0);
    // A release tag is text only, so it carries no number.
    EXPECT_FALSE(r->stats[8].number);
    ASSERT_EQ(r->sections.size(), 1u);
    const auto& bars = std::get<Bars>(r->sections[0]);
    EXPECT_EQ(bars.title, "Languages (% of code)");
    ASSERT_EQ(bars.items.size(), 12u);
    EXPECT_EQ(bars.items[0].name, "Lo");  // most bytes first
    double sum = 0;
    for (const auto& b : bars.items) sum += b.value;
    // Shares are taken of all 15 languages, not of the 12 shown. The three left out hold 100 + 101
    // + 102 of 1605 bytes, so the bars add up to about 81.
    EXPECT_LT(sum, 100.0);
    EXPECT_NEAR(bars.items[0].value, 114.0 / 1605.0 * 100, 1e-9);
    EXPECT_FALSE(r->is_search_results);
}

TEST_F(GitHub, RepositoryWithoutReleaseOrLicenseOrLanguages) {
    repo("o/r", "null");
    fake.reply_json(kApi + "/repos/o/r/languages", "{}");
    auto r = fetch(Kind::Package, "o/r");
    ASSERT_TRUE(r) << r.error();
    // The release request gets a 404 here, which drops the ninth figure and does not fail the
    // report. A null license keeps its place and shows a dash.
    ASSERT_EQ(r->stats.size(), 8u);
    EXPECT_EQ(r->stats[5].text, "\xE2\x80\x94");
    EXPECT_TRUE(r->sections.empty());

    // Languages that all have 0 bytes keep their bars at 0, in name order.
    reply_cache_clear_for_tests();
    fake.reply_json(kApi + "/repos/o/r/languages", R"({"Zig":0,"Ada":0})");
    r = fetch(Kind::Package, "o/r");
    ASSERT_TRUE(r);
    const auto& bars = std::get<Bars>(r->sections.at(0));
    ASSERT_EQ(bars.items.size(), 2u);
    EXPECT_EQ(bars.items[0].name, "Ada");
    // The total is 0, and a plain division would give NaN, which does not equal 0.0.
    EXPECT_EQ(bars.items[0].value, 0.0);
}

TEST_F(GitHub, PathsAreEncodedPiecewise) {
    // The first slash parts owner from name, and any later one belongs to the name and is encoded.
    // Dots are encoded so that ".." is not taken as a step up the path, and "?" and "#" so that
    // they do not start a query or fragment. The last case repeats the prefix, ".git" and the
    // slash, and all the repeats are stripped.
    const std::pair<const char*, const char*> cases[] = {
        {"a/b/c", "/repos/a/b%2Fc"},
        {"o/..", "/repos/o/%2E%2E"},
        {"../x", "/repos/%2E%2E/x"},
        {"o/r?x=1#y", "/repos/o/r%3Fx%3D1%23y"},
        {"https://github.com/https://github.com/o/r.git.git//", "/repos/o/r"},
    };
    for (auto [q, path] : cases) {
        reply_cache_clear_for_tests();
        // Without this, the first target would still be the one from the case before.
        fake.clear_requests();
        fake.set_fallback([](const test::FakeRequest&) { return test::FakeReply{500, "{}"}; });
        (void)fetch(Kind::Package, q);
        ASSERT_FALSE(targets().empty());
        EXPECT_EQ(targets()[0], path) << q;
    }
    fake.clear_requests();
    (void)fetch(Kind::User, "..");
    EXPECT_EQ(targets().at(0), "/users/%2E%2E");
}

TEST_F(GitHub, SearchStandsInForAMissingRepository) {
    // The slash of owner/name becomes a space in the search text, sent as %20.
    fake.reply_json(kApi + "/search/repositories?q=owner%20name&per_page=30",
                    R"({"total_count":12345,"items":[
            {"full_name":"a/name","stargazers_count":3,"forks_count":1,"language":null,
             "pushed_at":"2020-01-01T00:00:00Z","html_url":"https://github.com/a/name"},
            {"full_name":"b/name","stargazers_count":9,"fork":true}]})");
    auto r = fetch(Kind::Package, "owner/name");  // the repository answers 404
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->is_search_results);
    EXPECT_EQ(r->title, "Results for \"owner/name\"");
    EXPECT_EQ(r->url, "https://github.com/search?q=owner%20name&type=repositories");
    // The first figure is the total the service claims, the second the number of rows that came
    // back.
    EXPECT_EQ(r->stats[0].text, "12,345");
    EXPECT_EQ(r->stats[1].text, "2");
    ASSERT_EQ(r->rows.size(), 2u);
    EXPECT_EQ(r->rows[0].name, "a/name");  // service order, not re-sorted; forks kept
    // A null language gives an empty cell, and the time is cut to its date.
    EXPECT_EQ(r->rows[0].cells, (std::vector<std::string>{"3", "1", "", "2020-01-01"}));
    EXPECT_EQ(r->columns, (std::vector<std::string>{"Stars", "Forks", "Language", "Last push"}));

    fake.reply_json(kApi + "/search/repositories?q=nothing&per_page=30", R"({"items":[]})");
    auto none = fetch(Kind::Package, "nothing");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "Nothing on GitHub matches \"nothing\".");

    // Another failure of the repository request is passed on without a search.
    fake.reply(kApi + "/repos/o/x", test::FakeReply{500, "{}"});
    auto failed = fetch(Kind::Package, "o/x");
    EXPECT_EQ(failed.error(), "HTTP 500 from " + kApi + "/repos/o/x");
}

TEST_F(GitHub, UserReport) {
    fake.reply_json(kApi + "/users/octo", R"({"login":"octo","name":"Octo Cat","bio":"Hi",
        "company":null,"location":"Sea","html_url":"https://github.com/octo","followers":1500,
        "following":2,"public_repos":100,"created_at":"2010-01-01T00:00:00Z"})");
    const std::string pages = kApi + "/users/octo/repos?per_page=100&type=owner&page=";
    // A full page of 100 makes the fetch ask for another; the empty second page ends it.
    fake.reply_json(pages + "1", repos_page(0, 100, true));
    fake.reply_json(pages + "2", "[]");
    auto r = fetch(Kind::User, "octo");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->title, "Octo Cat (@octo)");
    // The null company is left out with no stray separator around it.
    EXPECT_EQ(r->subtitle, "Hi  \xC2\xB7  Sea");
    // The count goes by prefix, so it covers every page number.
    EXPECT_EQ(fake.count(pages), 2u);
    EXPECT_FALSE(r->note);
    EXPECT_EQ(r->rows.size(), 50u);  // forks are left out of the rows
    double stars = 0;
    for (int i = 0; i < 100; ++i) stars += i % 7;
    EXPECT_EQ(r->stats[3].label, "Total stars");
    EXPECT_EQ(r->stats[3].number, stars);  // forks count in the totals
    EXPECT_EQ(r->stats[4].text, "100");
    EXPECT_EQ(r->stats[5].text, "2010-01-01");
    for (size_t i = 1; i < r->rows.size(); ++i) EXPECT_GE(r->rows[i - 1].value, r->rows[i].value);
    // Six stars is the most n % 7 gives. Of r6, r13, r20 and so on, the odd ones are forks, so r20
    // follows r6.
    EXPECT_EQ(r->rows[0].name, "r6");  // equal stars keep GitHub's order
    EXPECT_EQ(r->rows[1].name, "r20");
    const auto& bars = std::get<Bars>(r->sections.at(0));
    EXPECT_EQ(bars.title, "Top repositories by stars");
    EXPECT_EQ(bars.items.size(), 15u);
}

TEST_F(GitHub, UserPagesCapAndFailures) {
    fake.reply_json(kApi + "/users/big", R"({"login":"big"})");
    const std::string pages = kApi + "/users/big/repos?per_page=100&type=owner&page=";
    // Six full pages are on offer, so that stopping after five is the work of the cap and not of
    // the listing running out.
    for (int p = 1; p <= 6; ++p)
        fake.reply_json(pages + std::to_string(p), repos_page(p * 100, 100));
    auto r = fetch(Kind::User, "big");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->title, "big");
    EXPECT_EQ(r->subtitle, "");
    EXPECT_EQ(fake.count(pages), 5u);
    EXPECT_EQ(r->note, "Only the first 500 repositories were counted.");
    EXPECT_EQ(r->rows.size(), 500u);

    // Page 3 was fetched just above; from the cache it would hide the 502.
    reply_cache_clear_for_tests();
    fake.reply(pages + "3", test::FakeReply{502, "{}"});
    // One failed page fails the whole report; totals from pages 1 and 2 alone are not returned.
    auto failed = fetch(Kind::User, "big");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "HTTP 502 from " + pages + "3");

    auto missing = fetch(Kind::User, "nobody");
    EXPECT_EQ(missing.error(), "Not found (404)");

    // A listing that is no array adds nothing and ends the paging.
    reply_cache_clear_for_tests();
    fake.reply_json(pages + "1", R"({"message":"odd"})");
    auto odd = fetch(Kind::User, "big");
    ASSERT_TRUE(odd);
    EXPECT_TRUE(odd->rows.empty());
    EXPECT_TRUE(odd->sections.empty());
}

TEST_F(GitHub, UserCapHoldsAcrossPagesLongerThanAsked) {
    fake.reply_json(kApi + "/users/big", R"({"login":"big"})");
    const std::string pages = kApi + "/users/big/repos?per_page=100&type=owner&page=";
    struct Case {
        std::vector<int> page_sizes;
        int counted;
        bool note;
    };
    // The cap can fall inside a page: 600 is cut to 500 at once, and 450 takes just 50 from the
    // next page. In the last case page 3 still has its 10 repositories from the case before, so a
    // count of 180 also shows that the short page of 30 ended the paging.
    const Case cases[] = {
        {{600, 50}, 500, true}, {{450, 100, 10}, 500, true}, {{150, 30}, 180, false}};
    for (const Case& c : cases) {
        reply_cache_clear_for_tests();
        // Both the page index and the first number move on in the step, after the body has used
        // them. Numbers thus run on without gaps from 0 across pages.
        for (std::size_t p = 0, from = 0; p < c.page_sizes.size(); from += c.page_sizes[p++])
            fake.reply_json(pages + std::to_string(p + 1),
                            repos_page(static_cast<int>(from), c.page_sizes[p]));
        auto r = fetch(Kind::User, "big");
        ASSERT_TRUE(r) << r.error();
        double stars = 0;
        // Holds because the repositories counted are the first ones, 0 to counted - 1; for 180 the
        // sum is 535.
        for (int i = 0; i < c.counted; ++i) stars += i % 7;
        EXPECT_EQ(r->stats[3].number, stars) << c.page_sizes[0];
        EXPECT_EQ(r->stats[4].number, c.counted);  // one fork of each repository
        EXPECT_EQ(r->rows.size(), static_cast<std::size_t>(c.counted));
        EXPECT_EQ(r->note.has_value(), c.note);
    }
}

TEST_F(GitHub, EmptyQuerySendsNothing) {
    // The last query is a tab and a no-break space in UTF-8, which must count as blank too.
    for (const char* q : {"", "   ", "\t\xC2\xA0"}) {
        auto r = fetch(Kind::Package, q);
        EXPECT_EQ(r.error(), "Empty query");
    }
    EXPECT_TRUE(fake.requests().empty());
}

// A field of the wrong type reads as if it were absent, and so does a whole body of the wrong
// type. The report still succeeds, with 0 for numbers and a dash for the license.
TEST_F(GitHub, WrongShapesNeverCrash) {
    for (const char* body : {"[]", "null", "42", R"({"full_name":7,"stargazers_count":"many",
        "license":"MIT","created_at":null,"pushed_at":{"a":1}})"}) {
        reply_cache_clear_for_tests();
        fake.reply_json(kApi + "/repos/o/r", body);
        fake.reply_json(kApi + "/repos/o/r/languages", R"(["C"])");
        fake.reply_json(kApi + "/repos/o/r/releases/latest", "[1]");
        auto r = fetch(Kind::Package, "o/r");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->stats[0].text, "0");
        EXPECT_EQ(r->stats[5].text, "\xE2\x80\x94");
        EXPECT_EQ(r->stats.size(), 8u);
    }
}

TEST_F(GitHub, WhoamiAndRateLimit) {
    // One handler plays both sides of the token: "Bearer good" is signed in, and any other header
    // or none is not.
    fake.set_fallback([](const test::FakeRequest& req) {
        const bool authed = req.header("Authorization") == "Bearer good";
        if (req.target == "/user")
            return authed ? test::FakeReply{200,
                                            R"({"login":"me","html_url":"https://github.com/me"})"}
                          : test::FakeReply{401, "{}"};
        if (req.target == "/rate_limit")
            return test::FakeReply{
                200, authed ? R"({"resources":{"core":{"limit":5000,"remaining":4999},
                                          "search":{"limit":30,"remaining":29}}})"
                            : R"({"resources":{"core":{"limit":60,"remaining":59}}})"};
        return test::FakeReply{404, "{}"};
    });
    auto me = github_whoami("good", fake.seams());
    ASSERT_TRUE(me);
    // The reply has no name, so that field stays empty.
    EXPECT_EQ(me.value(), (Viewer{"me", "", "https://github.com/me"}));
    EXPECT_EQ(github_whoami("", fake.seams()).error(),
              "GitHub rejected the token (401). It may be expired or revoked.");

    auto anon = github_rate_limit(std::nullopt, fake.seams());
    ASSERT_TRUE(anon);
    // Core limit and remaining come first, then the same for search; the anonymous reply has no
    // search part, which reads as zeros.
    EXPECT_EQ(anon.value(), (RateLimit{60, 59, 0, 0}));
    auto authed = github_rate_limit("good", fake.seams());
    EXPECT_EQ(authed.value(), (RateLimit{5000, 4999, 30, 29}));

    // Never from the cache: each call asks again.
    (void)github_rate_limit("good", fake.seams());
    // One anonymous call and two with the same token; a cached reply to the repeated one would
    // leave the count at 2.
    EXPECT_EQ(fake.count(kApi + "/rate_limit"), 3u);
}

TEST_F(GitHub, FetchToolPrintsTheReport) {
    // Languages and release are left unanswered on purpose of the 404 path: the report must come
    // out without them.
    repo("o/r");
    // The tool is a process of its own and cannot take the seams, so the fake's certificate file
    // and connection mappings go in as arguments.
    std::string cmd = std::string(QV_FETCH_TOOL) + " --ca-file " + FakeServices::ca_file();
    for (const auto& c : fake.connect_to()) cmd += " --connect-to " + c;
    auto run = [](const std::string& command) {
        std::string out;
        FILE* p = popen(command.c_str(), "r");
        char buf[4096];
        while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        pclose(p);
        // Exceptions are off, so output that is not JSON gives a discarded value instead of a
        // throw.
        return Json::parse(out, nullptr, false);
    };
    const Json ok = run(cmd + " GitHub Package o/r");
    EXPECT_EQ(ok["ok"]["title"], "o/r");
    EXPECT_EQ(ok["ok"]["stats"][0]["number"], 12345.0);
    const Json err = run(cmd + " GitHub User nobody");
    EXPECT_EQ(err["error"], "Not found (404)");
}
