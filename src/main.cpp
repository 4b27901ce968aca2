// The program's entry: opens the window and runs it until it closes.

#include <cstdio>

#include "gui/placeholder_frame.h"
#include "gui/shell.h"

int main() {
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
}
