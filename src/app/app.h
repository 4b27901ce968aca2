#pragma once
// The window's state and everything that changes it: worker results drained at the start
// of a frame, and the one user action carried out at its end. No drawing happens here.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "api/fetch.h"
#include "app/worker_channel.h"
#include "history.h"
#include "report.h"
#include "result.h"
#include "settings.h"
#include "site.h"
#include "track.h"

namespace qv {

enum class View { Search = 0, Following = 1, History = 2, Token = 3 };

using Sources = std::array<bool, 4>;  // indexed by Site number

struct SearchRequest {
    std::string query;  // as typed
    Sources sources{};
    Kind kind = Kind::User;
    bool operator==(const SearchRequest&) const = default;
};

struct SlotLoading {
    bool operator==(const SlotLoading&) const = default;
};
struct SlotDone {
    Report report;
    bool operator==(const SlotDone&) const = default;
};
struct SlotFailed {
    std::string error;
    bool operator==(const SlotFailed&) const = default;
};
using SlotState = std::variant<SlotLoading, SlotDone, SlotFailed>;

struct SiteSlot {
    SlotState state;
    Site site = Site::GitHub;
};

struct TokenCheck {
    std::string token;
    Viewer viewer;
    RateLimit rate_limit;
};

namespace msg {
struct SearchDone {
    Result<Report> result;
    uint64_t generation = 0;
    Site site = Site::GitHub;
};
struct Refreshed {
    std::string key;
    Result<Report> result;
    bool new_follow = false;
};
struct TokenChecked {
    Result<TokenCheck> result;
    bool save = false;
};
struct LimitsFetched {
    Result<RateLimit> result;
};
}  // namespace msg

using WorkerMsg =
    std::variant<msg::SearchDone, msg::Refreshed, msg::TokenChecked, msg::LimitsFetched>;

namespace act {
struct RunSearch {
    SearchRequest request;
};
struct ToggleFollow {
    Site site;
};
struct Unfollow {
    std::string key;
};
struct Refresh {
    std::vector<Followed> jobs;
};
struct ShowMetric {
    std::string key;
    std::string metric;
};
struct FollowMeEverywhere {};
struct RemoveHistory {
    std::size_t index;
};
struct ClearHistory {};
struct OpenToken {};
struct MoveMenuItem {
    std::size_t from, to;
};
struct MoveFollowed {
    std::size_t from, to;
};
struct ConnectToken {
    std::string text;
};
struct DisconnectToken {};
}  // namespace act

using Action =
    std::variant<act::RunSearch, act::ToggleFollow, act::Unfollow, act::Refresh, act::ShowMetric,
                 act::FollowMeEverywhere, act::RemoveHistory, act::ClearHistory, act::OpenToken,
                 act::MoveMenuItem, act::MoveFollowed, act::ConnectToken, act::DisconnectToken>;

// What the state reaches the outside world through, so frames and actions can be driven
// in tests without a window, threads, files or a keyring.
class AppEnv {
  public:
    virtual ~AppEnv() = default;

    [[nodiscard]] virtual std::chrono::steady_clock::time_point now() = 0;
    // Runs the job on a thread of its own. A failure to start it is an error text.
    [[nodiscard]] virtual Status spawn(std::function<void()> job) = 0;
    // Safe from any thread: makes the GUI run a frame soon.
    virtual void repaint() = 0;
    // Asks for a frame no later than the delay from now.
    virtual void repaint_after(std::chrono::seconds delay) = 0;

    [[nodiscard]] virtual Store load_store() = 0;
    [[nodiscard]] virtual History load_history() = 0;
    [[nodiscard]] virtual Settings load_settings() = 0;
    [[nodiscard]] virtual std::optional<std::string> load_token() = 0;
    [[nodiscard]] virtual Status save_store(Store& store) = 0;
    [[nodiscard]] virtual Status save_history(const History& history) = 0;
    [[nodiscard]] virtual Status save_settings(const Settings& settings) = 0;
    [[nodiscard]] virtual Status save_token(const std::string& token) = 0;
    [[nodiscard]] virtual Status delete_saved_token() = 0;

