// How long one frame of the window takes, headless (no GL, no display): the state's frame
// steps, the title bar, the sub bar with a status line and the welcome page; and the same
// with the four result tabs of a search and its report; and the side panel open over 200
// followed items and 200 searches, beside the welcome page and the History page. Drawing into
// GL is left out.
//   build/bench/frame_bench [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>

#include "support/window_harness.h"

namespace {

using qv::test::WindowHarness;

void run_frames(benchmark::State& state, WindowHarness& h) {
    h.ui.pointer(ImVec2(600, 20), false);  // over the query field
    h.frame();
    for (auto _ : state) {
        h.frame();
        h.env->delayed.clear();
    }
}

void BM_FrameWithStatusLine(benchmark::State& state) {
    WindowHarness h(ImVec2(1100, 800), true);
    h.app->set_status("Could not save history: No space left on device (os error 28)", true);
    run_frames(state, h);
}
BENCHMARK(BM_FrameWithStatusLine)->Unit(benchmark::kMicrosecond);

void BM_FrameWithResultTabs(benchmark::State& state) {
    WindowHarness h(ImVec2(1100, 800), true);
    qv::start_search(*h.app,
                     qv::SearchRequest{"react", {true, true, true, true}, qv::Kind::Package}, true);
    h.env->run_all();
    h.app->set_status("Could not save history: No space left on device (os error 28)", true);
    run_frames(state, h);
}
BENCHMARK(BM_FrameWithResultTabs)->Unit(benchmark::kMicrosecond);

// The side panel open over 200 followed items and the 200 searches the history keeps.
void open_full_side_panel(WindowHarness& h) {
    for (int i = 0; i < 200; ++i) {
        qv::Followed item;
        item.source = qv::kAllSites[static_cast<std::size_t>(i % 4)];
        item.kind = qv::Kind::Package;
        item.query = "package-" + std::to_string(i);
        item.title = item.query + " @ 1.0." + std::to_string(i);
        h.env->stored_store.followed.push_back(std::move(item));
        h.env->stored_history.entries.push_back(
            qv::Entry{i % 2 ? qv::Kind::User : qv::Kind::Package,
                      "search-" + std::to_string(i),
                      {true, i % 2 == 0, i % 3 == 0, true},
                      "2026-12-" + std::to_string(10 + i % 20) + " 12:00"});
    }
    h.app = qv::create_app(h.env);
    h.app->last_refresh = h.env->now();  // no refresh of the 200 items
    h.app->sidebar_open = true;
}

void BM_FrameWithSidePanel(benchmark::State& state) {
    WindowHarness h(ImVec2(1100, 800), true);
    open_full_side_panel(h);
    h.app->view = qv::View::Search;
    run_frames(state, h);
}
BENCHMARK(BM_FrameWithSidePanel)->Unit(benchmark::kMicrosecond);

// The same beside the History page of those 200 searches.
void BM_FrameWithSidePanelAndHistory(benchmark::State& state) {
    WindowHarness h(ImVec2(1100, 800), true);
    open_full_side_panel(h);
    h.app->view = qv::View::History;
    h.today = [] { return std::string("2026-12-29"); };
    run_frames(state, h);
}
BENCHMARK(BM_FrameWithSidePanelAndHistory)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
