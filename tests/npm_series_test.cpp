/*
 * Tests how a list of package names becomes a map of last-month download series. Unscoped names
 * travel together in comma-joined batches, while scoped ones are asked singly by worker threads
 * that share a queue, a result list and a stop flag. The tests judge this mostly by the requests
 * the fake recorded: which names went together, which were skipped and how many tries were made. A
 * rate limit stops the requests that would follow; the other failures tested here just leave their
 * names out of the map.
 */
#include "api/npm_series.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <system_error>

#include "fake_services.h"
#include "npm_fakes.h"

using namespace qv;
using qv::test::FakeReply;
using qv::test::FakeRequest;
using qv::test::FakeServices;

namespace {

const std::string kRange = "https://api.npmjs.org/downloads/range/last-month/";
const std::string kRangePath = "/downloads/range/last-month/";

// The three digits keep text order equal to number order, so sorted results can be compared with
// plain lists.
std::vector<std::string> numbered(const std::string& prefix, int n) {
    std::vector<std::string> out;
    char buf[16];
    for (int i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%03d", i);
        out.push_back(prefix + buf);
    }
    return out;
}

// Worker threads may send in any order, so tests with scoped names sort this list or count
// requests instead of comparing it as it is.
std::vector<std::string> targets(const FakeServices& fake) {
    std::vector<std::string> out;
    for (const auto& r : fake.requests()) out.push_back(r.target);
    return out;
}

// Expected lists follow the map's own order, in which the scoped names come before the unscoped
// ones, and not the order of the input.
std::vector<std::string> keys(const SeriesMap& m) {
    std::vector<std::string> out;
    for (const auto& [k, v] : m) out.push_back(k);
    return out;
}

std::optional<double> one(const std::string&) {
    return 1.0;
}

FakeReply status_reply(int status) {
    FakeReply r;
    r.status = status;
    r.body = "{}";
    return r;
}

class NpmSeriesFetch : public ::testing::Test {
  protected:
    void SetUp() override {
        reply_cache_clear_for_tests();
        // The fallback answers the URLs for which a test sets no reply of its own, so a test
        // states just its exceptions.
        fake.set_fallback(qv::test::npm_range_handler(one));
    }
    // Must be declared before the client: members are initialized in order, and the client is
    // built from the fake's seams.
    FakeServices fake;
    const Client client = new_client(std::nullopt, fake.seams());
};

}  // namespace

TEST(NpmSeriesNames, SplitKeepsInputOrder) {
    // The leading "@" alone decides, so a bare "@" counts as scoped. Empty and repeated names are
    // kept, because the split neither checks nor removes anything.
    const auto s = split_scoped_names({"a", "@s/b", "", "@", "c", "@t/d", "a"});
    EXPECT_EQ(s.scoped, (std::vector<std::string>{"@s/b", "@", "@t/d"}));
    EXPECT_EQ(s.other, (std::vector<std::string>{"a", "", "c", "a"}));
}

TEST(NpmSeriesNames, ValidNamesStayAsTheyAreOthersAreEncodedWhole) {
    for (const char* valid : {"left-pad", "JSONStream", "lodash.merge", "a_b~c", "x!y*'(z)",
                              ".hidden", "@babel/core", "@types/node", "@s/a.b"}) {
        EXPECT_TRUE(is_valid_npm_name(valid)) << valid;
        EXPECT_EQ(npm_name_path(valid), valid);
    }
    // An invalid name is encoded whole, its slashes included, so it stays a single path segment
    // and cannot start a query or fragment. The percent sign is encoded too: "a%2e" becomes
    // "a%252e". Dots are encoded just when they are the entire name, as "." and ".." would
    // otherwise be resolved as path steps; in "@../x" they stay, since the encoded slash keeps
    // them from standing alone.
    const std::pair<const char*, const char*> invalid[] = {
        {"a?b", "a%3Fb"},
        {"a#b", "a%23b"},
        {"a%2e", "a%252e"},
        {"a b", "a%20b"},
        {"a\nb", "a%0Ab"},
        {"a\x7f", "a%7F"},
        {".", "%2E"},
        {"..", "%2E%2E"},
        {"a,b", "a%2Cb"},
        {"a/b", "a%2Fb"},
        {"caf\xC3\xA9", "caf%C3%A9"},
        {"@", "%40"},
        {"@s", "%40s"},
        {"@s/", "%40s%2F"},
        {"@/x", "%40%2Fx"},
        {"@a/b/c", "%40a%2Fb%2Fc"},
        {"@../x", "%40..%2Fx"},
        {"@s/..", "%40s%2F.."},
        {"@s/a?b", "%40s%2Fa%3Fb"},
    };
    for (auto [name, path] : invalid) {
        EXPECT_FALSE(is_valid_npm_name(name)) << name;
        EXPECT_EQ(npm_name_path(name), path) << name;
    }
    EXPECT_FALSE(is_valid_npm_name(""));
}