    // The network calls of the workers; run on worker threads.
    [[nodiscard]] virtual Result<Report> fetch_report(Site site, Kind kind,
                                                      const std::string& query,
                                                      const std::optional<std::string>& token) = 0;
    [[nodiscard]] virtual Result<Viewer> github_whoami(const std::string& token) = 0;
    [[nodiscard]] virtual Result<RateLimit> github_rate_limit(
        const std::optional<std::string>& token) = 0;

    // The background task of the settings window, run on the GUI thread: the running
    // program's full path, and one scheduled-task command (run_schtasks).
    [[nodiscard]] virtual Result<std::string> program_path() = 0;
    [[nodiscard]] virtual Status run_schtasks(const std::vector<std::string>& args) = 0;
};

// The Following page's store-derived values; owned here, built and read by the page only.
class FollowingCache;

// The production environment: real threads, files, keyring and network.
// `repaint` and `repaint_after` come from the window shell.
[[nodiscard]] std::shared_ptr<AppEnv> make_system_env(
    std::function<void()> repaint, std::function<void(std::chrono::seconds)> repaint_after,
    ClientSeams seams = {});

struct App {
    std::shared_ptr<AppEnv> env;
    std::shared_ptr<Channel<WorkerMsg>> worker_channel = std::make_shared<Channel<WorkerMsg>>();

    std::string query_text;
    Kind kind = Kind::User;
    Sources sources{true, true, true, true};
    std::optional<SearchRequest> current_search;
    std::vector<SearchRequest> back_stack;
    uint64_t generation = 0;
    std::vector<SiteSlot> results;
    std::size_t selected_tab = 0;
    std::string items_filter;
    Store store;
    // Moves on with every save of the store, and so with every change of it (each change is
    // saved at once, and a save may merge in what another process recorded): the pages' values
    // worked out from the store are dropped when it moves. Code that changes `store` without
    // persist_store moves it too.
    std::uint64_t store_revision = 0;
    std::shared_ptr<FollowingCache> following_cache;
    History search_history;
    Settings settings;
    std::string token;
    std::string token_input;
    bool token_check_running = false;
    std::optional<std::string> token_status;
    std::optional<Viewer> viewer;
    std::optional<RateLimit> rate_limit;
    std::set<std::string> in_flight;
    std::map<std::string, std::string> chart_metric;
    std::optional<std::chrono::steady_clock::time_point> last_refresh;
    View view = View::Search;
    std::optional<std::string> status;
    bool status_is_error = false;
    bool settings_open = false;
    bool sidebar_open = false;
    bool first_frame_done = false;

    App() = default;
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    ~App() { worker_channel->close(); }

    void set_status(std::string text, bool is_error) {
        status = std::move(text);
        status_is_error = is_error;
    }
};

// Loads the store, the token, the history and the settings, in that order. Never fails.
[[nodiscard]] std::unique_ptr<App> create_app(std::shared_ptr<AppEnv> env);

// Steps 1 to 5 of a frame: drain the channel (saving once when asked), the automatic
// refresh, the 30-minute repaint request and the start-up token check.
void frame_begin(App& app);
// The end of a frame: carries out the action the panels returned, if any.
void frame_end(App& app, std::optional<Action> action);

[[nodiscard]] bool drain_messages(App& app);
void apply_message(App& app, WorkerMsg msg, bool& save);
void perform_action(App& app, Action action);

void start_search(App& app, SearchRequest request, bool record);
void start_refresh(App& app, const std::vector<Followed>& jobs, bool new_follow);
void start_token_check(App& app, std::string token, bool save);
void start_rate_limit_fetch(App& app);

void persist_store(App& app);
void persist_history(App& app);

// The side panel's action wins over the central panel's.
[[nodiscard]] std::optional<Action> first_action(std::optional<Action> side,
                                                 std::optional<Action> central);

// Takes the element out at `from` and puts it back before the element that was at `to`.
template <class T>
void move_element(std::vector<T>& list, std::size_t from, std::size_t to) {
    if (from >= list.size()) return;
    T item = std::move(list[from]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(from));
    std::size_t at = from < to ? to - 1 : to;
    if (at > list.size()) at = list.size();
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
}

inline constexpr std::chrono::seconds kRefreshEvery{1800};

}  // namespace qv
