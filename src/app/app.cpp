/*
 * Runs the app's state machine: frames and user actions change App on the calling thread, while
 * slow requests run in workers. A worker gets copies of its inputs and answers through the worker
 * channel, so App itself is not shared with it. frame_begin drains that channel before it starts
 * timed refreshes, and frame_end carries out the action the frame produced. Replies can arrive
 * late or out of order, so a search reply carries a generation number and a refresh reply carries
 * its item key. Changes to the store are written out through persist_store.
 */
#include "app/app.h"

#include <exception>

#include "text.h"

namespace qv {
namespace {

std::string spawn_failure(const std::string& why) {
    return "Could not start a worker: " + why;
}

// Starts one worker. It owns copies of its inputs, catches every failure and sends exactly
// one message; when no thread can be started, that message is sent from here instead.
template <class Work>
void run_worker(App& app, Work work, std::function<WorkerMsg(std::string)> on_failure) {
    // The job captures these handles rather than App, so it needs nothing from App once it is
    // running.
    auto channel = app.worker_channel;
    auto env = app.env;
    auto job = [channel, env, work = std::move(work), on_failure]() mutable {
        std::optional<WorkerMsg> out;
        try {
            out.emplace(work(*env));
        } catch (const std::exception& e) {
            out.emplace(on_failure(e.what()));
        } catch (...) {
            out.emplace(on_failure("unknown failure"));
        }
        // The message goes in before the repaint request, so the frame this wakes finds it when it
        // drains the channel.
        channel->send(std::move(*out));
        env->repaint();
    };
    // on_failure was copied into the job, not moved, so it is still usable below if the start
    // fails.
    Status started = app.env->spawn(std::move(job));
    if (!started) app.worker_channel->send(on_failure(spawn_failure(started.error())));
}

// App keeps "no token" as an empty string, while the requests expect an absent optional; this
// turns one into the other.
std::optional<std::string> token_arg(const std::string& token) {
    if (token.empty()) return std::nullopt;
    return token;
}

}  // namespace

std::unique_ptr<App> create_app(std::shared_ptr<AppEnv> env) {
    auto app = std::make_unique<App>();
    app->env = std::move(env);
    app->store = app->env->load_store();
    app->token = app->env->load_token().value_or("");
    app->search_history = app->env->load_history();
    app->settings = app->env->load_settings();
    app->view = app->store.followed.empty() ? View::Search : View::Following;
    return app;
}

// The revision rises before the save and whatever its outcome, because the store in memory may
// have changed even if writing it fails.
void persist_store(App& app) {
    ++app.store_revision;
    Status saved = app.env->save_store(app.store);
    if (!saved) app.set_status("Could not save followed list: " + saved.error(), true);
}

void persist_history(App& app) {
    Status saved = app.env->save_history(app.search_history);
    if (!saved) app.set_status("Could not save history: " + saved.error(), true);
}

// A blank query or a request with no source selected changes nothing. With record false, neither
// the back stack nor the history is touched, and the current search is simply replaced.
void start_search(App& app, SearchRequest request, bool record) {
    if (trim_unicode(request.query).empty()) return;
    bool any = false;
    for (bool s : request.sources) any = any || s;
    if (!any) return;

    if (record && app.current_search) {
        app.back_stack.push_back(std::move(*app.current_search));
        app.current_search.reset();
    }
    app.view = View::Search;
    // Outdates every search still running: if this goes from 4 to 5, a reply stamped 4 is dropped
    // by apply_message and cannot fill a slot of the new search.
    app.generation += 1;
    app.query_text = request.query;
    app.kind = request.kind;
    app.sources = request.sources;
    app.selected_tab = 0;
    app.items_filter.clear();
    app.results.clear();
    for (Site site : kAllSites) {
        // sources is indexed by the numeric value of Site, so its order has to match that enum.
        if (!request.sources[static_cast<size_t>(site)]) continue;
        // Slots keep the order of kAllSites however the replies arrive, since apply_message finds
        // a slot by its site.
        app.results.push_back(SiteSlot{SlotLoading{}, site});
        const uint64_t generation = app.generation;
        run_worker(
            app,
            [site, kind = request.kind, query = request.query, token = app.token,
             generation](AppEnv& env) -> WorkerMsg {
                // A failed fetch travels inside the result as an ordinary error; only an exception
                // or a failed start takes the second callback.
                return msg::SearchDone{env.fetch_report(site, kind, query, token_arg(token)),
                                       generation, site};
            },
            [site, generation](std::string e) -> WorkerMsg {
                return msg::SearchDone{Error{std::move(e)}, generation, site};
            });
    }
    if (record) {
        add_to_history(app.search_history, request.kind, request.query, request.sources);
        persist_history(app);
    }
    // Moved last, because the workers' copies and the history entry above are still read from
    // request.
    app.current_search = std::move(request);
}

// A key stays in in_flight from here until its Refreshed message is applied, so an item has at
// most one refresh running and a duplicate in jobs is skipped. This relies on run_worker sending a
// message on failure too; without one the key would block later refreshes.
void start_refresh(App& app, const std::vector<Followed>& jobs, bool new_follow) {
    for (const Followed& job : jobs) {
        std::string key = item_key(job.source, job.kind, job.query);
        if (app.in_flight.count(key)) continue;
        app.in_flight.insert(key);
        run_worker(
            app,
            [key, new_follow, site = job.source, kind = job.kind, query = job.query,
             token = app.token](AppEnv& env) -> WorkerMsg {
                return msg::Refreshed{key, env.fetch_report(site, kind, query, token_arg(token)),
                                      new_follow};
            },
            [key, new_follow](std::string e) -> WorkerMsg {
                return msg::Refreshed{key, Error{std::move(e)}, new_follow};
            });
    }
}

// save is true for a token the user has just entered and false for re-checking the one already
// loaded; apply_message treats both success and failure differently for the two.
void start_token_check(App& app, std::string token, bool save) {
    app.token_check_running = true;
    app.token_status.reset();
    run_worker(
        app,
        [token, save](AppEnv& env) -> WorkerMsg {
            auto who = env.github_whoami(token);
            if (!who) return msg::TokenChecked{Error{who.error()}, save};
            auto limits = env.github_rate_limit(token);
            // Only the identity lookup decides whether the check succeeds. If the limits cannot be
            // read, a default RateLimit is used and the token is still accepted.
            TokenCheck check{token, std::move(who.value()), limits ? limits.value() : RateLimit{}};
            return msg::TokenChecked{std::move(check), save};
        },
        [save](std::string e) -> WorkerMsg {
            return msg::TokenChecked{Error{std::move(e)}, save};
        });
}

void start_rate_limit_fetch(App& app) {
    run_worker(
        app,
        [token = app.token](AppEnv& env) -> WorkerMsg {
            return msg::LimitsFetched{env.github_rate_limit(token_arg(token))};
        },
        [](std::string e) -> WorkerMsg { return msg::LimitsFetched{Error{std::move(e)}}; });
}

// save is only ever raised here, never cleared, so the caller sets it to false before the first
// message.
void apply_message(App& app, WorkerMsg message, bool& save) {
    if (auto* m = std::get_if<msg::SearchDone>(&message)) {
        if (m->generation != app.generation) return;
        // The reply names neither kind nor query, so the key comes from the current search, which
        // start_search sets along with the generation compared above.
        if (m->result && app.current_search) {
            const std::string key =
                item_key(m->site, app.current_search->kind, app.current_search->query);
            // Has to come before the slot update below, which moves the report out of the message.
            if (record_snapshot(app.store, key, m->result.value())) save = true;
        }
        for (SiteSlot& slot : app.results) {
            if (slot.site != m->site) continue;
            if (m->result)
                slot.state = SlotDone{std::move(m->result.value())};
            else
                slot.state = SlotFailed{m->result.error()};
            break;
        }
    } else if (auto* r = std::get_if<msg::Refreshed>(&message)) {
        // Released on success and failure alike, so the item can be refreshed again.
        app.in_flight.erase(r->key);
        if (!r->result && r->new_follow) {
            // A name that fails on a service is not followed there.
            if (const Followed* item = find_item(app.store, r->key))
                app.set_status("Not following " + item->query + " on " +
                                   std::string(site_label(item->source)) + ": " + r->result.error(),
                               false);
            unfollow_item(app.store, r->key);
        } else {
            // Errors are passed on as well: a failed refresh of an item that was already followed
            // does not unfollow it here.
            record_fetch(app.store, r->key, r->result);
        }
        save = true;
    } else if (auto* t = std::get_if<msg::TokenChecked>(&message)) {
        app.token_check_running = false;
        if (!t->result) {
            const std::string& e = t->result.error();
            // The token in use is dropped only when a re-check fails with a text containing "401".
            // A timeout during a re-check, or any failure of a newly entered token, just shows the
            // error and leaves app.token as it was.
            if (t->save || e.find("401") == std::string::npos) {
                app.token_status = e;
            } else {
                app.token.clear();  // forgotten for this run only; the credential stays
                app.token_status =
                    "Your saved GitHub token stopped working. " + e + " Connect again.";
            }
            return;
        }
        TokenCheck& check = t->result.value();
        if (t->save) {
            Status stored = app.env->save_token(check.token);
            if (!stored)
                app.token_status = "Connected, but couldn't save the token: " + stored.error();
        }
        // Reached even when saving failed, so the token works for this run. It is taken from the
        // message because a newly entered token is not in app.token until its check succeeds.
        app.token = check.token;
        app.token_input.clear();
        app.viewer = check.viewer;
        app.rate_limit = check.rate_limit;
    } else if (auto* l = std::get_if<msg::LimitsFetched>(&message)) {
        if (l->result) app.rate_limit = l->result.value();
    }
}

// Returns whether the store needs saving, so that five replies waiting together cost one save
// instead of five.
bool drain_messages(App& app) {
    bool save = false;
    while (auto message = app.worker_channel->try_recv())
        apply_message(app, std::move(*message), save);
    return save;
}

namespace {

// Only sites where the name was not yet followed are fetched. The refresh is marked as a new
// follow, so apply_message unfollows the name again on a site where the fetch fails.
void follow_me_everywhere(App& app) {
    const std::string name = trim_unicode(app.store.my_username);
    if (name.empty()) return;
    std::vector<Followed> jobs;
    for (Site site : kAllSites) {
        if (!follow_item(app.store, site, Kind::User, name)) continue;
        // The item is copied, since a later follow_item may change the list this pointer leads
        // into.
        if (const Followed* item = find_item(app.store, item_key(site, Kind::User, name)))
            jobs.push_back(*item);
    }
    persist_store(app);
    if (jobs.empty()) app.set_status("Already following " + name + " everywhere.", false);
    start_refresh(app, jobs, true);
}

void toggle_follow(App& app, Site site) {
    if (!app.current_search) return;
    const Kind kind = app.current_search->kind;
    const std::string query = app.current_search->query;
    const std::string key = item_key(site, kind, query);
    if (find_item(app.store, key)) {
        unfollow_item(app.store, key);
    } else {
        (void)follow_item(app.store, site, kind, query);
        // A report already on screen is recorded at once, without a new request. If the slot is
        // still loading there is nothing to record yet, and apply_message offers the report to the
        // store when it arrives.
        for (const SiteSlot& slot : app.results) {
            if (slot.site != site) continue;
            if (const auto* done = std::get_if<SlotDone>(&slot.state))
                (void)record_snapshot(app.store, key, done->report);
            break;
        }
    }
    persist_store(app);
}

}  // namespace

// The branch is chosen at compile time from the action's type; a type without a branch would
// compile and do nothing.
void perform_action(App& app, Action action) {
    std::visit(
        [&app](auto& a) {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, act::RunSearch>) {
                start_search(app, std::move(a.request), true);
            } else if constexpr (std::is_same_v<A, act::ToggleFollow>) {
                toggle_follow(app, a.site);
            } else if constexpr (std::is_same_v<A, act::Unfollow>) {
                unfollow_item(app.store, a.key);
                persist_store(app);
            } else if constexpr (std::is_same_v<A, act::Refresh>) {
                start_refresh(app, a.jobs, false);
            } else if constexpr (std::is_same_v<A, act::ShowMetric>) {
                app.chart_metric[a.key] = a.metric;
            } else if constexpr (std::is_same_v<A, act::FollowMeEverywhere>) {
                follow_me_everywhere(app);
            } else if constexpr (std::is_same_v<A, act::RemoveHistory>) {
                remove_history_entry(app.search_history, a.index);
                persist_history(app);
            } else if constexpr (std::is_same_v<A, act::ClearHistory>) {
                clear_history(app.search_history);
                persist_history(app);
            } else if constexpr (std::is_same_v<A, act::OpenToken>) {
                app.view = View::Token;
                start_rate_limit_fetch(app);
            } else if constexpr (std::is_same_v<A, act::MoveMenuItem>) {
                move_element(app.settings.menu, a.from, a.to);
                Status saved = app.env->save_settings(app.settings);
                if (!saved) app.set_status("Could not save settings: " + saved.error(), true);
            } else if constexpr (std::is_same_v<A, act::MoveFollowed>) {
                move_element(app.store.followed, a.from, a.to);
                persist_store(app);
            } else if constexpr (std::is_same_v<A, act::ConnectToken>) {
                std::string token = trim_unicode(a.text);
                if (!token.empty()) start_token_check(app, std::move(token), true);
            } else if constexpr (std::is_same_v<A, act::DisconnectToken>) {
                Status removed = app.env->delete_saved_token();
                if (!removed)
                    app.token_status = "Couldn't remove the saved token: " + removed.error();
                app.token.clear();
                app.viewer.reset();
                // Started after the token is cleared, because the worker copies app.token and
                // should ask for the limits without one.
                start_rate_limit_fetch(app);
            }
        },
        action);
}

void frame_begin(App& app) {
    if (drain_messages(app)) persist_store(app);

    const auto now = app.env->now();
    // True on the first frame, when no refresh has been made yet. Elapsed time is cut to whole
    // seconds, so with an interval of 60 seconds, 59.9 counts as 59 and waits.
    if (!app.last_refresh || std::chrono::duration_cast<std::chrono::seconds>(
                                 now - *app.last_refresh) >= kRefreshEvery) {
        app.last_refresh = now;
        start_refresh(app, items_missing_today(app.store.followed, today_text()), false);
    }
    // Asks for another frame even without input, so the check above also comes round while the app
    // is idle.
    app.env->repaint_after(kRefreshEvery);

    // Checks the loaded token once per run, with save false as it need not be stored again.
    if (!app.first_frame_done) {
        app.first_frame_done = true;
        if (!app.token.empty()) start_token_check(app, app.token, false);
    }
}

void frame_end(App& app, std::optional<Action> action) {
    if (action) perform_action(app, std::move(*action));
}

// When both panels produce an action in the same frame, the side one wins and the central one is
// dropped.
std::optional<Action> first_action(std::optional<Action> side, std::optional<Action> central) {
    return side ? std::move(side) : std::move(central);
}

}  // namespace qv
