/*
 * Implements AppEnv in memory, so that a test can drive the window's state one step at a time and
 * look at each call it made. Spawned work lands in a queue and runs on the thread that calls one
 * of the run methods. Loads hand out the stored fields, and successful saves of the store, history
 * and settings write them back. Service calls go to functions a test can replace. Nothing here is
 * locked, so a test must keep to one thread.
 */
#pragma once
// A stand-in for the world outside the window's state: workers wait in a queue until the test
// runs them, files and the keyring are fields, the clock stands still until moved.

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"

namespace qv::test {

// Runs nothing by itself: the test decides when (and in which order) workers run.
class FakeAppEnv : public AppEnv {
  public:
    std::chrono::steady_clock::time_point clock{std::chrono::hours(1)};
    std::deque<std::function<void()>> jobs;
    bool refuse_threads = false;
    int repaints = 0;
    std::vector<std::chrono::seconds> delayed;
    Store stored_store;
    History stored_history;
    Settings stored_settings;
    std::optional<std::string> stored_token;
    int store_saves = 0, history_saves = 0, settings_saves = 0;
    // While set, saves of the store, history and settings still raise their counters but return
    // this text and leave the stored copy as it was. Token saves and deletes do not look at it.
    std::optional<std::string> fail_saves;
    std::vector<std::string> saved_tokens;
    int token_deletes = 0;
    std::function<Result<Report>(Site, Kind, const std::string&, const std::optional<std::string>&)>
        fetch = [](Site, Kind, const std::string& q, const std::optional<std::string>&) {
            Report r;
            r.title = q;
            r.url = "https://example/" + q;
            r.stats.push_back(make_stat("Stars", "5"));
            return Result<Report>(std::move(r));
        };
    std::function<Result<Viewer>(const std::string&)> whoami = [](const std::string&) {
        return Result<Viewer>(Viewer{"me", "Me", "https://github.com/me"});
    };
    std::function<Result<RateLimit>(const std::optional<std::string>&)> limits =
        [](const std::optional<std::string>&) {
            return Result<RateLimit>(RateLimit{1, 2, 3, 4});
        };
    // One entry for each fetch_report call, nullopt where it carried no token. The calls for the
    // viewer and the rate limit are not listed.
    std::vector<std::optional<std::string>> tokens_used;
    // The background task: the program's path as the platform tells it, the commands run.
    Result<std::string> own_path = std::string("/opt/Quorvane App/quorvane");
    std::vector<std::vector<std::string>> schtasks_runs;
    std::optional<std::string> fail_schtasks;

    std::chrono::steady_clock::time_point now() override { return clock; }
    Status spawn(std::function<void()> job) override {
        // The refused job is dropped, not queued, so a later run_all will not run it.
        if (refuse_threads) return Error{"Resource temporarily unavailable"};
        jobs.push_back(std::move(job));
        return ok_status();
    }
    void repaint() override { ++repaints; }
    void repaint_after(std::chrono::seconds d) override { delayed.push_back(d); }
    Store load_store() override { return stored_store; }
    History load_history() override { return stored_history; }
    Settings load_settings() override { return stored_settings; }
    std::optional<std::string> load_token() override { return stored_token; }
    Status save_store(Store& s) override {
        ++store_saves;
        if (fail_saves) return Error{*fail_saves};
        stored_store = s;
        return ok_status();
    }
    Status save_history(const History& h) override {
        ++history_saves;
        if (fail_saves) return Error{*fail_saves};
        stored_history = h;
        return ok_status();
    }
    Status save_settings(const Settings& s) override {
        ++settings_saves;
        if (fail_saves) return Error{*fail_saves};
        stored_settings = s;
        return ok_status();
    }
    // Only notes the token: stored_token stays as the test set it, so load_token does not return
    // the one saved here. Deleting likewise just counts.
    Status save_token(const std::string& t) override {
        saved_tokens.push_back(t);
        return ok_status();
    }
    Status delete_saved_token() override {
        ++token_deletes;
        return ok_status();
    }
    Result<Report> fetch_report(Site s, Kind k, const std::string& q,
                                const std::optional<std::string>& t) override {
        tokens_used.push_back(t);
        return fetch(s, k, q, t);
    }
    Result<Viewer> github_whoami(const std::string& t) override { return whoami(t); }
    Result<RateLimit> github_rate_limit(const std::optional<std::string>& t) override {
        return limits(t);
    }
    Result<std::string> program_path() override { return own_path; }
    Status run_schtasks(const std::vector<std::string>& args) override {
        // Noted before the failure check, so a refused command is listed too.
        schtasks_runs.push_back(args);
        if (fail_schtasks) return Error{*fail_schtasks};
        return ok_status();
    }

    // Also runs jobs that the running ones spawn, until the queue is empty. Each job is taken off
    // the queue before it runs, so jobs holds just the waiting ones while it works.
    void run_all() {
        while (!jobs.empty()) {
            auto j = std::move(jobs.front());
            jobs.pop_front();
            j();
        }
    }
    // The queue must not be empty, as front() of an empty deque is undefined; the same holds for
    // run_last.
    void run_first() {
        auto j = std::move(jobs.front());
        jobs.pop_front();
        j();
    }
    // Lets a later worker finish before an earlier one: with A and B queued, run_last runs B, and
    // run_first then runs A.
    void run_last() {
        auto j = std::move(jobs.back());
        jobs.pop_back();
        j();
    }
};

}  // namespace qv::test
