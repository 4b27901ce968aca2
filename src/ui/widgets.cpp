/*
 * Builds the hand-painted controls and the wrappers around ImGui's own widgets. A control measures
 * itself, calls reserve() to take its room in the layout and sense the pointer, paints from the
 * Response if it is visible, and may then offer a hover text. Press and focus state stays in
 * ImGui's context under ids made from positions, and the info tip keeps two flags in the window's
 * storage. FieldLook, ScrollBars and Card change shared style, hover or window fields for a while
 * and put them back, so they must be properly nested.
 */
#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/widgets.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace qv {

namespace {

// Our colours through ImGui's style alpha, so that controls fade while disabled.
enum class Sense { Hover, Click, ClickFocusable, ClickAndDrag };

// Controls are told apart by their place in the window (scrolling left out), like ImGui's
// rectangle ids, seeded with the id stack and a salt so that a pushed id scope still counts.
ImGuiID control_id(ImGuiWindow* w, ImVec2 pos, std::string_view salt) {
    // Subtracting the window's position and adding the scroll keeps the id steady. With the window
    // at y 50, a control at 70 scrolled by 30 and the same one at 60 scrolled by 40 both give 50.
    const ImVec2 local = pos - w->Pos + w->Scroll;
    // Rounding to whole points absorbs fractions in the layout. A control that really shifts,
    // because something above it grew, becomes a new one and loses a press in progress.
    const int key[2] = {static_cast<int>(std::lround(local.x)),
                        static_cast<int>(std::lround(local.y))};
    const ImGuiID seed = w->GetID(salt.data(), salt.data() + salt.size());
    return ImHashData(key, sizeof key, seed);
}

// Reserves a rectangle of the given size at the layout position and senses the pointer on it.
Response reserve(ImVec2 size, std::string_view salt, Sense sense) {
    Response r;
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    // A collapsed or skipped window gets the default Response, and the layout does not move.
    if (w->SkipItems) return r;
    // Saved now because ItemSize moves the cursor on.
    const ImVec2 pos = w->DC.CursorPos;
    const ImRect bb(pos, pos + size);
    r.min = bb.Min;
    r.max = bb.Max;
    // Comes before the visibility test, so a control scrolled out of view still takes up its room.
    ImGui::ItemSize(size);
    if (sense == Sense::Hover) {
        // Hover-only controls do not claim the pointer, so that what lies under them (the
        // title bar's drag area) still gets the press.
        r.visible = ImGui::ItemAdd(bb, 0);
        // With id 0 the test reports the hover without recording an owner for it.
        r.hovered = r.visible && ImGui::ItemHoverable(bb, 0);
        return r;
    }
    r.id = control_id(w, pos, salt);
    const bool focusable = sense == Sense::ClickFocusable || sense == Sense::ClickAndDrag;
    r.visible = ImGui::ItemAdd(bb, r.id, nullptr, focusable ? 0 : ImGuiItemFlags_NoNav);
    // A clipped control has its id and rectangle, but no pointer state.
    if (!r.visible) return r;
    ImGuiContext& g = *GImGui;
    // Must be read before ButtonBehavior, which clears the active id on release; the end of a drag
    // could not be told otherwise.
    const bool was_active = g.ActiveId == r.id;
    // A control held over several frames stays the active one.
    ImGui::KeepAliveID(r.id);
    bool hovered = false, held = false;
    bool pressed = ImGui::ButtonBehavior(bb, r.id, &hovered, &held, 0);
    r.hovered = hovered;
    r.held = held;
    r.focused = focusable && g.NavId == r.id && !g.NavDisableHighlight && g.NavWindow == w;
    if (sense == Sense::ClickAndDrag) {
        const float threshold = g.IO.MouseDragThreshold;
        // Compares squares, so a threshold of 6 means 36. The value is the largest distance since
        // the press, so a drag that returns to its start still counts as one.
        const bool moved_far = g.IO.MouseDragMaxDistanceSqr[0] >= threshold * threshold;
        r.dragged = held && ImGui::IsMouseDragging(ImGuiMouseButton_Left);
        r.drag_released = was_active && !held && g.IO.MouseReleased[0] && moved_far;
        // A row let go after a drag was moved, not clicked.
        if (pressed && g.IO.MouseReleased[0] && moved_far) pressed = false;
    }
    // Set after the drag test above, which may have taken the press back.
    r.clicked = pressed;
    r.double_clicked = hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    return r;
}

// A held or focused control is passed on together with the click and the hover; widget_state picks
// the one look that applies.
WidgetState state_of(const Response& r) {
    return widget_state(r.held, r.focused, r.clicked, r.hovered);
}

ImVec2 centre(const Response& r) {
    return (r.min + r.max) * 0.5f;
}

// A square of the given side centred on a point.
ImRect square_at(ImVec2 c, float side) {
    const ImVec2 half(side / 2.0f, side / 2.0f);
    return ImRect(c - half, c + half);
}

void paint_centred_letter(ImDrawList* dl, ImFont* font, float size, ImRect box,
                          std::string_view letter) {
    // FLT_MAX and the 0 after it mean no width limit and no wrapping, so the size is that of a
    // single line.
    const ImVec2 ts =
        font->CalcTextSizeA(size, FLT_MAX, 0.0f, letter.data(), letter.data() + letter.size());
    const ImVec2 pos(box.GetCenter().x - ts.x / 2.0f, box.GetCenter().y - ts.y / 2.0f);
    dl->AddText(font, size, pos, draw_colour(kWhite), letter.data(), letter.data() + letter.size());
}

float char_advance(ImFont* font, float size, unsigned int c) {
    // The font stores advances at its baked size: 7 at a baked 14 becomes 14 when drawn at 28.
    return font->GetCharAdvance(static_cast<ImWchar>(c)) * (size / font->FontSize);
}

float text_width(ImFont* font, float size, float spacing, std::string_view s) {
    // Without letter spacing ImGui measures the whole string in one call.
    if (spacing == 0.0f) {
        return font->CalcTextSizeA(size, FLT_MAX, 0.0f, s.data(), s.data() + s.size()).x;
    }
    float w = 0;
    int n = 0;
    const char* p = s.data();
    const char* end = s.data() + s.size();
    while (p < end) {
        unsigned int c = 0;
        const int len = ImTextCharFromUtf8(&c, p, end);
        // Stops when nothing is decoded, as the loop could not move on.
        if (len <= 0) break;
        p += len;
        w += char_advance(font, size, c);
        ++n;
    }
    // Spacing falls between characters, not after the last: three of 8 with 0.8 between them make
    // 25.6.
    return n > 1 ? w + spacing * static_cast<float>(n - 1) : w;
}

std::string_view ellipsis_for(ImFont* font) {
    // FindGlyphNoFallback returns null for a lacking glyph instead of the font's substitute, so
    // such a font gets three plain dots.
    return font->FindGlyphNoFallback(0x2026) ? std::string_view("\xE2\x80\xA6") : "...";
}

}  // namespace

