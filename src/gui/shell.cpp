#include "gui/shell.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>

#include "gui/damage.h"
#include "gui/frame_schedule.h"
#include "gui/icon.h"
#include "gui/pointer_input.h"
#include "gui/sub_buffer.h"
#include "gui/window_commands.h"

namespace qv {

namespace {

using Clock = FrameSchedule::Clock;

// What the window shows under the panels, which cover it all.
constexpr float kClear[3] = {0.08f, 0.08f, 0.09f};

Error sdl_error(const char* what) {
    return Error{std::string(what) + ": " + SDL_GetError()};
}

// The loop's wake-up call for worker threads. A worker may outlive the window, so pushing stops
// under the lock before SDL shuts its event queue down.
class WakeTarget {
  public:
    explicit WakeTarget(Uint32 event_type) : event_type_(event_type) {}

    void wake() {
        std::lock_guard lock(mutex_);
        if (!open_) return;
        SDL_Event event{};
        event.type = event_type_;
        SDL_PushEvent(&event);
    }
    void close() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }

  private:
    std::mutex mutex_;
    bool open_ = true;
    Uint32 event_type_;
};

Cursor cursor_of(ImGuiMouseCursor cursor) {
    switch (cursor) {
        case ImGuiMouseCursor_None:
            return Cursor::Hidden;
        case ImGuiMouseCursor_TextInput:
            return Cursor::TextInput;
        case ImGuiMouseCursor_ResizeAll:
            return Cursor::Move;
        case ImGuiMouseCursor_ResizeNS:
            return Cursor::ResizeVertical;
        case ImGuiMouseCursor_ResizeEW:
            return Cursor::ResizeHorizontal;
        case ImGuiMouseCursor_ResizeNESW:
            return Cursor::ResizeNeSw;
        case ImGuiMouseCursor_ResizeNWSE:
            return Cursor::ResizeNwSe;
        case ImGuiMouseCursor_Hand:
            return Cursor::PointingHand;
        case ImGuiMouseCursor_NotAllowed:
            return Cursor::NotAllowed;
        default:
            return Cursor::Arrow;
    }
}

// Time until the caret of the active text field next turns on or off, if a field is active.
// The loop sleeps between inputs, so without this the caret would freeze in one phase. The
// phases are ImGui's own: shown up to 0.8 s of each 1.2 s, and shown while the timer is
// negative just after typing.
std::optional<std::chrono::milliseconds> caret_flip_in() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    if (!g.IO.ConfigInputTextCursorBlink || g.ActiveId == 0 || g.ActiveId != g.InputTextState.ID)
        return std::nullopt;
    const float anim = g.InputTextState.CursorAnim;
    float seconds = 0;
    if (anim <= 0.0f) {
        seconds = 0.8f - anim;
    } else {
        const float phase = std::fmod(anim, 1.2f);
        seconds = phase <= 0.8f ? 0.8f - phase : 1.2f - phase;
    }
    // A little late rather than early, so that the frame lands in the new phase.
    return std::chrono::milliseconds(static_cast<long>(std::ceil(seconds * 1000.0f)) + 10);
}

// Keeps ImGui's drawing inside the damaged rectangle.
void clip_draw_data(ImDrawData& data, const DamageRect& r) {
    for (int i = 0; i < data.CmdListsCount; ++i) {
        for (ImDrawCmd& cmd : data.CmdLists[i]->CmdBuffer) {
            cmd.ClipRect.x = std::max(cmd.ClipRect.x, r.x0);
            cmd.ClipRect.y = std::max(cmd.ClipRect.y, r.y0);
            cmd.ClipRect.z = std::min(cmd.ClipRect.z, r.x1);
            cmd.ClipRect.w = std::min(cmd.ClipRect.w, r.y1);
        }
    }
}

}  // namespace

struct Shell::Impl final : Repaint {
    ~Impl() override;

    Status open(const ShellOptions& options);
    Status run(const FrameFn& frame);
    void frame(const FrameFn& frame);
    // Hands queued events to ImGui and the pointer; false when the window is to close.
    bool feed(std::deque<SDL_Event>& queue);

    void repaint_now() override { schedule.request_now(); }
    void repaint_after(std::chrono::milliseconds delay) override {
        schedule.request_at(Clock::now() + delay);
    }

