#pragma once
// The whole window frame in a headless ImGui context: the state over a fake environment, fake
// window commands, and pointer and keyboard input one frame at a time, as the shell feeds it
// (each button change in a frame of its own).

#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <optional>
#include <vector>

#include "fake_app_env.h"
#include "headless.h"
#include "ui/frame.h"

namespace qv::test {

class FakeWindow final : public WindowCommands {
  public:
    int moves = 0;
    std::vector<ResizeDirection> resizes;
    std::vector<bool> maximize_requests;
    int minimizes = 0;
    bool closed = false;
    bool maximized = false;
    std::optional<Cursor> cursor;  // set during the last frame

    void start_move() override { ++moves; }
    void begin_resize(ResizeDirection d) override { resizes.push_back(d); }
    void set_maximized(bool m) override { maximize_requests.push_back(m); }
    void minimize() override { ++minimizes; }
    void close() override { closed = true; }
    [[nodiscard]] bool is_maximized() const override { return maximized; }
    void set_cursor(Cursor c) override { cursor = c; }
};

class FakeRepaint final : public Repaint {
  public:
    int now = 0;
    std::vector<std::chrono::milliseconds> after;
    void repaint_now() override { ++now; }
    void repaint_after(std::chrono::milliseconds d) override { after.push_back(d); }
};

// ImGui's key index for Enter in these tests (the keyboard map is the backend's to fill).
inline constexpr int kEnterKey = 13;

class WindowHarness {
  public:
    explicit WindowHarness(ImVec2 size = ImVec2(1100, 800), bool system_fonts = false,
                           Rgb accent = kDefaultAccentRgb)
        : ui(size, system_fonts, accent) {
        ImGui::GetIO().KeyMap[ImGuiKey_Enter] = kEnterKey;
        app = create_app(env);
    }

    // One frame of the window with the input as it stands.
    void frame() {
        ImGui::NewFrame();
        window.cursor.reset();
        FrameContext context{window, repaint, Waker{}};
        update(*app, ui.theme, context, side_panel, today);
        ImGui::Render();
    }

    // The pointer at p with the button up, for one frame: hover states settle on it.
    void hover(ImVec2 p) {
        ui.pointer(p, false);
        frame();
    }
    void press(ImVec2 p) {
        ui.pointer(p, true);
        frame();
    }
    void release(ImVec2 p) {
        ui.pointer(p, false);
        frame();
    }
    // Far enough in time from the clicks before it not to make a double click with them.
    void click(ImVec2 p) {
        pause();
        hover(p);
        press(p);
        release(p);
    }
    void double_click(ImVec2 p) {
        pause();
        hover(p);
        press(p);
        release(p);
        press(p);
        release(p);
    }
    // Presses at p, moves to q with the button held, and lets go there.
    void drag(ImVec2 p, ImVec2 q) {
        pause();
        hover(p);
        press(p);
        ui.pointer(q, true);
        frame();
        release(q);
    }
    void type(const char* text) {
        ImGui::GetIO().AddInputCharactersUTF8(text);
        frame();
    }
    // Enter goes down in the next frame and up in the one after it; `during` runs before the
    // first of them, so that other input can share the frame.
    template <class F>
    void enter(F&& during) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[kEnterKey] = true;
        during();
        frame();
        io.KeysDown[kEnterKey] = false;
        frame();
    }
    void enter() {
        enter([] {});
    }

    // Whether the last frame showed a tooltip.
    [[nodiscard]] static bool tooltip_shown() {
        ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
        return tip && tip->Active;
    }
    [[nodiscard]] static bool text_cursor() {
        return ImGui::GetMouseCursor() == ImGuiMouseCursor_TextInput;
    }

    // Searches answer with a report titled by the query, except on `failing`.
    void fail_searches_on(Site failing) {
        env->fetch = [failing](Site s, Kind, const std::string& q,
                               const std::optional<std::string>&) {
            if (s == failing) return Result<Report>(Error{"Not found (404)"});
            Report r;
            r.title = q;
            return Result<Report>(std::move(r));
        };
    }

    [[nodiscard]] Image image() const { return ui.image(); }
    [[nodiscard]] Pixel pixel_of(Rgba c) const { return {c.r, c.g, c.b, 255}; }
    [[nodiscard]] ImVec2 size() const { return ImGui::GetIO().DisplaySize; }

    HeadlessUi ui;
    std::shared_ptr<FakeAppEnv> env = std::make_shared<FakeAppEnv>();
    std::unique_ptr<App> app;
    FakeWindow window;
    FakeRepaint repaint;
    SidePanelFn side_panel;
    TodayFn today;  // the local date when empty

  private:
    // A frame a second long, with the pointer away.
    void pause() {
        ImGuiIO& io = ImGui::GetIO();
        ui.pointer_away();
        io.DeltaTime = 1.0f;
        frame();
        io.DeltaTime = 1.0f / 60.0f;
    }
};

}  // namespace qv::test
