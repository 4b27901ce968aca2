#pragma once
// Renders a state of the window from a fixture file to a picture, for looking at the pages and
// for checks on their pixels and texts: ImGui runs headless with the system fonts, the clock
// of the frames is fixed (1/60 s a frame), nothing reaches the network and no browser opens.
//
// Fixture (JSON):
//   {"size": [width, height],            the central panel, margins included
//    "accent": "#D97757",                optional
//    "frames": 3,                        optional; frames run before the picture is taken
//    "pointer": [x, y],                  optional; where the pointer rests (hover looks)
//    "selected_tab": 0, "items_filter": "",
//    "current_search": {"query": "...", "kind": "User" | "Package", "sources": ["GitHub", ...]},
//    "results": [{"site": "Npm", "done": REPORT} | {"site": "PyPI", "failed": "error text"}
//                | {"site": "Crates", "loading": true}],
//    "store": the content of following.json,
//    "window": {                         optional: the whole window frame instead of the
//        "view": "Search" | "Following" | "History" | "Token",   report page alone; "size"
//        "sidebar_open": false, "settings_open": false,        is then the window's
//        "history": the content of history.json,
//        "settings": the content of settings.json,
//        -- the token page --
//        "viewer": {"login": "...", "name": "...", "html_url": "..."},
//        "rate_limit": {"core_limit": N, "core_remaining": N, "search_limit": N,
//                       "search_remaining": N},
//        "token_status": "...", "token_input": "...", "token_check_running": false,
//        --- side panel and History page ---
//        "today": "2027-01-01",              optional; the local date the History page is
//                                            labelled against (else the machine's)
//        "drag": {"from": [x, y], "to": [x, y]},     optional; a press at "from" moved to "to"
//                                            and still held when the picture is taken
//        --- Following page ---
//        "in_flight": ["Npm/Package/kestrel", ...],    keys whose refresh runs
//        "chart_metric": {"GitHub/Package/o/r": "Stars", ...}   the metric each card charts
//        --- end of Following page ---
//        }}
// REPORT is the form of report_json.h. In window mode no refresh or token check starts.

#include <imgui.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "result.h"
#include "ui/report_view.h"
#include "ui/support/drawn_text.h"
#include "ui/support/raster.h"

namespace qv::test {

struct RenderState {
    ImVec2 size{1100, 740};
    Rgb accent = kDefaultAccentRgb;
    int frames = 3;
    std::optional<ImVec2> pointer;
    std::size_t selected_tab = 0;
    std::string items_filter;
    std::optional<SearchRequest> current_search;
    std::vector<SiteSlot> results;
    Store store;
    struct Window {
        View view = View::Search;
        bool sidebar_open = false;
        bool settings_open = false;
        History history;
        Settings settings;
        // -- the token page --
        std::optional<Viewer> viewer;
        std::optional<RateLimit> rate_limit;
        std::optional<std::string> token_status;
        std::string token_input;
        bool token_check_running = false;
        // -- end of the token page --
        // --- side panel and History page ---
        std::optional<std::string> today;
        struct Drag {
            ImVec2 from, to;
        };
        std::optional<Drag> drag;
        // --- Following page ---
        std::set<std::string> in_flight;
        std::map<std::string, std::string> chart_metric;
        // --- end of Following page ---
    };
    std::optional<Window> window;
};

[[nodiscard]] Result<RenderState> parse_render_state(std::string_view json_text);
[[nodiscard]] Result<RenderState> load_render_state(const std::filesystem::path& path);

// The margins of the central panel: left, right, top, bottom.
inline constexpr float kPanelMarginX = 24, kPanelMarginY = 18;

// What the window draws for the state, into the current frame: for now the central panel's
// report page (report_view of the selected slot inside a scroll area).
[[nodiscard]] std::optional<Action> draw_state(const Theme& theme, RenderState& state,
                                               const UrlOpener& open_url);

struct Rendered {
    Image image;
    std::vector<DrawnText> texts;
    std::optional<Action> action;  // of the last frame
};

// Runs the frames of the state headless and paints the last one.
[[nodiscard]] Rendered render_state(RenderState state);

}  // namespace qv::test
