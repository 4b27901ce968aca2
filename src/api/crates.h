#pragma once
// crates.io's crate and user reports, and the crate search, ranked by how well each name
// matches the query, that stands in for a crate crates.io does not know.

#include <string>
#include <string_view>
#include <vector>

#include "api/http.h"
#include "report.h"

namespace qv {

inline constexpr std::string_view kCratesApi = "https://crates.io/api/v1";
inline constexpr std::string_view kCratesWeb = "https://crates.io";

[[nodiscard]] Result<Report> fetch_crates_package(const Client& client, const std::string& q);
[[nodiscard]] Result<Report> search_crates(const Client& client, const std::string& q);
[[nodiscard]] Result<Report> fetch_crates_user(const Client& client, const std::string& q);

// A search hit: all-time and recent downloads and the version; valued by all-time downloads.
[[nodiscard]] Row crates_search_row(const Json& crate);
// A user's crate: as a search hit, with the date of its last update.
[[nodiscard]] Row crates_list_row(const Json& crate);

[[nodiscard]] std::string dashes_to_underscores(std::string_view s);
// Trimmed, lower-cased by the full Unicode rules, dashes as underscores.
[[nodiscard]] std::string normalise_crate_name(std::string_view s);

// 0 when the normalised name begins with the normalised query, 1 when it holds it, else 2.
[[nodiscard]] unsigned relevance_key(std::string_view normalised_query, std::string_view name);
// Stable by relevance key, so each rank keeps crates.io's order.
void sort_rows_by_relevance(std::vector<Row>& rows, std::string_view normalised_query);

}  // namespace qv
