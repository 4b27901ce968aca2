/*
 * Works out which edge or corner of a window the pointer is near, and which pointer shape
 * announces a resize from there; both functions depend on their arguments alone.
 */
#include "platform/window.h"

namespace qv {

std::optional<ResizeDirection> resize_direction(float x, float y, float left, float top,
                                                float right, float bottom) {
    // The comparison is strict and signed: exactly 5 away is outside the band, while a pointer
    // beyond the edge still counts as near. In a window 0..800 by 0..600, (3, 598) is near left
    // and bottom, giving SouthWest.
    const bool near_left = x - left < kResizeBand;
    const bool near_right = right - x < kResizeBand;
    const bool near_top = y - top < kResizeBand;
    const bool near_bottom = bottom - y < kResizeBand;
    if (near_left) {
        if (near_top) return ResizeDirection::NorthWest;
        if (near_bottom) return ResizeDirection::SouthWest;
        return ResizeDirection::West;
    }
    if (near_right) {
        if (near_top) return ResizeDirection::NorthEast;
        if (near_bottom) return ResizeDirection::SouthEast;
        return ResizeDirection::East;
    }
    if (near_top) return ResizeDirection::North;
    if (near_bottom) return ResizeDirection::South;
    return std::nullopt;
}

Cursor resize_cursor(ResizeDirection direction) {
    switch (direction) {
        case ResizeDirection::North:
        case ResizeDirection::South:
            return Cursor::ResizeVertical;
        case ResizeDirection::East:
        case ResizeDirection::West:
            return Cursor::ResizeHorizontal;
        case ResizeDirection::NorthEast:
        case ResizeDirection::SouthWest:
            return Cursor::ResizeNeSw;
        case ResizeDirection::NorthWest:
        case ResizeDirection::SouthEast:
            return Cursor::ResizeNwSe;
    }
    // Reached only by a value outside the enumeration.
    return Cursor::Arrow;
}

}  // namespace qv
