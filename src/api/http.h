#pragma once
// The HTTP layer every service client goes through: one configured agent per fetch,
// fixed failure texts, retries for rate-limited requests and the process-wide reply cache.
// Under the agents, connections are kept for the process, apart for each version of the CA
// bundle, and a bundle of plain certificates is decoded once per version rather than loaded
// per connection (api/ca_bundle.h).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "result.h"
#include "text.h"

namespace qv {

using Json = nlohmann::json;
// Replies are shared, never copied: a cache hit hands out the same immutable value.
using JsonPtr = std::shared_ptr<const Json>;
using MonoClock = std::chrono::steady_clock;

inline constexpr std::string_view kNotFound = "Not found (404)";
inline constexpr std::string_view kRateLimited = "Rate limited (429). Try again in a minute.";
// Deeper replies are refused as bad JSON before anything walks them: the JSON library prints
// and compares values recursively, and no service nests anywhere near this.
inline constexpr std::size_t kMaxReplyDepth = 512;
inline constexpr std::string_view kUserAgent =
    "quorvane/0.1.9 (https://github.com/quorvane/quorvane)";

// Lets tests reach the real https URLs on a loopback server and run the clock and the
// retry waits without waiting. The shipped program always uses the defaults.
struct ClientSeams {
    std::vector<std::string> connect_to;  // "host:443:127.0.0.1:PORT", as CURLOPT_CONNECT_TO
    std::string ca_file;                  // empty: the system's CA bundle
    std::function<MonoClock::time_point()> now;
    std::function<void(std::chrono::seconds)> sleep;
};

struct HttpReply {
    long status = 0;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // of the last reply

    // Names compared without regard to case.
    [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

// The configured HTTP client. Holds no mutable state, so threads may share one.
class Agent {
  public:
    explicit Agent(ClientSeams seams = {}) : seams_(std::move(seams)) {}

    // An error here is a transport failure, described by the HTTP library.
    [[nodiscard]] Result<HttpReply> get(const std::string& url,
                                        const std::vector<std::string>& headers) const;
    [[nodiscard]] Result<HttpReply> post(const std::string& url, const std::string& body,
                                         const std::vector<std::string>& headers) const;

    [[nodiscard]] MonoClock::time_point now() const;
    void sleep(std::chrono::seconds d) const;
    [[nodiscard]] const ClientSeams& seams() const { return seams_; }

  private:
    [[nodiscard]] Result<HttpReply> perform(const std::string& url, const std::string* body,
                                            const std::vector<std::string>& headers) const;
    ClientSeams seams_;
};

struct Client {
    std::optional<std::string> token;
    Agent agent;
};

[[nodiscard]] Client new_client(std::optional<std::string> token, ClientSeams seams = {});

[[nodiscard]] bool is_github_api_url(std::string_view url);

[[nodiscard]] Result<JsonPtr> get_json(const Client& client, const std::string& url);
[[nodiscard]] Result<JsonPtr> get_json_cached(const Client& client, const std::string& url);

[[nodiscard]] std::string json_text(const Json& value, std::string_view key);
// A numeric member as a double: any JSON number, else 0.
[[nodiscard]] double json_number(const Json& value, std::string_view key);
[[nodiscard]] double json_number(const Json& value);
// A member by key, or nullptr when the value is no object or lacks it.
[[nodiscard]] const Json* json_member(const Json& value, std::string_view key);
// The same, with a shared null value in place of a missing member.
[[nodiscard]] const Json& json_member_or_null(const Json& value, std::string_view key);

// "%H:%M" in local time; empty when the instant lies outside the calendar's range.
[[nodiscard]] std::optional<std::string> format_reset_time(int64_t unix_seconds);

// Test support: forget every cached reply; the number of replies held.
void reply_cache_clear_for_tests();
[[nodiscard]] std::size_t reply_cache_size_for_tests();
// Test support: close the connections kept for later requests (a loopback server that stops
// waits for its open connections to end).
void kept_connections_close_for_tests();

}  // namespace qv
