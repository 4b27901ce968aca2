/*
 * Checks the PyPI source from its text helpers up to whole reports, with a fake server in place of
 * pypi.org and pypistats.org. A test registers replies by address on the fake, asks for a package
 * or user report, and then compares the report and the requests the fake recorded. Package reports
 * start with a JSON document and go on to two statistics addresses; user reports start with an
 * XML-RPC POST and go on to one statistics request per package, up to a limit. GET replies are
 * cached between reports, so a test that changes a reply must clear the cache or use a new name.
 */
#include "api/pypi.h"

#include <gtest/gtest.h>

#include <set>

#include "api/fetch.h"
#include "api/xmlrpc.h"
#include "site_report_test.h"

using namespace qv;
using qv::test::FakeReply;
using qv::test::FakeServices;

namespace {

std::string fixture(const std::string& name) {
    return test::read_fixture("pypi/" + name);
}

const std::string kJson = "https://pypi.org/pypi/";
const std::string kStats = "https://pypistats.org/api/packages/";
// Unlike kJson this has no slash at the end: the XML-RPC endpoint is the bare path, and the error
// texts quote it in this form.
const std::string kXmlRpc = "https://pypi.org/pypi";
const std::string kDash = "\xE2\x80\x94";

FakeReply xml(std::string body, int status = 200) {
    return FakeReply{status, std::move(body), {}, "text/xml"};
}

// A method response listing (role, package) pairs as PyPI writes them.
std::string user_packages_reply(const std::vector<std::pair<std::string, std::string>>& pairs) {
    // Roles and names go in unescaped, so callers must pass text without ampersands or angle
    // brackets.
    std::string out = "<?xml version='1.0'?><methodResponse><params><param><value><array><data>";
    for (const auto& [role, package] : pairs)
        out += "<value><array><data><value><string>" + role + "</string></value><value><string>" +
               package + "</string></value></data></array></value>";
    return out + "</data></array></value></param></params></methodResponse>";
}

std::string recent_reply(double week, double month) {
    // std::to_string writes a double with six decimals, so 10 is sent as 10.000000. The reports
    // must still show it as "10".
    return R"({"data":{"last_day":1,"last_week":)" + std::to_string(week) + R"(,"last_month":)" +
           std::to_string(month) + "}}";
}

std::string stat_text(const Report& r, const std::string& label) {
    for (const Stat& s : r.stats)
        if (s.label == label) return s.text;
    // A text no report would contain makes a missing stat fail the comparison with a readable
    // message, and keeps it apart from a stat whose text is empty.
    return "(no " + label + ")";
}

class PyPITest : public test::SiteReportTest<Site::PyPI> {
  protected:
    // The project document is asked for under the name as typed, the statistics under the
    // normalised name. Foo._Bar therefore needs replies under both spellings.
    void serve_project() {
        fake.reply_json(kJson + "Foo._Bar/json", fixture("project.json"));
        fake.reply_json(kStats + "foo-bar/recent", fixture("recent.json"));
        fake.reply_json(kStats + "foo-bar/overall?mirrors=false", fixture("overall.json"));
    }
    std::vector<test::FakeRequest> posts() const {
        // The result holds copies, so it stays usable after fake.clear_requests() or further
        // requests.
        std::vector<test::FakeRequest> out;
        for (auto& r : fake.requests())
            if (r.method == "POST") out.push_back(r);
        return out;
    }
};

}  // namespace

