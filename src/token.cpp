/*
 * Reads, stores and deletes one credential entry, which each operation opens through token_entry.
 * load_token turns to the environment whenever load_saved_token gives none, whatever the cause,
 * while saving and deleting hand the error text back.
 */
#include "token.h"

#include <cstdlib>

#include "text.h"

namespace qv {

Result<CredentialEntry> token_entry() {
    return CredentialEntry::open(kTokenService, kTokenUser);
}

std::optional<std::string> load_saved_token() {
    auto entry = token_entry();
    if (!entry) return std::nullopt;
    auto secret = entry->get_secret();
    // A failed read, no secret and an empty secret are tested in this order because each test
    // dereferences what the one before established.
    if (!secret || !secret.value() || secret.value()->empty()) return std::nullopt;
    return *secret.value();
}

std::optional<std::string> load_token() {
    if (auto saved = load_saved_token()) return saved;
    const char* env = std::getenv("GITHUB_TOKEN");
    if (!env || !*env || !is_valid_utf8(env)) return std::nullopt;
    return std::string(env);
}

Status save_token(const std::string& token) {
    auto entry = token_entry();
    if (!entry) return Error{entry.error()};
    return entry->set_secret(token);
}

Status delete_saved_token() {
    auto entry = token_entry();
    if (!entry) return Error{entry.error()};
    auto deleted = entry->delete_credential();
    if (!deleted) return Error{deleted.error()};
    return ok_status();
}

}  // namespace qv