// Call it right after the field, since it asks about the last item. The key test separates Enter
// from a click elsewhere or Tab, and `false` leaves out key repeats.
bool deactivated_by_enter() {
    return ImGui::IsItemDeactivated() &&
           (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
            ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false));
}

void hover_text(const Response& r, std::string_view text) {
    // Held back while the left button is down, so no tooltip covers a press or a drag.
    if (!r.hovered || text.empty() || ImGui::IsMouseDown(ImGuiMouseButton_Left)) return;
    // Compact, unlike the floating windows, and lifted off the page: the hovered widgets'
    // fill and strong border, which the style holds as the hovered button and separator.
    const ImGuiStyle& style = ImGui::GetStyle();
    // Pushed before the tooltip begins, because a window takes its padding, rounding and colours
    // at that point. The pops at the end must match two variables and two colours.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kTooltipMargin, kTooltipMargin));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, style.PopupRounding);
    ImGui::PushStyleColor(ImGuiCol_PopupBg, style.Colors[ImGuiCol_ButtonHovered]);
    ImGui::PushStyleColor(ImGuiCol_Border, style.Colors[ImGuiCol_SeparatorHovered]);
    // The last control to ask in a frame shows its text, as with ImGui's own tooltips.
    ImGui::BeginTooltipEx(ImGuiTooltipFlags_OverridePreviousTooltip, ImGuiWindowFlags_None);
    // The text starts one margin in, so taking off both margins keeps the whole tooltip within the
    // maximum width.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kTooltipMaxWidth - 2.0f * kTooltipMargin);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(2);
}

Response icon_button(const Theme& theme, Icon icon, std::string_view hover) {
    Response r =
        reserve(ImVec2(kIconButtonWidth, kIconButtonHeight), "icon_button", Sense::ClickFocusable);
    if (r.visible) {
        const Visuals v = theme.visuals();
        const WidgetVisuals& wv = v.of(state_of(r));
        ImDrawList* dl = ImGui::GetWindowDrawList();
        // At rest only the icon shows; the background appears under the pointer or with keyboard
        // focus.
        if (r.hovered || r.focused)
            dl->AddRectFilled(r.min, r.max, draw_colour(wv.weak_fill), wv.rounding);
        const ImRect sq = square_at(centre(r), kIconButtonIcon);
        paint_icon(dl, sq.Min, sq.Max, icon, draw_colour(wv.text));
    }
    hover_text(r, hover);
    return r;
}

