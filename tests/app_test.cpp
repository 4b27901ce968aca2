/*
 * Runs the application core against a fake environment, without a window. A test fills the
 * environment, builds an App from it, starts searches or performs actions, then checks the App's
 * state and the environment's save counters. Background work waits in env->jobs until run_all or
 * run_last, and its results reach the App in the next frame_begin, so the usual order is act, run
 * jobs, frame_begin, expect. Several tests set last_refresh to the fake clock first, as a due
 * refresh would add jobs and saves of its own.
 */
#include "app/app.h"

#include <gtest/gtest.h>

#include <deque>

#include "fake_app_env.h"

using namespace qv;
using namespace std::chrono_literals;

namespace {

// The title is moved into r first, so the URL has to be built from r.title; the parameter is moved
// from by then.
Report report(std::string title, double stars = 5) {
    Report r;
    r.title = std::move(title);
    r.url = "https://example/" + r.title;
    r.stats.push_back(make_stat("Stars", fmt_thousands(stars)));
    return r;
}

using FakeEnv = qv::test::FakeAppEnv;

class AppTest : public ::testing::Test {
  protected:
    // The App takes its starting state from env, so anything in stored_store or stored_token must
    // be set before this call.
    std::unique_ptr<App> make() { return create_app(env); }
    std::shared_ptr<FakeEnv> env = std::make_shared<FakeEnv>();
};

// The flags follow site order: the first two are GitHub and npm, the third is PyPI. The default
// therefore queues two jobs per search.
SearchRequest request(std::string q, Sources s = {true, true, false, false},
                      Kind k = Kind::Package) {
    return SearchRequest{std::move(q), s, k};
}

// The lookup goes through item_key, which ignores case for npm packages: an item followed as
// "React" is found with "react". The result is null when the item is not followed.
const Followed* followed(const App& app, Site s, Kind k, const std::string& q) {
    return find_item(app.store, item_key(s, k, q));
}

}  // namespace

TEST_F(AppTest, StartsOnFollowingOnlyWithFollowedItems) {
    EXPECT_EQ(make()->view, View::Search);
    (void)follow_item(env->stored_store, Site::Npm, Kind::Package, "left-pad");
    // The view is chosen while the App is created, so a second one is needed to see the effect of
    // the followed item.
    auto app = make();
    EXPECT_EQ(app->view, View::Following);
    EXPECT_EQ(app->sources, (Sources{true, true, true, true}));
    EXPECT_EQ(app->kind, Kind::User);
    EXPECT_FALSE(app->sidebar_open);
}

TEST_F(AppTest, SearchFillsSlotsInSiteOrderAndDropsOldGenerations) {
    auto app = make();
    start_search(*app, request("  react "), true);
    ASSERT_EQ(app->results.size(), 2u);
    EXPECT_EQ(app->results[0].site, Site::GitHub);
    EXPECT_EQ(app->results[1].site, Site::Npm);
    EXPECT_EQ(app->generation, 1u);
    ASSERT_EQ(env->jobs.size(), 2u);
    EXPECT_EQ(app->search_history.entries.at(0).query, "react");  // trimmed in the history
    EXPECT_EQ(app->current_search->query, "  react ");            // untrimmed elsewhere

    // The npm worker finishes first; then a newer search makes the GitHub one stale.
    env->run_last();
    // A finished job changes no slot by itself; its result is applied here. The npm job was queued
    // last, so slot 1 is done while slot 0 still loads.
    frame_begin(*app);
    EXPECT_TRUE(std::holds_alternative<SlotDone>(app->results[1].state));
    EXPECT_TRUE(std::holds_alternative<SlotLoading>(app->results[0].state));

    // This search leaves a single slot for PyPI while the old GitHub job is still queued. run_all
    // runs both, and without the generation check the late "react" result could land in a slot of
    // the new search.
    start_search(*app, request("vue", {false, false, true, false}), true);
    env->run_all();
    frame_begin(*app);
    ASSERT_EQ(app->results.size(), 1u);
    EXPECT_EQ(app->results[0].site, Site::PyPI);
    EXPECT_EQ(std::get<SlotDone>(app->results[0].state).report.title, "vue");
    // One entry, not two: the first search had no earlier search to put on the stack.
    ASSERT_EQ(app->back_stack.size(), 1u);
    EXPECT_EQ(app->back_stack[0].query, "  react ");
}

