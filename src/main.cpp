// The program's entry: the headless snapshot pass when any argument asks for it, else the
// window until it closes.
#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>

#include "app/snapshot_pass.h"

#ifdef QV_HAS_WINDOW
#include "app/app.h"
#include "gui/shell.h"
#include "ui/frame.h"
#include "ui/theme.h"
#endif

namespace {

int run_window() {
#ifdef QV_HAS_WINDOW
    auto shell = qv::Shell::create(qv::ShellOptions{});
    if (!shell) {
        std::fprintf(stderr, "Error: %s\n", shell.error().c_str());
        return 1;
    }
    // Delayed repaints are asked for from inside a frame, of the frame that is running.
    qv::Repaint* running_frame = nullptr;
    const qv::Waker waker = shell.value()->waker();
    auto env = qv::make_system_env([waker] { waker.request_repaint(); },
                                   [&running_frame](std::chrono::seconds delay) {
                                       if (running_frame) running_frame->repaint_after(delay);
                                   });
    const std::unique_ptr<qv::App> app = qv::create_app(env);
    // Before the first frame, which uploads the font texture.
    qv::Theme theme;
    const auto& accent = app->settings.accent;
    qv::install_fonts(theme, qv::Rgb{accent[0], accent[1], accent[2]});

    const qv::Status done = shell.value()->run([&](qv::FrameContext& frame) {
        running_frame = &frame.repaint;
        qv::update(*app, theme, frame);
        running_frame = nullptr;
    });
    if (!done) {
        std::fprintf(stderr, "Error: %s\n", done.error().c_str());
        return 1;
    }
    return 0;
#else
    // A build without the GUI (QV_BUILD_GUI=OFF) has no window shell to start.
    std::fprintf(stderr, "Error: this build has no window\n");
    return 1;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    // Once, before any thread starts.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    if (qv::wants_snapshot(argc, argv)) {
        qv::run_snapshot();
        return 0;
    }
    const int status = run_window();
    // Workers still fetching when the window closes are not waited for; leave without running
    // the destructors of the libraries under them. Every change was saved when it was made.
    std::fflush(nullptr);
    std::_Exit(status);
}
