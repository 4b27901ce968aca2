/*
 * Builds npm-shaped JSON and the handlers that serve it through FakeServices. A handler checks
 * host and path first; a request it does not recognise gets a 404 from the range handler and goes
 * to another handler from the search one. The numbers and search objects come from callbacks
 * supplied by the test, so the same handlers serve different data sets.
 */
#include "npm_fakes.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qv::test {
namespace {

constexpr std::string_view kRangePrefix = "/downloads/range/last-month/";

FakeReply json_reply(const Json& body, int status = 200) {
    FakeReply r;
    r.status = status;
    r.body = body.dump();
    return r;
}

FakeReply not_found() {
    return json_reply(Json{{"error", "not found"}}, 404);
}

}  // namespace

std::string npm_fixture(const std::string& name) {
    const std::string path = std::string(QV_SOURCE_DIR) + "/tests/fixtures/npm/" + name;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Checked after the read, so this catches a file that could not be opened. An empty file marks
    // only the output stream as failed and gives an empty string.
    if (!in) throw std::runtime_error("cannot read fixture " + path);
    return text.str();
}

Json npm_range_json(double value) {
    Json days = Json::array();
    for (std::size_t d = 1; d <= kNpmFakeDays; ++d) {
        // Day 1 becomes "2024-05-01" and day 30 "2024-05-30", ten characters plus the terminator.
        // The end date below is a literal, so it must be changed together with kNpmFakeDays.
        char day[16];
        std::snprintf(day, sizeof day, "2024-05-%02zu", d);
        days.push_back({{"day", day}, {"downloads", value}});
    }
    return Json{{"start", "2024-05-01"}, {"end", "2024-05-30"}, {"downloads", std::move(days)}};
}

FakeHandler npm_range_handler(NpmValueOf value_of) {
    return [value_of = std::move(value_of)](const FakeRequest& req) {
        if (req.host != "api.npmjs.org" || req.target.rfind(kRangePrefix, 0) != 0)
            return not_found();
        // Names are taken as sent, without decoding, so value_of sees an escaped name in its
        // escaped form.
        const std::string names = req.target.substr(kRangePrefix.size());
        if (names.find(',') == std::string::npos) {
            const auto v = value_of(names);
            return v ? json_reply(npm_range_json(*v)) : not_found();
        }
        Json out = Json::object();
        std::size_t start = 0;
        // For "a,b" the first round takes "a" and moves start to 2. The second finds no comma, and
        // the oversized length makes substr run to the end, giving "b".
        for (;;) {
            const auto comma = names.find(',', start);
            const std::string name = names.substr(start, comma - start);
            // A package without a value is simply left out; if none has one, the reply is an empty
            // object with status 200, not a 404.
            if (const auto v = value_of(name)) out[name] = npm_range_json(*v);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        return json_reply(out);
    };
}

Json npm_search_object(const std::string& name, const std::vector<std::string>& maintainers,
                       double weekly, double monthly) {
    Json people = Json::array();
    for (const auto& m : maintainers)
        people.push_back({{"username", m}, {"email", m + "@example.com"}});
    return Json{{"package",
                 {{"name", name},
                  {"version", "1.0.0"},
                  {"description", "About " + name},
                  {"date", "2024-05-30T10:00:00.000Z"},
                  {"maintainers", std::move(people)}}},
                {"downloads", {{"weekly", weekly}, {"monthly", monthly}}},
                {"score", {{"final", 0.5}}}};
}

FakeHandler npm_maintainer_handler(const std::string& user, double total,
                                   std::function<std::vector<Json>(std::size_t)> objects,
                                   FakeHandler rest) {
    const std::string prefix =
        "/-/v1/search?text=maintainer:" + url_encode(user) + "&size=250&from=";
    // Everything is captured by copy, since the handler outlives the arguments of this call.
    return [=](const FakeRequest& req) {
        if (req.host != "registry.npmjs.org" || req.target.rfind(prefix, 0) != 0) return rest(req);
        // The prefix ends in "from=", so the offset starts right here, as in 250 for "from=250".
        // The conversion throws if no digit follows.
        const std::size_t from = std::stoul(req.target.substr(prefix.size()));
        // The total is the same on each page, whatever number of objects the callback returns.
        return json_reply(Json{{"objects", objects(from)}, {"total", total}});
    };
}

}  // namespace qv::test