Response site_badge(const Theme& theme, Site site) {
    Response r = reserve(ImVec2(kBadgeSide, kBadgeSide), "site_badge", Sense::Hover);
    if (r.visible) {
        const BadgeLook look = badge_look(site);
        ImDrawList* dl = ImGui::GetWindowDrawList();
        dl->AddRectFilled(r.min, r.max, draw_colour(look.colour), kBadgeRounding);
        // The font lookup returns the nearest baked size, and the letter is then scaled to
        // kBadgeLetterSize.
        paint_centred_letter(dl, font_or_current(theme.fonts.get(Family::Proportional, 11.5f)),
                             kBadgeLetterSize, ImRect(r.min, r.max), look.letter);
    }
    hover_text(r, site_label(site));
    return r;
}

Response window_button(const Theme& theme, Icon icon, float height, std::string_view hover) {
    // Plain Click leaves the button out of keyboard navigation, so it has no focus look to paint.
    Response r = reserve(ImVec2(kWindowButtonWidth, height), "window_button", Sense::Click);
    if (r.visible) {
        const Visuals v = theme.visuals();
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const bool close = icon == Icon::Close;
        if (r.hovered)
            dl->AddRectFilled(r.min, r.max,
                              draw_colour(close ? kCloseHoverColour : v.hovered.weak_fill));
        const ImU32 ink = draw_colour(v.text());
        const ImVec2 c = centre(r);
        if (close) {
            // The cross turns white on hover to stand out from the close button's own hover fill.
            const ImU32 x_ink = r.hovered ? draw_colour(kWhite) : ink;
            dl->AddLine(c + ImVec2(-5, -5), c + ImVec2(5, 5), x_ink, 1.0f);
            dl->AddLine(c + ImVec2(-5, 5), c + ImVec2(5, -5), x_ink, 1.0f);
        } else {
            const ImRect sq = square_at(c, kWindowButtonIcon);
            paint_icon(dl, sq.Min, sq.Max, icon, ink);
        }
    }
    hover_text(r, hover);
    return r;
}

Response info_tip(const Theme& theme, std::string_view text) {
    Response r = reserve(ImVec2(kInfoTipSide, kInfoTipSide), "info_tip", Sense::Click);
    // Id 0 means the window skips its items, so there is nothing to derive the popup's ids from.
    if (r.id == 0) return r;
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID popup_id = ImHashStr("info_tip_popup", 0, r.id);
    // Hashed with the control's id as the seed, so several tips in one window keep separate flags.
    const ImGuiID open_last_frame_key = ImHashStr("open_last_frame", 0, r.id);
    const ImGuiID open_at_press_key = ImHashStr("open_at_press", 0, r.id);
    // ImGui closes a popup on any press outside it, this icon included, so whether a click
    // closes or opens is decided by the state the popup had when the button went down.
    if (r.held && ImGui::IsMouseClicked(ImGuiMouseButton_Left))
        storage->SetBool(open_at_press_key, storage->GetBool(open_last_frame_key));
    if (r.clicked) {
        // A popup still open at the click is closed. If it has already gone, a true press flag
        // means the press itself shut it, so it stays shut; a false flag opens it.
        if (ImGui::IsPopupOpen(popup_id, 0)) {
            ImGuiContext& g = *GImGui;
            for (int i = 0; i < g.OpenPopupStack.Size; ++i)
                if (g.OpenPopupStack[i].PopupId == popup_id) {
                    // `true` hands the focus back to the window beneath the popup.
                    ImGui::ClosePopupToLevel(i, true);
                    break;
                }
        } else if (!storage->GetBool(open_at_press_key)) {
            ImGui::OpenPopupEx(popup_id);
        }
        // Cleared so that the next click depends on its own press.
        storage->SetBool(open_at_press_key, false);
    }
    // Asked again after the click, so a popup opened just now is drawn in this same frame.
    const bool open = ImGui::IsPopupOpen(popup_id, 0);
    if (r.visible) {
        const Visuals v = theme.visuals();
        const Rgba ink = r.hovered || open ? v.strong_text() : v.weak_text;
        const ImRect sq = square_at(centre(r), kInfoTipIcon);
        paint_icon(ImGui::GetWindowDrawList(), sq.Min, sq.Max, Icon::Info, draw_colour(ink));
    }
    if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    // The popup holds the same text, so the tooltip is dropped while it is open.
    if (!open) hover_text(r, text);
    bool shown = false;
    if (open) {
        ImGui::SetNextWindowPos(ImVec2(r.min.x, r.max.y + 4.0f), ImGuiCond_Appearing);
        // Equal minimum and maximum fix the width, while the height follows the wrapped text.
        ImGui::SetNextWindowSizeConstraints(ImVec2(kInfoTipPopupWidth, 0),
                                            ImVec2(kInfoTipPopupWidth, FLT_MAX));
        // EndPopup belongs inside the branch, as it may only follow a begin that returned true.
        if (ImGui::BeginPopupEx(popup_id, ImGuiWindowFlags_AlwaysAutoResize |
                                              ImGuiWindowFlags_NoTitleBar |
                                              ImGuiWindowFlags_NoSavedSettings)) {
            const float wrap = kInfoTipPopupWidth - 2.0f * ImGui::GetStyle().WindowPadding.x;
            ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap);
            ImGui::TextUnformatted(text.data(), text.data() + text.size());
            ImGui::PopTextWrapPos();
            ImGui::EndPopup();
            shown = true;
        }
    }
    // Written last, since the press test above needs the value of the frame before. It records
    // whether the popup was really drawn, not just requested.
    storage->SetBool(open_last_frame_key, shown);
    return r;
}

