// The frame time of the report page: a user report of 500 items with a 365-day chart, drawn
// headless (NewFrame, the page inside the central panel's scroll area, Render; no GL), with
// the items filter empty and with a filter that keeps some of the rows.
//   build/bench/report_frame_bench [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>

#include <string>

#include "ui/report_view.h"
#include "ui/support/headless.h"

namespace {

qv::Report big_report() {
    qv::Report r;
    r.title = "Orla Brennan (@orla)";
    r.subtitle = "Tools for writing and publishing";
    r.url = "https://github.com/orla";
    for (const char* label :
         {"Followers", "Following", "Public repos", "Total stars", "Total forks", "Joined"})
        r.stats.push_back(qv::make_stat(label, "12,345"));
    qv::Chart chart{"Daily downloads (last year)", {}};
    for (int k = 0; k < 365; ++k) {
        char day[16];
        std::snprintf(day, sizeof day, "2024-%02d-%02d", 1 + k / 31 % 12, 1 + k % 28);
        chart.points.push_back({day, 4000.0 + 12.0 * k + (k % 7 < 2 ? -1500.0 : 0.0)});
    }
    r.sections.emplace_back(std::move(chart));
    qv::Bars bars{"Top repositories by stars", {}};
    for (int k = 0; k < 15; ++k) bars.items.push_back({"repo-" + std::to_string(k), 1000.0 - k});
    r.sections.emplace_back(std::move(bars));
    r.columns = {"Stars", "Forks", "Language", "Last push"};
    for (int k = 0; k < 500; ++k) {
        const std::string name = (k % 5 == 0 ? "lib-" : "tool-") + std::to_string(k);
        r.rows.push_back(
            {name,
             "Description of " + name +
                 ", long enough to be cut at the card's edge "
                 "in a window of the usual size",
             "https://github.com/orla/" + name,
             {qv::fmt_thousands(10000.0 - k), std::to_string(k % 40), "Rust", "2024-03-14"},
             10000.0 - k});
    }
    return r;
}

void report_frame(benchmark::State& state, const std::string& filter_text, float scroll) {
    // The central panel of a 1100 x 800 window, less the title bar and the sub bar.
    const ImVec2 panel(1100, 720);
    qv::test::HeadlessUi ui(panel, true);
    ui.origin = 0;
    ui.pointer_away();
    const qv::SiteSlot slot{qv::SlotDone{big_report()}, qv::Site::GitHub};
    const std::optional<qv::SearchRequest> search =
        qv::SearchRequest{"orla", {true, false, false, false}, qv::Kind::User};
    const qv::Store store;
    std::string filter = filter_text;
    const qv::UrlOpener no_browser = [](const std::string&) {};
    const auto frame = [&] {
        ui.frame([&] {
            ImGui::SetCursorPos(ImVec2(24, 18));
            ImGui::BeginChild("central_scroll", ImVec2(panel.x - 48, panel.y - 36), false,
                              ImGuiWindowFlags_HorizontalScrollbar);
            ImGui::SetScrollY(scroll);
            benchmark::DoNotOptimize(
                qv::report_view(ui.theme, slot, search, filter, store, no_browser));
            ImGui::EndChild();
        });
    };
    for (int k = 0; k < 3; ++k) frame();  // layout settles
    for (auto _ : state) frame();
    state.counters["vertices"] = ImGui::GetDrawData()->TotalVtxCount;
}

// At the top of the page (tiles, chart, bars) and scrolled down to the item grid, which fills
// the view.
void BM_ReportFrame_NoFilter_Top(benchmark::State& state) {
    report_frame(state, "", 0);
}
void BM_ReportFrame_NoFilter_Items(benchmark::State& state) {
    report_frame(state, "", 2000);
}
void BM_ReportFrame_Filter_Top(benchmark::State& state) {
    report_frame(state, "lib", 0);
}
void BM_ReportFrame_Filter_Items(benchmark::State& state) {
    report_frame(state, "lib", 1200);
}

BENCHMARK(BM_ReportFrame_NoFilter_Top)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportFrame_NoFilter_Items)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportFrame_Filter_Top)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportFrame_Filter_Items)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
