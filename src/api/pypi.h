#pragma once
// PyPI's project and user reports.

#include <string>

#include "api/http.h"
#include "report.h"

namespace qv {

[[nodiscard]] Result<Report> fetch_pypi_package(const Client& client, const std::string& q);
[[nodiscard]] Result<Report> fetch_pypi_user(const Client& client, const std::string& q);

}  // namespace qv
