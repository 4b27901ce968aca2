/*
 * Carries out a frame's window requests as SDL calls, except moves and edge resizes, which
 * native::start_window_drag hands to the window manager. The event loop reports presses and
 * releases of the primary button, and drag uses them to start from the press point and to hand
 * over once per press. Cursor requests are only recorded during a frame; finish_frame applies the
 * last one, creating each SDL cursor on first use.
 */
#include "gui/window_commands.h"

#include <string_view>

namespace qv {

namespace {

// The closed hand: X outline, o fill, blank transparent. The hot spot is the palm's middle.
constexpr std::string_view kGrabbingArt[16] = {
    "                ",  //
    "                ",  //
    "                ",  //
    "    XX XX XX    ",  //
    "   XooXooXooXX  ",  //
    "   XooooooooXoX ",  //
    "    XXooooooooX ",  //
    "   XooooooooooX ",  //
    "  XoooooooooooX ",  //
    "  XooooooooooX  ",  //
    "   XoooooooooX  ",  //
    "    XoooooooX   ",  //
    "     XooooooX   ",  //
    "     XooooooX   ",  //
    "     XXXXXXXX   ",  //
    "                ",  //
};

// Grabbing and Hidden share the arrow's result only to complete the switch: cursor_for draws
// Grabbing itself, and finish_frame returns before asking for Hidden.
SDL_SystemCursor system_cursor(Cursor cursor) {
    switch (cursor) {
        case Cursor::TextInput:
            return SDL_SYSTEM_CURSOR_IBEAM;
        case Cursor::PointingHand:
            return SDL_SYSTEM_CURSOR_HAND;
        case Cursor::Move:
            return SDL_SYSTEM_CURSOR_SIZEALL;
        case Cursor::NotAllowed:
            return SDL_SYSTEM_CURSOR_NO;
        case Cursor::ResizeVertical:
            return SDL_SYSTEM_CURSOR_SIZENS;
        case Cursor::ResizeHorizontal:
            return SDL_SYSTEM_CURSOR_SIZEWE;
        case Cursor::ResizeNeSw:
            return SDL_SYSTEM_CURSOR_SIZENESW;
        case Cursor::ResizeNwSe:
            return SDL_SYSTEM_CURSOR_SIZENWSE;
        case Cursor::Hidden:
        case Cursor::Arrow:
        case Cursor::Grabbing:
            break;
    }
    return SDL_SYSTEM_CURSOR_ARROW;
}

}  // namespace

SDL_Cursor* create_grabbing_cursor() {
    constexpr int kSide = 16;
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, kSide, kSide, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return nullptr;
    for (int y = 0; y < kSide; ++y) {
        // Rows are found by pitch, since SDL may pad them beyond the 64 bytes that 16 pixels take.
        auto* row = static_cast<Uint8*>(surface->pixels) + y * surface->pitch;
        for (int x = 0; x < kSide; ++x) {
            const char c = kGrabbingArt[y][static_cast<std::size_t>(x)];
            const Uint8 shade = c == 'o' ? 255 : 0;
            Uint8* pixel = row + x * 4;
            pixel[0] = pixel[1] = pixel[2] = shade;
            pixel[3] = c == ' ' ? 0 : 255;
        }
    }
    // The cursor does not need the surface afterwards, so that is freed even when creation failed;
    // the caller owns the cursor.
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, 8, 8);
    SDL_FreeSurface(surface);
    return cursor;
}

SdlWindowCommands::SdlWindowCommands(SDL_Window* window, std::function<void()> forget_clicks)
    : window_(window), forget_clicks_(std::move(forget_clicks)) {}

SdlWindowCommands::~SdlWindowCommands() {
    for (SDL_Cursor* cursor : cursors_)
        if (cursor) SDL_FreeCursor(cursor);
}

void SdlWindowCommands::start_move() {
    drag(std::nullopt);
}

void SdlWindowCommands::begin_resize(ResizeDirection direction) {
    drag(direction);
}

void SdlWindowCommands::drag(std::optional<ResizeDirection> direction) {
    if (dragging_) return;
    // A failure (no window manager protocol, the button already up) leaves the window where it
    // is, which is all a user would see anyway.
    if (!native::start_window_drag(window_, direction, press_x_, press_y_).ok()) return;
    dragging_ = true;
    // Only a drag that started forgets the clicks. After a refusal dragging_ stays false, so a
    // later frame of the same press can try again.
    if (forget_clicks_) forget_clicks_();
}

void SdlWindowCommands::set_maximized(bool maximized) {
    if (forget_clicks_) forget_clicks_();
    if (maximized)
        SDL_MaximizeWindow(window_);
    else
        SDL_RestoreWindow(window_);
}

void SdlWindowCommands::minimize() {
    SDL_MinimizeWindow(window_);
}

bool SdlWindowCommands::is_maximized() const {
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0;
}

SDL_Cursor* SdlWindowCommands::cursor_for(Cursor cursor) {
    // A reference into the cache, so that a new cursor is kept for later frames. The array ends at
    // ResizeNwSe, which must stay the last enumerator. A failed creation leaves null here and is
    // tried again at the next call.
    SDL_Cursor*& slot = cursors_[static_cast<std::size_t>(cursor)];
    if (!slot) {
        slot = cursor == Cursor::Grabbing ? create_grabbing_cursor()
                                          : SDL_CreateSystemCursor(system_cursor(cursor));
    }
    return slot;
}

void SdlWindowCommands::finish_frame(Cursor fallback) {
    const Cursor wanted = cursor_override_.value_or(fallback);
    // Cleared before the early return, or one frame's request would carry into the next.
    cursor_override_.reset();
    if (shown_ == wanted) return;
    shown_ = wanted;
    if (wanted == Cursor::Hidden) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    if (SDL_Cursor* cursor = cursor_for(wanted)) SDL_SetCursor(cursor);
    SDL_ShowCursor(SDL_ENABLE);
}

}  // namespace qv
