#pragma once
// PyPI's project and user reports: the project from PyPI's JSON interface with the figures of
// the public download-statistics service, the user's packages from PyPI's XML-RPC interface.

#include <string>
#include <string_view>
#include <vector>

#include "api/http.h"
#include "report.h"

namespace qv {

inline constexpr std::string_view kPyPIWeb = "https://pypi.org";
inline constexpr std::string_view kPyPIXmlRpc = "https://pypi.org/pypi";
inline constexpr std::string_view kPyPIStatsHost = "pypistats.org";

// One package the XML-RPC reply lists for a user, with the user's role in it.
struct PackageRole {
    std::string package;
    std::string role;
    bool operator==(const PackageRole&) const = default;
};

[[nodiscard]] Result<Report> fetch_pypi_package(const Client& client, const std::string& q);
[[nodiscard]] Result<Report> fetch_pypi_user(const Client& client, const std::string& q);

// Runs of "-", "." and "_" become one "-"; every other character is lower-cased on its own.
[[nodiscard]] std::string normalize_pypi_name(std::string_view name);

// The "without_mirrors" rows of an "overall" reply's "data", in their order.
[[nodiscard]] std::vector<DayPoint> pypistats_without_mirrors(const Json& rows);
// Stable, ascending by the day text's bytes.
void sort_points_by_day(std::vector<DayPoint>& points);

// The request body of the user_packages call, the user name escaped for XML.
[[nodiscard]] std::string pypi_user_packages_body(std::string_view user);

// (role, package) values two at a time become (package, role); a last single value is dropped.
[[nodiscard]] std::vector<PackageRole> pair_package_roles(const std::vector<std::string>& values);
// By package, then role, both byte by byte.
void sort_package_roles(std::vector<PackageRole>& pairs);
// Keeps the first of neighbours with the same package.
void dedup_by_package(std::vector<PackageRole>& pairs);

}  // namespace qv
