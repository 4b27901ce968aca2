#include "api/npm_series.h"

#include <algorithm>
#include <system_error>

#include "text.h"

namespace qv {
namespace {

// The characters encodeURIComponent leaves alone: none of them can end a path segment,
// start a query or fragment, or introduce an escape.
bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '!' || c == '*' || c == '\'' || c == '(' ||
           c == ')';
}

bool is_name_segment(std::string_view s) {
    return !s.empty() && s != "." && s != ".." && std::all_of(s.begin(), s.end(), is_name_char);
}

std::string range_url(std::string_view names) {
    return std::string(kNpmDownloads) + "/downloads/range/last-month/" + std::string(names);
}

bool is_rate_limited(const Result<JsonPtr>& reply) {
    return !reply && reply.error() == kRateLimited;
}

// One batch of unscoped names; a reply of any shape but the two npm gives adds nothing.
void fetch_batch(const Client& client, const std::vector<std::string>& batch,
                 std::atomic<bool>& stop, SeriesMap& out) {
    std::string joined;
    for (const auto& name : batch) {
        if (!joined.empty()) joined.push_back(',');
        joined += name;
    }
    if (stop.load(std::memory_order_relaxed)) return;
    auto reply = get_json_cached(client, range_url(joined));
    if (!reply) {
        if (is_rate_limited(reply)) stop.store(true, std::memory_order_relaxed);
        return;
    }
    const Json& v = *reply.value();
    if (batch.size() == 1) {
        if (auto points = npm_day_points(v))
            out.insert_or_assign(batch.front(), std::move(*points));
        return;
    }
    if (!v.is_object()) return;
    for (const auto& [key, value] : v.items())
        if (auto points = npm_day_points(value)) out.insert_or_assign(key, std::move(*points));
}

std::optional<std::string> take_name(NpmSeriesWork& work) {
    std::lock_guard lock(work.queue_mutex);
    if (work.queue.empty()) return std::nullopt;
    std::string name = std::move(work.queue.front());
    work.queue.pop_front();
    return name;
}

void fetch_scoped(const Client& client, NpmSeriesWork& work, const std::string& name) {
    if (work.stop.load(std::memory_order_relaxed)) return;
    auto reply = get_json_cached(client, range_url(name));
    if (!reply) {
        if (is_rate_limited(reply)) work.stop.store(true, std::memory_order_relaxed);
        return;
    }
    auto points = npm_day_points(*reply.value());
    if (!points) return;
    std::lock_guard lock(work.results_mutex);
    work.results.emplace_back(name, std::move(*points));
}

}  // namespace

ScopedSplit split_scoped_names(const std::vector<std::string>& names) {
    ScopedSplit out;
    for (const auto& name : names)
        (!name.empty() && name.front() == '@' ? out.scoped : out.other).push_back(name);
    return out;
}

bool is_valid_npm_name(std::string_view name) {
    if (name.empty() || name.front() != '@') return is_name_segment(name);
    const std::string_view rest = name.substr(1);
    const auto slash = rest.find('/');
    return slash != std::string_view::npos && is_name_segment(rest.substr(0, slash)) &&
           is_name_segment(rest.substr(slash + 1));
}

std::string npm_name_path(std::string_view name) {
    return is_valid_npm_name(name) ? std::string(name) : url_encode_segment(name);
}

DayPoint npm_day_point(const Json& element) {
    return DayPoint{json_text(element, "day"), json_number(element, "downloads")};
}

std::optional<std::vector<DayPoint>> npm_day_points(const Json& reply) {
    const Json* list = json_member(reply, "downloads");
    if (!list || !list->is_array()) return std::nullopt;
    std::vector<DayPoint> out;
    out.reserve(list->size());
    for (const Json& element : *list) out.push_back(npm_day_point(element));
    return out;
}

void npm_download_worker(const Client& client, NpmSeriesWork& work) noexcept {
    for (;;) {
        std::optional<std::string> name;
        try {
            name = take_name(work);
        } catch (...) {
            return;  // the queue cannot be read: end rather than spin
        }
        if (!name) return;
        try {
            fetch_scoped(client, work, *name);
        } catch (...) {
            // This name gets no series; the others are still fetched.
        }
    }
}

void run_npm_workers(const Client& client, NpmSeriesWork& work, const NpmThreadStarter& start) {
    // jthreads join when they go out of scope, so no path leaves a worker running.
    std::jthread workers[kNpmWorkers];
    int started = 0;
    for (auto& worker : workers) {
        try {
            auto body = [&client, &work] { npm_download_worker(client, work); };
            worker = start ? start(body) : std::jthread(body);
            ++started;
        } catch (...) {
            // No thread for this share; the calling thread takes it below.
        }
    }
    if (started < kNpmWorkers) npm_download_worker(client, work);
    for (auto& worker : workers)
        if (worker.joinable()) worker.join();
}

SeriesMap npm_last_month_series(const Client& client, const std::vector<std::string>& names) {
    ScopedSplit split = split_scoped_names(names);
    // A name that is not a valid npm name has no downloads; leaving it out keeps it from
    // adding a path segment, a query or another name to the batch.
    const auto drop_invalid = [](std::vector<std::string>& list) {
        std::erase_if(list, [](const std::string& n) { return !is_valid_npm_name(n); });
    };
    drop_invalid(split.other);
    drop_invalid(split.scoped);

    NpmSeriesWork work;
    SeriesMap out;
    for (std::size_t i = 0; i < split.other.size(); i += kNpmBatchSize) {
        const auto first = split.other.begin() + static_cast<std::ptrdiff_t>(i);
        const auto last = split.other.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                    i + kNpmBatchSize, split.other.size()));
        fetch_batch(client, std::vector<std::string>(first, last), work.stop, out);
    }

    if (split.scoped.size() > kNpmScopedCap) split.scoped.resize(kNpmScopedCap);
    work.queue.assign(std::make_move_iterator(split.scoped.begin()),
                      std::make_move_iterator(split.scoped.end()));
    run_npm_workers(client, work);

    for (auto& [name, points] : work.results) out.insert_or_assign(name, std::move(points));
    return out;
}

}  // namespace qv
