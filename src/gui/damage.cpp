/*
 * Compares a frame's draw lists with those of the call before and returns one box around whatever
 * differs. Each list is reduced to its owner, a hash and a box, and only these marks are kept
 * between calls. Each update replaces them, so it must see the frames in the order they are
 * painted.
 */
#include "gui/damage.h"

#include <imgui_internal.h>

#include <algorithm>

namespace qv {

namespace {

DamageRect united(DamageRect a, DamageRect b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// What one draw list paints and where: a hash of its vertices, indices and commands, and the
// box of its vertices within its clip rects and the display.
template <class Mark>
Mark mark_of(const ImDrawList& list, DamageRect display) {
    Mark m;
    m.owner = list._OwnerName ? list._OwnerName : "";
    ImU32 h =
        ImHashData(list.VtxBuffer.Data, static_cast<std::size_t>(list.VtxBuffer.size_in_bytes()));
    h = ImHashData(list.IdxBuffer.Data, static_cast<std::size_t>(list.IdxBuffer.size_in_bytes()),
                   h);
    // Starts inside out so that the first union takes over the other box: on an 800 by 600
    // display, {800, 600, 0, 0} united with {10, 20, 110, 70} gives the latter. With nothing drawn
    // it stays inside out and the bounds count as empty.
    DamageRect clip{display.x1, display.y1, display.x0, display.y0};
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
        const auto* user = reinterpret_cast<const void*>(cmd.UserCallback);
        h = ImHashData(&cmd.ClipRect, sizeof cmd.ClipRect, h);
        h = ImHashData(&cmd.TextureId, sizeof cmd.TextureId, h);
        h = ImHashData(&cmd.VtxOffset, sizeof cmd.VtxOffset, h);
        h = ImHashData(&cmd.IdxOffset, sizeof cmd.IdxOffset, h);
        h = ImHashData(&cmd.ElemCount, sizeof cmd.ElemCount, h);
        h = ImHashData(&user, sizeof user, h);
        // A command without elements, such as a callback, paints no triangles, so it counts in the
        // hash but not in the box.
        if (cmd.ElemCount > 0)
            clip = united(clip, {cmd.ClipRect.x, cmd.ClipRect.y, cmd.ClipRect.z, cmd.ClipRect.w});
    }
    m.hash = h;
    DamageRect box{display.x1, display.y1, display.x0, display.y0};
    for (const ImDrawVert& v : list.VtxBuffer)
        box = united(box, {v.pos.x, v.pos.y, v.pos.x, v.pos.y});
    // Anti-aliased edges reach a point past the vertices that carry them.
    m.bounds = {
        std::max({box.x0 - 1, clip.x0, display.x0}), std::max({box.y0 - 1, clip.y0, display.y0}),
        std::min({box.x1 + 1, clip.x1, display.x1}), std::min({box.y1 + 1, clip.y1, display.y1})};
    return m;
}

bool empty(DamageRect r) {
    return r.x1 <= r.x0 || r.y1 <= r.y0;
}

}  // namespace

std::optional<DamageRect> DamageTracker::update(const ImDrawData& data) {
    const DamageRect display{data.DisplayPos.x, data.DisplayPos.y,
                             data.DisplayPos.x + data.DisplaySize.x,
                             data.DisplayPos.y + data.DisplaySize.y};
    std::vector<ListMark> now;
    now.reserve(static_cast<std::size_t>(std::max(data.CmdListsCount, 0)));
    for (int i = 0; i < data.CmdListsCount; ++i)
        now.push_back(mark_of<ListMark>(*data.CmdLists[i], display));

    bool everything = !primed_ || data.DisplayPos.x != display_pos_.x ||
                      data.DisplayPos.y != display_pos_.y ||
                      data.DisplaySize.x != display_size_.x ||
                      data.DisplaySize.y != display_size_.y || now.size() != lists_.size();
    // Marks are paired by index, which is in range for both lists because a differing count has
    // already set the flag.
    for (std::size_t i = 0; !everything && i < now.size(); ++i)
        everything = now[i].owner != lists_[i].owner;
    std::optional<DamageRect> damage;
    if (everything) {
        damage = display;
    } else {
        for (std::size_t i = 0; i < now.size(); ++i) {
            if (now[i].hash == lists_[i].hash) continue;
            // Both boxes count, so the place a list has left is repainted too: a move from {10,
            // 10, 50, 30} to {100, 10, 140, 30} damages {10, 10, 140, 30}.
            for (DamageRect r : {now[i].bounds, lists_[i].bounds})
                if (!empty(r)) damage = damage ? united(*damage, r) : r;
        }
    }
    lists_ = std::move(now);
    display_pos_ = data.DisplayPos;
    display_size_ = data.DisplaySize;
    // Tells a frame without lists from no frame at all, as both leave the stored marks empty.
    primed_ = true;
    return damage;
}

}  // namespace qv
