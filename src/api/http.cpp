#include "api/http.h"

#include "api/ca_bundle.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace qv {
namespace {

// The version of the CA bundle a request trusts: the test's CA file or libcurl's default,
// when libcurl speaks OpenSSL and the file can be read; null otherwise, and then libcurl loads
// the file for that request alone.
using Trust = CaBundleRef;

// libcurl's default bundle, when it speaks OpenSSL; null otherwise.
const char* system_bundle() {
    static const char* const path = []() -> const char* {
        const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
        if (!v || !v->ssl_version || std::string_view(v->ssl_version).rfind("OpenSSL/", 0) != 0)
            return nullptr;
        return v->cainfo ? v->cainfo : "";
    }();
    return path;
}

Trust trust_for(const ClientSeams& seams) {
    if (!system_bundle()) return nullptr;
    const std::string path = seams.ca_file.empty() ? std::string(system_bundle()) : seams.ca_file;
    return path.empty() ? nullptr : ca_bundle(path);
}

CURLcode attach_trust(CURL*, void* ssl_ctx, void* trust) noexcept {
    try {
        return attach_ca_bundle(ssl_ctx, *static_cast<const Trust*>(trust))
                   ? CURLE_OK
                   : CURLE_SSL_CACERT_BADFILE;
    } catch (...) {
        return CURLE_OUT_OF_MEMORY;
    }
}

// Easy handles kept between requests, in a group for each version of a CA bundle. A kept
// handle keeps its open connections, so a later request to the same host skips the connect
// and the TLS handshake. Each group's share handle gives its handles the TLS sessions and
// name look-ups of the others. A connection, a TLS session or a store that libcurl cached was
// verified against one version, so it must never serve a request that trusts another: groups
// keep them apart, and a group whose version is no longer current is closed, its handles as
// they come back. A request with no version (a bundle that cannot be read) gets a handle of
// its own that keeps nothing.
// Connections stay with their handle: libcurl does not support sharing them between threads.
// A handle serves one request at a time, and each request sets every option afresh, so no
// request inherits another's headers, body or token.
class HandlePool {
    struct Group;

  public:
    // A handle with the group it belongs to (none for a handle that keeps nothing).
    struct Taken {
        CURL* handle = nullptr;
        std::shared_ptr<Group> group;
    };

    static HandlePool& instance() {
        // Never destroyed: a worker still running while the window closes may use it to the end.
        static HandlePool* pool = new HandlePool;
        return *pool;
    }

    // A kept handle of the group for `trust`, or a new one; no handle when none can be made.
    Taken take(const Trust& trust) {
        if (!trust) return {curl_easy_init(), nullptr};
        Taken taken;
        Closing closing;
        {
            std::lock_guard lock(mutex_);
            retire_old(closing);
            taken.group = group(trust);
            if (!taken.group->idle.empty()) {
                taken.handle = taken.group->idle.back();
                taken.group->idle.pop_back();
                return taken;
            }
        }
        taken.handle = curl_easy_init();
        if (taken.handle && taken.group->share)
            curl_easy_setopt(taken.handle, CURLOPT_SHARE, taken.group->share);
        return taken;
    }

    // Back to the defaults (its connections and caches stay), then kept when `keep`, the
    // version is still current and not enough are kept already.
    void give_back(Taken taken, bool keep) noexcept {
        if (!taken.handle) return;
        if (!taken.group) {
            curl_easy_cleanup(taken.handle);
            return;
        }
        if (keep) curl_easy_reset(taken.handle);
        Closing closing;
        std::lock_guard lock(mutex_);
        Group& g = *taken.group;
        const bool current = ca_bundle_current(*g.trust);
        if (keep && current && g.idle.size() < kKept) {
            g.idle.push_back(taken.handle);
            return;
        }
        closing.handles.push_back(taken.handle);
        closing.groups.push_back(std::move(taken.group));
        if (!current) retire_old(closing);
    }

    // Closes the kept handles and with them their connections.
    void clear() noexcept {
        Closing closing;
        std::lock_guard lock(mutex_);
        for (auto& [key, g] : groups_) closing.close_idle(g);
    }