TEST_F(AppTest, NothingStartsForABlankQueryOrNoService) {
    auto app = make();
    start_search(*app, request("   "), true);
    start_search(*app, request("x", {false, false, false, false}), true);
    // Both calls must return before any state changes, so even the generation stays at 0.
    EXPECT_EQ(app->generation, 0u);
    EXPECT_TRUE(app->search_history.entries.empty());
    EXPECT_EQ(env->history_saves, 0);
    EXPECT_TRUE(env->jobs.empty());
}

TEST_F(AppTest, BackDoesNotRecord) {
    auto app = make();
    start_search(*app, request("a"), true);
    start_search(*app, request("b"), true);
    const auto saves = env->history_saves;
    // Passing false is how going back avoids recording. The stack holds "a" before and after:
    // start_search neither pushes "b" nor removes "a", so removing the entry is up to the caller.
    start_search(*app, app->back_stack.back(), false);
    EXPECT_EQ(env->history_saves, saves);
    EXPECT_EQ(app->back_stack.size(), 1u);
    EXPECT_EQ(app->current_search->query, "a");
}

TEST_F(AppTest, SearchOfAFollowedItemRecordsAndSaves) {
    (void)follow_item(env->stored_store, Site::Npm, Kind::Package, "React");
    auto app = make();
    app->last_refresh = env->clock;  // keep the automatic refresh out of this test
    start_search(*app, request("react"), false);
    env->run_all();
    frame_begin(*app);
    EXPECT_EQ(env->store_saves, 1);  // npm matched; GitHub is not followed
    const Followed* item = followed(*app, Site::Npm, Kind::Package, "react");
    ASSERT_TRUE(item);
    // The fake's title follows the searched text, so the item takes the title "react" although it
    // was followed as "React".
    EXPECT_EQ(item->title, "react");
    EXPECT_EQ(item->history.size(), 1u);

    // A stale result for the followed item records nothing.
    start_search(*app, request("react"), false);
    start_search(*app, request("other"), false);
    // The two searches queued two jobs each. Dropping the last two leaves the older "react" pair,
    // whose generation is out of date by now.
    env->jobs.pop_back();
    env->jobs.pop_back();
    env->run_all();
    const int saves = env->store_saves;
    frame_begin(*app);
    EXPECT_EQ(env->store_saves, saves);
}

TEST_F(AppTest, RefreshTimerTokenCheckAndRepaint) {
    (void)follow_item(env->stored_store, Site::GitHub, Kind::User, "octo");
    env->stored_token = "tok";
    auto app = make();
    // The first frame queues two jobs: a refresh of the one followed item and a check of the
    // stored token.
    frame_begin(*app);
    EXPECT_EQ(app->in_flight.size(), 1u);
    EXPECT_TRUE(app->token_check_running);
    ASSERT_EQ(env->jobs.size(), 2u);
    EXPECT_EQ(env->delayed.back(), 1800s);

    env->run_all();
    frame_begin(*app);  // applies both; the refresh saves once
    EXPECT_TRUE(app->in_flight.empty());
    EXPECT_EQ(env->store_saves, 1);
    EXPECT_EQ(app->viewer->login, "me");
    EXPECT_FALSE(app->token_check_running);

    // Only today's missing items are refreshed, and only after 1800 whole seconds.
    app->store.followed[0].history.clear();
    // The interval counts from the first frame, where the clock has not moved yet: at 1799 seconds
    // nothing is queued, and one second more makes 1800 and queues the refresh. The history was
    // cleared because an item that already has today's entry would be skipped.
    env->clock += 1799s;
    frame_begin(*app);
    EXPECT_TRUE(env->jobs.empty());
    env->clock += 1s;
    frame_begin(*app);
    EXPECT_EQ(env->jobs.size(), 1u);  // no second token check
}

TEST_F(AppTest, RefreshSkipsItemsInFlightAndMarksErrors) {
    (void)follow_item(env->stored_store, Site::Crates, Kind::Package, "serde");
    auto app = make();
    app->last_refresh = env->clock;
    perform_action(*app, act::Refresh{app->store.followed});
    // The first call put the item in in_flight, so the second finds it there and queues nothing.
    perform_action(*app, act::Refresh{app->store.followed});
    EXPECT_EQ(env->jobs.size(), 1u);
    // Setting fetch after the jobs were queued still works, because the fake calls it when a job
    // runs.
    env->fetch = [](Site, Kind, const std::string&, const std::optional<std::string>&) {
        return Result<Report>(Error{"Network error: down"});
    };
    env->run_all();
    frame_begin(*app);
    EXPECT_EQ(app->store.followed.at(0).last_error, "Network error: down");
    // A failed refresh is saved too, so that last_error is kept with the item.
    EXPECT_EQ(env->store_saves, 1);
}

