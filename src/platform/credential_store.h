#pragma once
// One credential of the user's secret store, found by (service, user name). Each operation
// opens the store anew; nothing is kept between them.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace qv {

class CredentialEntry {
  public:
    // Reaches the store for the credential of `service` and `user`. Fails when the store
    // cannot be reached.
    [[nodiscard]] static Result<CredentialEntry> open(const std::string& service,
                                                      const std::string& user);

    CredentialEntry(CredentialEntry&&) noexcept;
    CredentialEntry& operator=(CredentialEntry&&) noexcept;
    ~CredentialEntry();

    // The stored secret; none when no such credential is stored. Never asks the user to
    // unlock anything: a locked store is a failure, so an unattended caller never waits.
    [[nodiscard]] Result<std::optional<std::string>> get_secret() const;

    // Stores the secret, replacing a stored one. The secret must be UTF-8 whose UTF-16 form
    // fits in 2,560 bytes, the most a Windows credential holds.
    [[nodiscard]] Status set_secret(const std::string& secret) const;

    // Deletes the credential; false when none was stored.
    [[nodiscard]] Result<bool> delete_credential() const;

  private:
    struct Impl;
    explicit CredentialEntry(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// How the user-facing texts name the store, as in "It's kept in {}, never in ...".
[[nodiscard]] std::string_view credential_store_name();

// The largest secret a credential holds, in bytes of UTF-16.
inline constexpr size_t kMaxSecretUtf16Bytes = 2560;

}  // namespace qv