  private:
    // As many as the window's workers run at once in the usual case; more are made as needed.
    static constexpr std::size_t kKept = 8;

    // Lives while the pool lists it or any of its handles is open, since its share takes the
    // group's locks until the last of them is closed. It holds its version, so that no other
    // version can take its key while it lives.
    struct Group {
        Trust trust;
        std::vector<CURL*> idle;
        CURLSH* share = nullptr;  // null: handles then work alone
        std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

        Group() = default;
        Group(const Group&) = delete;
        Group& operator=(const Group&) = delete;
        ~Group() {
            for (CURL* h : idle) curl_easy_cleanup(h);
            if (share) curl_share_cleanup(share);
        }
    };

    // What to close once the pool's lock is let go (closing a connection sends its TLS
    // goodbye): the handles first, then the references to their groups.
    struct Closing {
        std::vector<CURL*> handles;
        std::vector<std::shared_ptr<Group>> groups;
        Closing() = default;
        Closing(const Closing&) = delete;
        Closing& operator=(const Closing&) = delete;
        ~Closing() {
            for (CURL* h : handles) curl_easy_cleanup(h);
            groups.clear();
        }
        // Under the mutex.
        void close_idle(std::shared_ptr<Group> g) {
            handles.insert(handles.end(), g->idle.begin(), g->idle.end());
            g->idle.clear();
            groups.push_back(std::move(g));
        }
    };

    HandlePool() = default;

    // Under the mutex: the groups of versions that are no longer current leave the pool, their
    // idle handles with them; a group still in use closes with its last handle.
    void retire_old(Closing& closing) {
        for (auto it = groups_.begin(); it != groups_.end();) {
            if (ca_bundle_current(*it->second->trust)) {
                ++it;
                continue;
            }
            closing.close_idle(std::move(it->second));
            it = groups_.erase(it);
        }
    }

