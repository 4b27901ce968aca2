#pragma once
// Daily downloads over the last month for many npm packages at once: unscoped names in
// comma-joined batches on the calling thread, scoped names one by one on three workers.

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "api/http.h"
#include "report.h"

namespace qv {

inline constexpr std::string_view kNpmRegistry = "https://registry.npmjs.org";
inline constexpr std::string_view kNpmDownloads = "https://api.npmjs.org";
inline constexpr std::string_view kNpmWeb = "https://www.npmjs.com";

inline constexpr std::size_t kNpmBatchSize = 128;
inline constexpr std::size_t kNpmScopedCap = 300;
inline constexpr int kNpmWorkers = 3;

// Package name to its daily points in reply order; a name without a series is absent.
using SeriesMap = std::map<std::string, std::vector<DayPoint>>;

struct ScopedSplit {
    std::vector<std::string> scoped;  // names starting with "@"
    std::vector<std::string> other;   // everything else, the empty name included
};

[[nodiscard]] ScopedSplit split_scoped_names(const std::vector<std::string>& names);

// A name that can stand in a URL path as it is: one segment of the characters that
// JavaScript's encodeURIComponent keeps, or "@scope/name" of two such segments; never
// "." or "..". Every name the registry accepts passes, legacy capitals included.
[[nodiscard]] bool is_valid_npm_name(std::string_view name);
// The name as it goes into a URL path: unchanged when valid; otherwise encoded whole, so
// that it can only name a package that does not exist, never another endpoint or query.
[[nodiscard]] std::string npm_name_path(std::string_view name);

[[nodiscard]] DayPoint npm_day_point(const Json& element);
// The "downloads" list of a range reply, or nothing when it is no list.
[[nodiscard]] std::optional<std::vector<DayPoint>> npm_day_points(const Json& reply);

// What the workers of one call share besides the client and the reply cache.
struct NpmSeriesWork {
    std::mutex queue_mutex;
    std::deque<std::string> queue;  // scoped names still to fetch
    std::atomic<bool> stop{false};  // set once a request meets the rate-limit text
    std::mutex results_mutex;
    std::vector<std::pair<std::string, std::vector<DayPoint>>> results;
};

// Starts one worker thread; may throw std::system_error. Replaced only by tests.
using NpmThreadStarter = std::function<std::jthread(std::function<void()>)>;

// Takes names off the queue until it is empty. Never throws.
void npm_download_worker(const Client& client, NpmSeriesWork& work) noexcept;
// Runs three workers over the queue and returns once all have ended. A worker that cannot
// be started has its share taken by the calling thread.
void run_npm_workers(const Client& client, NpmSeriesWork& work, const NpmThreadStarter& start = {});

[[nodiscard]] SeriesMap npm_last_month_series(const Client& client,
                                              const std::vector<std::string>& names);

}  // namespace qv
