// Prints what the report fetcher answers for a site, mode and query, as JSON.
//   qv-fetch [--connect-to HOST:443:ADDR:PORT]... [--ca-file FILE] [--token T] SITE MODE QUERY
//   qv-fetch [options] whoami TOKEN
//   qv-fetch [options] rate-limit
// The loopback options come only from the command line.
#include <curl/curl.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "api/fetch.h"
#include "report_json.h"

namespace {

using qv::Json;

int usage() {
    std::cerr << "usage: qv-fetch [--connect-to SPEC]... [--ca-file FILE] [--token T] "
                 "(SITE MODE QUERY | whoami TOKEN | rate-limit)\n";
    return 2;
}

// Wraps either outcome in an object, "ok" with the converted value or "error" with the text, and
// returns the exit code: 0 or 1. Code 2 is left for wrong arguments.
template <class T, class F>
int print(const qv::Result<T>& r, F&& convert) {
    Json out;
    if (r)
        out["ok"] = convert(r.value());
    else
        out["error"] = r.error();
    // Text may hold bytes that are not UTF-8; the replace handler writes U+FFFD for them, where
    // the default would throw.
    std::cout << out.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    return r ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // libcurl wants its global set-up done before its other functions are used.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    qv::ClientSeams seams;
    std::optional<std::string> token;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Options may stand before, between or after the plain arguments. One that stands last has
        // no value to take and is kept as a plain argument.
        if ((a == "--connect-to" || a == "--ca-file" || a == "--token") && i + 1 < argc) {
            const std::string v = argv[++i];
            if (a == "--connect-to")
                seams.connect_to.push_back(v);
            else if (a == "--ca-file")
                seams.ca_file = v;
            else
                token = v;
        } else {
            args.push_back(a);
        }
    }
    // The token to look up is the second argument; --token plays no part here.
    if (args.size() == 2 && args[0] == "whoami")
        return print(qv::github_whoami(args[1], seams), [](const qv::Viewer& v) {
            return Json{{"login", v.login}, {"name", v.name}, {"html_url", v.html_url}};
        });
    if (args.size() == 1 && args[0] == "rate-limit")
        return print(qv::github_rate_limit(token, seams), [](const qv::RateLimit& r) {
            return Json{{"core_limit", r.core_limit},
                        {"core_remaining", r.core_remaining},
                        {"search_limit", r.search_limit},
                        {"search_remaining", r.search_remaining}};
        });
    // The count picks the mode along with the word, so "whoami" with two words after it is tried
    // as a site name below.
    if (args.size() != 3) return usage();
    const auto site = qv::site_from_name(args[0]);
    const auto kind = qv::kind_from_name(args[1]);
    if (!site || !kind) {
        std::cerr << "qv-fetch: SITE is GitHub, Npm, PyPI or Crates; MODE is User or Package\n";
        return 2;
    }
    return print(qv::fetch_report(*site, *kind, args[2], token, seams), qv::test::report_to_json);
}
