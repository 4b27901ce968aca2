#pragma once
// The small controls that the title bar, sub bar, side panel and pages share. Each reserves
// its rectangle at the current layout position of the current ImGui window, paints itself
// with the theme's per-state looks and returns what the pointer did with it; the caller
// decides what a click means.

#include <imgui.h>

#include <optional>
#include <string_view>

#include "site.h"
#include "ui/icon_shapes.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace qv {

// What the user did with a control in this frame.
struct Response {
    ImGuiID id = 0;
    ImVec2 min, max;       // the reserved rectangle
    bool visible = false;  // not clipped away (painting is skipped otherwise)
    bool hovered = false;
    bool held = false;     // the primary button is held down on it
    bool focused = false;  // keyboard focus
    bool clicked = false;  // pressed and released over it with the primary button, or activated
                           // from the keyboard
    bool double_clicked = false;
    bool dragged = false;        // held and moved past the drag threshold
    bool drag_released = false;  // released in this frame after a drag
};

// Whether the last item, a text field, let go of the focus in this frame because Enter (or the
// keypad's Enter) was pressed.
[[nodiscard]] bool deactivated_by_enter();

// Shows the text as the tooltip while the pointer rests on the control: a compact box that
// stands out from the page, a long text wrapped to keep the box at most kTooltipMaxWidth wide.
void hover_text(const Response& r, std::string_view text);
inline constexpr float kTooltipMargin = 6, kTooltipMaxWidth = 400;

// 26 x 24, the icon in 15 x 15; a background only while hovered or focused.
Response icon_button(const Theme& theme, Icon icon, std::string_view hover);

// 18 x 18 badge with the site's colour and letter; hover only, the site's name as tooltip.
Response site_badge(const Theme& theme, Site site);

// 46 x height title-bar button; Close turns red under the pointer.
Response window_button(const Theme& theme, Icon icon, float height, std::string_view hover);

// 20 x 20 info icon: a tooltip on hover, and a 300-wide popup with the text that a click opens
// and a further click closes.
Response info_tip(const Theme& theme, std::string_view text);

// A framed button with an optional icon and a text; selected takes the selection colours.
Response icon_text_button(const Theme& theme, std::optional<Icon> icon, std::string_view text,
                          bool selected, std::optional<Rgba> icon_colour = std::nullopt);
// The size of such a button with an icon and this text, to lay it out before drawing it.
[[nodiscard]] ImVec2 icon_text_button_size(const Theme& theme, std::string_view text);

// 30 x 30 round colour swatch, ringed when selected or hovered.
Response accent_swatch(const Theme& theme, Rgb colour, bool selected, std::string_view hover);

// A full-width side-panel row, 30 high, that can be clicked and dragged.
Response nav_item(const Theme& theme, std::optional<Icon> icon, std::optional<Site> site,
                  std::string_view text, bool selected);

// A hover-only square of the given side with an icon painted in it.
Response icon_label(Icon icon, float side, Rgba colour);

// Clickable text in the accent colour: a pointing hand and an underline while hovered or
// focused. size 0 is the body text size.
Response link_text(const Theme& theme, std::string_view text, std::string_view hover = {},
                   float size = 0);
// The text of such a link as it is drawn, cut with an ellipsis to fit max_width, so that a row
// can lay it out before the controls that follow it and keep their room free.
[[nodiscard]] RichText link_label(const Theme& theme, std::string_view text, float size,
                                  float max_width);

// A turning arc, size 0 being the minimum widget height; the strong text colour by default.
// It moves with ImGui's clock, so the frames must keep coming while it shows.
Response spinner(const Theme& theme, float size = 0, std::optional<Rgba> colour = std::nullopt);

// A one-line label of rich text; a positive max_width cuts it with an ellipsis to fit.
Response rich_label(const RichText& text, float max_width = 0);

// The size of rich text laid out on one line.
[[nodiscard]] ImVec2 rich_text_size(const RichText& text);

// Paints rich text at a position on a draw list, without reserving anything.
void paint_rich_text(ImDrawList* dl, ImVec2 pos, const RichText& text);

// The longest start of the text that, followed by an ellipsis, fits max_width; the whole text
// when it fits as it is.
[[nodiscard]] std::string fit_with_ellipsis(const RichText& text, float max_width);

// Moves the layout down by the given amount, on top of the item spacing already there.
void add_space(float px);

// Gives ImGui's own text field or check box, drawn next with this label, the theme's colours
// of its state for as long as it lives: text tone12 at rest and the state's text colour when
// hovered, held or focused; the hovered fill and strong border under the pointer; a text field
// being edited ringed in the selection colour, a held or focused check box in the pressed look.
//     { FieldLook look(theme, FieldLook::Kind::TextField, "##query"); ImGui::InputText(...); }
class FieldLook {
  public:
    enum class Kind { TextField, CheckBox };
    FieldLook(const Theme& theme, Kind kind, const char* label);
    ~FieldLook();
    FieldLook(const FieldLook&) = delete;
    FieldLook& operator=(const FieldLook&) = delete;
};

// The scroll bars of a scroll area (a child window) as the theme gives them: the bar 6 wide
// beside the content, 4 from it and 0 from the area's edge, its handle the whole bar wide and
// at least 12 long. ImGui's own bars keep their room (the style's ScrollbarSize) but neither
// draw nor take the pointer.
//     ScrollBars bars;            // before ImGui::BeginChild
//     ImGui::BeginChild(...);
//     bars.begun();               // right after it
//     ...content...
//     bars.finish();              // before ImGui::EndChild
class ScrollBars {
  public:
    ScrollBars();
    void begun();
    void finish();
    ScrollBars(const ScrollBars&) = delete;
    ScrollBars& operator=(const ScrollBars&) = delete;

  private:
    ImGuiID hovered_ = 0;
    bool allow_overlap_ = false;
    bool pending_ = false;
};

// The card look of the pages: inner margin 20, corner radius 14, fill tone4, a 1-point stroke
// in tone8, spanning the available width. Content goes between construction and destruction:
//     { Card card(theme); ImGui::Text("..."); }
class Card {
  public:
    explicit Card(const Theme& theme);
    ~Card();
    Card(const Card&) = delete;
    Card& operator=(const Card&) = delete;

  private:
    ImDrawListSplitter splitter_;
    ImDrawList* draw_list_ = nullptr;
    ImVec2 start_;
    float width_ = 0;
    float saved_work_max_x_ = 0;
    float saved_content_max_x_ = 0;
    Rgba fill_, stroke_;
};

inline constexpr float kCardMargin = 20, kCardRounding = 14;

}  // namespace qv
