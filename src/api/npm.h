#pragma once
// npm's package and maintainer reports, and the registry search that stands in for a
// package the registry does not know.

#include <array>
#include <map>
#include <string>
#include <vector>

#include "api/http.h"
#include "api/npm_series.h"
#include "report.h"

namespace qv {

// npm search's own download counts of one package.
struct NpmCounts {
    double weekly = 0;
    double monthly = 0;
};
using NpmCountsMap = std::map<std::string, NpmCounts>;

[[nodiscard]] Result<Report> fetch_npm_package(const Client& client, const std::string& q);
[[nodiscard]] Result<Report> search_npm_packages(const Client& client, const std::string& q);
[[nodiscard]] Result<Report> fetch_npm_user(const Client& client, const std::string& q);

// period: "last-day", "last-week", "last-month" or "last-year".
[[nodiscard]] Result<double> npm_point_downloads(const Client& client, const std::string& name,
                                                 const std::string& period);
[[nodiscard]] std::array<double, 4> points_or_zero(const std::array<Result<double>, 4>& points);

[[nodiscard]] std::vector<std::string> npm_package_names(const std::vector<const Json*>& objects);
// user is already lower-cased; only A-Z and a-z fold.
[[nodiscard]] bool has_maintainer(std::string_view user, const Json& object);
[[nodiscard]] NpmCountsMap npm_search_counts(const std::vector<const Json*>& objects);
[[nodiscard]] Row npm_search_row(const Json& object, const SeriesMap& series);
[[nodiscard]] Row npm_user_row(const Json& object, const SeriesMap& series,
                               const NpmCountsMap& counts);

}  // namespace qv