TEST(PyPINames, NormalisedLikeTheIndex) {
    // A run of dots, dashes and underscores becomes one dash, at the ends too: in "-._a__b." the
    // first three characters give "-", the two underscores "-" and the last dot "-". Lower-casing
    // covers letters beyond ASCII as well.
    const std::pair<const char*, const char*> cases[] = {
        {"Foo._Bar", "foo-bar"},
        {"-._a__b.", "-a-b-"},
        {"Django", "django"},
        {"a-b", "a-b"},
        {"\xC3\x85SA", "\xC3\xA5sa"},                              // ÅSA
        {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x83"},  // ΣΑΣ, each on its own
        {"\xC4\xB0x", "i\xCC\x87x"},                               // İ maps to two characters
        {"a\xFF_B", "a\xFF-b"},                                    // a stray byte stays
        {"", ""},
    };
    for (auto [in, want] : cases) EXPECT_EQ(normalize_pypi_name(in), want) << in;
}

TEST(PyPIXmlRpc, BodyEscapesAmpersandThenLessThan) {
    // The ampersand has to go first. In the other order "<" would become "&lt;" and then
    // "&amp;lt;". An input that already reads "&lt;" is escaped like other text, while ">" and
    // quotes stay as they are.
    EXPECT_EQ(xml_escape_text("a&b<c>&lt;\"'"), "a&amp;b&lt;c>&amp;lt;\"'");
    EXPECT_EQ(pypi_user_packages_body("x&<y"),
              "<?xml version=\"1.0\"?><methodCall><methodName>user_packages</methodName><params>"
              "<param><value><string>x&amp;&lt;y</string></value></param></params></methodCall>");
}

TEST(PyPIXmlRpc, StringValues) {
    using V = std::vector<std::string>;
    // Values are found by scanning for the opening tag, not by parsing XML. A value runs to the
    // next "<" or to the end of the reply, so cut off or badly nested text still yields something.
    // Entities are decoded once: "&amp;amp;" gives "&amp;". An empty element counts as an empty
    // value, the self-closing form as none.
    const std::pair<const char*, V> cases[] = {
        {"", {}},
        {"<html>not xml-rpc</html>", {}},
        {"x<string>a</string>y<string>b</string>", {"a", "b"}},
        {"<string>a&amp;b &amp;amp; &lt;</string>", {"a&b &amp; &lt;"}},
        {"<string>cut off", {"cut off"}},
        {"<string>a<string>b</string>", {"a", "b"}},
        {"<string></string><string/>", {""}},
    };
    for (const auto& [body, want] : cases) EXPECT_EQ(xmlrpc_string_values(body), want) << body;
    EXPECT_EQ(xmlrpc_value_text("abc</string>def</string>"), "abc");
}

TEST(PyPIXmlRpc, PairsSortedAndDeduplicatedByBytes) {
    // The flat list alternates role and package. Eleven strings make five pairs, and the odd one
    // at the end is dropped.
    auto pairs = pair_package_roles({"Owner", "b", "Owner", "a", "Maintainer", "a", "Owner", "B",
                                     "Owner", "\xC3\xA9", "left over"});
    ASSERT_EQ(pairs.size(), 5u);
    // The order inside a pair is swapped against the input: the package comes first, then the
    // role.
    EXPECT_EQ(pairs[0], (PackageRole{"b", "Owner"}));
    // Sorting before removing duplicates decides which role survives: (a, Maintainer) lands ahead
    // of (a, Owner), so Maintainer is kept.
    sort_package_roles(pairs);
    dedup_by_package(pairs);
    // Bytes, not letters: capitals first, the two-byte é last; Maintainer sorts before Owner.
    const std::vector<PackageRole> want = {
        {"B", "Owner"}, {"a", "Maintainer"}, {"b", "Owner"}, {"\xC3\xA9", "Owner"}};
    EXPECT_EQ(pairs, want);
}

TEST_F(PyPITest, ProjectReport) {
    serve_project();
    auto r = package("Foo._Bar");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->title, "Foo._Bar 2.1.0");
    EXPECT_EQ(r->subtitle, "Bars for foos");
    EXPECT_EQ(r->url, "https://pypi.org/project/Foo._Bar/");
    // The text after "Requires Python=" is ">=3.9" itself, hence the doubled look of "=>=".
    EXPECT_EQ(test::stats_text(r.value()),
              "Last day=1,234;Last week=98,765;Last month=1,234,567;Releases=3;"
              "License=BSD-3-Clause;Requires Python=>=3.9;Author=dev@foo.example;");
    EXPECT_EQ(r->stats[3].number, 3.0);
    ASSERT_EQ(r->sections.size(), 1u);
    const auto& chart = std::get<Chart>(r->sections[0]);
    EXPECT_EQ(chart.title, "Daily downloads, without mirrors (\xE2\x89\x88 last 180 days)");
    // Only the exact category, by day, a repeated day kept in reply order.
    const std::vector<DayPoint> points = {
        {"2024-03-01", 10}, {"2024-03-02", 20}, {"2024-03-02", 21}};
    EXPECT_EQ(chart.points, points);
    EXPECT_FALSE(r->note);
    EXPECT_TRUE(r->rows.empty());
    EXPECT_FALSE(r->is_search_results);
    // One request for the project, one for the recent counts and one for the daily series; a
    // fourth would mean a repeat.
    EXPECT_EQ(fake.requests().size(), 3u);
}