    // Under the mutex.
    std::shared_ptr<Group> group(const Trust& trust) {
        std::shared_ptr<Group>& g = groups_[trust.get()];
        if (g) return g;
        g = std::make_shared<Group>();
        g->trust = trust;
        g->idle.reserve(kKept);
        g->share = curl_share_init();
        if (g->share) {
            curl_share_setopt(g->share, CURLSHOPT_LOCKFUNC, &HandlePool::lock);
            curl_share_setopt(g->share, CURLSHOPT_UNLOCKFUNC, &HandlePool::unlock);
            curl_share_setopt(g->share, CURLSHOPT_USERDATA, g.get());
            curl_share_setopt(g->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
            curl_share_setopt(g->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        }
        return g;
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* g) noexcept {
        static_cast<Group*>(g)->locks[static_cast<std::size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* g) noexcept {
        static_cast<Group*>(g)->locks[static_cast<std::size_t>(data)].unlock();
    }

    std::mutex mutex_;
    std::map<const CaBundle*, std::shared_ptr<Group>> groups_;
};

// One request's use of a kept handle, with the version it trusts and the lists its options
// point at.
class HandleLease {
  public:
    explicit HandleLease(const Trust& trust) : taken_(HandlePool::instance().take(trust)) {}
    ~HandleLease() {
        // First: the handle points at the lists.
        HandlePool::instance().give_back(std::move(taken_), keep_);
        if (list_) curl_slist_free_all(list_);
        if (connect_to_) curl_slist_free_all(connect_to_);
    }
    HandleLease(const HandleLease&) = delete;
    HandleLease& operator=(const HandleLease&) = delete;

    [[nodiscard]] CURL* get() const { return taken_.handle; }
    // The group's, which lives as long as this lease; none for a handle that keeps nothing.
    [[nodiscard]] const Trust& trust() const {
        static const Trust kNone;
        return taken_.group ? taken_.group->trust : kNone;
    }
    // What this request's handle holds must not serve another.
    void discard() { keep_ = false; }
    void add_header(const std::string& line) { list_ = curl_slist_append(list_, line.c_str()); }
    void add_connect_to(const std::string& line) {
        connect_to_ = curl_slist_append(connect_to_, line.c_str());
    }
    [[nodiscard]] curl_slist* headers() const { return list_; }
    [[nodiscard]] curl_slist* connect_to() const { return connect_to_; }

  private:
    HandlePool::Taken taken_;
    bool keep_ = true;
    // Curl stores only the pointer to a list, so both lists have to stay allocated until the
    // transfer is over.
    curl_slist* list_ = nullptr;
    curl_slist* connect_to_ = nullptr;
};

// Curl calls this once per piece of the body as it arrives, so it appends rather than assigns. It
// is noexcept because no exception may unwind through curl's C frames.
size_t write_body(char* data, size_t size, size_t count, void* user) noexcept {
    auto* body = static_cast<std::string*>(user);
    try {
        body->append(data, size * count);
    } catch (...) {
        return 0;  // curl turns a short write into a transport failure
    }
    return size * count;
}

bool ieq(std::string_view a, std::string_view b) {
    // Comparing the sizes first keeps std::equal from reading past the end of b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values, which a plain char above 0x7F may
               // be, hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool has_control_char(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        // Read as unsigned, UTF-8 bytes from 0x80 up pass as ordinary characters instead of
        // comparing as negative numbers below 0x20.
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

struct CacheEntry {
    // Taken from the monotonic clock, so setting the system time neither ages nor revives an
    // entry.
    MonoClock::time_point fetched_at;
    JsonPtr value;
};

// A reply is served while its age, in whole seconds, is at most 599.
constexpr auto kServedFor = std::chrono::seconds(600);

// Successful replies by exact URL. An entry that has aged out is never served again, so
// inserts sweep such entries away: the cache holds at most the replies of the last ten
// minutes, however long the window stays open.
struct ReplyCache {
    std::mutex mutex;
    std::unordered_map<std::string, CacheEntry> entries;
    // When the first entry ages out, or earlier; no sweep is due before.
    MonoClock::time_point next_sweep = MonoClock::time_point::max();

    // Under the mutex.
    void insert(const std::string& url, MonoClock::time_point at, JsonPtr value) {
        if (at >= next_sweep) {
            next_sweep = MonoClock::time_point::max();
            for (auto it = entries.begin(); it != entries.end();) {
                if (at - it->second.fetched_at >= kServedFor) {
                    it = entries.erase(it);
                } else {
                    next_sweep = std::min(next_sweep, it->second.fetched_at + kServedFor);
                    ++it;
                }
            }
        }
        entries.insert_or_assign(url, CacheEntry{at, std::move(value)});
        next_sweep = std::min(next_sweep, at + kServedFor);
    }
};

ReplyCache& reply_cache() {
    // Never destroyed: a worker still running while the window closes may use it to the end.
    static ReplyCache* cache = new ReplyCache;
    return *cache;
}

// Only decimal digits, read as an unsigned 64-bit number; none for anything else or an overflow.
std::optional<uint64_t> parse_digits(std::string_view s) {
    if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    uint64_t out = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // from_chars reports an error for 18446744073709551616, one more than 64 bits hold.
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return out;
}

// Decimal digits, optionally after "+"; anything else (or beyond 64 bits) counts as 0.
uint64_t parse_retry_after(const std::optional<std::string>& v) {
    if (!v) return 0;
    std::string_view s = *v;
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    // A Retry-After given as an HTTP date also ends up as 0 here, which leaves the wait to the
    // backoff in get_json.
    return parse_digits(s).value_or(0);
}

// An optional "+" or "-", then only digits, within the signed 64-bit range.
std::optional<int64_t> parse_signed(const std::optional<std::string>& v) {
    if (!v || v->empty()) return std::nullopt;
    std::string_view s = *v;
    const bool negative = s.front() == '-';
    // Only one sign is removed, so "+-5" still starts with "-" and is rejected by parse_digits.
    if (s.front() == '+' || s.front() == '-') s.remove_prefix(1);
    const auto mag = parse_digits(s);
    if (!mag) return std::nullopt;
    // The magnitude is unsigned so that -2^63 fits.
    constexpr uint64_t kMax = static_cast<uint64_t>(INT64_MAX);
    if (negative) {
        if (*mag > kMax + 1) return std::nullopt;
        // 9223372036854775808 has no positive int64_t counterpart to negate, so that one magnitude
        // is mapped to INT64_MIN directly.
        return *mag == kMax + 1 ? INT64_MIN : -static_cast<int64_t>(*mag);
    }
    if (*mag > kMax) return std::nullopt;
    return static_cast<int64_t>(*mag);
}

std::string rate_limit_text(const Client& client, const HttpReply& reply) {
    // Stays in the message when the reset header is missing, is not a number or cannot be turned
    // into a local time.
    std::string when = "soon";
    if (auto reset = parse_signed(reply.header("x-ratelimit-reset")))
        if (auto t = format_reset_time(*reset)) when = *t;
    std::string out = "GitHub rate limit reached, resets at " + when + ".";
    if (!client.token)
        out += " Add a GitHub token (menu \xE2\x86\x92 Add token) for higher limits.";
    return out;
}

// The library's own value builder, refusing to open a container deeper than kMaxReplyDepth:
// the parser itself keeps its stack on the heap, but printing or comparing a value recurses.
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
  public:
    explicit DepthLimitedBuilder(Json& out) : json_sax_dom_parser(out, true) {}
    bool start_object(std::size_t n) { return enter() && json_sax_dom_parser::start_object(n); }
    bool start_array(std::size_t n) { return enter() && json_sax_dom_parser::start_array(n); }
    bool end_object() {
        --depth_;
        return json_sax_dom_parser::end_object();
    }
    bool end_array() {
        --depth_;
        return json_sax_dom_parser::end_array();
    }
    [[nodiscard]] bool too_deep() const { return too_deep_; }

  private:
    bool enter() {
        too_deep_ = ++depth_ > kMaxReplyDepth;
        return !too_deep_;
    }
    std::size_t depth_ = 0;
    bool too_deep_ = false;
};

Result<JsonPtr> parse_json(const std::string& url, const std::string& body) {
    try {
        Json value;
        DepthLimitedBuilder builder(value);
        // Syntax errors throw, with the library's description, as Json::parse does.
        if (!Json::sax_parse(body, &builder) || builder.too_deep())
            return Error{"Bad JSON from " + url + ": nested deeper than " +
                         std::to_string(kMaxReplyDepth) + " levels"};
        return std::make_shared<const Json>(std::move(value));
    } catch (const std::exception& e) {
        return Error{"Bad JSON from " + url + ": " + e.what()};
    }
}

}  // namespace

std::optional<std::string> HttpReply::header(std::string_view name) const {
    // Searches from the back, so the last of several headers with the same name wins.
    for (auto it = headers.rbegin(); it != headers.rend(); ++it)
        if (ieq(it->first, name)) return it->second;
    return std::nullopt;
}

MonoClock::time_point Agent::now() const {
    return seams_.now ? seams_.now() : MonoClock::now();
}

void Agent::sleep(std::chrono::seconds d) const {
    if (seams_.sleep)
        seams_.sleep(d);
    else
        std::this_thread::sleep_for(d);
}

Result<HttpReply> Agent::get(const std::string& url,
                             const std::vector<std::string>& headers) const {
    return perform(url, nullptr, headers);
}

Result<HttpReply> Agent::post(const std::string& url, const std::string& body,
                              const std::vector<std::string>& headers) const {
    return perform(url, &body, headers);
}

Result<HttpReply> Agent::perform(const std::string& url, const std::string* body,
                                 const std::vector<std::string>& headers) const {
    try {
        // Before the lease, so that they outlive the handle's use of them.
        HttpReply reply;
        char errbuf[CURL_ERROR_SIZE] = {0};
        HandleLease h(trust_for(seams_));
        if (!h.get()) return Error{"could not create an HTTP handle"};
        CURL* c = h.get();

        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_USERAGENT, std::string(kUserAgent).c_str());
        curl_easy_setopt(c, CURLOPT_TIMEOUT, 30L);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(c, CURLOPT_PROXY, "");  // never a proxy from the environment
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
        // Room for a kept connection to each service host and a redirect target or two.
        curl_easy_setopt(c, CURLOPT_MAXCONNECTS, 8L);
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &write_body);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply.body);
        // The bundle alone, not also the folder of hashed certificates that the system builds
        // from the same roots.
        curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
        const Trust& trust = h.trust();
        const bool indexed = trust && ca_bundle_indexed(*trust);
        if (indexed) {
            // Each connection's store asks the version's certificates for what its chain needs.
            curl_easy_setopt(c, CURLOPT_CAINFO, nullptr);
            curl_easy_setopt(c, CURLOPT_CA_CACHE_TIMEOUT, 0L);
            curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, &attach_trust);
            curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &trust);
        } else if (trust) {
            // libcurl loads the file itself and keeps what it read with this version's handle;
            // after the request, the file must still be the version's.
            curl_easy_setopt(c, CURLOPT_CAINFO, ca_bundle_path(*trust).c_str());
        } else if (!seams_.ca_file.empty()) {
            curl_easy_setopt(c, CURLOPT_CAINFO, seams_.ca_file.c_str());
        }
        for (const auto& line : seams_.connect_to) h.add_connect_to(line);
        if (h.connect_to()) curl_easy_setopt(c, CURLOPT_CONNECT_TO, h.connect_to());
        for (const auto& line : headers) h.add_header(line);
        if (h.headers()) curl_easy_setopt(c, CURLOPT_HTTPHEADER, h.headers());
        if (body) {
            curl_easy_setopt(c, CURLOPT_POST, 1L);
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->data());
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        }

        const CURLcode rc = curl_easy_perform(c);
        if (trust && !indexed && !ca_bundle_confirm(*trust)) h.discard();
        if (rc != CURLE_OK) return Error{errbuf[0] ? std::string(errbuf) : curl_easy_strerror(rc)};

        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
        struct curl_header* prev = nullptr;
        while (struct curl_header* hd = curl_easy_nextheader(c, CURLH_HEADER, -1, prev)) {
            reply.headers.emplace_back(hd->name ? hd->name : "", hd->value ? hd->value : "");
            prev = hd;
        }
        return reply;
    } catch (const std::exception& e) {
        return Error{e.what()};
    }
}