    bool sdl_started = false;
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    bool imgui_sdl = false;
    bool imgui_gl = false;
    bool shown = false;
    Uint32 wake_event = 0;
    std::shared_ptr<WakeTarget> wake_target;
    Waker waker;
    std::unique_ptr<SdlWindowCommands> commands;
    FrameSchedule schedule;
    PointerInput pointer;
    // A key went down or up in the input of the coming frame; the next key change waits for
    // the frame after it, as the buttons do: ImGui 1.86 keeps only each key's state, so a
    // press and release between two frames (Enter from a quick typist or a tool) is never seen.
    bool key_changed = false;
    // Where the back buffer can be shown in part, frames never swap and it keeps the whole
    // picture: each frame repaints and shows only what it changed.
    std::optional<SubBufferCopy> sub_buffer;
    DamageTracker damage;
    int kept_width = 0, kept_height = 0;
    // The window system lost or has not yet seen the window's picture: show it again even if
    // the frame changes nothing.
    bool must_show = true;
    // Paints and shows the frame's damage; false when the back buffer cannot be shown in part.
    bool paint_kept(ImDrawData& data, int width, int height);
    void paint_whole(ImDrawData& data, int width, int height);
    void keep_font_alpha_only();
};

Shell::Impl::~Impl() {
    if (wake_target) wake_target->close();
    if (imgui_gl) ImGui_ImplOpenGL3_Shutdown();
    if (imgui_sdl) ImGui_ImplSDL2_Shutdown();
    if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
    commands.reset();  // frees the cursors, which needs SDL still running
    if (gl) SDL_GL_DeleteContext(gl);
    if (window) SDL_DestroyWindow(window);
    if (sdl_started) SDL_Quit();
}

Status Shell::Impl::open(const ShellOptions& options) {
#ifdef __linux__
    // Left to itself SDL falls back to an offscreen driver when there is no display, and the
    // program would run without a window that anyone can see.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!driver || !*driver) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    // SDL takes the X11 window class from the environment only; a user's own value stays.
    setenv("SDL_VIDEO_X11_WMCLASS", options.app_name.c_str(), 0);
#endif
    SDL_SetHint(SDL_HINT_APP_NAME, options.app_name.c_str());
    // A desktop program should stay composited like any other window.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return sdl_error("cannot start the video system");
    sdl_started = true;

    wake_event = SDL_RegisterEvents(1);
    if (wake_event == static_cast<Uint32>(-1)) return sdl_error("cannot register a wake-up event");
    wake_target = std::make_shared<WakeTarget>(wake_event);
    waker = Waker([target = wake_target] { target->wake(); });

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);

    // Hidden until the first frame is drawn, so that it never shows an empty frame.
    const Uint32 flags =
        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
    window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              options.width, options.height, flags);
    if (!window) return sdl_error("cannot create the window");
    SDL_SetWindowMinimumSize(window, options.min_width, options.min_height);

    // The embedded icon always decodes (a test checks it); a window without one would still
    // work, so a failure here is not fatal.
    if (auto icon = decode_png(window_icon_png())) {
        SDL_Surface* surface =
            SDL_CreateRGBSurfaceWithFormatFrom(icon->pixels.data(), icon->width, icon->height, 32,
                                               icon->width * 4, SDL_PIXELFORMAT_RGBA32);
        if (surface) {
            SDL_SetWindowIcon(window, surface);
            SDL_FreeSurface(surface);
        }
    }

    gl = SDL_GL_CreateContext(window);
    if (!gl) return sdl_error("cannot create the OpenGL context");
    if (SDL_GL_MakeCurrent(window, gl) != 0) return sdl_error("cannot use the OpenGL context");
    SDL_GL_SetSwapInterval(1);  // pace animations by the display where it can

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;  // we set cursors, Grabbing too
    ImGui::StyleColorsDark();
    imgui_sdl = ImGui_ImplSDL2_InitForOpenGL(window, gl);
    if (!imgui_sdl) return Error{"cannot set up ImGui for the window"};
    imgui_gl = ImGui_ImplOpenGL3_Init("#version 130");
    if (!imgui_gl) return Error{"cannot set up ImGui's OpenGL renderer"};
    sub_buffer = SubBufferCopy::find(window);

    commands = std::make_unique<SdlWindowCommands>(window, [this] { pointer.forget_clicks(); });
    return ok_status();
}

