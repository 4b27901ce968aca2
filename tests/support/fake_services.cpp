#include "fake_services.h"

#include <sstream>
#include <stdexcept>
#include <string>

#ifndef QV_FAKE_HOSTS
#error "QV_FAKE_HOSTS must list the faked host names"
#endif
#ifndef QV_TEST_CA_DIR
#error "QV_TEST_CA_DIR must name the folder of the test CA"
#endif

namespace qv::test {

// The list is split at commas once, on first use, and the same vector is returned from then on.
const std::vector<std::string>& fake_hosts() {
    static const std::vector<std::string> hosts = [] {
        std::vector<std::string> out;
        std::istringstream list(QV_FAKE_HOSTS);
        for (std::string host; std::getline(list, host, ',');) out.push_back(host);
        return out;
    }();
    return hosts;
}

// A missing header and an empty one both give an empty string; has_header tells them apart.
std::string FakeRequest::header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

bool FakeRequest::has_header(const std::string& name) const {
    return headers.count(name) > 0;
}

std::string FakeServices::ca_file() {
    return std::string(QV_TEST_CA_DIR) + "/ca.pem";
}

FakeServices::FakeServices(int port)
    : server_((std::string(QV_TEST_CA_DIR) + "/server.pem").c_str(),
              (std::string(QV_TEST_CA_DIR) + "/server.key").c_str()) {
    if (!server_.is_valid()) throw std::runtime_error("fake services: bad certificate files");
    auto handle = [this](const httplib::Request& in, httplib::Response& out) {
        FakeRequest req{in.method, in.get_header_value("Host"), in.target, in.body, in.headers};
        req.client_port = in.remote_port;
        const auto colon = req.host.find(':');
        if (colon != std::string::npos) req.host.resize(colon);
        FakeReply r = answer(req);
        out.status = r.status;
        for (auto& [k, v] : r.headers) out.set_header(k, v);
        out.set_content(r.body, r.content_type.c_str());
    };
    server_.set_tcp_nodelay(true);  // else small replies wait on delayed acknowledgements
    // Clients keep connections open between requests, and each open one holds a thread of
    // the server: an idle one is closed after a second, so that kept connections never make
    // a new one wait long for a thread. As many requests on one as a real service allows.
    server_.set_keep_alive_timeout(1);
    server_.set_keep_alive_max_count(100);
    server_.Get(".*", handle);
    server_.Post(".*", handle);
    if (port > 0)
        port_ = server_.bind_to_port("127.0.0.1", port) ? port : -1;
    else
        port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("fake services: cannot bind");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeServices::~FakeServices() {
    // Else the server waits out its keep-alive time for each connection the clients kept.
    kept_connections_close_for_tests();
    server_.stop();
    if (thread_.joinable()) thread_.join();
}

void FakeServices::reply(const std::string& url, FakeReply r) {
    std::lock_guard lock(mutex_);
    canned_[url] = {std::move(r)};
    served_[url] = 0;
}

void FakeServices::reply_json(const std::string& url, const std::string& json, int status) {
    FakeReply r;
    r.status = status;
    r.body = json;
    reply(url, std::move(r));
}

void FakeServices::reply_sequence(const std::string& url, std::vector<FakeReply> replies) {
    std::lock_guard lock(mutex_);
    // An empty list counts as no canned reply, so answer passes on to the fallback.
    canned_[url] = std::move(replies);
    served_[url] = 0;
}

void FakeServices::set_fallback(FakeHandler h) {
    std::lock_guard lock(mutex_);
    fallback_ = std::move(h);
}

FakeReply FakeServices::answer(const FakeRequest& req) {
    FakeHandler fallback;
    {
        std::lock_guard lock(mutex_);
        log_.push_back(req);
        auto it = canned_.find(req.url());
        if (it != canned_.end() && !it->second.empty()) {
            std::size_t& i = served_[req.url()];
            FakeReply r = it->second[std::min(i, it->second.size() - 1)];
            ++i;
            return r;
        }
        fallback = fallback_;
    }
    if (fallback) {
        FakeReply r = fallback(req);
        // The handler may read the test's own variables. Taking the lock once more orders
        // those reads before the test's next call on the fake; ThreadSanitizer cannot see
        // the socket that orders them in fact.
        std::lock_guard lock(mutex_);
        return r;
    }
    FakeReply r;
    r.status = 404;
    r.body = R"({"message":"Not Found"})";
    return r;
}

std::vector<FakeRequest> FakeServices::requests() const {
    std::lock_guard lock(mutex_);
    return log_;
}

std::size_t FakeServices::count(const std::string& url_prefix) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& r : log_)
        if (r.url().rfind(url_prefix, 0) == 0) ++n;
    return n;
}

void FakeServices::clear_requests() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

std::vector<std::string> FakeServices::connect_to() const {
    std::vector<std::string> out;
    // Each entry redirects port 443 of one host to the loopback port, while the URL keeps its real
    // host name.
    for (const auto& h : fake_hosts()) out.push_back(h + ":443:127.0.0.1:" + std::to_string(port_));
    return out;
}

ClientSeams FakeServices::seams() const {
    ClientSeams s;
    s.connect_to = connect_to();
    s.ca_file = ca_file();
    // The lambdas hold the shared clock itself, not this object, so they stay valid after the
    // FakeServices is gone. Seams taken from the same fake share one clock.
    auto time = time_;
    s.now = [time] {
        std::lock_guard lock(time->mutex);
        return time->now;
    };
    // Returns at once after moving the clock, so a 60-second wait costs no real time but is seen
    // by the next call to now.
    s.sleep = [time](std::chrono::seconds d) {
        std::lock_guard lock(time->mutex);
        time->sleeps.push_back(d);
        time->now += d;
    };
    return s;
}

void FakeServices::advance(std::chrono::milliseconds d) {
    std::lock_guard lock(time_->mutex);
    time_->now += d;
}

std::vector<std::chrono::seconds> FakeServices::sleeps() const {
    std::lock_guard lock(time_->mutex);
    return time_->sleeps;
}

}  // namespace qv::test