TEST_F(PyPITest, RecentStatsDownGivesUnavailableAndNote) {
    serve_project();
    // A later reply for the same address takes the place of the one serve_project() registered.
    fake.reply_json(kStats + "foo-bar/recent", "oops", 503);
    auto r = package("Foo._Bar");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->stats[0].label, "Downloads");
    EXPECT_EQ(r->stats[0].text, "unavailable");
    EXPECT_FALSE(r->stats[0].number);
    // One "Downloads" stat replaces the three download counts, so Releases moves from index 3 to
    // index 1.
    EXPECT_EQ(r->stats[1].label, "Releases");
    // The daily series is fetched on its own, so the chart survives a failure of the recent
    // counts.
    EXPECT_EQ(r->sections.size(), 1u);
    EXPECT_EQ(r->note, "pypistats.org: HTTP 503 from " + kStats + "foo-bar/recent");

    // Rate limited through all retries: the same form, with the layer's own text.
    reply_cache_clear_for_tests();
    fake.reply_json(kStats + "foo-bar/recent", "{}", 429);
    // The cache was cleared just above because the first report's good reply for this address
    // could otherwise be used again and the chart would stay. With both statistics requests
    // failing, the note carries the error of the recent counts alone.
    fake.reply_json(kStats + "foo-bar/overall?mirrors=false", "[]", 500);
    r = package("Foo._Bar");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->note, "pypistats.org: Rate limited (429). Try again in a minute.");
    EXPECT_TRUE(r->sections.empty());
}

TEST_F(PyPITest, ProjectErrors) {
    // No reply is registered for this name, which stands for a package the index doesn't know.
    auto r = package("nope");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              "No PyPI package named \"nope\". PyPI has no search API, so check the exact name.");
    fake.reply_json(kJson + "broken/json", "{", 200);
    r = package("broken");
    ASSERT_FALSE(r);
    // rfind with position 0 tests for a prefix. The JSON parser's own message follows it and is
    // left open.
    EXPECT_EQ(r.error().rfind("Bad JSON from " + kJson + "broken/json: ", 0), 0u) << r.error();
    fake.reply_json(kJson + "down/json", "", 500);
    EXPECT_EQ(package("down").error(), "HTTP 500 from " + kJson + "down/json");
}

TEST_F(PyPITest, LicenceAndAuthorRules) {
    const std::string b39(39, 'x'), b40(40, 'x');
    // A non-empty license_expression wins over license. The older field is taken up to 39
    // characters, so b39 is shown and b40, which is likely a whole licence text, turns into a
    // dash. The author falls back to author_email when it is null or absent; with neither, the
    // stat is there with an empty text.
    const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> cases = {
        {R"("license_expression":"MIT","license":"GPL","author":"Ann")", {"MIT", "Ann"}},
        {R"("license_expression":"","license":")" + b39 + R"(")", {b39, ""}},
        {R"("license":")" + b40 + R"(","author_email":"a@b")", {kDash, "a@b"}},
        {R"("license":"","author":null,"author_email":"c@d")", {kDash, "c@d"}},
        {R"("license":7,"author":"Bo","author_email":"x@y")", {"7", "Bo"}},
    };
    int i = 0;
    for (const auto& [info, want] : cases) {
        // A fresh name per case (p0, p1, ...) keeps the cached reply of the case before from
        // answering.
        const std::string name = "p" + std::to_string(i++);
        // The case text is pasted in as raw JSON members after the name, so it must hold complete
        // members without a comma at either end.
        fake.reply_json(kJson + name + "/json",
                        R"({"info":{"name":")" + name + "\"," + info + "}}");
        auto r = package(name);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(stat_text(r.value(), "License"), want.first) << info;
        EXPECT_EQ(stat_text(r.value(), "Author"), want.second) << info;
    }
}