// Counts an icon in, so the result fits icon_text_button only when that is given one. Keep the two
// calculations in step, or rows will reserve the wrong room.
ImVec2 icon_text_button_size(const Theme& theme, std::string_view text) {
    const TextStyleSpec look = text_style(TextStyle::Button);
    ImFont* font = font_or_current(theme.fonts.get(TextStyle::Button));
    const float tw =
        font->CalcTextSizeA(look.size, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
    return ImVec2(icon_text_button_width(tw, true, !text.empty()),
                  icon_text_button_height(kStyle.interact_min_height));
}

Response icon_text_button(const Theme& theme, std::optional<Icon> icon, std::string_view text,
                          bool selected, std::optional<Rgba> icon_colour) {
    const TextStyleSpec look = text_style(TextStyle::Button);
    ImFont* font = font_or_current(theme.fonts.get(TextStyle::Button));
    const ImVec2 ts =
        font->CalcTextSizeA(look.size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
    const ImVec2 size(icon_text_button_width(ts.x, icon.has_value(), !text.empty()),
                      icon_text_button_height(kStyle.interact_min_height));
    // The text is the salt of the id, so a label that changes, such as one with a count in it,
    // becomes a new control.
    Response r = reserve(size, text, Sense::ClickFocusable);
    if (!r.visible) return r;
    const Visuals v = theme.visuals();
    const WidgetVisuals& wv = v.of(state_of(r));
    // Selection replaces the fill and the ink; border and rounding still follow the pointer state.
    const Rgba fill = selected ? v.selection.fill : wv.weak_fill;
    const Rgba ink = selected ? v.selection.stroke : wv.text;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(r.min, r.max, draw_colour(fill), wv.rounding);
    dl->AddRect(r.min, r.max, draw_colour(wv.border), wv.rounding, 0, wv.border_width);
    const float cy = centre(r).y;
    if (icon) {
        const ImVec2 imin(r.min.x + 8.0f, cy - kTextButtonIcon / 2.0f);
        // An explicit icon colour wins even over the selection's ink.
        paint_icon(dl, imin, imin + ImVec2(kTextButtonIcon, kTextButtonIcon), *icon,
                   draw_colour(icon_colour.value_or(ink)));
    }
    if (!text.empty()) {
        // The icon starts at 8, so with one the text begins at 28 to clear it; without one it
        // takes the 8 itself.
        const ImVec2 pos(r.min.x + (icon ? 28.0f : 8.0f), cy - ts.y / 2.0f);
        dl->AddText(font, look.size, pos, draw_colour(ink), text.data(), text.data() + text.size());
    }
    return r;
}

Response accent_swatch(const Theme& theme, Rgb colour, bool selected, std::string_view hover) {
    Response r = reserve(ImVec2(kSwatchSide, kSwatchSide), "accent_swatch", Sense::Click);
    if (r.visible) {
        const Visuals v = theme.visuals();
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const ImVec2 c = centre(r);
        // One ring at most: the selected one is stronger and hides the hover ring. The disc is
        // painted afterwards, on top.
        if (selected)
            dl->AddCircle(c, kSwatchRingRadius, draw_colour(v.strong_text()), 0, 2.0f);
        else if (r.hovered)
            dl->AddCircle(c, kSwatchRingRadius, draw_colour(v.weak_text), 0, 1.0f);
        dl->AddCircleFilled(c, kSwatchDiscRadius, draw_colour(opaque(colour)));
    }
    if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    hover_text(r, hover);
    return r;
}

Response nav_item(const Theme& theme, std::optional<Icon> icon, std::optional<Site> site,
                  std::string_view text, bool selected) {
    // Keeps the row at least 1 wide when no room is left.
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    // All rows share one salt, so a row is known by its place. In a list whose entries move, a
    // pushed id is needed for the state to follow the entry.
    Response r = reserve(ImVec2(width, kNavRowHeight), "nav_item", Sense::ClickAndDrag);
    if (!r.visible) return r;
    const Visuals v = theme.visuals();
    const WidgetVisuals& wv = v.of(state_of(r));
    const Rgba fill = selected ? v.selection.fill : wv.weak_fill;
    const Rgba ink = selected ? v.selection.stroke : wv.text;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (selected || r.hovered || r.focused)
        dl->AddRectFilled(r.min, r.max, draw_colour(fill), kNavRounding);
    // The marker of the selected row, a bar 3 wide that stops 8 short of the top and the bottom.
    if (selected)
        dl->AddRectFilled(ImVec2(r.min.x + 2, r.min.y + 8), ImVec2(r.min.x + 5, r.max.y - 8),
                          draw_colour(v.selection.stroke), 2.0f);
    // An inset of 0.75, half the 1.5 stroke, puts the outer edge of the ring on the row's edge.
    if (r.focused) {
        // The ring lies inside the row's outline.
        dl->PathRect(r.min + ImVec2(0.75f, 0.75f), r.max - ImVec2(0.75f, 0.75f), kNavRounding);
        dl->PathStroke(draw_colour(v.selection.stroke), ImDrawFlags_Closed, 1.5f);
    }
    const float cy = centre(r).y;
    // A square of 16 centred at 18 covers 10 to 26, which leaves 10 before the text at 36.
    const ImRect slot = square_at(ImVec2(r.min.x + 18.0f, cy), 16.0f);
    // A site's badge takes precedence when an icon is given as well.
    if (site) {
        const BadgeLook look = badge_look(*site);
        dl->AddRectFilled(slot.Min, slot.Max, draw_colour(look.colour), kBadgeRounding);
        paint_centred_letter(dl, font_or_current(theme.fonts.get(Family::Proportional, 10.5f)),
                             kNavBadgeLetterSize, slot, look.letter);
    } else if (icon) {
        paint_icon(dl, slot.Min + ImVec2(1, 1), slot.Max - ImVec2(1, 1), *icon, draw_colour(ink));
    }
    const TextStyleSpec look = text_style(TextStyle::Button);
    ImFont* font = font_or_current(theme.fonts.get(TextStyle::Button));
    // Measured on a fixed letter, so labels share one height whatever they contain.
    const float th = font->CalcTextSizeA(look.size, FLT_MAX, 0.0f, "A").y;
    // A long name is cut off 4 before the row's edge, with no ellipsis.
    dl->PushClipRect(ImVec2(r.min.x + 4, r.min.y), ImVec2(r.max.x - 4, r.max.y), true);
    dl->AddText(font, look.size, ImVec2(r.min.x + 36.0f, cy - th / 2.0f), draw_colour(ink),
                text.data(), text.data() + text.size());
    dl->PopClipRect();
    return r;
}

Response icon_label(Icon icon, float side, Rgba colour) {
    Response r = reserve(ImVec2(side, side), "icon_label", Sense::Hover);
    if (r.visible) paint_icon(ImGui::GetWindowDrawList(), r.min, r.max, icon, draw_colour(colour));
    return r;
}

namespace {

// The face, size and colour of a link, size 0 being the body text size.
RichText link_look(const Theme& theme, float size) {
    const float px = size > 0 ? size : text_style(TextStyle::Body).size;
    return RichText{{}, theme.fonts.get(Family::Proportional, px), px, opaque(theme.accent), 0.0f};
}

}  // namespace

RichText link_label(const Theme& theme, std::string_view text, float size, float max_width) {
    RichText label = link_look(theme, size);
    // Set before the fitting, which measures the label's own text and spacing.
    label.text = text;
    // A negative width counts as 0, where any text with a width shrinks to the dots alone.
    label.text = fit_with_ellipsis(label, std::max(max_width, 0.0f));
    return label;
}

Response link_text(const Theme& theme, std::string_view text, std::string_view hover, float size) {
    const RichText look = link_look(theme, size);
    const float px = look.size;
    ImFont* font = font_or_current(look.font);
    const ImVec2 ts =
        font->CalcTextSizeA(px, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
    // Exactly as large as the text, so the pointer reacts on the letters' box and nowhere else.
    Response r = reserve(ts, text, Sense::ClickFocusable);
    if (r.visible) {
        const ImU32 ink = draw_colour(look.colour);
        ImDrawList* dl = ImGui::GetWindowDrawList();
        dl->AddText(font, px, r.min, ink, text.data(), text.data() + text.size());
        // Half a point up centres the 1-wide underline just inside the reserved box. Keyboard
        // focus shows it as well.
        if (r.hovered || r.focused)
            dl->AddLine(ImVec2(r.min.x, r.max.y - 0.5f), ImVec2(r.max.x, r.max.y - 0.5f), ink,
                        1.0f);
    }
    if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    hover_text(r, hover);
    return r;
}

Response spinner(const Theme& theme, float size, std::optional<Rgba> colour) {
    const float side = size > 0 ? size : kStyle.interact_min_height;
    Response r = reserve(ImVec2(side, side), "spinner", Sense::Hover);
    if (!r.visible) return r;
    constexpr float kTau = 2.0f * std::numbers::pi_v<float>;
    const float t = static_cast<float>(ImGui::GetTime());
    // One turn a second: at 2.25 seconds the arc starts a quarter of the way round.
    const float start = std::fmod(t, 1.0f) * kTau;
    // The arc breathes between a quarter and three quarters of a turn as it spins.
    const float sweep = kTau * (0.5f + 0.25f * std::sin(t * 2.0f));
    // Leaves room for the stroke, which reaches 1.5 beyond the radius: a side of 20 gives 8, and
    // the outer edge lies at 9.5 of 10.
    const float radius = side / 2.0f - 2.0f;
    const ImVec2 c = centre(r);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PathArcTo(c, radius, start, start + sweep, 24);
    dl->PathStroke(draw_colour(colour.value_or(theme.visuals().strong_text())), ImDrawFlags_None,
                   3.0f);
    return r;
}

ImVec2 rich_text_size(const RichText& t) {
    ImFont* font = font_or_current(t.font);
    // The height is the font size whatever the text, so an empty text is still one line high and a
    // line break adds nothing.
    return ImVec2(text_width(font, t.size, t.letter_spacing, t.text), t.size);
}

void paint_rich_text(ImDrawList* dl, ImVec2 pos, const RichText& t) {
    ImFont* font = font_or_current(t.font);
    const ImU32 ink = draw_colour(t.colour);
    // Without spacing the whole text goes out in a single call; the loop below places characters
    // one by one.
    if (t.letter_spacing == 0.0f) {
        dl->AddText(font, t.size, pos, ink, t.text.data(), t.text.data() + t.text.size());
        return;
    }
    const char* p = t.text.data();
    const char* end = p + t.text.size();
    float x = pos.x;
    while (p < end) {
        unsigned int c = 0;
        const int len = ImTextCharFromUtf8(&c, p, end);
        if (len <= 0) break;
        dl->AddText(font, t.size, ImVec2(x, pos.y), ink, p, p + len);
        // Must advance exactly as text_width does, or the painted text would not match the room
        // reserved for it.
        x += char_advance(font, t.size, c) + t.letter_spacing;
        p += len;
    }
}

std::string fit_with_ellipsis(const RichText& t, float max_width) {
    ImFont* font = font_or_current(t.font);
    // A text that fits comes back unchanged, without dots.
    if (text_width(font, t.size, t.letter_spacing, t.text) <= max_width) return t.text;
    const std::string_view dots = ellipsis_for(font);
    // Sets aside the dots and the gap before them. With a maximum of 100, dots of 10, spacing 1
    // and letters of 10, the budget is 89: eight letters take 87, and the result is 98 wide.
    const float budget =
        max_width - text_width(font, t.size, t.letter_spacing, dots) - t.letter_spacing;
    const char* begin = t.text.data();
    const char* end = begin + t.text.size();
    const char* p = begin;
    // Moves on by whole characters, so the cut never falls inside a UTF-8 sequence.
    const char* fits = begin;
    float w = 0;
    bool first = true;
    while (p < end) {
        unsigned int c = 0;
        const int len = ImTextCharFromUtf8(&c, p, end);
        if (len <= 0) break;
        w += char_advance(font, t.size, c) + (first ? 0.0f : t.letter_spacing);
        first = false;
        if (w > budget) break;
        p += len;
        fits = p;
    }
    // If not even one character fits, the dots are returned alone, though they may be wider than
    // the maximum.
    return std::string(begin, fits) + std::string(dots);
}

Response rich_label(const RichText& text, float max_width) {
    ImVec2 size = rich_text_size(text);
    RichText shown = text;
    // A maximum of 0 or less means no limit. After shortening, the size is taken again so that the
    // layout gets the width really shown.
    if (max_width > 0 && size.x > max_width) {
        shown.text = fit_with_ellipsis(text, max_width);
        size = rich_text_size(shown);
    }
    Response r = reserve(size, "label", Sense::Hover);
    if (r.visible) paint_rich_text(ImGui::GetWindowDrawList(), r.min, shown);
    return r;
}

// Moves the cursor directly, so unlike an ItemSize call it adds no item spacing of its own. Zero
// and negative amounts do nothing.
void add_space(float px) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (w->SkipItems || px <= 0) return;
    w->DC.CursorPos.y += px;
    // Counts the space into the window's content size, even when nothing follows it.
    w->DC.CursorMaxPos.y = std::max(w->DC.CursorMaxPos.y, w->DC.CursorPos.y);
}

// Predicts the state of the widget that comes next, since the colours have to be pushed before
// ImGui draws it. Create it right before that widget, with the same label and id stack and at the
// same cursor position.
FieldLook::FieldLook(const Theme& theme, Kind kind, const char* label) {
    ImGuiContext& g = *GImGui;
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    const ImGuiStyle& style = g.Style;
    const ImGuiID id = w->GetID(label);
    // The rectangle ImGui is about to lay the widget out in, to tell its state beforehand.
    const ImVec2 label_size = ImGui::CalcTextSize(label, nullptr, true);
    const float height = label_size.y + 2.0f * style.FramePadding.y;
    const float label_width = label_size.x > 0 ? style.ItemInnerSpacing.x + label_size.x : 0.0f;
    // CalcItemWidth sees a width set by SetNextItemWidth without using it up, so that call must
    // come first. The other kind is a square of the frame's height plus its label, if one is
    // visible.
    const float width = kind == Kind::TextField ? ImGui::CalcItemWidth() : height + label_width;
    const ImVec2 pos = w->DC.CursorPos;
    const bool active = g.ActiveId == id;
    const bool focused = active || (g.NavId == id && !g.NavDisableHighlight && g.NavWindow == w);
    // While another control is active the pointer does not light this one; a disabled field is not
    // lit either.
    const bool hovered = g.HoveredWindow == w && (g.ActiveId == 0 || active) &&
                         !(g.CurrentItemFlags & ImGuiItemFlags_Disabled) &&
                         ImGui::IsMouseHoveringRect(pos, pos + ImVec2(width, height));
    const Visuals v = theme.visuals();
    // A click cannot be known before the widget has run, hence the `false`.
    WidgetVisuals look = v.of(widget_state(active, focused, false, hovered));
    if (kind == Kind::TextField) {
        // A field keeps the deepest background, lit only under the pointer while not edited.
        look.fill = hovered && !focused ? v.hovered.fill : v.extreme_bg;
        if (focused) {
            look.border = v.selection.stroke;
            look.border_width = v.selection_stroke_width;
        }
    }
    // Uses im_colour, not draw_colour: ImGui applies the style's global alpha to these itself, and
    // a disabled field would otherwise fade twice.
    const auto colour = [](ImGuiCol col, Rgba c) { ImGui::PushStyleColor(col, im_colour(c)); };
    colour(ImGuiCol_Text, look.text);
    colour(ImGuiCol_CheckMark, look.text);
    colour(ImGuiCol_Border, look.border);
    colour(ImGuiCol_FrameBg, look.fill);
    // All three backgrounds are the same, so ImGui's own choice between them cannot overrule the
    // state worked out here.
    colour(ImGuiCol_FrameBgHovered, look.fill);
    colour(ImGuiCol_FrameBgActive, look.fill);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, look.border_width);
}

FieldLook::~FieldLook() {
    // The counts match the constructor's one variable and six colours; add to both together.
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(6);
}

namespace {

// Stands in ImGui's hover slot while a child's Begin runs its own scroll bars, which then
// cannot be hovered, pressed or dragged.
constexpr ImGuiID kHoverBlock = 0x5C801B4Eu;

// Pushes four colours, which begun() takes off again.
void hide_builtin_bar_colours() {
    for (ImGuiCol col : {ImGuiCol_ScrollbarBg, ImGuiCol_ScrollbarGrab,
                         ImGuiCol_ScrollbarGrabHovered, ImGuiCol_ScrollbarGrabActive})
        ImGui::PushStyleColor(col, IM_COL32(0, 0, 0, 0));
}

}  // namespace

// Create it just before the child's Begin, call begun() right after, and finish() once the content
// is drawn, with the child still current. Begin then lays out its bars, but they are neither seen
// nor usable, and finish() draws the replacements.
ScrollBars::ScrollBars() {
    ImGuiContext& g = *GImGui;
    hovered_ = g.HoveredId;
    allow_overlap_ = g.HoveredIdAllowOverlap;
    g.HoveredId = kHoverBlock;
    // With overlap allowed, the built-in bars could take the hover in spite of the block.
    g.HoveredIdAllowOverlap = false;
    hide_builtin_bar_colours();
    pending_ = true;
}

void ScrollBars::begun() {
    // Lets finish() call this again without popping the colours twice.
    if (!pending_) return;
    pending_ = false;
    ImGui::PopStyleColor(4);
    ImGuiContext& g = *GImGui;
    // Restored only if the block is still in place; any other id there was set in the meantime and
    // is left standing.
    if (g.HoveredId == kHoverBlock) {
        g.HoveredId = hovered_;
        g.HoveredIdAllowOverlap = allow_overlap_;
    }
}

void ScrollBars::finish() {
    begun();
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (!w->ScrollbarX && !w->ScrollbarY) return;
    // ScrollbarEx insets the handle by 3 on every side of the frame it is given, so the frame
    // reaches 3 past the theme's bar all round.
    constexpr float kInset = 3;
    const float bar = kStyle.scroll_bar_width, outer = kStyle.scroll_bar_outer_margin;
    // The bars lie outside the content's clip area, so the clip is replaced by the whole window
    // instead of being intersected with it.
    ImGui::PushClipRect(w->Rect().Min, w->Rect().Max, false);
    for (ImGuiAxis axis : {ImGuiAxis_Y, ImGuiAxis_X}) {
        if (!(axis == ImGuiAxis_Y ? w->ScrollbarY : w->ScrollbarX)) continue;
        const ImRect room = ImGui::GetWindowScrollbarRect(w, axis);
        ImRect frame = room;
        if (axis == ImGuiAxis_Y) {
            // If the bar were 10 wide with a margin of 2 and the room ended at 500, the frame
            // would run from 485 to 501 and the handle, 3 in on each side, from 488 to 498.
            frame.Max.x = room.Max.x - outer + kInset;
            frame.Min.x = frame.Max.x - bar - 2 * kInset;
            frame.Min.y -= kInset;
            frame.Max.y += kInset;
        } else {
            frame.Max.y = room.Max.y - outer + kInset;
            frame.Min.y = frame.Max.y - bar - 2 * kInset;
            frame.Min.x -= kInset;
            frame.Max.x += kInset;
        }
        const ImGuiID id = w->GetID(axis == ImGuiAxis_Y ? "#theme_scroll_y" : "#theme_scroll_x");
        ImGui::KeepAliveID(id);
        const float avail = w->InnerRect.Max[axis] - w->InnerRect.Min[axis];
        // Padding on both sides is scrolled along with the content, so it counts towards the
        // length.
        const float contents = w->ContentSize[axis] + w->WindowPadding[axis] * 2.0f;
        // In whole points, as ImGui's own bars; a position the bar did not move stays as it is.
        const auto before = static_cast<ImS64>(w->Scroll[axis]);
        ImS64 scroll = before;
        // Leaves just the handle visible, not the enlarged frame around it.
        ImGui::PushStyleColor(ImGuiCol_ScrollbarBg, IM_COL32(0, 0, 0, 0));
        ImGui::ScrollbarEx(frame, id, axis, &scroll, static_cast<ImS64>(avail),
                           static_cast<ImS64>(contents), ImDrawFlags_None);
        ImGui::PopStyleColor();
        // The content has already been drawn at the old position, so a move shows in the next
        // frame.
        if (scroll != before) w->Scroll[axis] = static_cast<float>(scroll);
    }
    ImGui::PopClipRect();
}

// Opens a card that lasts as long as the object: what is submitted until then becomes its content.
// It must end in the same window, as the destructor restores fields of the current one.
Card::Card(const Theme& theme) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    const Palette p = theme.palette();
    fill_ = p.tone4;
    stroke_ = p.tone8;
    draw_list_ = w->DrawList;
    start_ = w->DC.CursorPos;
    // At least two margins wide, so the inside never gets a negative width.
    width_ = std::max(ImGui::GetContentRegionAvail().x, 2.0f * kCardMargin);
    // The frame is painted under the content once the content's height is known.
    splitter_.Split(draw_list_, 2);
    splitter_.SetCurrentChannel(draw_list_, 1);
    // Both right edges are pulled in by the margin, so that content asking for the available width
    // stops short of the card's edge.
    saved_work_max_x_ = w->WorkRect.Max.x;
    saved_content_max_x_ = w->ContentRegionRect.Max.x;
    const float right = start_.x + width_ - kCardMargin;
    w->WorkRect.Max.x = right;
    w->ContentRegionRect.Max.x = right;
    ImGui::SetCursorScreenPos(start_ + ImVec2(kCardMargin, kCardMargin));
    // The group makes the content a single item, whose rectangle the destructor reads to size the
    // frame.
    ImGui::BeginGroup();
}