Client new_client(std::optional<std::string> token, ClientSeams seams) {
    // An empty token counts as none; otherwise get_json would send a bare "Bearer " and
    // rate_limit_text would leave out its hint about adding a token.
    if (token && token->empty()) token.reset();
    return Client{std::move(token), Agent(std::move(seams))};
}

bool is_github_api_url(std::string_view url) {
    // The closing slash is part of the match, so a longer host name that merely begins with
    // api.github.com does not qualify for the token.
    static constexpr std::string_view kBase = "https://api.github.com/";
    return url.size() >= kBase.size() && url.substr(0, kBase.size()) == kBase;
}

Result<JsonPtr> get_json(const Client& client, const std::string& url) {
    const bool github = is_github_api_url(url);
    std::vector<std::string> headers;
    headers.emplace_back(github ? "Accept: application/vnd.github+json"
                                : "Accept: application/json");
    // A token with a control character could split the header; it is never sent.
    if (github && client.token && !has_control_char(*client.token))
        headers.push_back("Authorization: Bearer " + *client.token);

    // n counts the retries made so far. With at most four, a URL is requested up to five times.
    for (unsigned n = 0;;) {
        auto sent = client.agent.get(url, headers);
        if (!sent) return Error{"Network error: " + sent.error()};
        const HttpReply& reply = sent.value();
        // Any status below 400 must carry JSON, so an empty 204 reply ends as a "Bad JSON" error.
        if (reply.status < 400) return parse_json(url, reply.body);
        if (reply.status == 429 && !github && n < 4) {
            ++n;
            const uint64_t asked = parse_retry_after(reply.header("retry-after"));
            // Waits the longer of 2^n and the server's figure, capped at 20 seconds. Without a
            // header the waits are 2, 4, 8 and 16; a header of 5 on the second retry gives max(4,
            // 5) = 5, and one of 120 gives 20.
            const uint64_t wait = std::min<uint64_t>(std::max<uint64_t>(1ull << n, asked), 20);
            client.agent.sleep(std::chrono::seconds(static_cast<long long>(wait)));
            continue;
        }
        if (github && reply.status == 401)
            return Error{"GitHub rejected the token (401). It may be expired or revoked."};
        if (github && (reply.status == 403 || reply.status == 429))
            return Error{rate_limit_text(client, reply)};
        // Callers compare the error with kNotFound to choose a fallback, so this text must be
        // passed on without additions.
        if (reply.status == 404) return Error{std::string(kNotFound)};
        if (reply.status == 429) return Error{std::string(kRateLimited)};
        return Error{"HTTP " + std::to_string(reply.status) + " from " + url};
    }
}

