#pragma once
// GitHub's repository and user reports and the repository search that stands in for a
// repository GitHub does not know.

#include <string>
#include <vector>

#include "api/http.h"
#include "report.h"

namespace qv {

[[nodiscard]] Result<Report> fetch_github_repo(const Client& client, const std::string& q);
[[nodiscard]] Result<Report> fetch_github_user(const Client& client, const std::string& q);
[[nodiscard]] Result<Report> search_github_repos(const Client& client, const std::string& s);

[[nodiscard]] std::vector<Bar> github_languages(const Json& object);
void sort_languages(std::vector<Bar>& languages);
[[nodiscard]] std::optional<Row> github_repo_row(const Json& repo);
[[nodiscard]] Row github_search_row(const Json& hit);

inline constexpr std::string_view kGitHubApi = "https://api.github.com";
inline constexpr std::string_view kGitHubWeb = "https://github.com";

}  // namespace qv
