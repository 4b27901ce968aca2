#pragma once
// crates.io's crate and user reports.

#include <string>

#include "api/http.h"
#include "report.h"

namespace qv {

[[nodiscard]] Result<Report> fetch_crates_package(const Client& client, const std::string& q);
[[nodiscard]] Result<Report> fetch_crates_user(const Client& client, const std::string& q);

}  // namespace qv
