/*
 * Carries out the app's abstract environment calls with the real clock, threads, files and
 * network. Apart from the clock, thread and repaint calls, the overrides hand over to free
 * functions declared elsewhere, and the network calls add the seams kept since construction. The
 * class is local, so other code gets it through the factory at the end, as a shared pointer to the
 * abstract base.
 */
#include <thread>

#include "app/app.h"
#include "platform/process.h"
#include "task.h"
#include "token.h"

namespace qv {
namespace {

// Real threads, files, keyring and network; the repaint requests come from the window shell.
class SystemEnv final : public AppEnv {
  public:
    SystemEnv(std::function<void()> repaint, std::function<void(std::chrono::seconds)> after,
              ClientSeams seams)
        : repaint_(std::move(repaint)), after_(std::move(after)), seams_(std::move(seams)) {}

    std::chrono::steady_clock::time_point now() override {
        return std::chrono::steady_clock::now();
    }
    // Only the start is guarded: std::thread throws when no thread can be created, and that
    // becomes an error text. An exception that leaves the job later ends the program, so a job
    // must catch its own.
    Status spawn(std::function<void()> job) override {
        try {
            // Nothing waits for a worker: it ends after sending its one message.
            std::thread(std::move(job)).detach();
            return ok_status();
        } catch (const std::exception& e) {
            return Error{e.what()};
        }
    }
    // An empty std::function throws when called, so without a callback the request does nothing.
    void repaint() override {
        if (repaint_) repaint_();
    }
    void repaint_after(std::chrono::seconds delay) override {
        if (after_) after_(delay);
    }
    // The qv:: is needed: inside the class the plain name finds the member, which would call
    // itself without end.
    Store load_store() override { return qv::load_store(); }
    History load_history() override { return qv::load_history(); }
    Settings load_settings() override { return qv::load_settings(); }
    std::optional<std::string> load_token() override { return qv::load_token(); }
    Status save_store(Store& store) override { return qv::save_store(store); }
    Status save_history(const History& h) override { return qv::save_history(h); }
    Status save_settings(const Settings& s) override { return qv::save_settings(s); }
    Status save_token(const std::string& t) override { return qv::save_token(t); }
    Status delete_saved_token() override { return qv::delete_saved_token(); }
    Result<Report> fetch_report(Site site, Kind kind, const std::string& query,
                                const std::optional<std::string>& token) override {
        return qv::fetch_report(site, kind, query, token, seams_);
    }
    Result<Viewer> github_whoami(const std::string& token) override {
        return qv::github_whoami(token, seams_);
    }
    Result<RateLimit> github_rate_limit(const std::optional<std::string>& token) override {
        return qv::github_rate_limit(token, seams_);
    }
    Result<std::string> program_path() override { return current_program_path(); }
    Status run_schtasks(const std::vector<std::string>& args) override {
        return qv::run_schtasks(args);
    }

  private:
    std::function<void()> repaint_;
    std::function<void(std::chrono::seconds)> after_;
    // Worker threads may read this at the same time without a lock, so it must not change after
    // construction.
    ClientSeams seams_;
};

}  // namespace

std::shared_ptr<AppEnv> make_system_env(std::function<void()> repaint,
                                        std::function<void(std::chrono::seconds)> repaint_after,
                                        ClientSeams seams) {
    return std::make_shared<SystemEnv>(std::move(repaint), std::move(repaint_after),
                                       std::move(seams));
}

}  // namespace qv
