// The program's entry: the headless snapshot pass when any argument asks for it, else the
// window until it closes.
#include <curl/curl.h>

#include <cstdio>

#include "app/snapshot_pass.h"

#ifdef QV_HAS_WINDOW
#include "gui/placeholder_frame.h"
#include "gui/shell.h"
#endif

namespace {

int run_window() {
#ifdef QV_HAS_WINDOW
    auto shell = qv::Shell::create(qv::ShellOptions{});
    if (!shell) {
        std::fprintf(stderr, "Error: %s\n", shell.error().c_str());
        return 1;
    }
    const qv::Status done = shell.value()->run(qv::placeholder_frame);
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
    return run_window();
}