TEST(NpmSeriesParse, DayPointsReadEveryShape) {
    EXPECT_EQ(npm_day_point(Json{{"day", "2024-01-01"}, {"downloads", 5}}),
              (DayPoint{"2024-01-01", 5}));
    // A day that is a number is taken as its text, but a count given as text is not converted and
    // becomes 0.
    EXPECT_EQ(npm_day_point(Json::parse(R"({"day":7,"downloads":"5"})")), (DayPoint{"7", 0}));
    EXPECT_EQ(npm_day_point(Json::parse(R"({"day":null,"downloads":18446744073709551615})")),
              (DayPoint{"", 18446744073709551615.0}));
    EXPECT_EQ(npm_day_point(Json::parse(R"({"downloads":-2.5})")), (DayPoint{"", -2.5}));
    EXPECT_EQ(npm_day_point(Json(3)), (DayPoint{"", 0}));

    // Without an object that holds a "downloads" array there is no series at all. This differs
    // from the empty array below, which is a series of no days.
    EXPECT_FALSE(npm_day_points(Json::parse(R"({"downloads":"many"})")));
    EXPECT_FALSE(npm_day_points(Json::parse(R"({"downloads":null})")));
    EXPECT_FALSE(npm_day_points(Json::parse(R"([{"day":"d","downloads":1}])")));
    EXPECT_FALSE(npm_day_points(Json::parse(R"({"error":"package x not found"})")));
    auto empty = npm_day_points(Json::parse(R"({"downloads":[]})"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    // Elements that are no objects still give a point, with no day and 0 downloads, so the series
    // is as long as the array.
    auto mixed =
        npm_day_points(Json::parse(R"({"downloads":[{"day":"d","downloads":2}, "x", []]})"));
    ASSERT_TRUE(mixed);
    EXPECT_EQ(*mixed, (std::vector<DayPoint>{{"d", 2}, {"", 0}, {"", 0}}));
}

TEST_F(NpmSeriesFetch, NoNamesSendNothing) {
    EXPECT_TRUE(npm_last_month_series(client, {}).empty());
    EXPECT_EQ(fake.requests().size(), 0u);
}

TEST_F(NpmSeriesFetch, UnscopedNamesGoInBatchesOf128) {
    // 129 is the smallest count that needs a second batch. That batch holds p128 alone, and for a
    // single package the npm service replies with one flat series instead of an object keyed by
    // name, so both reply forms are read.
    const auto names = numbered("p", 129);
    std::string first_batch;
    for (int i = 0; i < 128; ++i) first_batch += (i ? "," : "") + names[static_cast<size_t>(i)];
    // p000 gets a value of its own, so that series assigned to the wrong names of a batch would
    // show.
    fake.set_fallback(qv::test::npm_range_handler(
        [](const std::string& n) { return std::optional<double>(n == "p000" ? 2.0 : 1.0); }));

    const SeriesMap m = npm_last_month_series(client, names);
    EXPECT_EQ(targets(fake),
              (std::vector<std::string>{kRangePath + first_batch, kRangePath + "p128"}));
    ASSERT_EQ(m.size(), 129u);
    EXPECT_EQ(m.at("p000").size(), qv::test::kNpmFakeDays);
    EXPECT_EQ(m.at("p000")[0], (DayPoint{"2024-05-01", 2}));
    EXPECT_EQ(m.at("p128").back(), (DayPoint{"2024-05-30", 1}));
}

TEST_F(NpmSeriesFetch, BothKindsInOneCall) {
    // The repeated "a" is sent twice in the batch but gives one key in the map. One batch and two
    // scoped names make three requests.
    const SeriesMap m = npm_last_month_series(client, {"@s/x", "a", "@s/y", "b", "a"});
    EXPECT_EQ(keys(m), (std::vector<std::string>{"@s/x", "@s/y", "a", "b"}));
    EXPECT_EQ(fake.count(kRange + "a,b,a"), 1u);
    EXPECT_EQ(fake.count(kRange + "@s/x"), 1u);
    EXPECT_EQ(fake.count(kRange + "@s/y"), 1u);
    EXPECT_EQ(fake.requests().size(), 3u);

    // The same names again within ten minutes come from the reply cache.
    EXPECT_EQ(npm_last_month_series(client, {"@s/x", "a", "@s/y", "b", "a"}), m);
    EXPECT_EQ(fake.requests().size(), 3u);
}

TEST_F(NpmSeriesFetch, RateLimitOnFirstBatchStopsEveryLaterRequest) {
    const auto unscoped = numbered("p", 129);
    std::string first_batch;
    for (int i = 0; i < 128; ++i) first_batch += (i ? "," : "") + unscoped[static_cast<size_t>(i)];
    auto names = unscoped;
    // The scoped names are put in among the unscoped ones, at index 3. The split has to take them
    // out again, or the first batch would not match the URL that is rate-limited below.
    for (const auto& s : numbered("@s/q", 5)) names.insert(names.begin() + 3, s);
    fake.reply(kRange + first_batch, status_reply(429));

    const SeriesMap m = npm_last_month_series(client, names);
    EXPECT_TRUE(m.empty());
    // Five tries of the first batch (the HTTP layer's own retries), and nothing after.
    EXPECT_EQ(targets(fake), std::vector<std::string>(5, kRangePath + first_batch));
    EXPECT_EQ(fake.sleeps(), (std::vector<std::chrono::seconds>{
                                 std::chrono::seconds(2), std::chrono::seconds(4),
                                 std::chrono::seconds(8), std::chrono::seconds(16)}));
}

TEST_F(NpmSeriesFetch, AtMost300ScopedNames) {
    // One name over the limit. The cut goes by input order, so the last name, @s/p300, is neither
    // asked nor in the result.
    const auto names = numbered("@s/p", 301);
    const SeriesMap m = npm_last_month_series(client, names);
    EXPECT_EQ(fake.requests().size(), 300u);
    EXPECT_EQ(m.size(), 300u);
    EXPECT_FALSE(m.count("@s/p300"));
    EXPECT_EQ(fake.count(kRange + "@s/p300"), 0u);
    EXPECT_TRUE(m.count("@s/p299"));
}

TEST_F(NpmSeriesFetch, RepliesOfTheWrongShapeAddNothing) {
    const std::string html = qv::test::npm_fixture("error-page.html");
    // Each case gives the names, the reply to their joined request and the keys that must remain.
    // In the first, just "a" has a usable series; its null and malformed neighbours drop out
    // without spoiling the batch.
    struct Case {
        std::vector<std::string> names;
        std::string body;
        int status;
        std::vector<std::string> want;
    } cases[] = {
        {{"a", "b", "c"},
         R"({"a":{"downloads":[{"day":"d","downloads":1}]},"b":null,"c":{"downloads":"x"}})",
         200,
         {"a"}},
        {{"solo"}, R"({"start":"2024-05-01","package":"solo"})", 200, {}},
        {{"page"}, html, 200, {}},
        {{"arr1", "arr2"}, R"([{"downloads":[]}])", 200, {}},
        {{"num1", "num2"}, "42", 200, {}},
        {{"gone"}, R"({"error":"package gone not found"})", 404, {}},
        {{"busy"}, "{}", 503, {}},
        {{"@s/page"}, html, 200, {}},
        {{"@s/list"}, R"({"downloads":{"day":"d"}})", 200, {}},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& n : c.names) joined += (joined.empty() ? "" : ",") + n;
        // Names are joined as the batches join them, so the reply is set for the very URL that
        // will be asked. The scoped cases have one name each and need no comma.
        fake.reply(kRange + joined, FakeReply{c.status, c.body, {}, "application/json"});
        EXPECT_EQ(keys(npm_last_month_series(client, c.names)), c.want) << joined;
    }
}

TEST_F(NpmSeriesFetch, FailedScopedNameDoesNotStopTheOthers) {
    fake.reply(kRange + "@s/b", status_reply(500));
    fake.reply(kRange + "@s/c", status_reply(404));
    const SeriesMap m = npm_last_month_series(client, {"@s/a", "@s/b", "@s/c", "@s/d", "@s/e"});
    EXPECT_EQ(keys(m), (std::vector<std::string>{"@s/a", "@s/d", "@s/e"}));
    // Five names and five requests: unlike a 429, the 500 and the 404 are not tried again and do
    // not set the stop flag.
    EXPECT_EQ(fake.requests().size(), 5u);
}

TEST_F(NpmSeriesFetch, NamesThatAreNoValidNpmNameAreNeverAsked) {
    const std::vector<std::string> names = {
        "ok",    "a?b",   "..",      ".",     "",       "a,b", "a b",   "a#b", "a%2F",       "x\ny",
        "other", "@s/ok", "@s/../x", "@../x", "@s/a?b", "@s",  "@s/a#", "@",   "caf\xC3\xA9"};
    // Invalid names are dropped before the batches are made, so "ok" and "other" share one
    // request. Left in, a name such as "a,b" would be read as two packages.
    const SeriesMap m = npm_last_month_series(client, names);
    auto sent = targets(fake);
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::string>{kRangePath + "@s/ok", kRangePath + "ok,other"}));
    EXPECT_EQ(keys(m), (std::vector<std::string>{"@s/ok", "ok", "other"}));
}

