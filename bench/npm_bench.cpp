// How long an npm maintainer report of 1,000 packages takes once every reply is in the reply
// cache, against parsing the replies' bytes with nlohmann alone.
//   build/bench/npm_bench [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "api/npm.h"
#include "fake_services.h"
#include "npm_fakes.h"

namespace {

using qv::Json;
using qv::test::FakeReply;
using qv::test::FakeRequest;

constexpr std::size_t kPackages = 1000;
const std::string kUser = "bench";

// The maintainer's replies, served once by the fake services and kept by the reply cache.
struct Canned {
    // Declared before client, which is built from its seams: members are initialised in this order
    // and destroyed in reverse.
    qv::test::FakeServices fake;
    qv::Client client = qv::new_client(std::nullopt, fake.seams());
    // Guards bodies, since the fallback can be called from several worker threads at once.
    std::mutex mutex;
    std::vector<std::string> bodies;  // every reply the report was built from
    std::size_t requests_after_warming = 0;
    std::string error;

    Canned() {
        // Every tenth package is scoped, so the workers run as well as the batches.
        const auto name_of = [](std::size_t i) {
            return (i % 10 == 0 ? "@bench/pkg-" : "pkg-") + std::to_string(i);
        };
        auto handler = qv::test::npm_maintainer_handler(
            kUser, static_cast<double>(kPackages),
            [=](std::size_t from) {
                std::vector<Json> out;
                // A page holds at most 250 names: from 750 gives 750 to 999, and from 1000 on the
                // loop does not run, so the page is empty.
                for (std::size_t i = from; i < std::min(from + 250, kPackages); ++i)
                    out.push_back(qv::test::npm_search_object(
                        name_of(i), {kUser}, static_cast<double>(i), 4.0 * static_cast<double>(i)));
                return out;
            },
            qv::test::npm_range_handler([](const std::string& n) {
                return std::optional<double>(static_cast<double>(n.size()));
            }));
        // Captures this, so the object must stay where it was built; canned() holds it as a
        // static. The handler runs before the lock is taken, and the lock covers only the copying
        // of the body.
        fake.set_fallback([this, handler](const FakeRequest& req) {
            FakeReply r = handler(req);
            std::lock_guard lock(mutex);
            bodies.push_back(r.body);
            return r;
        });
        // This first report fills the client's reply cache and, through the fallback, bodies. A
        // constructor returns nothing, so a failure is left in error for the benchmark to report.
        auto warm = qv::fetch_npm_user(client, kUser);
        if (!warm)
            error = warm.error();
        else if (warm.value().rows.size() != kPackages || warm.value().note)
            error = "unexpected warm-up report";
        // Taken after the warm-up, as the baseline for spotting a later request that went past the
        // cache.
        requests_after_warming = fake.requests().size();
    }

    [[nodiscard]] std::size_t total_bytes() const {
        std::size_t n = 0;
        for (const auto& b : bodies) n += b.size();
        return n;
    }
    [[nodiscard]] const std::string& largest() const {
        return *std::max_element(bodies.begin(), bodies.end(),
                                 [](const auto& a, const auto& b) { return a.size() < b.size(); });
    }
};

// Built on the first call, so the warm-up runs once, outside the timed loops, and the benchmarks
// and their repetitions share one cache.
Canned& canned() {
    static Canned c;
    return c;
}

void BM_MaintainerReportFromCache(benchmark::State& state) {
    Canned& c = canned();
    if (!c.error.empty()) return state.SkipWithError(c.error.c_str());
    for (auto _ : state) {
        auto report = qv::fetch_npm_user(c.client, kUser);
        benchmark::DoNotOptimize(report);
    }
    // Compared after the loop, so that the check costs no measured time; one extra request would
    // mean the timing included a fetch.
    if (c.fake.requests().size() != c.requests_after_warming)
        state.SkipWithError("a reply did not come from the cache");
    // Bytes of one full set of replies per iteration, the same measure as in BM_ParseAllReplies,
    // so the two throughputs compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.total_bytes()));
    state.counters["replies"] = static_cast<double>(c.bodies.size());
}

void BM_ParseLargestReply(benchmark::State& state) {
    const std::string& body = canned().largest();
    for (auto _ : state) {
        // No callback and no exceptions: malformed text would give a discarded value instead of a
        // throw.
        auto value = Json::parse(body, nullptr, false);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
    state.counters["bytes"] = static_cast<double>(body.size());
}

void BM_ParseAllReplies(benchmark::State& state) {
    const Canned& c = canned();
    for (auto _ : state)
        for (const auto& body : c.bodies) {
            auto value = Json::parse(body, nullptr, false);
            benchmark::DoNotOptimize(value);
        }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.total_bytes()));
    state.counters["bytes"] = static_cast<double>(c.total_bytes());
}

BENCHMARK(BM_MaintainerReportFromCache)->Unit(benchmark::kMicrosecond)->Repetitions(9);
BENCHMARK(BM_ParseLargestReply)->Unit(benchmark::kMicrosecond)->Repetitions(9);
BENCHMARK(BM_ParseAllReplies)->Unit(benchmark::kMicrosecond)->Repetitions(9);

// Keeps the median real time of each benchmark (or its one run without repetitions).
class MedianReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // The bare function name, without the suffixes the library adds for options such as
            // repetitions, so main can look it up as written.
            const std::string& name = run.run_name.function_name;
            // The multiplier is units per second: a time of 2 in milliseconds becomes 2 * 1e6 /
            // 1e3 = 2000 us.
            const double us =
                run.GetAdjustedRealTime() * 1e6 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                median_us[name] = us;
            else if (run.run_type == Run::RT_Iteration && run.repetitions <= 1)
                median_us.emplace(name, us);
        }
    }
    std::map<std::string, double> median_us;
};

}  // namespace

int main(int argc, char** argv) {
    // Comes before anything that can start a thread or a transfer, as libcurl's global setup
    // requires.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto& m = reporter.median_us;
    const auto report = m.find("BM_MaintainerReportFromCache");
    const auto parse = m.find("BM_ParseAllReplies");
    // A benchmark filter can leave either name out, and then no comparison is printed; the last
    // test keeps the division below from a zero.
    if (report != m.end() && parse != m.end() && parse->second > 0) {
        const Canned& c = canned();
        std::printf("\nmaintainer report, %zu packages, %zu cached replies of %zu bytes: %.1f us\n",
                    kPackages, c.bodies.size(), c.total_bytes(), report->second);
        std::printf("parsing the same bytes with nlohmann: %.1f us\n", parse->second);
        std::printf("report building / bare parsing: %.3f\n", report->second / parse->second);
    }
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
