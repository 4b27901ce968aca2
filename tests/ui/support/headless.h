#pragma once
// A headless ImGui context for view tests: no window, no GL. Each frame draws the caller's
// content in one window that covers the display, with the pointer where the test puts it;
// `image()` paints the frame's draw data on the CPU.

#include <imgui.h>

#include <array>
#include <optional>
#include <utility>

#include "raster.h"
#include "ui/theme.h"

namespace qv::test {

class HeadlessUi {
  public:
    // Without fonts only ImGui's own font is baked, which keeps tests quick; with them the
    // faces of the system are used as the window would.
    explicit HeadlessUi(ImVec2 display = ImVec2(800, 600), bool system_fonts = false,
                        Rgb accent = kDefaultAccentRgb) {
        ctx_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = display;
        io.IniFilename = nullptr;
        io.DeltaTime = 1.0f / 60.0f;
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        if (system_fonts)
            install_fonts(theme, accent);
        else
            install_fonts(theme, accent, std::array<std::optional<FontFile>, 4>{});
        unsigned char* pixels = nullptr;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &texture_.width, &texture_.height);
        texture_.rgba = pixels;
        io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(1)));
    }
    ~HeadlessUi() { ImGui::DestroyContext(ctx_); }
    HeadlessUi(const HeadlessUi&) = delete;
    HeadlessUi& operator=(const HeadlessUi&) = delete;

    void pointer(ImVec2 pos, bool down = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = pos;
        io.MouseDown[0] = down;
    }
    void pointer_away() { pointer(ImVec2(-FLT_MAX, -FLT_MAX), false); }

    // One frame; the content starts at `origin` inside the covering window.
    template <class F>
    void frame(F&& content) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(origin, origin));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
        ImGui::Begin("test", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoBringToFrontOnFocus);
        ImGui::PopStyleVar(3);
        std::forward<F>(content)();
        ImGui::End();
        ImGui::Render();
    }

    [[nodiscard]] Image image(Pixel background = {0, 0, 0, 255}) const {
        return rasterise(ImGui::GetDrawData(), texture_, background);
    }

    Theme theme;
    float origin = 10;

  private:
    ImGuiContext* ctx_ = nullptr;
    Texture texture_;
};

}  // namespace qv::test
