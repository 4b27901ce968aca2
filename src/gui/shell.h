#pragma once
// The window shell: one frameless SDL window with an OpenGL context and Dear ImGui, and the
// event loop that runs a frame function only when there is something to draw.
//
//   auto shell = qv::Shell::create({});
//   if (!shell) { report shell.error(); }
//   qv::Status done = shell.value()->run([&](qv::FrameContext& frame) { ... ImGui calls ... });
//
// Everything here runs on the thread that created the shell, except Waker::request_repaint.

#include <functional>
#include <memory>
#include <string>

#include "platform/window.h"
#include "result.h"

namespace qv {

struct ShellOptions {
    std::string title = "Quorvane";
    std::string app_name = "Quorvane";  // how the desktop knows the program (X11: WM_CLASS)
    int width = 1100;                   // inner size, in points
    int height = 800;
    int min_width = 680;
    int min_height = 480;
};

// One frame: called between ImGui::NewFrame and ImGui::Render. Draw with ImGui, use the
// context for window commands and repaint requests.
using FrameFn = std::function<void(FrameContext&)>;

class Shell {
  public:
    // Opens the window (hidden until its first frame is drawn) and sets up ImGui with the SDL2
    // and OpenGL3 backends. The error text says what could not be set up, with SDL's reason.
    // On Linux SDL's x11 driver is used unless SDL_VIDEODRIVER names another, so that a missing
    // display fails here instead of opening an invisible window.
    [[nodiscard]] static Result<std::unique_ptr<Shell>> create(const ShellOptions& options);

    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Runs frames until the window is closed (its close command, or the window system asking).
    // ImGui is current from create on, so fonts and style can be set up before run; the font
    // texture is built at the first frame.
    [[nodiscard]] Status run(const FrameFn& frame);

    // For worker threads: wakes the loop so that a frame runs at once.
    [[nodiscard]] Waker waker() const;
    [[nodiscard]] WindowCommands& window();

  private:
    struct Impl;
    explicit Shell(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace qv
