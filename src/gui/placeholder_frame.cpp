/*
 * Draws one undecorated ImGui window over the whole display and turns pointer actions on it into
 * calls on frame.window. The resize edge is worked out first because the strip's drag and the
 * close button both give way to it. The resize cursor and the start of a resize follow once the
 * ImGui window has ended.
 */
#include "gui/placeholder_frame.h"

#include <imgui.h>

namespace qv {

namespace {

constexpr float kStripHeight = 40.0f;
constexpr float kButtonWidth = 46.0f;

}  // namespace

void placeholder_frame(FrameContext& frame) {
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 size = io.DisplaySize;
    const bool maximized = frame.window.is_maximized();
    // Stays empty while maximised or without a valid mouse position, so no resize can start then.
    std::optional<ResizeDirection> edge;
    if (!maximized && ImGui::IsMousePosValid())
        edge = resize_direction(io.MousePos.x, io.MousePos.y, 0, 0, size.x, size.y);

    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(27, 27, 30, 255));
    ImGui::Begin("placeholder", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoSavedSettings);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(ImVec2(0, 0), ImVec2(size.x, kStripHeight), IM_COL32(36, 36, 40, 255));

    // The strip's empty part is the handle: drag to move, double-click to maximise or restore.
    ImGui::SetCursorPos(ImVec2(0, 0));
    // Stops where the close button begins, so the two hit areas do not overlap: at a width of 800
    // the handle spans 0 to 754 and the button 754 to 800.
    ImGui::InvisibleButton("title_bar", ImVec2(size.x - kButtonWidth, kStripHeight));
    // IsMouseDragging turns true only past ImGui's drag threshold, so a plain click or a double
    // click does not start a move.
    if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left) && !edge)
        frame.window.start_move();
    if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
        frame.window.set_maximized(!maximized);
    draw->AddText(ImVec2(14, (kStripHeight - ImGui::GetFontSize()) / 2),
                  IM_COL32(220, 220, 225, 255), "Quorvane");

    ImGui::SetCursorPos(ImVec2(size.x - kButtonWidth, 0));
    // True on the release over the button, so a press that is dragged off it before release does
    // not close the window.
    const bool close = ImGui::InvisibleButton("close", ImVec2(kButtonWidth, kStripHeight));
    const ImVec2 lo = ImGui::GetItemRectMin();
    const ImVec2 hi = ImGui::GetItemRectMax();
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) draw->AddRectFilled(lo, hi, IM_COL32(0xC4, 0x2B, 0x1C, 255));
    const ImVec2 c((lo.x + hi.x) / 2, (lo.y + hi.y) / 2);
    const ImU32 cross = hovered ? IM_COL32_WHITE : IM_COL32(220, 220, 225, 255);
    draw->AddLine(ImVec2(c.x - 5, c.y - 5), ImVec2(c.x + 5, c.y + 5), cross);
    draw->AddLine(ImVec2(c.x - 5, c.y + 5), ImVec2(c.x + 5, c.y - 5), cross);
    if (close && !edge) frame.window.close();
    ImGui::End();
    ImGui::PopStyleColor();
    // The count must match the three PushStyleVar calls above.
    ImGui::PopStyleVar(3);

    if (edge) {
        frame.window.set_cursor(resize_cursor(*edge));
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) frame.window.begin_resize(*edge);
    }
    // The foreground list is drawn over the ImGui windows, so the strip and the close button's
    // hover fill do not cover the outline.
    if (!maximized) {
        ImGui::GetForegroundDrawList()->AddRect(
            ImVec2(0.5f, 0.5f), ImVec2(size.x - 0.5f, size.y - 0.5f), IM_COL32(70, 70, 78, 255));
    }
}

}  // namespace qv