Card::~Card() {
    // Has to come first: it makes the group the last item, which the rectangle queries below refer
    // to.
    ImGui::EndGroup();
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    w->WorkRect.Max.x = saved_work_max_x_;
    w->ContentRegionRect.Max.x = saved_content_max_x_;
    // An empty card comes out two margins high.
    const float bottom = std::max(ImGui::GetItemRectMax().y, start_.y + kCardMargin) + kCardMargin;
    // Content wider than the available width (a grid with long names) widens the card with it.
    const float right = std::max(start_.x + width_, ImGui::GetItemRectMax().x + kCardMargin);
    const ImVec2 end(right, bottom);
    // Channel 0 is merged ahead of channel 1, so the frame painted now ends up beneath the
    // content.
    splitter_.SetCurrentChannel(draw_list_, 0);
    draw_list_->AddRectFilled(start_, end, draw_colour(fill_), kCardRounding);
    draw_list_->AddRect(start_, end, draw_colour(stroke_), kCardRounding, 0, 1.0f);
    splitter_.Merge(draw_list_);
    // The layout goes back to the corner and takes the card as one item, margins included, so what
    // follows starts below the frame and not below the content.
    ImGui::SetCursorScreenPos(start_);
    ImGui::ItemSize(end - start_);
    ImGui::ItemAdd(ImRect(start_, end), 0);
}

}  // namespace qv
