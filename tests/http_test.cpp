/*
 * Runs the JSON client against fake services and checks what goes over the wire, how failures
 * read, when requests are retried and how long replies stay cached. A test registers replies by
 * URL, builds a client from the same fake's seams, calls get_json or get_json_cached, then reads
 * back the recorded requests and sleeps. Cache ages follow the fake's clock, which tests move with
 * advance(). The reply cache is shared by the whole process and outlives any client, so the
 * fixture empties it before each test.
 */
#include "api/http.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "fake_services.h"

using namespace qv;
using namespace std::chrono_literals;
using test::FakeReply;
using test::FakeServices;

namespace {

class Http : public ::testing::Test {
  protected:
    void SetUp() override {
        reply_cache_clear_for_tests();
        // FailureTexts expects reset times as clock times such as 01:00, which depend on the time
        // zone. tzset() makes the C library take up the new TZ value.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    // The seams tie the client to this fixture's fake; without a token the client counts as
    // anonymous, which also changes the rate-limit text.
    Client client(std::optional<std::string> token = std::nullopt) {
        return new_client(std::move(token), fake.seams());
    }
    // GoogleTest builds a new fixture for each test, so recorded requests, sleeps and replies
    // start out empty.
    FakeServices fake;
};

// The body is valid JSON, so a failure in a test using this comes from the status or the headers
// and not from parsing.
FakeReply status(int code, std::vector<std::pair<std::string, std::string>> headers = {}) {
    FakeReply r;
    r.status = code;
    r.body = "{}";
    r.headers = std::move(headers);
    return r;
}

// The two URLs stand for the two sets of rules: the GitHub API host gets the token, its own Accept
// type and its own error texts, while the npm host is treated like any other service.
const std::string kGh = "https://api.github.com/users/octo";
const std::string kNpm = "https://registry.npmjs.org/left-pad";

}  // namespace

TEST_F(Http, HeadersAndTokenOnlyForGitHubApi) {
    fake.reply_json(kGh, R"({"login":"octo"})");
    fake.reply_json(kNpm, R"({"name":"left-pad"})");
    // One client with a token asks both hosts, so the missing Authorization on the second request
    // is decided by the host and not by the client.
    const Client c = client("tok123");
    ASSERT_TRUE(get_json(c, kGh));
    ASSERT_TRUE(get_json(c, kNpm));
    const auto reqs = fake.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].header("Accept"), "application/vnd.github+json");
    EXPECT_EQ(reqs[0].headers.count("Accept"), 1u);
    EXPECT_EQ(reqs[0].header("Authorization"), "Bearer tok123");
    EXPECT_EQ(reqs[0].header("User-Agent"), kUserAgent);
    EXPECT_EQ(reqs[1].header("Accept"), "application/json");
    EXPECT_FALSE(reqs[1].has_header("Authorization"));
}

TEST_F(Http, EmptyOrControlCharacterTokenSendsNoAuthorization) {
    fake.reply_json(kGh, "{}");
    // An empty token, one whose line break would begin a second header, and one with a tab. The
    // request must still go out, just without the token.
    for (const char* t : {"", "abc\r\nX-Evil: 1", "tab\there"}) {
        fake.clear_requests();
        reply_cache_clear_for_tests();
        ASSERT_TRUE(get_json(client(std::string(t)), kGh));
        const auto reqs = fake.requests();
        ASSERT_EQ(reqs.size(), 1u);
        EXPECT_FALSE(reqs[0].has_header("Authorization")) << t;
        EXPECT_FALSE(reqs[0].has_header("X-Evil"));
    }
    // The empty token is already dropped when the client is built, not first when a request is
    // sent.
    EXPECT_FALSE(new_client(std::string()).token);
}

TEST_F(Http, TokenNeverFollowsARedirectToAnotherHost) {
    fake.reply(kGh, FakeReply{302, "", {{"Location", "https://elsewhere.example/landing"}}});
    fake.reply_json("https://elsewhere.example/landing", R"({"ok":true})");
    auto r = get_json(client("secret"), kGh);
    ASSERT_TRUE(r) << r.error();
    const auto reqs = fake.requests();
    // Two requests show that the redirect was followed, so the missing header below belongs to a
    // request that was really sent.
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1].host, "elsewhere.example");
    EXPECT_FALSE(reqs[1].has_header("Authorization"));
}