bool Shell::Impl::feed(std::deque<SDL_Event>& queue) {
    const Uint32 our_window = SDL_GetWindowID(window);
    bool fed = false;
    while (!queue.empty() && pointer.fits_in_frame()) {
        const SDL_Event event = queue.front();
        const bool is_key = event.type == SDL_KEYDOWN || event.type == SDL_KEYUP;
        if (is_key && key_changed) break;
        queue.pop_front();
        fed = true;
        if (event.type == SDL_QUIT) return false;
        if (event.type == SDL_WINDOWEVENT && event.window.windowID == our_window &&
            event.window.event == SDL_WINDOWEVENT_CLOSE)
            return false;
        if (event.type == wake_event) continue;
        ImGui_ImplSDL2_ProcessEvent(&event);
        pointer.feed(event);
        if (event.type == SDL_WINDOWEVENT && event.window.windowID == our_window &&
            (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
             event.window.event == SDL_WINDOWEVENT_SHOWN ||
             event.window.event == SDL_WINDOWEVENT_RESTORED ||
             event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
            must_show = true;
        if (event.type == SDL_WINDOWEVENT && event.window.windowID == our_window &&
            (event.window.event == SDL_WINDOWEVENT_MOVED ||
             event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
            // The window moved under the pointer: where is the pointer in it now?
            if (const auto at = native::pointer_in_window(window))
                pointer.pointer_at(static_cast<float>((*at)[0]), static_cast<float>((*at)[1]));
        }
        if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT) {
            const auto at = pointer.position();
            commands->pressed_at(at ? static_cast<int>((*at)[0]) : event.button.x,
                                 at ? static_cast<int>((*at)[1]) : event.button.y);
        }
        if (pointer.primary_released()) commands->drag_ended();
        if (is_key) key_changed = true;
    }
    if (fed) schedule.on_input();
    return true;
}

Status Shell::Impl::run(const FrameFn& frame_fn) {
    // Events that arrived after a button change wait here for the frame after it; a frame is
    // then owed, so the wait below is never endless while any are held.
    std::deque<SDL_Event> queue;
    schedule.on_input();  // the first frames, which also show the window
    for (;;) {
        SDL_Event event;
        int got = 0;
        const auto wait = schedule.wait_time(Clock::now());
        if (!wait) {
            got = SDL_WaitEvent(&event);
            if (!got) return sdl_error("the event loop failed");
        } else {
            // Rounded up: waking a little early would only spin through empty waits.
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*wait).count();
            got = SDL_WaitEventTimeout(&event, static_cast<int>(std::min<long>(ms, INT_MAX)));
        }
        if (got) queue.push_back(event);
        while (SDL_PollEvent(&event)) queue.push_back(event);
        if (!feed(queue)) return ok_status();
        if (!schedule.frame_due(Clock::now())) continue;
        frame(frame_fn);
        if (commands->close_requested()) return ok_status();
    }
}

void Shell::Impl::frame(const FrameFn& frame_fn) {
    schedule.frame_started(Clock::now());
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();

    // The backend has polled the pointer; the events know better (see PointerInput).
    ImGuiIO& io = ImGui::GetIO();
    const auto position = pointer.position();
    io.MousePos = position ? ImVec2((*position)[0], (*position)[1]) : ImVec2(-FLT_MAX, -FLT_MAX);
    for (int i = 0; i < PointerInput::kButtons; ++i) io.MouseDown[i] = pointer.down(i);
    ImGui::NewFrame();
    if (io.MouseClicked[0] && pointer.primary_press_count() > 0) {
        const int count = pointer.primary_press_count();
        io.MouseClickedCount[0] = static_cast<ImU16>(count);
        io.MouseDoubleClicked[0] = count == 2;
    }

    FrameContext context{*commands, *this, waker};
    frame_fn(context);

    ImGui::Render();
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    if (!paint_kept(*ImGui::GetDrawData(), width, height))
        paint_whole(*ImGui::GetDrawData(), width, height);
    // The renderer has the font texture since the first frame: the atlas's own pixels (alpha
    // and the RGBA copy made for the upload) are not needed any more.
    if (io.Fonts->TexPixelsAlpha8 || io.Fonts->TexPixelsRGBA32) {
        keep_font_alpha_only();
        io.Fonts->ClearTexData();
    }

    commands->finish_frame(cursor_of(ImGui::GetMouseCursor()));
    pointer.frame_done();
    key_changed = false;
    if (const auto flip = caret_flip_in()) repaint_after(*flip);
    if (!shown) {
        SDL_ShowWindow(window);
        shown = true;
    }
}

// ImGui's renderer uploads the font atlas as RGBA, white with the glyphs' coverage as alpha.
// Where the texture's channels can be swizzled, one channel holds the same picture in a
// quarter of the renderer's memory.
void Shell::Impl::keep_font_alpha_only() {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    if (!atlas.TexPixelsAlpha8 || !SDL_GL_ExtensionSupported("GL_ARB_texture_swizzle")) return;
    const auto texture = static_cast<GLuint>(reinterpret_cast<std::intptr_t>(atlas.TexID));
    if (texture == 0) return;
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    GLint unpack = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlas.TexWidth, atlas.TexHeight, 0, GL_RED,
                 GL_UNSIGNED_BYTE, atlas.TexPixelsAlpha8);
    const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpack);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
}