TEST_F(PyPITest, MembersOfTheWrongTypeReadAsMissing) {
    fake.reply_json(kJson + "odd/json",
                    R"({"info":{"name":"odd","version":3},"releases":["1.0"]})");
    fake.reply_json(kStats + "odd/recent", R"({"data":"none"})");
    // Of the three entries just the object is usable. Its numeric date is read as the text
    // "20240301", while its downloads, a string, count as 0.
    fake.reply_json(
        kStats + "odd/overall?mirrors=false",
        R"({"data":[1,"x",{"category":"without_mirrors","date":20240301,"downloads":"9"}]})");
    auto r = package("odd");
    ASSERT_TRUE(r) << r.error();
    // A number where text is expected is turned into text, unlike the list in releases and the
    // string in data, which read as nothing and give 0.
    EXPECT_EQ(r->title, "odd 3");
    EXPECT_EQ(r->stats[0].text, "0");
    EXPECT_EQ(r->stats[3].text, "0");
    ASSERT_EQ(r->sections.size(), 1u);
    EXPECT_EQ(std::get<Chart>(r->sections[0]).points, (std::vector<DayPoint>{{"20240301", 0}}));

    fake.reply_json(kJson + "bare/json", "[1,2]");
    r = package("bare");
    ASSERT_TRUE(r) << r.error();
    // The title is name, space, version. With both missing the space remains, and without a name
    // the statistics can't be asked for.
    EXPECT_EQ(r->title, " ");
    EXPECT_EQ(r->stats[0].text, "unavailable");
}

TEST_F(PyPITest, NoNameOfQueryOrReplyChangesTheEndpoint) {
    // Bare dots would be resolved as a parent folder, turning /pypi/../json into /json, so they
    // are sent percent-encoded.
    fake.reply_json(kJson + "%2E%2E/json", R"({"info":{"name":"a/..?b#c"}})");
    auto r = package("..");
    ASSERT_TRUE(r) << r.error();
    // The name in the reply is normalised first and encoded second: "a/..?b#c" becomes "a/-?b#c",
    // then the slash, question mark and hash are escaped.
    EXPECT_EQ(fake.count(kStats + "a%2F-%3Fb%23c/recent"), 1u);
    EXPECT_EQ(fake.count(kStats + "a%2F-%3Fb%23c/overall?mirrors=false"), 1u);

    (void)package("a/b?c=d");
    EXPECT_EQ(fake.count(kJson + "a%2Fb%3Fc%3Dd/json"), 1u);

    // A project without a name would leave an empty path segment: nothing is asked.
    fake.clear_requests();
    fake.reply_json(kJson + "anon/json", R"({"info":{"name":"_"}})");
    fake.reply_json(kJson + "blank/json", R"({"info":{}})");
    r = package("blank");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->stats[0].text, "unavailable");
    // This has to be checked before the "anon" report, which does send a statistics request.
    EXPECT_EQ(fake.count("https://pypistats.org/"), 0u);
    ASSERT_TRUE(package("anon"));
    // A lone underscore normalises to a dash. That is not empty, so the request goes out.
    EXPECT_EQ(fake.count(kStats + "-/recent"), 1u);
}