TEST_F(Http, FailureTexts) {
    struct Case {
        std::string url;
        FakeReply reply;
        std::optional<std::string> token;
        std::string want;
    };
    // Expected only where a rate limit meets a client without a token; the same failure with a
    // token ends after the reset time.
    const std::string hint = " Add a GitHub token (menu \xE2\x86\x92 Add token) for higher limits.";
    // The reset header counts seconds since the epoch: 5400 is 01:30 in UTC, and "+3600" with its
    // sign still reads as 01:00. A missing, empty, non-integer or far too large value becomes
    // "soon". Statuses 401 and 403 have special texts for GitHub only, while 404 reads the same
    // for both hosts.
    const Case cases[] = {
        {kGh, status(401), "t", "GitHub rejected the token (401). It may be expired or revoked."},
        {kGh, status(403), std::nullopt, "GitHub rate limit reached, resets at soon." + hint},
        {kGh, status(403, {{"x-ratelimit-reset", "+3600"}}), "t",
         "GitHub rate limit reached, resets at 01:00."},
        {kGh, status(429, {{"X-RateLimit-Reset", "5400"}}), std::nullopt,
         "GitHub rate limit reached, resets at 01:30." + hint},
        {kGh, status(403, {{"x-ratelimit-reset", "1e3"}}), "t",
         "GitHub rate limit reached, resets at soon."},
        {kGh, status(403, {{"x-ratelimit-reset", ""}}), "t",
         "GitHub rate limit reached, resets at soon."},
        {kGh, status(403, {{"x-ratelimit-reset", "99999999999999999"}}), "t",
         "GitHub rate limit reached, resets at soon."},
        {kGh, status(404), "t", "Not found (404)"},
        {kNpm, status(404), std::nullopt, "Not found (404)"},
        {kNpm, status(401), std::nullopt, "HTTP 401 from " + kNpm},
        {kNpm, status(403), std::nullopt, "HTTP 403 from " + kNpm},
        {kGh, status(500), std::nullopt, "HTTP 500 from " + kGh},
    };
    for (const Case& c : cases) {
        fake.reply(c.url, c.reply);
        auto r = get_json(client(c.token), c.url);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.want) << c.reply.status;
    }
    // The cases include a 429 from GitHub, so a retry would have left a sleep here. The npm cases
    // show as well that 401, 403, 404 and 500 are not retried.
    EXPECT_TRUE(fake.sleeps().empty()) << "GitHub requests are never retried";
}

TEST_F(Http, RetriesRateLimitedRequestsOfOtherServices) {
    struct Case {
        std::vector<FakeReply> replies;
        std::vector<std::chrono::seconds> waits;
        std::string error;  // empty: success
    };
    // A usable Retry-After is followed up to 20 s, so 120 waits 20. Otherwise the wait doubles
    // with the attempt: 2, 4, 8, 16. The fallback goes by attempt number: after "+5" waits 5 s,
    // the unusable "-3" on the second attempt waits 4 s and the overflowing value on the third
    // waits 8 s. After four waits the client gives up, and a status other than 429 ends the
    // retries at once.
    const Case cases[] = {
        {{status(429, {{"Retry-After", "120"}})}, {20s, 20s, 20s, 20s}, std::string(kRateLimited)},
        {{status(429, {{"retry-after", "Wed, 21 Oct 2015 07:28:00 GMT"}})},
         {2s, 4s, 8s, 16s},
         std::string(kRateLimited)},
        {{status(429, {{"retry-after", "+5"}}), status(429, {{"retry-after", "-3"}}),
          status(429, {{"retry-after", "99999999999999999999999"}}), status(200)},
         {5s, 4s, 8s},
         ""},
        {{status(429), status(404)}, {2s}, std::string(kNotFound)},
    };
    for (const Case& c : cases) {
        // A fake per case keeps the sleeps and request counts of one case out of the next.
        test::FakeServices f;
        f.reply_sequence(kNpm, c.replies);
        auto r = get_json(new_client(std::nullopt, f.seams()), kNpm);
        EXPECT_EQ(f.sleeps(), c.waits);
        // Each wait is followed by one more request, so four waits mean five requests.
        EXPECT_EQ(f.count(kNpm), c.waits.size() + 1);
        if (c.error.empty())
            EXPECT_TRUE(r);
        else
            EXPECT_EQ(r.error(), c.error);
    }
}

