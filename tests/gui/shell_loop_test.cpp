// The event loop with a real window. These need an X display and run inside
// tests/gui/xsession.sh (the gui_shell_loop test); without a display they are skipped.

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "gui/frame_schedule.h"
#include "gui/shell.h"
#include "gui/window_commands.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

// Ends a loop that would otherwise wait forever for a frame that never comes: after the time
// limit it posts a quit, so the test fails on its expectations instead of hanging.
class Watchdog {
  public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              std::unique_lock lock(mutex_);
              if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) {
                  SDL_Event quit{};
                  quit.type = SDL_QUIT;
                  SDL_PushEvent(&quit);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_one();
        thread_.join();
    }

  private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread thread_;
};

class ShellLoop : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "needs an X display (run in xsession.sh)";
        auto created = Shell::create(ShellOptions{});
        ASSERT_TRUE(created.ok()) << created.error();
        shell_ = std::move(created.value());
    }

    std::unique_ptr<Shell> shell_;
};

TEST_F(ShellLoop, AWorkerWakeUpRunsAFrame) {
    std::atomic<bool> posted{false};
    bool frame_after_post = false;
    std::thread worker;
    const Waker waker = shell_->waker();
    Watchdog watchdog(20s);
    const Status done = shell_->run([&](FrameContext& frame) {
        if (!worker.joinable()) {
            // Long after the start-up frames have settled and the window sleeps.
            worker = std::thread([&posted, waker] {
                std::this_thread::sleep_for(500ms);
                posted = true;
                waker.request_repaint();
            });
        }
        if (posted) {
            frame_after_post = true;
            frame.window.close();
        }
    });
    worker.join();
    EXPECT_TRUE(done.ok()) << done.error();
    EXPECT_TRUE(frame_after_post) << "the wake-up ran no frame";
}

TEST_F(ShellLoop, DelayedRepaintRunsWithoutInput) {
    std::optional<std::chrono::steady_clock::time_point> asked;
    bool ran_after_delay = false;
    Watchdog watchdog(20s);
    const Status done = shell_->run([&](FrameContext& frame) {
        const auto now = std::chrono::steady_clock::now();
        if (!asked) {
            asked = now;
            frame.repaint.repaint_after(400ms);
        } else if (now - *asked >= 400ms) {
            ran_after_delay = true;
            frame.window.close();
        }
    });
    EXPECT_TRUE(done.ok()) << done.error();
    EXPECT_TRUE(ran_after_delay);
}

TEST_F(ShellLoop, RepaintNowKeepsFramesComing) {
    int frames = 0;
    Watchdog watchdog(20s);
    const Status done = shell_->run([&](FrameContext& frame) {
        // Far more frames than the settle frames after start-up.
        if (++frames == 30) frame.window.close();
        frame.repaint.repaint_now();
    });
    EXPECT_TRUE(done.ok()) << done.error();
    EXPECT_EQ(frames, 30);
}

TEST_F(ShellLoop, AnActiveTextFieldKeepsItsCaretBlinking) {
    int frames = 0;
    char text[32] = "caret";
    Watchdog watchdog(20s);
    const Status done = shell_->run([&](FrameContext& frame) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::Begin("field");
        if (frames == 0) ImGui::SetKeyboardFocusHere();
        ImGui::InputText("##field", text, sizeof text);
        ImGui::End();
        // Well past the start-up frames: only the caret's phases can bring these.
        if (++frames == FrameSchedule::kSettleFrames + 4) frame.window.close();
    });
    EXPECT_TRUE(done.ok()) << done.error();
    EXPECT_EQ(frames, FrameSchedule::kSettleFrames + 4);
}

TEST_F(ShellLoop, CursorsIncludeOurGrabbingHand) {
    SDL_Cursor* grabbing = create_grabbing_cursor();
    ASSERT_NE(grabbing, nullptr) << SDL_GetError();
    SDL_FreeCursor(grabbing);
    std::vector<SDL_Cursor*> shown;
    Watchdog watchdog(20s);
    const Status done = shell_->run([&](FrameContext& frame) {
        shown.push_back(SDL_GetCursor());  // what the previous frame left
        if (shown.size() == 1) frame.window.set_cursor(Cursor::Grabbing);
        if (shown.size() == 3) frame.window.close();
    });
    EXPECT_TRUE(done.ok()) << done.error();
    ASSERT_EQ(shown.size(), 3u);
    // Frame 1 showed the override, frame 2 ImGui's arrow: the same cursor in both means the
    // override was lost or outlived its frame.
    EXPECT_NE(shown[1], shown[2]);
}

TEST_F(ShellLoop, AWakerOutlivingTheShellDoesNothing) {
    const Waker waker = shell_->waker();
    shell_.reset();
    waker.request_repaint();  // the event queue is gone: this must neither crash nor push
    SUCCEED();
}

TEST(ShellCreate, UnreachableDisplayIsAnErrorText) {
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    setenv("DISPLAY", ":65000", 1);  // no server listens there
    auto created = Shell::create(ShellOptions{});
    if (saved.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", saved.c_str(), 1);
    ASSERT_FALSE(created.ok());
    EXPECT_NE(created.error().find("x11"), std::string::npos) << created.error();
}

}  // namespace
}  // namespace qv