TEST_F(AppTest, FollowMeEverywhere) {
    auto app = make();
    app->last_refresh = env->clock;
    perform_action(*app, act::FollowMeEverywhere{});  // blank name: nothing at all
    EXPECT_EQ(env->store_saves, 0);

    app->store.my_username = " octo ";
    env->fetch = [](Site s, Kind, const std::string& q, const std::optional<std::string>&) {
        if (s == Site::GitHub) return Result<Report>(report(q));
        return Result<Report>(Error{std::string(kNotFound)});
    };
    perform_action(*app, act::FollowMeEverywhere{});
    // The name is followed on the four sites at once, before any answer has come, with a single
    // save for them together.
    EXPECT_EQ(app->store.followed.size(), 4u);
    EXPECT_EQ(env->store_saves, 1);
    env->run_all();
    frame_begin(*app);
    // An item added this way is dropped again when its first fetch says not found, which leaves
    // GitHub. The status line holds one message, that of the last site handled, and it is not
    // marked as an error.
    ASSERT_EQ(app->store.followed.size(), 1u);
    EXPECT_EQ(app->store.followed[0].source, Site::GitHub);
    EXPECT_EQ(app->status, "Not following octo on crates.io: Not found (404)");
    EXPECT_FALSE(app->status_is_error);

    app->store.my_username = "solo";
    for (Site s : kAllSites) (void)follow_item(app->store, s, Kind::User, "solo");
    perform_action(*app, act::FollowMeEverywhere{});
    EXPECT_EQ(app->status, "Already following solo everywhere.");
}

TEST_F(AppTest, ToggleFollowRecordsTheShownReport) {
    auto app = make();
    app->last_refresh = env->clock;
    perform_action(*app, act::ToggleFollow{Site::Npm});  // no search yet
    EXPECT_EQ(env->store_saves, 0);
    start_search(*app, request("Lodash"), false);
    env->run_all();
    frame_begin(*app);
    // The report on screen becomes the first history entry, so following needs no further fetch.
    // The query keeps the typed capital while the key ignores it.
    perform_action(*app, act::ToggleFollow{Site::Npm});
    const Followed* item = followed(*app, Site::Npm, Kind::Package, "lodash");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->query, "Lodash");
    EXPECT_EQ(item->history.size(), 1u);
    perform_action(*app, act::ToggleFollow{Site::Npm});
    EXPECT_FALSE(followed(*app, Site::Npm, Kind::Package, "lodash"));
    // One save for each toggle; the search itself saved nothing, as the item was not followed yet.
    EXPECT_EQ(env->store_saves, 2);
}

TEST_F(AppTest, TokenRules) {
    // save tells a newly pasted token (true) from a check of the one in use (false). The first two
    // cases differ only in the error text, so that text decides whether the token in use is
    // cleared ("") or kept ("start").
    struct Case {
        bool save;
        std::string error;
        std::string token_after;
        std::string status;
    };
    const std::string k401 = "GitHub rejected the token (401). It may be expired or revoked.";
    const Case cases[] = {
        {false, k401, "", "Your saved GitHub token stopped working. " + k401 + " Connect again."},
        {false, "Network error: down", "start", "Network error: down"},
        {true, k401, "start", k401},
    };
    for (const Case& c : cases) {
        auto app = make();
        app->token = "start";
        // With the first frame marked as done, frame_begin starts no token check of its own beside
        // the one under test.
        app->first_frame_done = true;
        app->last_refresh = env->clock;
        env->whoami = [&](const std::string&) { return Result<Viewer>(Error{c.error}); };
        start_token_check(*app, "pasted", c.save);
        env->run_all();
        frame_begin(*app);
        EXPECT_EQ(app->token, c.token_after);
        EXPECT_EQ(app->token_status, c.status);
        // Even a rejected token is cleared only in memory; the stored copy is not deleted. The
        // environment is shared by the cases, so the count covers them together.
        EXPECT_EQ(env->token_deletes, 0);
    }

    // A pasted token is trimmed, checked, saved; failed limits still connect with zeros.
    auto app = make();
    app->last_refresh = env->clock;
    app->first_frame_done = true;
    env->whoami = [](const std::string&) { return Result<Viewer>(Viewer{"me", "", ""}); };
    env->limits = [](const std::optional<std::string>&) { return Result<RateLimit>(Error{"x"}); };
    perform_action(*app, act::ConnectToken{"   "});
    EXPECT_TRUE(env->jobs.empty());
    perform_action(*app, act::ConnectToken{"  ghp_abc \n"});
    env->run_all();
    frame_begin(*app);
    EXPECT_EQ(env->saved_tokens, std::vector<std::string>{"ghp_abc"});
    EXPECT_EQ(app->token, "ghp_abc");
    // The failed limits request does not undo the connection; the limits simply read as zeros.
    EXPECT_EQ(app->rate_limit, (RateLimit{0, 0, 0, 0}));

    perform_action(*app, act::DisconnectToken{});
    EXPECT_EQ(env->token_deletes, 1);
    EXPECT_TRUE(app->token.empty());
    EXPECT_FALSE(app->viewer);
    env->tokens_used.clear();
    env->run_all();
}