TEST_F(Http, BadJsonNamesTheUrl) {
    // In order: a web page, a truncated object, an empty body, a string that is not valid UTF-8,
    // and a number too large for a double. All come with status 200, so the parser has to refuse
    // them.
    for (const char* body : {"<html><body>Service down</body></html>", "{\"a\":", "",
                             "{\"s\":\"\xFF\"}", "{\"n\":1e400}"}) {
        fake.reply(kNpm, FakeReply{200, body, {}, "text/html"});
        auto r = get_json(client(), kNpm);
        ASSERT_FALSE(r);
        // Finding the prefix at position 0 means the text starts with it; the parser's own detail
        // after it is left open.
        EXPECT_EQ(r.error().rfind("Bad JSON from " + kNpm + ": ", 0), 0u) << r.error();
    }
}

TEST_F(Http, NestingDeeperThanTheLimitIsBadJson) {
    // Wraps the number 1 in the given number of levels: depth 2 gives [[1]] or {"k":{"k":1}}.
    const auto nested = [](std::size_t depth, bool objects) {
        std::string s;
        for (std::size_t i = 0; i < depth; ++i) s += objects ? "{\"k\":" : "[";
        s += "1";
        for (std::size_t i = 0; i < depth; ++i) s += objects ? "}" : "]";
        return s;
    };
    struct Case {
        std::size_t depth;
        bool objects;
        bool accepted;
    };
    // Both sides of the limit, for arrays and for objects. The last depth is one where unbounded
    // recursion could exhaust the stack, so the limit has to act while parsing.
    const Case cases[] = {{kMaxReplyDepth, false, true},
                          {kMaxReplyDepth, true, true},
                          {kMaxReplyDepth + 1, false, false},
                          {kMaxReplyDepth + 1, true, false},
                          {100'000, false, false}};
    for (const Case& c : cases) {
        // The outer object is a level of its own, hence depth - 1 inside it: the whole reply is
        // exactly c.depth deep.
        fake.reply_json(kNpm, R"({"a":)" + nested(c.depth - 1, c.objects) + "}");
        auto r = get_json(client(), kNpm);
        if (c.accepted) {
            ASSERT_TRUE(r) << r.error();
            EXPECT_EQ(json_text(*r.value(), "a"), nested(c.depth - 1, c.objects));
        } else {
            ASSERT_FALSE(r) << c.depth;
            EXPECT_EQ(r.error().rfind("Bad JSON from " + kNpm + ": ", 0), 0u) << r.error();
        }
    }
}

TEST_F(Http, NetworkErrors) {
    // A port that refuses, and one that accepts and closes at once.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, so bind() takes a free one and getsockname() below
    // reads back which.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ASSERT_EQ(listen(fd, 4), 0);
    std::thread closer([fd] {
        const int c = accept(fd, nullptr, nullptr);
        if (c >= 0) close(c);
    });
    const int port = ntohs(addr.sin_port);

    ClientSeams seams = fake.seams();
    // Sends connections meant for the npm host to the local port while the URL stays the same, so
    // the client's usual path is exercised.
    seams.connect_to = {"registry.npmjs.org:443:127.0.0.1:" + std::to_string(port)};
    auto closed = get_json(new_client(std::nullopt, seams), kNpm);
    // The join makes sure that accept() has returned before the listening socket is closed. Once
    // it is closed, the same port refuses connections, which the next request relies on.
    closer.join();
    close(fd);
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().rfind("Network error: ", 0), 0u) << closed.error();

    seams.connect_to = {"registry.npmjs.org:443:127.0.0.1:" + std::to_string(port)};
    auto refused = get_json(new_client(std::nullopt, seams), kNpm);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().rfind("Network error: ", 0), 0u);

    // Without the test CA the fake's certificate is not trusted.
    seams = fake.seams();
    // The new seams also drop the detour to the closed port, so this request reaches the fake and
    // fails on its certificate.
    seams.ca_file.clear();
    auto untrusted = get_json(new_client(std::nullopt, seams), kNpm);
    ASSERT_FALSE(untrusted);
    EXPECT_EQ(untrusted.error().rfind("Network error: ", 0), 0u);
}

