#pragma once
// The one entry through which the system asks a service about a name.

#include <optional>
#include <string>
#include <string_view>

#include "api/http.h"
#include "report.h"
#include "result.h"
#include "site.h"

namespace qv {

struct Viewer {
    std::string login;
    std::string name;
    std::string html_url;
    bool operator==(const Viewer&) const = default;
};

struct RateLimit {
    double core_limit = 0;
    double core_remaining = 0;
    double search_limit = 0;
    double search_remaining = 0;
    bool operator==(const RateLimit&) const = default;
};

// Blocking; runs on the caller's thread. The seams are for tests only.
[[nodiscard]] Result<Report> fetch_report(Site site, Kind kind, std::string_view query,
                                          const std::optional<std::string>& token,
                                          const ClientSeams& seams = {});
[[nodiscard]] Result<Viewer> github_whoami(const std::string& token, const ClientSeams& seams = {});
[[nodiscard]] Result<RateLimit> github_rate_limit(const std::optional<std::string>& token,
                                                  const ClientSeams& seams = {});

}  // namespace qv
