// How long one frame of the window takes, headless (no GL, no display): the state's frame
// steps, the title bar, the sub bar with a status line and the welcome page; and the same
// with the four result tabs of a search and its report. Drawing into GL is left out.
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

}  // namespace

BENCHMARK_MAIN();