Result<JsonPtr> get_json_cached(const Client& client, const std::string& url) {
    ReplyCache& cache = reply_cache();
    {
        std::lock_guard lock(cache.mutex);
        auto it = cache.entries.find(url);
        if (it != cache.entries.end()) {
            const auto age = std::chrono::duration_cast<std::chrono::seconds>(
                client.agent.now() - it->second.fetched_at);
            if (age < kServedFor) return it->second.value;
        }
    }
    auto fetched = get_json(client, url);
    if (!fetched) return fetched;
    const auto at = client.agent.now();
    std::lock_guard lock(cache.mutex);
    cache.insert(url, at, fetched.value());
    return fetched;
}

void reply_cache_clear_for_tests() {
    ReplyCache& cache = reply_cache();
    std::lock_guard lock(cache.mutex);
    cache.entries.clear();
    cache.next_sweep = MonoClock::time_point::max();
}

std::size_t reply_cache_size_for_tests() {
    ReplyCache& cache = reply_cache();
    std::lock_guard lock(cache.mutex);
    return cache.entries.size();
}

void kept_connections_close_for_tests() {
    HandlePool::instance().clear();
}

const Json* json_member(const Json& value, std::string_view key) {
    if (!value.is_object()) return nullptr;
    auto it = value.find(key);
    // The pointer refers into value and is valid only as long as that JSON lives unchanged.
    return it == value.end() ? nullptr : &*it;
}

