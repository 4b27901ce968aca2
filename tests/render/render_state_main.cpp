// Renders a window state from a fixture file to a PNG picture, and optionally lists the texts
// the frame drew, one run a line:
//   qv-render-state FIXTURE.json OUT.png [TEXTS.txt]
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "render/render_state.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: qv-render-state FIXTURE.json OUT.png [TEXTS.txt]\n");
        return 2;
    }
    auto state = qv::test::load_render_state(argv[1]);
    if (!state) {
        std::fprintf(stderr, "qv-render-state: %s\n", state.error().c_str());
        return 1;
    }
    const qv::test::Rendered out = qv::test::render_state(std::move(state).value());
    const std::filesystem::path png = argv[2];
    std::error_code ec;
    if (png.has_parent_path()) std::filesystem::create_directories(png.parent_path(), ec);
    if (!qv::test::write_png(out.image, png.string())) {
        std::fprintf(stderr, "qv-render-state: cannot write %s\n", argv[2]);
        return 1;
    }
    if (argc == 4) {
        std::ofstream texts(argv[3], std::ios::binary);
        texts << qv::test::joined_texts(out.texts);
        if (!texts.good()) {
            std::fprintf(stderr, "qv-render-state: cannot write %s\n", argv[3]);
            return 1;
        }
    }
    return 0;
}