TEST_F(PyPITest, UserReport) {
    fake.reply(kXmlRpc, xml(fixture("user_packages.xml")));
    fake.reply_json(kStats + "alpha/recent", recent_reply(10, 50));
    fake.reply_json(kStats + "beta/recent", recent_reply(30, 200));
    fake.reply_json(kStats + "zeta/recent", recent_reply(5, 50));
    // gamma&co has no statistics: its cells are dashes and it sorts as 0.
    auto r = user("me & <you>");
    ASSERT_TRUE(r) << r.error();

    const auto sent = posts();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].url(), kXmlRpc);
    EXPECT_EQ(sent[0].body, pypi_user_packages_body("me & <you>"));
    // The line above compares with the same builder the code uses. This literal makes sure the
    // escaping itself is right.
    EXPECT_NE(sent[0].body.find("<string>me &amp; &lt;you></string>"), std::string::npos);

    EXPECT_EQ(r->title, "me & <you> on PyPI");
    EXPECT_EQ(r->subtitle, "Packages this user owns or maintains");
    EXPECT_EQ(r->url, "https://pypi.org/user/me%20%26%20%3Cyou%3E/");
    // Weekly is 10 + 30 + 5 = 45 and monthly 50 + 200 + 50 = 300. The package without statistics
    // adds nothing to the sums but is counted among the four.
    EXPECT_EQ(test::stats_text(r.value()),
              "Packages=4;Weekly downloads=45;Monthly downloads=300;Top package=Beta;");
    EXPECT_EQ(r->columns, (std::vector<std::string>{"Weekly", "Monthly", "Role"}));
    ASSERT_EQ(r->rows.size(), 4u);
    // Owner and maintainer of alpha: one row, the role that sorts first; ties stay in name order.
    const std::vector<Row> rows = {
        {"Beta", "", "https://pypi.org/project/Beta/", {"30", "200", "Owner"}, 200},
        {"alpha", "", "https://pypi.org/project/alpha/", {"10", "50", "Maintainer"}, 50},
        {"zeta", "", "https://pypi.org/project/zeta/", {"5", "50", "Owner"}, 50},
        {"gamma&co", "", "https://pypi.org/project/gamma%26co/", {kDash, kDash, "Maintainer"}, 0},
    };
    EXPECT_EQ(r->rows, rows);
    ASSERT_EQ(r->sections.size(), 1u);
    const auto& bars = std::get<Bars>(r->sections[0]);
    EXPECT_EQ(bars.title, "Top packages by monthly downloads");
    // Three bars for four rows: gamma&co has the value 0, and bars are drawn for positive values.
    EXPECT_EQ(bars.items.size(), 3u);
    EXPECT_FALSE(r->note);
    EXPECT_EQ(fake.count(kStats + "gamma%26co/recent"), 1u);
}

TEST_F(PyPITest, PostCarriesOnlyContentTypeAndIsNeverCachedOrRetried) {
    fake.reply(kXmlRpc, xml(user_packages_reply({{"Owner", "one"}})));
    fake.reply_json(kStats + "one/recent", recent_reply(1, 2));
    // This request carries a token and the next one none. The header checks below look at this
    // one, so a token passed on to the XML-RPC endpoint would show.
    ASSERT_TRUE(fetch_report(Site::PyPI, Kind::User, "u", std::string("tok"), fake.seams()));
    ASSERT_TRUE(user("u"));
    const auto sent = posts();
    ASSERT_EQ(sent.size(), 2u);  // the POST is sent again; the statistics come from the cache
    EXPECT_EQ(fake.count(kStats), 1u);

    // What curl adds on its own is fine; nothing of the JSON requests is.
    const std::set<std::string> allowed = {
        "Host",         "User-Agent",  "Accept",      "Accept-Encoding", "Content-Length",
        "Content-Type", "REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR",      "LOCAL_PORT"};
    // A name outside the set fails the test, Authorization among them.
    for (const auto& [name, value] : sent[0].headers)
        EXPECT_TRUE(allowed.count(name)) << name << ": " << value;
    EXPECT_EQ(sent[0].headers.count("Content-Type"), 1u);
    EXPECT_EQ(sent[0].header("Content-Type"), "text/xml");
    EXPECT_EQ(sent[0].header("Accept"), "*/*");  // curl's own, not "application/json"
    EXPECT_EQ(sent[0].headers.count("Accept"), 1u);
    EXPECT_EQ(sent[0].header("User-Agent"), std::string(kUserAgent));

    fake.clear_requests();
    fake.reply(kXmlRpc, xml("busy", 429));
    auto r = user("u");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Request to https://pypi.org/pypi failed: status code 429");
    // A 429 on a JSON request is tried again after a pause. Here one POST and no recorded sleep
    // show that the retry layer is bypassed.
    EXPECT_EQ(posts().size(), 1u);
    EXPECT_TRUE(fake.sleeps().empty());
}

