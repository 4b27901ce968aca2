/*
 * Turns a JSON fixture into a RenderState and draws it without a real window, giving back an image
 * and the texts of the frame. Parsing works from the top down, with a helper for each nested part
 * that hands its error message up as a Result. Drawing takes one of two paths: a fixture with a
 * "window" part gets a complete App over a fake environment, and one without it gets only the
 * central report panel. Both set the pointer first, then run the frames, and read the image and
 * texts last.
 */
#include "render/render_state.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "report_json.h"
#include "ui/support/headless.h"
#include "ui/support/window_harness.h"
#include "ui/widgets.h"

namespace qv::test {

namespace {

using Json = nlohmann::json;

// Takes exactly seven characters starting with '#', so "#FF8000" is passed on as 0xFF8000. The
// length is tested first, which means text[0] is read only when it exists.
Result<Rgb> parse_colour(const std::string& text) {
    unsigned value = 0;
    if (text.size() != 7 || text[0] != '#' || std::sscanf(text.c_str() + 1, "%6x", &value) != 1)
        return Error{"accent: not a #RRGGBB colour: " + text};
    return rgb_hex(value);
}

// Reads one result slot: a known site plus its state. If several state keys are present, "done"
// wins over "failed", and "failed" over "loading".
Result<SiteSlot> parse_slot(const Json& j) {
    if (!j.is_object()) return Error{"results: every slot is an object"};
    const auto site = site_from_name(j.value("site", std::string()));
    if (!site) return Error{"results: unknown site in " + j.dump()};
    // The slot starts out as loading, so a "loading" key needs no branch that sets it. Its value
    // is not read; it only has to be there.
    SiteSlot slot{SlotLoading{}, *site};
    if (const auto done = j.find("done"); done != j.end()) {
        auto report = report_from_json(*done);
        if (!report) return Error{report.error()};
        slot.state = SlotDone{std::move(report).value()};
    } else if (const auto failed = j.find("failed"); failed != j.end()) {
        if (!failed->is_string()) return Error{"results: failed holds the error text"};
        slot.state = SlotFailed{failed->get<std::string>()};
    } else if (!j.contains("loading")) {
        return Error{"results: a slot is done, failed or loading"};
    }
    return slot;
}

// Reads the search that the results belong to. A missing kind means User, and a missing list of
// sources sets no flag here.
Result<SearchRequest> parse_search(const Json& j) {
    if (!j.is_object()) return Error{"current_search: an object"};
    SearchRequest request;
    request.query = j.value("query", std::string());
    const auto kind = kind_from_name(j.value("kind", std::string("User")));
    if (!kind) return Error{"current_search: kind is User or Package"};
    request.kind = *kind;
    for (const Json& s : j.value("sources", Json::array())) {
        const auto site = s.is_string() ? site_from_name(s.get<std::string>()) : std::nullopt;
        if (!site) return Error{"current_search: unknown source " + s.dump()};
        // The flags are indexed by the site's enum value, so the order of the list is lost and a
        // site named twice has no further effect.
        request.sources[static_cast<std::size_t>(*site)] = true;
    }
    return request;
}

// Matches the four view names exactly, including case; any other name is an error rather than a
// silent default.
Result<View> parse_view(const std::string& name) {
    static constexpr std::pair<std::string_view, View> kViews[] = {{"Search", View::Search},
                                                                   {"Following", View::Following},
                                                                   {"History", View::History},
                                                                   {"Token", View::Token}};
    for (const auto& [text, view] : kViews)
        if (name == text) return view;
    return Error{"window: unknown view " + name};
}

// Reads the state that only a whole window has. The work is split over several try blocks so that
// a value of the wrong type comes back as an Error, with the token page named in its own message.
Result<RenderState::Window> parse_window(const Json& j) {
    if (!j.is_object()) return Error{"window: an object"};
    RenderState::Window window;
    try {
        auto view = parse_view(j.value("view", std::string("Search")));
        if (!view) return Error{view.error()};
        window.view = view.value();
        window.sidebar_open = j.value("sidebar_open", false);
        window.settings_open = j.value("settings_open", false);
    } catch (const Json::exception& e) {
        return Error{std::string("window: ") + e.what()};
    }
    // -- the token page --
    try {
        // Each part is set only when its key exists, so the page can tell "no viewer" from a
        // viewer with blank fields. Fields missing inside a part become empty text or 0.
        if (const auto viewer = j.find("viewer"); viewer != j.end())
            window.viewer =
                Viewer{viewer->value("login", std::string()), viewer->value("name", std::string()),
                       viewer->value("html_url", std::string())};
        if (const auto limits = j.find("rate_limit"); limits != j.end())
            window.rate_limit = RateLimit{
                limits->value("core_limit", 0.0), limits->value("core_remaining", 0.0),
                limits->value("search_limit", 0.0), limits->value("search_remaining", 0.0)};
        if (const auto status = j.find("token_status"); status != j.end())
            window.token_status = status->get<std::string>();
        window.token_input = j.value("token_input", std::string());
        window.token_check_running = j.value("token_check_running", false);
    } catch (const Json::exception& e) {
        return Error{std::string("window, token page: ") + e.what()};
    }
    // -- end of the token page --
    // --- Following page ---
    try {
        window.in_flight = j.value("in_flight", std::set<std::string>{});
        window.chart_metric = j.value("chart_metric", std::map<std::string, std::string>{});
    } catch (const Json::exception& e) {
        return Error{std::string("window: ") + e.what()};
    }
    // --- end of Following page ---
    if (const auto history = j.find("history"); history != j.end()) {
        // parse_history takes text, so the parsed part is written out as JSON again. The settings
        // below and the store in parse_render_state go the same way.
        auto parsed = parse_history(history->dump());
        if (!parsed) return Error{"window.history: " + parsed.error()};
        window.history = std::move(parsed).value();
    }
    if (const auto settings = j.find("settings"); settings != j.end()) {
        auto parsed = parse_settings(settings->dump());
        if (!parsed) return Error{"window.settings: " + parsed.error()};
        window.settings = std::move(parsed).value();
    }
    // --- side panel and History page ---
    try {
        if (const auto today = j.find("today"); today != j.end())
            window.today = today->get<std::string>();
        // A drag needs both ends with two numbers each. at() throws when "from", "to" or a
        // coordinate is missing, and the catch below turns that into an Error.
        if (const auto drag = j.find("drag"); drag != j.end()) {
            const auto point = [&](const char* key) {
                const Json& p = drag->at(key);
                return ImVec2(p.at(0).get<float>(), p.at(1).get<float>());
            };
            window.drag = RenderState::Window::Drag{point("from"), point("to")};
        }
    } catch (const Json::exception& e) {
        return Error{std::string("window: ") + e.what()};
    }
    return window;
}

// The whole frame over a fake environment, as the window draws it.
Rendered render_window(RenderState state) {
    WindowHarness h(state.size, true, state.accent);
    // The stored store, history and settings go into the environment before create_app receives
    // it. Everything after that call is written straight into the app's fields.
    h.env->stored_store = std::move(state.store);
    h.env->stored_history = std::move(state.window->history);
    h.env->stored_settings = std::move(state.window->settings);
    h.app = create_app(h.env);
    App& app = *h.app;
    // A still picture: no refresh or token check of its own.
    app.last_refresh = h.env->now();
    app.first_frame_done = true;
    app.view = state.window->view;
    app.sidebar_open = state.window->sidebar_open;
    app.settings_open = state.window->settings_open;
    // --- Following page ---
    app.in_flight = std::move(state.window->in_flight);
    app.chart_metric = std::move(state.window->chart_metric);
    // --- end of Following page ---
    app.current_search = std::move(state.current_search);
    app.results = std::move(state.results);
    app.selected_tab = state.selected_tab;
    app.items_filter = std::move(state.items_filter);
    // -- the token page --
    app.viewer = std::move(state.window->viewer);
    app.rate_limit = state.window->rate_limit;
    app.token_status = std::move(state.window->token_status);
    app.token_input = std::move(state.window->token_input);
    app.token_check_running = state.window->token_check_running;
    // -- end of the token page --
    if (state.pointer)
        h.ui.pointer(*state.pointer);
    else
        h.ui.pointer_away();
    // --- side panel and History page ---
    if (const auto& today = state.window->today) h.today = [day = *today] { return day; };
    // At least one frame is drawn even when the fixture asks for 0 or a negative number; without
    // one there would be no picture or texts to return.
    for (int f = 0; f < std::max(state.frames, 1); ++f) h.frame();
    // The drag starts only after the normal frames, on a page that has already been laid out. The
    // pointer presses at the start and moves to the end, and no call here finishes the drag, so
    // the image shows it under way.
    if (const auto& drag = state.window->drag) {
        h.hover(drag->from);
        h.press(drag->from);
        h.ui.pointer(drag->to, true);
        h.frame();
        h.frame();
    }
    Rendered out;
    // The panel's own tone, made fully opaque, is what image() gets as its pixel argument;
    // draw_state fills the panel with the same tone.
    const Rgba panel = h.ui.theme.palette().tone1;
    out.image = h.ui.image(Pixel{panel.r, panel.g, panel.b, 255});
    out.texts = frame_texts();
    return out;
}

}  // namespace

// Parses the whole fixture and stops at the first error. Keys that are left out keep the defaults
// of RenderState, so a fixture lists only what it wants to change.
Result<RenderState> parse_render_state(std::string_view json_text) {
    // The false turns exceptions off, so malformed text gives a discarded value, which the next
    // line reports together with JSON that is not an object.
    const Json j = Json::parse(json_text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return Error{"the fixture is not a JSON object"};
    RenderState state;
    try {
        if (const auto size = j.find("size"); size != j.end())
            state.size = ImVec2(size->at(0).get<float>(), size->at(1).get<float>());
        if (const auto accent = j.find("accent"); accent != j.end()) {
            auto rgb = parse_colour(accent->get<std::string>());
            if (!rgb) return Error{rgb.error()};
            state.accent = rgb.value();
        }
        state.frames = j.value("frames", state.frames);
        if (const auto pointer = j.find("pointer"); pointer != j.end())
            state.pointer = ImVec2(pointer->at(0).get<float>(), pointer->at(1).get<float>());
        state.selected_tab = j.value("selected_tab", std::size_t{0});
        state.items_filter = j.value("items_filter", std::string());
    } catch (const Json::exception& e) {
        return Error{std::string("the fixture's settings: ") + e.what()};
    }
    // An explicit null counts the same as a missing key: no current search.
    if (const auto search = j.find("current_search"); search != j.end() && !search->is_null()) {
        auto request = parse_search(*search);
        if (!request) return Error{request.error()};
        state.current_search = std::move(request).value();
    }
    // The order of the slots matters, because selected_tab is an index into this list.
    for (const Json& slot : j.value("results", Json::array())) {
        auto parsed = parse_slot(slot);
        if (!parsed) return Error{parsed.error()};
        state.results.push_back(std::move(parsed).value());
    }
    if (const auto store = j.find("store"); store != j.end()) {
        auto parsed = parse_store(store->dump());
        if (!parsed) return Error{"store: " + parsed.error()};
        state.store = std::move(parsed).value();
    }
    if (const auto window = j.find("window"); window != j.end()) {
        auto parsed = parse_window(*window);
        if (!parsed) return Error{parsed.error()};
        state.window = std::move(parsed).value();
    }
    return state;
}

// Reads the file in one go and puts its path in front of any parse error. An empty file can be
// read, so it fails later, as "not a JSON object".
Result<RenderState> load_render_state(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // A file that could not be opened has its fail bit set without reaching the end, which is the
    // case caught here.
    if (!in.good() && !in.eof()) return Error{"cannot read " + path.string()};
    auto state = parse_render_state(text.str());
    if (!state) return Error{path.string() + ": " + state.error()};
    return state;
}

// Draws one frame of the central panel at the cursor and returns the action that the report view
// produced, if any. The state is not const, as the view works on its filter text.
std::optional<Action> draw_state(const Theme& theme, RenderState& state,
                                 const UrlOpener& open_url) {
    // The central panel: its fill, its margins, and the page in a scroll area.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 size = state.size;
    ImGui::GetWindowDrawList()->AddRectFilled(origin, ImVec2(origin.x + size.x, origin.y + size.y),
                                              im_colour(theme.palette().tone1));
    // With no slot at the selected index, for example an empty results list and tab 0, the frame
    // is just the filled panel.
    if (state.selected_tab >= state.results.size()) return std::nullopt;
    ImGui::SetCursorScreenPos(ImVec2(origin.x + kPanelMarginX, origin.y + kPanelMarginY));
    std::optional<Action> action;
    // The window's scroll bars, as its scroll areas draw them.
    ScrollBars bars;
    const bool open = ImGui::BeginChild(
        "central_scroll", ImVec2(size.x - 2 * kPanelMarginX, size.y - 2 * kPanelMarginY), false,
        ImGuiWindowFlags_HorizontalScrollbar);
    bars.begun();
    // BeginChild returns false when nothing of the child is visible, and the view is skipped then.
    // EndChild below is still required by ImGui in both cases, so it stays outside the condition.
    if (open)
        action = report_view(theme, state.results[state.selected_tab], state.current_search,
                             state.items_filter, state.store, open_url);
    bars.finish();
    ImGui::EndChild();
    return action;
}

// Entry point for drawing a parsed state. It takes a copy, so changes made while drawing do not
// reach the caller's state.
Rendered render_state(RenderState state) {
    if (state.window) return render_window(std::move(state));
    HeadlessUi ui(state.size, true, state.accent);
    ui.origin = 0;
    if (state.pointer)
        ui.pointer(*state.pointer);
    else
        ui.pointer_away();
    Rendered out;
    // Links are given an opener that does nothing, so drawing a fixture cannot start a browser.
    const UrlOpener no_browser = [](const std::string&) {};
    // The action is overwritten on each pass, so the result holds that of the last frame; one from
    // an earlier frame is lost.
    for (int f = 0; f < std::max(state.frames, 1); ++f)
        ui.frame([&] { out.action = draw_state(ui.theme, state, no_browser); });
    const Rgba panel = ui.theme.palette().tone1;
    out.image = ui.image(Pixel{panel.r, panel.g, panel.b, 255});
    out.texts = frame_texts();
    return out;
}

}  // namespace qv::test
