#pragma once
// The GitHub token: kept in the user's credential store, with GITHUB_TOKEN as the fallback.
// Nothing here keeps state; each call opens the entry anew. A token is never logged.

#include <optional>
#include <string>

#include "platform/credential_store.h"
#include "result.h"

namespace qv {

inline constexpr const char* kTokenService = "Quorvane";
inline constexpr const char* kTokenUser = "github-token";

// The credential entry of the token (service "Quorvane", user name "github-token").
[[nodiscard]] Result<CredentialEntry> token_entry();

// The stored token, when one is stored and not empty; every failure gives none.
[[nodiscard]] std::optional<std::string> load_saved_token();

// The token to use: the stored one, else GITHUB_TOKEN when it is set, valid UTF-8 and not
// empty (taken as it stands, blanks included), else none. Never waits on an unlock prompt.
[[nodiscard]] std::optional<std::string> load_token();

// Stores the token exactly as given, replacing a stored one.
[[nodiscard]] Status save_token(const std::string& token);

// Deletes the stored token; nothing stored counts as success.
[[nodiscard]] Status delete_saved_token();

}  // namespace qv
