/*
 * Sends a query to the fetcher for the service and kind asked for, and reads two GitHub account
 * replies directly. Each function builds its own client from the token and seams, makes its calls
 * through it and hands a failed reply on as an Error.
 */
#include "api/fetch.h"

#include "api/crates.h"
#include "api/github.h"
#include "api/npm.h"
#include "api/pypi.h"
#include "text.h"

namespace qv {

Result<Report> fetch_report(Site site, Kind kind, std::string_view query,
                            const std::optional<std::string>& token, const ClientSeams& seams) {
    const std::string q = trim_unicode(query);
    // Tested after trimming, so a query of blanks alone stops here, before a client is built.
    if (q.empty()) return Error{"Empty query"};
    const Client client = new_client(token, seams);
    const bool user = kind == Kind::User;
    switch (site) {
        case Site::GitHub:
            return user ? fetch_github_user(client, q) : fetch_github_repo(client, q);
        case Site::Npm:
            return user ? fetch_npm_user(client, q) : fetch_npm_package(client, q);
        case Site::PyPI:
            return user ? fetch_pypi_user(client, q) : fetch_pypi_package(client, q);
        case Site::Crates:
            return user ? fetch_crates_user(client, q) : fetch_crates_package(client, q);
    }
    // Reached only if site holds a value outside the four enumerators handled above.
    return Error{"Unknown service"};
}

Result<Viewer> github_whoami(const std::string& token, const ClientSeams& seams) {
    const Client client = new_client(token, seams);
    auto reply = get_json(client, std::string(kGitHubApi) + "/user");
    if (!reply) return Error{reply.error()};
    const Json& v = *reply.value();
    return Viewer{json_text(v, "login"), json_text(v, "name"), json_text(v, "html_url")};
}

Result<RateLimit> github_rate_limit(const std::optional<std::string>& token,
                                    const ClientSeams& seams) {
    const Client client = new_client(token, seams);
    // A remaining count goes stale with further requests, so this asks through get_json and not
    // the get_json_cached of the reports.
    auto reply = get_json(client, std::string(kGitHubApi) + "/rate_limit");
    if (!reply) return Error{reply.error()};
    const Json& res = json_member_or_null(*reply.value(), "resources");
    const Json& core = json_member_or_null(res, "core");
    const Json& search = json_member_or_null(res, "search");
    return RateLimit{json_number(core, "limit"), json_number(core, "remaining"),
                     json_number(search, "limit"), json_number(search, "remaining")};
}

}  // namespace qv
