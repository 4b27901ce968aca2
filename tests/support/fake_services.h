#pragma once
// A loopback TLS server that plays the services. Requests for the real https URLs reach
// it through the client's connect-to seam; a throwaway CA made at build time signs it.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/http.h"

namespace qv::test {

struct FakeRequest {
    std::string method;
    std::string host;
    std::string target;  // path and query, as sent
    std::string body;
    httplib::Headers headers;
    int client_port = -1;  // the client's end of the connection: the same on a kept one

    [[nodiscard]] std::string header(const std::string& name) const;
    [[nodiscard]] bool has_header(const std::string& name) const;
    [[nodiscard]] std::string url() const { return "https://" + host + target; }
};

struct FakeReply {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string content_type = "application/json";
};

using FakeHandler = std::function<FakeReply(const FakeRequest&)>;

// A clock that only moves when told to, and a sleep that records and advances it.
struct FakeTime {
    std::mutex mutex;
    MonoClock::time_point now{std::chrono::hours(1000)};
    std::vector<std::chrono::seconds> sleeps;
};

class FakeServices {
  public:
    // On a free loopback port, or on the given one (443 inside a private network namespace).
    explicit FakeServices(int port = 0);
    ~FakeServices();
    FakeServices(const FakeServices&) = delete;
    FakeServices& operator=(const FakeServices&) = delete;

    // A canned reply for one URL ("https://host/path?query"); later calls replace it.
    void reply(const std::string& url, FakeReply r);
    void reply_json(const std::string& url, const std::string& json, int status = 200);
    // Replies handed out in turn; the last one repeats.
    void reply_sequence(const std::string& url, std::vector<FakeReply> replies);
    // Asked for every URL without a canned reply; the default answers 404.
    void set_fallback(FakeHandler h);

    [[nodiscard]] std::vector<FakeRequest> requests() const;
    [[nodiscard]] std::size_t count(const std::string& url_prefix) const;
    void clear_requests();

    // Seams for a Client: connect-to for every faked host, the test CA, the fake clock.
    [[nodiscard]] ClientSeams seams() const;
    [[nodiscard]] std::vector<std::string> connect_to() const;
    [[nodiscard]] static std::string ca_file();
    [[nodiscard]] int port() const { return port_; }

    void advance(std::chrono::milliseconds d);
    [[nodiscard]] std::vector<std::chrono::seconds> sleeps() const;

  private:
    FakeReply answer(const FakeRequest& req);

    httplib::SSLServer server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<FakeReply>> canned_;
    std::map<std::string, std::size_t> served_;
    FakeHandler fallback_;
    std::vector<FakeRequest> log_;
    std::shared_ptr<FakeTime> time_ = std::make_shared<FakeTime>();
};

// The hosts the fake answers for: those of tests/support/fake-hosts, which the test CA signs.
const std::vector<std::string>& fake_hosts();

}  // namespace qv::test