namespace {

class NpmSeriesWorkers : public ::testing::Test {
  protected:
    void SetUp() override {
        reply_cache_clear_for_tests();
        fake.set_fallback(qv::test::npm_range_handler(one));
    }
    NpmSeriesWork work;  // outlives the fake, whose handlers may look at it
    FakeServices fake;
    const Client client = new_client(std::nullopt, fake.seams());
};

}  // namespace

TEST_F(NpmSeriesWorkers, RateLimitStopsRequestsNotYetSent) {
    // The first three names go out at once; the two ordinary ones are held until the
    // rate-limited one has set the flag, so every later name must be skipped.
    const auto names = numbered("@s/n", 30);
    // The queue is worked from the front, so the limited name has to be first to be among the
    // three that go out at once.
    work.queue.push_back("@s/limited");
    work.queue.insert(work.queue.end(), names.begin(), names.end());
    fake.reply(kRange + "@s/limited", status_reply(429));
    auto series = qv::test::npm_range_handler(one);
    fake.set_fallback([this, series](const FakeRequest& req) {
        // The time limit keeps a flag that is never set from blocking the test for good; the
        // expectations below would then fail instead.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!work.stop.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return series(req);
    });

    run_npm_workers(client, work);
    EXPECT_TRUE(work.stop.load());
    EXPECT_EQ(fake.count(kRange + "@s/limited"), 5u);
    // Five tries of the limited name and one request each for n000 and n001. The other 28 names
    // are taken off the queue without being asked, which is why it ends up empty.
    EXPECT_EQ(fake.requests().size(), 7u);
    EXPECT_TRUE(work.queue.empty());
    // The two requests under way when the flag was set still count.
    std::vector<std::string> got;
    for (const auto& [name, points] : work.results) got.push_back(name);
    // The two held requests may finish in either order.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"@s/n000", "@s/n001"}));
}