TEST_F(Http, KeptConnectionsKeepEveryRequestRule) {
    const std::string pypi = "https://pypi.org/pypi";
    fake.reply_json(kGh, "{}");
    fake.reply_json(kNpm, "{}");
    fake.reply_json(pypi, "{}");
    const Client with_token = client("tok"), without = client();
    ASSERT_TRUE(get_json(with_token, kGh));
    ASSERT_TRUE(get_json(with_token, kNpm));
    ASSERT_TRUE(get_json(without, kGh));
    // Goes through the agent directly, with a body and a Content-Type that the GET to the same
    // host right after it must not inherit.
    ASSERT_TRUE(with_token.agent.post(pypi, "<x/>", {"Content-Type: text/xml"}));
    ASSERT_TRUE(get_json(without, pypi));
    ASSERT_TRUE(get_json(with_token, kGh));
    const auto reqs = fake.requests();
    ASSERT_EQ(reqs.size(), 6u);
    // One connection per host, whatever the client, token or method.
    EXPECT_EQ(reqs[2].client_port, reqs[0].client_port);
    EXPECT_EQ(reqs[5].client_port, reqs[0].client_port);
    EXPECT_EQ(reqs[4].client_port, reqs[3].client_port);
    EXPECT_NE(reqs[1].client_port, reqs[0].client_port);
    // Nothing of one request carries over to the next on the same connection.
    EXPECT_FALSE(reqs[2].has_header("Authorization"));
    // The request before this one on the connection had no token, so the header is set anew for
    // each request.
    EXPECT_EQ(reqs[5].header("Authorization"), "Bearer tok");
    EXPECT_EQ(reqs[4].method, "GET");
    EXPECT_EQ(reqs[4].body, "");
    EXPECT_EQ(reqs[4].header("Accept"), "application/json");
    EXPECT_FALSE(reqs[4].has_header("Content-Type"));

    // A kept connection to the host never stands in for verifying against another CA store.
    ClientSeams system_store = fake.seams();
    system_store.ca_file.clear();
    auto untrusted = get_json(new_client(std::nullopt, system_store), kNpm);
    ASSERT_FALSE(untrusted);
    EXPECT_EQ(untrusted.error().rfind("Network error: ", 0), 0u) << untrusted.error();
    // Still six: the refused request did not slip through to the fake over the open npm
    // connection.
    EXPECT_EQ(fake.requests().size(), 6u);
}

TEST_F(Http, KeptHandlesAreSafeAcrossThreads) {
    fake.reply_json(kGh, "{}");
    fake.reply_json(kNpm, "{}");
    const Client c = client("tok");
    std::vector<std::thread> threads;
    // As many threads as the fake's listen queue takes at once.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            // Odd rounds ask GitHub and even ones npm, so handles for both hosts are in use at
            // once, and a token that leaked between them would show in the check below.
            for (int k = 0; k < 10; ++k) EXPECT_TRUE(get_json(c, k % 2 ? kGh : kNpm));
        });
    for (auto& t : threads) t.join();
    const auto reqs = fake.requests();
    ASSERT_EQ(reqs.size(), 40u);
    for (const auto& r : reqs)
        EXPECT_EQ(r.has_header("Authorization"), r.host == "api.github.com") << r.url();
}

TEST_F(Http, CacheServesUntil600Seconds) {
    fake.reply_json(kNpm, R"({"v":1})");
    const Client c = client();
    auto first = get_json_cached(c, kNpm);
    ASSERT_TRUE(first);
    fake.reply_json(kNpm, R"({"v":2})");

    // Just under the limit: the stored reply is served although the fake would now answer with v
    // 2.
    fake.advance(599'900ms);
    auto hit = get_json_cached(c, kNpm);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.value().get(), first.value().get()) << "a hit shares the stored value";
    EXPECT_EQ(fake.count(kNpm), 1u);

    // Brings the age to exactly 600 s, which already counts as stale.
    fake.advance(100ms);
    auto again = get_json_cached(c, kNpm);
    ASSERT_TRUE(again);
    EXPECT_EQ((*again.value())["v"], 2);
    EXPECT_EQ(fake.count(kNpm), 2u);

    // A failed refetch of a stale entry reports the error and serves nothing stale.
    fake.advance(600s);
    fake.reply(kNpm, status(500));
    auto failed = get_json_cached(c, kNpm);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "HTTP 500 from " + kNpm);
    fake.reply_json(kNpm, R"({"v":3})");
    // The clock has not moved since the failure, so getting v 3 shows that the error itself was
    // not cached.
    EXPECT_EQ((*get_json_cached(c, kNpm).value())["v"], 3);
}