TEST_F(AppTest, MovesAndHistoryActionsAlwaysSave) {
    auto app = make();
    using V = std::vector<int>;
    // Each case is list, from, to, expected. The target is a gap counted before the element is
    // taken out: 0 to 5 moves the first of five to the end, and 0 to 1 is the gap just behind it,
    // so nothing moves. A from past the end changes nothing; a to past the end, such as 99, means
    // the end.
    const std::tuple<V, size_t, size_t, V> cases[] = {
        {{0, 1, 2, 3, 4}, 0, 5, {1, 2, 3, 4, 0}},
        {{0, 1, 2, 3, 4}, 0, 1, {0, 1, 2, 3, 4}},
        {{0, 1, 2, 3, 4}, 5, 0, {0, 1, 2, 3, 4}},
        {{0, 1, 2, 3, 4}, 4, 0, {4, 0, 1, 2, 3}},
        {{0, 1, 2}, 0, 99, {1, 2, 0}},
    };
    for (auto [list, from, to, want] : cases) {
        move_element(list, from, to);
        EXPECT_EQ(list, want) << from << "->" << to;
    }
    perform_action(*app, act::MoveMenuItem{5, 0});
    EXPECT_EQ(env->settings_saves, 1);
    // The history is empty here, so index 7 removes nothing, yet the save still happens.
    perform_action(*app, act::RemoveHistory{7});
    EXPECT_EQ(env->history_saves, 1);

    env->fail_saves = "No space left on device (os error 28)";
    // Nothing is followed, so the move has no effect, but the attempted save fails and must be
    // reported. Each kind of save names itself in the message.
    perform_action(*app, act::MoveFollowed{0, 1});
    EXPECT_EQ(app->status, "Could not save followed list: No space left on device (os error 28)");
    EXPECT_TRUE(app->status_is_error);
    perform_action(*app, act::MoveMenuItem{0, 1});
    EXPECT_EQ(app->status, "Could not save settings: No space left on device (os error 28)");
    perform_action(*app, act::ClearHistory{});
    EXPECT_EQ(app->status, "Could not save history: No space left on device (os error 28)");
}

TEST_F(AppTest, AWorkerThatCannotStartStillAnswers) {
    auto app = make();
    env->refuse_threads = true;
    start_search(*app, request("x"), false);
    frame_begin(*app);
    for (const SiteSlot& slot : app->results)
        EXPECT_EQ(std::get<SlotFailed>(slot.state).error,
                  "Could not start a worker: Resource temporarily unavailable");
    (void)follow_item(app->store, Site::PyPI, Kind::Package, "x");
    // A refused worker must also take its item out of in_flight. Otherwise later refreshes would
    // keep skipping it as still running.
    perform_action(*app, act::Refresh{app->store.followed});
    frame_begin(*app);
    EXPECT_TRUE(app->in_flight.empty());
}

TEST(AppFrame, SidePanelActionWins) {
    // The first argument wins when both are set; the second counts only when the first is empty.
    auto chosen = first_action(Action{act::OpenToken{}}, Action{act::ClearHistory{}});
    EXPECT_TRUE(std::holds_alternative<act::OpenToken>(*chosen));
    chosen = first_action(std::nullopt, Action{act::ClearHistory{}});
    EXPECT_TRUE(std::holds_alternative<act::ClearHistory>(*chosen));
}
