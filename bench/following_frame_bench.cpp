// How long one frame of the window takes on the Following page with 200 followed items, each
// with a year of daily snapshots, headless (no GL): scrolled to the top and to the middle of
// the page, and in a frame right after the store changed (a refresh result came in).
//   build/bench/following_frame_bench [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>
#include <imgui_internal.h>

#include <cstdio>
#include <string>

#include "support/window_harness.h"

namespace {

using qv::test::WindowHarness;

qv::Store big_store() {
    qv::Store store;
    store.my_username = "orla";
    for (int k = 0; k < 200; ++k) {
        qv::Followed f;
        f.source = static_cast<qv::Site>(k % 4);
        f.kind = k % 3 == 0 ? qv::Kind::User : qv::Kind::Package;
        f.query = "item-" + std::to_string(k);
        f.title = f.query;
        f.url = "https://example.com/" + f.query;
        if (k % 10 == 3) f.last_error = "Rate limited (429). Try again in a minute.";
        // 365 days back from 2026-12-29.
        for (int d = 0; d < 365; ++d) {
            std::tm day{};
            day.tm_year = 2026 - 1900;
            day.tm_mon = 11;
            day.tm_mday = 29 - d;
            day.tm_hour = 12;
            std::mktime(&day);
            char text[16];
            std::strftime(text, sizeof text, "%Y-%m-%d", &day);
            f.history[text] = {{"Stars", 10000.0 + 3 * (365 - d) + k},
                               {"Forks", 600.0 + (365 - d) / 7},
                               {"Open issues + PRs", 140.0 - (d % 30)},
                               {"Watchers", 88},
                               {"Downloads (last 30 days)", 150000.0 + 40 * d}};
        }
        store.followed.push_back(std::move(f));
    }
    return store;
}

ImGuiWindow* page_window() {
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string(w->Name).find("/following_") != std::string::npos) return w;
    return nullptr;
}

// `where` is the share of the page's scroll range the view is scrolled to.
void following_frame(benchmark::State& state, float where, bool store_changes) {
    WindowHarness h(ImVec2(1100, 800), true);
    h.env->stored_store = big_store();
    h.app = qv::create_app(h.env);
    // A still page: no refresh or token check of its own.
    h.app->last_refresh = h.env->now();
    h.app->first_frame_done = true;
    h.ui.pointer_away();
    h.frame();
    h.frame();  // the page's scroll range is known from its second frame on
    ImGuiWindow* page = page_window();
    if (!page) {
        state.SkipWithError("no Following page drawn");
        return;
    }
    ImGui::SetScrollY(page, where * page->ScrollMax.y);
    for (int k = 0; k < 3; ++k) h.frame();  // layout and scroll settle
    for (auto _ : state) {
        if (store_changes) ++h.app->store_revision;
        h.frame();
        h.env->delayed.clear();
    }
    state.counters["scroll"] = page->Scroll.y;
    state.counters["vertices"] = ImGui::GetDrawData()->TotalVtxCount;
}

void BM_FollowingFrame_Top(benchmark::State& state) {
    following_frame(state, 0.0f, false);
}
void BM_FollowingFrame_Middle(benchmark::State& state) {
    following_frame(state, 0.5f, false);
}
// Every frame after a change of the store: the cards' values are worked out anew.
void BM_FollowingFrame_MiddleAfterAChange(benchmark::State& state) {
    following_frame(state, 0.5f, true);
}

BENCHMARK(BM_FollowingFrame_Top)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FollowingFrame_Middle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FollowingFrame_MiddleAfterAChange)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