TEST_F(NpmSeriesWorkers, ThreadsThatCannotStartLeaveNoNameBehind) {
    // The error std::jthread throws when the system cannot start another thread.
    const auto cannot = [] {
        return std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    struct Case {
        const char* what;
        std::function<bool(int)> fails;  // by the number of the start, from 0
    } cases[] = {
        {"none starts", [](int) { return true; }},
        {"only the first starts", [](int i) { return i > 0; }},
        {"the last fails", [](int i) { return i == 2; }},
        {"all start", [](int) { return false; }},
    };
    for (const auto& c : cases) {
        // Every case asks for the same twelve names, so replies cached by one case would otherwise
        // serve the next without a request.
        reply_cache_clear_for_tests();
        NpmSeriesWork w;
        const auto names = numbered("@s/t", 12);
        w.queue.assign(names.begin(), names.end());
        int calls = 0;
        // The callback takes the place of starting a thread, so a case can make a chosen start
        // fail. All three starts are tried even after a failure, and whatever did start has to
        // take over the whole queue. If none did, run_npm_workers must still get all twelve names
        // done before it returns.
        run_npm_workers(client, w, [&](std::function<void()> body) {
            if (c.fails(calls++)) throw cannot();
            return std::jthread(std::move(body));
        });
        EXPECT_EQ(calls, 3) << c.what;
        EXPECT_TRUE(w.queue.empty()) << c.what;
        EXPECT_EQ(w.results.size(), 12u) << c.what;
    }
}

// The number of threads is fixed and does not depend on the queue's length. Each finds nothing to
// take and ends without a request.
TEST_F(NpmSeriesWorkers, ThreeThreadsStartEvenForAnEmptyQueue) {
    int calls = 0;
    run_npm_workers(client, work, [&](std::function<void()> body) {
        ++calls;
        return std::jthread(std::move(body));
    });
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(work.results.empty());
    EXPECT_EQ(fake.requests().size(), 0u);
}