void Shell::Impl::paint_whole(ImDrawData& data, int width, int height) {
    glViewport(0, 0, width, height);
    glClearColor(kClear[0], kClear[1], kClear[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(&data);
    SDL_GL_SwapWindow(window);
}

bool Shell::Impl::paint_kept(ImDrawData& data, int width, int height) {
    if (!sub_buffer) return false;
    // A part is copied only while the back buffer, the window and our size all agree: a new
    // size gives a new back buffer, undefined until a whole frame fills it, and a copy that
    // reached past the buffer would be refused by the window system. A whole frame with a
    // swap shows the new size; the frame after it repaints the whole picture to keep.
    const auto agreed = [&] {
        const auto actual = sub_buffer->window_size();
        return actual && actual->first == width && actual->second == height;
    };
    if (width != kept_width || height != kept_height || !agreed()) {
        kept_width = width;
        kept_height = height;
        damage.forget();
        must_show = true;
        return false;
    }
    const std::optional<DamageRect> dirty = damage.update(data);
    if (!dirty && !must_show) return true;
    int x0 = 0, y0 = 0, x1 = width, y1 = height;
    if (dirty) {
        // The damage in framebuffer pixels, rounded outwards; GL counts rows from the bottom.
        const ImVec2 pos = data.DisplayPos, scale = data.FramebufferScale;
        const auto pixel = [](float v, float origin, float s, int limit, bool up) {
            const float p = (v - origin) * s;
            return std::clamp(static_cast<int>(up ? std::ceil(p) : std::floor(p)), 0, limit);
        };
        x0 = pixel(dirty->x0, pos.x, scale.x, width, false);
        y0 = pixel(dirty->y0, pos.y, scale.y, height, false);
        x1 = pixel(dirty->x1, pos.x, scale.x, width, true);
        y1 = pixel(dirty->y1, pos.y, scale.y, height, true);
        glViewport(0, 0, width, height);
        glEnable(GL_SCISSOR_TEST);
        glScissor(x0, height - y1, x1 - x0, y1 - y0);
        glClearColor(kClear[0], kClear[1], kClear[2], 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        clip_draw_data(data, DamageRect{pos.x + static_cast<float>(x0) / scale.x,
                                        pos.y + static_cast<float>(y0) / scale.y,
                                        pos.x + static_cast<float>(x1) / scale.x,
                                        pos.y + static_cast<float>(y1) / scale.y});
        ImGui_ImplOpenGL3_RenderDrawData(&data);
    }
    if (!agreed()) {
        // The window changed size while the frame painted: the whole kept picture goes out.
        SDL_GL_SwapWindow(window);
        kept_width = kept_height = 0;
        return true;
    }
    if (must_show) x0 = 0, y0 = 0, x1 = width, y1 = height;
    sub_buffer->copy(x0, height - y1, x1 - x0, y1 - y0);
    must_show = false;
    return true;
}

Shell::Shell(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Shell::~Shell() = default;

Result<std::unique_ptr<Shell>> Shell::create(const ShellOptions& options) {
    auto impl = std::make_unique<Impl>();
    if (Status opened = impl->open(options); !opened) return Error{opened.error()};
    return std::unique_ptr<Shell>(new Shell(std::move(impl)));
}

Status Shell::run(const FrameFn& frame) {
    return impl_->run(frame);
}

Waker Shell::waker() const {
    return impl_->waker;
}

WindowCommands& Shell::window() {
    return *impl_->commands;
}

}  // namespace qv