TEST_F(PyPITest, UserErrors) {
    const std::string none =
        "No PyPI packages found for user \"u\" (usernames are case-sensitive).";
    // The cases also fix the order of the checks: a bad status wins over a fault in the body, and
    // a fault wins over listed values. A single string without a partner forms no pair and ends as
    // "no packages", as do an empty reply and an HTML page.
    const std::pair<FakeReply, std::string> cases[] = {
        {xml(fixture("fault.xml")), "PyPI returned an error for this user."},
        // A fault wins even when the reply also lists values.
        {xml(user_packages_reply({{"Owner", "x"}}) + "<fault>"),
         "PyPI returned an error for this user."},
        {xml(""), none},
        {xml("<html><body>Service Unavailable</body></html>"), none},
        {xml(user_packages_reply({}) + "<string>Owner"), none},
        {xml("<string>Owner</string><string>x\xFF</string>"),
         "The reply of https://pypi.org/pypi is not valid UTF-8 text."},
        {xml(fixture("fault.xml"), 500),
         "Request to https://pypi.org/pypi failed: status code 500"},
        {xml("", 404), "Request to https://pypi.org/pypi failed: status code 404"},
    };
    for (const auto& [reply, want] : cases) {
        // Replacing the reply is enough between cases, with the same user each time, because POST
        // replies aren't cached.
        fake.reply(kXmlRpc, reply);
        auto r = user("u");
        ASSERT_FALSE(r) << reply.body;
        EXPECT_EQ(r.error(), want) << reply.body;
    }
    EXPECT_EQ(fake.count("https://pypistats.org/"), 0u);

    // A transport failure: nothing listens on the address the endpoint is sent to.
    ClientSeams seams = fake.seams();
    // The form is curl's host:port:connect-host:connect-port. Connections to pypi.org:443 go to
    // port 1 of the local machine and are refused. The change is made on a copy of the seams, so
    // the fixture's own stay as they were.
    seams.connect_to = {"pypi.org:443:127.0.0.1:1"};
    auto r = fetch_report(Site::PyPI, Kind::User, "u", std::nullopt, seams);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().rfind("Request to https://pypi.org/pypi failed: ", 0), 0u) << r.error();
    // The reason after the prefix is curl's wording, so the test asks just that there is one.
    EXPECT_GT(r.error().size(), std::string("Request to https://pypi.org/pypi failed: ").size());
}

TEST_F(PyPITest, UserWith41PackagesGets40StatisticsRequests) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int i = 0; i < 41; ++i) {
        char name[8];
        // Two digits make byte order equal number order (p02 before p10), so the package left out
        // by the limit is p40.
        std::snprintf(name, sizeof name, "p%02d", i);
        pairs.emplace_back("Owner", name);
        // p40 gets a reply too, so its absence from the requests is due to the limit and not to
        // missing data.
        fake.reply_json(kStats + name + "/recent", recent_reply(i, 100 + i));
    }
    fake.reply(kXmlRpc, xml(user_packages_reply(pairs)));
    auto r = user("many");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(fake.count(kStats), 40u);
    EXPECT_EQ(fake.count(kStats + "p40/"), 0u);
    EXPECT_EQ(r->stats[0].text, "41");
    // The Packages stat counts all 41, but a package beyond the limit gets no row.
    EXPECT_EQ(r->rows.size(), 40u);
    // Rows are sorted by monthly downloads, and p39 has the most of those fetched: 100 + 39 = 139.
    EXPECT_EQ(r->rows.front().name, "p39");
    EXPECT_EQ(r->stats[3].text, "p39");
    EXPECT_EQ(r->stats[1].text, "780");    // 0 + 1 + ... + 39
    EXPECT_EQ(r->stats[2].text, "4,780");  // 40 * 100 + 780
    EXPECT_EQ(r->note, "Download stats fetched for the first 40 of 41 packages.");
    EXPECT_EQ(std::get<Bars>(r->sections[0]).items.size(), 15u);
}
