#pragma once
// npm's package and maintainer reports.

#include <string>

#include "api/http.h"
#include "report.h"

namespace qv {

[[nodiscard]] Result<Report> fetch_npm_package(const Client& client, const std::string& q);
[[nodiscard]] Result<Report> fetch_npm_user(const Client& client, const std::string& q);

}  // namespace qv