TEST_F(Http, CacheDropsRepliesThatCanNoLongerBeServed) {
    const std::string a = kNpm + "-a", b = kNpm + "-b", c = kNpm + "-c";
    for (const auto& url : {a, b, c, kGh}) fake.reply_json(url, "{}");
    const Client cl = client();
    // The ASSERT leaves only this lambda, not the test, which goes on with its next step.
    const auto fetch = [&](const std::string& url) { ASSERT_TRUE(get_json_cached(cl, url)); };

    fetch(a);
    fake.advance(599'900ms);
    fetch(b);
    fetch(a);  // still served
    EXPECT_EQ(fake.count(a), 1u);
    EXPECT_EQ(reply_cache_size_for_tests(), 2u);

    fake.advance(100ms);  // a is 600 s old: never served again, so the next insert drops it
    fetch(c);
    // Now b and c: a went out as c came in.
    EXPECT_EQ(reply_cache_size_for_tests(), 2u);
    fetch(b);  // 0.1 s old
    EXPECT_EQ(fake.count(b), 1u);
    // The size alone cannot tell which entry was dropped; a second request for a shows that it was
    // this one.
    fetch(a);
    EXPECT_EQ(fake.count(a), 2u);

    // After a long idle time one insert leaves only itself.
    fake.advance(std::chrono::hours(24 * 21));
    fetch(kGh);
    EXPECT_EQ(reply_cache_size_for_tests(), 1u);
}

TEST_F(Http, CacheIsSafeAcrossThreads) {
    fake.reply_json(kNpm, R"({"v":1})");
    const Client c = client();
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 5; ++k) EXPECT_TRUE(get_json_cached(c, kNpm));
        });
    for (auto& t : threads) t.join();
    // Threads that miss at the same moment may each fetch, but after its first call a thread finds
    // the entry, as the clock stands still. That allows at most one request per thread out of 40
    // calls.
    EXPECT_LE(fake.count(kNpm), 8u);
}

TEST(JsonText, MembersAsText) {
    // Strings come out without quotes, null and missing members both as empty text, and other
    // values as compact JSON. Object keys are sorted, so {"b":1,"a":2} reads back with a first.
    const Json v = Json::parse(R"({"n":3,"x":"x","z":null,"b":true,"a":[1,2],"o":{"b":1,"a":2}})");
    EXPECT_EQ(json_text(v, "n"), "3");
    EXPECT_EQ(json_text(v, "x"), "x");
    EXPECT_EQ(json_text(v, "z"), "");
    EXPECT_EQ(json_text(v, "b"), "true");
    EXPECT_EQ(json_text(v, "a"), "[1,2]");
    EXPECT_EQ(json_text(v, "o"), R"({"a":2,"b":1})");
    EXPECT_EQ(json_text(v, "missing"), "");
    // Asking an array for a named member gives empty text and does not throw.
    EXPECT_EQ(json_text(Json::array({1}), "n"), "");
    EXPECT_EQ(json_number(v, "n"), 3.0);
    EXPECT_EQ(json_number(v, "x"), 0.0);
    // The largest unsigned 64-bit value does not fit a signed integer, so it must not pass through
    // one and turn negative. Both sides are compared as doubles, rounded alike.
    EXPECT_EQ(json_number(Json::parse("18446744073709551615")), 18446744073709551615.0);
}

// Both spellings of each variable are set, since HTTP libraries commonly read either one.
TEST_F(Http, ProxiesOfTheEnvironmentAreNeverUsed) {
    // A dead proxy would fail every request that consulted it.
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        setenv(name, "http://127.0.0.1:9", 1);
    fake.reply_json(kNpm, "{}");
    auto r = get_json(client(), kNpm);
    EXPECT_TRUE(r) << r.error();
}