const Json& json_member_or_null(const Json& value, std::string_view key) {
    static const Json kNull;
    const Json* m = json_member(value, key);
    return m ? *m : kNull;
}

std::string json_text(const Json& value, std::string_view key) {
    const Json* m = json_member(value, key);
    if (!m || m->is_null()) return {};
    if (m->is_string()) return m->get_ref<const std::string&>();
    // Numbers, booleans, arrays and objects come back as compact JSON, so 3 gives "3". The replace
    // handler substitutes invalid UTF-8 where dump would otherwise throw.
    return m->dump(-1, ' ', false, Json::error_handler_t::replace);
}

double json_number(const Json& value) {
    // A number inside a string, such as "12", is not converted and gives 0.
    return value.is_number() ? value.get<double>() : 0.0;
}

double json_number(const Json& value, std::string_view key) {
    const Json* m = json_member(value, key);
    return m ? json_number(*m) : 0.0;
}

std::optional<std::string> format_reset_time(int64_t unix_seconds) {
    // Where time_t is 32 bits wide, the cast below would wrap a later instant into a wrong time,
    // so such values are refused.
    if constexpr (sizeof(time_t) < sizeof(int64_t)) {
        if (unix_seconds > INT32_MAX || unix_seconds < INT32_MIN) return std::nullopt;
    }
    const auto t = static_cast<time_t>(unix_seconds);
    std::tm tm{};
    // localtime_r fills the caller's tm, whereas localtime shares one static buffer between
    // threads.
    if (!localtime_r(&t, &tm)) return std::nullopt;
    char buf[16];
    if (std::strftime(buf, sizeof buf, "%H:%M", &tm) == 0) return std::nullopt;
    return std::string(buf);
}

}  // namespace qv
