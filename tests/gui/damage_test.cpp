// Which part of the display a frame changed, from its draw data.

#include "gui/damage.h"

#include <gtest/gtest.h>

#include <functional>

namespace qv {
namespace {

class Damage : public ::testing::Test {
  protected:
    Damage() {
        ctx_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(400, 300);
        io.IniFilename = nullptr;
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    }
    ~Damage() override { ImGui::DestroyContext(ctx_); }

    // Two windows side by side; `right` draws inside the second.
    std::optional<DamageRect> frame(const std::function<void()>& right, bool third = false) {
        ImGui::NewFrame();
        const auto window = [](const char* name, ImVec2 pos, const std::function<void()>& f) {
            ImGui::SetNextWindowPos(pos);
            ImGui::SetNextWindowSize(ImVec2(150, 100));
            ImGui::Begin(name, nullptr, ImGuiWindowFlags_NoDecoration);
            f();
            ImGui::End();
        };
        window("left", ImVec2(10, 10), [] { ImGui::TextUnformatted("still"); });
        window("right", ImVec2(200, 150), right);
        if (third) window("third", ImVec2(10, 150), [] {});
        ImGui::Render();
        return tracker.update(*ImGui::GetDrawData());
    }

    DamageTracker tracker;

  private:
    ImGuiContext* ctx_ = nullptr;
};

TEST_F(Damage, OnlyTheListsThatChangedAreRepainted) {
    const DamageRect whole{0, 0, 400, 300};
    const auto text = [](const char* t) { return [t] { ImGui::TextUnformatted(t); }; };
    EXPECT_EQ(frame(text("one")), whole);  // nothing is kept yet
    EXPECT_EQ(frame(text("one")), std::nullopt);

    // A changed text repaints its own window (with the point its edges reach past it) only.
    const auto changed = frame(text("two"));
    ASSERT_TRUE(changed);
    EXPECT_NEAR(changed->x0, 198, 0.01);
    EXPECT_NEAR(changed->y0, 148, 0.01);
    EXPECT_NEAR(changed->x1, 352, 0.01);
    EXPECT_NEAR(changed->y1, 252, 0.01);

    // A window that comes or goes, a new display size and a lost picture repaint everything.
    EXPECT_EQ(frame(text("two"), true), whole);
    EXPECT_EQ(frame(text("two")), whole);
    ImGui::GetIO().DisplaySize = ImVec2(500, 300);
    EXPECT_EQ(frame(text("two")), (DamageRect{0, 0, 500, 300}));
    tracker.forget();
    EXPECT_EQ(frame(text("two")), (DamageRect{0, 0, 500, 300}));
    EXPECT_EQ(frame(text("two")), std::nullopt);
}

}  // namespace
}  // namespace qv
