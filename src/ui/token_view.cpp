/*
 * Draws the token page as an intro and two cards, and turns clicks into at most one Action for the
 * caller to carry out. The App supplies the viewer, the rate limits, the status text and whether a
 * check is running; the token text is edited in place by the password field. Whether there is a
 * viewer decides between the account buttons and the rows for creating and pasting a token. Rows
 * are told an item's size before the item is drawn, so the size helpers have to agree with the
 * widgets they stand for.
 */
#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/token_view.h"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/credential_store.h"
#include "report.h"
#include "ui/min_width.h"
#include "ui/report_view_parts.h"
#include "ui/widgets.h"

namespace qv {

namespace {

constexpr const char* kEmDash = "\xE2\x80\x94";
constexpr ImWchar kBullet = 0x2022;

// ImGui masks a password with the current font's '*'. While this lives, the font's '*' is
// its bullet, so the field shows "•" for every character, the caret and selection included.
class BulletMask {
  public:
    // Changes the font itself, so any '*' drawn with it while the object lives becomes a bullet
    // too. Keep its scope down to the one field.
    BulletMask() : font_(ImGui::GetFont()) {
        const ImFontGlyph* bullet = font_->FindGlyphNoFallback(kBullet);
        // Without a bullet glyph, or with tables too short to have an entry for '*', the font is
        // left alone and the field shows plain asterisks.
        if (!bullet || font_->IndexLookup.Size <= '*' || font_->IndexAdvanceX.Size <= '*') return;
        lookup_ = font_->IndexLookup['*'];
        advance_ = font_->IndexAdvanceX['*'];
        // The lookup table holds positions in Glyphs, and the pointer difference is that position.
        font_->IndexLookup['*'] = static_cast<ImWchar>(bullet - font_->Glyphs.Data);
        // One table gives the glyph and the other the advance; both change so that the drawn and
        // the measured width agree.
        font_->IndexAdvanceX['*'] = bullet->AdvanceX;
        swapped_ = true;
    }
    ~BulletMask() {
        // Nothing was saved if the swap did not happen, and writing back the zeros would damage
        // the font's entry for '*'.
        if (!swapped_) return;
        font_->IndexLookup['*'] = lookup_;
        font_->IndexAdvanceX['*'] = advance_;
    }
    // A copy would write the saved entries back a second time, at its own end of life.
    BulletMask(const BulletMask&) = delete;
    BulletMask& operator=(const BulletMask&) = delete;

  private:
    // Kept so that the destructor restores this very font, whichever is current by then.
    ImFont* font_;
    bool swapped_ = false;
    ImWchar lookup_ = 0;
    float advance_ = 0;
};

float right_edge() {
    return ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
}

float button_height() {
    return icon_text_button_height(kStyle.interact_min_height);
}

void token_intro_ui(const Theme& theme) {
    const TextStyleSpec heading = text_style(TextStyle::Heading);
    const RichText title{"Add token", theme.fonts.get(TextStyle::Heading), heading.size,
                         theme.visuals().text(), 0.0f};
    // The row is as high as the taller of the heading and the info icon.
    FlowRow row(std::max(heading.size, kInfoTipSide));
    row.next(rich_text_size(title));
    (void)rich_label(title);
    row.next(ImVec2(kInfoTipSide, kInfoTipSide));
    (void)info_tip(theme,
                   "A GitHub token raises the number of requests Quorvane can make. It's "
                   "kept in " +
                       std::string(credential_store_name()) + ", never in Quorvane's files.");
    row.end();
}

void token_status_ui(const Theme& theme, const std::optional<Viewer>& viewer, float right,
                     float middle) {
    constexpr float kCheck = 14;
    if (!viewer) {
        const RichText none = body_text(theme, "No token", theme.visuals().weak_text);
        const ImVec2 size = rich_text_size(none);
        // Right-aligned by measuring first: a text 120 wide with its right edge at 500 starts at
        // 380.
        ImGui::SetCursorScreenPos(ImVec2(right - size.x, middle - size.y / 2));
        (void)rich_label(none);
        return;
    }
    // A viewer with a name reads "Name (@login)"; one without reads "@login".
    const std::string who =
        viewer->name.empty() ? "@" + viewer->login : viewer->name + " (@" + viewer->login + ")";
    const RichText added = body_text(theme, "Token added \xC2\xB7 " + who, kRiseColour);
    const ImVec2 size = rich_text_size(added);
    const float label_x = right - size.x;
    ImGui::SetCursorScreenPos(ImVec2(label_x, middle - size.y / 2));
    (void)rich_label(added);
    // The check mark goes to the left of the label, whose width is known by now, with one item
    // spacing between them.
    ImGui::SetCursorScreenPos(
        ImVec2(label_x - kStyle.item_spacing_x - kCheck, middle - kCheck / 2));
    (void)icon_label(Icon::Check, kCheck, kRiseColour);
}

void github_header_ui(const Theme& theme, const std::optional<Viewer>& viewer) {
    constexpr float kNameSize = 16;
    const RichText name{"GitHub", theme.fonts.get(Family::Proportional, kNameSize), kNameSize,
                        theme.visuals().strong_text(), 0.0f};
    // Taken before the row places anything, while the cursor still stands at the line's start and
    // the remaining width is the full one.
    const float right = right_edge();
    FlowRow row(std::max(kBadgeSide, kNameSize));
    row.next(ImVec2(kBadgeSide, kBadgeSide));
    (void)site_badge(theme, Site::GitHub);
    row.next(rich_text_size(name));
    (void)rich_label(name);
    // Half the row's height below its top, so the status text shares the centre line of the badge
    // and the name.
    token_status_ui(theme, viewer, right, row.line_top() + std::max(kBadgeSide, kNameSize) / 2);
    row.end();
}

// The grid "github_benefits": columns as wide as their widest cell, 28 apart, rows 6 apart.
void rate_limit_grid_ui(const Theme& theme, bool connected,
                        const std::optional<RateLimit>& rate_limit) {
    constexpr float kColumnGap = 28, kRowGap = 6;
    const Visuals v = theme.visuals();
    const bool known = rate_limit.has_value();
    // The default only gives the calls below something to read; with `known` false limit_cell_text
    // ignores the numbers and returns a dash.
    const RateLimit live = rate_limit.value_or(RateLimit{});
    // The limits without a token stand out while they are the ones in force, and fade once an
    // account is connected.
    const Rgba without = connected ? v.weak_text : v.strong_text();
    const std::array<std::array<RichText, 4>, 3> cells = {{
        {styled_text(theme, TextStyle::Small, "", v.strong_text()),
         styled_text(theme, TextStyle::Small, "Without token", v.strong_text()),
         styled_text(theme, TextStyle::Small, "With token", v.strong_text()),
         styled_text(theme, TextStyle::Small, "Your limit now", v.strong_text())},
        {body_text(theme, "Searches per minute", v.text()), body_text(theme, "10", without),
         body_text(theme, "30", kRiseColour),
         body_text(theme, limit_cell_text(known, live.search_remaining, live.search_limit),
                   v.weak_text)},
        {body_text(theme, "Requests per hour", v.text()), body_text(theme, "60", without),
         body_text(theme, "5,000", kRiseColour),
         body_text(theme, limit_cell_text(known, live.core_remaining, live.core_limit),
                   v.weak_text)},
    }};
    // The first pass only measures: no cell can be placed before the widest cell of its column and
    // the tallest of its row are known.
    std::array<float, 4> widths{};
    std::array<float, 3> heights{};
    for (std::size_t r = 0; r < cells.size(); ++r)
        for (std::size_t c = 0; c < 4; ++c) {
            const ImVec2 size = rich_text_size(cells[r][c]);
            widths[c] = std::max(widths[c], size.x);
            heights[r] = std::max(heights[r], size.y);
        }
    ImGui::PushID("github_benefits");
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    float y = origin.y, right = origin.x;
    for (std::size_t r = 0; r < cells.size(); ++r) {
        float x = origin.x;
        for (std::size_t c = 0; c < 4; ++c) {
            const ImVec2 size = rich_text_size(cells[r][c]);
            ImGui::SetCursorScreenPos(ImVec2(x, y + (heights[r] - size.y) / 2));
            // The empty corner cell draws nothing, but its column still takes up its width below.
            if (!cells[r][c].text.empty()) (void)rich_label(cells[r][c]);
            // Excludes the gap that follows the last column, so the reported width ends at the
            // last cell.
            right = std::max(right, x + widths[c]);
            x += widths[c] + kColumnGap;
        }
        // The gap goes between rows only: heights of 12, 14 and 14 add up to 40 plus two gaps, 52.
        y += heights[r] + (r + 1 < cells.size() ? kRowGap : 0.0f);
    }
    ImGui::PopID();
    // The cells were placed by hand, so the cursor returns to the origin and the grid is reported
    // as one block. What follows then starts below it, and an enclosing card learns its size.
    ImGui::SetCursorScreenPos(origin);
    ImGui::ItemSize(ImVec2(right - origin.x, y - origin.y));
}

void token_account_buttons_ui(const Theme& theme, const Viewer& viewer,
                              std::optional<Action>& action, const UrlOpener& open_url) {
    FlowRow row(button_height());
    // The size helper counts an icon in, which holds for both buttons here.
    row.next(icon_text_button_size(theme, "Open profile"));
    if (icon_text_button(theme, Icon::ExternalLink, "Open profile", false).clicked)
        open_url(viewer.html_url);
    row.next(icon_text_button_size(theme, "Remove token"));
    if (icon_text_button(theme, Icon::Close, "Remove token", false).clicked)
        action = act::DisconnectToken{};
    row.end();
}

void token_link_ui(const Theme& theme, const UrlOpener& open_url) {
    FlowRow row(button_height());
    row.next(icon_text_button_size(theme, "Create a token on GitHub"));
    if (icon_text_button(theme, Icon::ExternalLink, "Create a token on GitHub", false).clicked)
        open_url(kNewTokenUrl);
    row.next(ImVec2(kInfoTipSide, kInfoTipSide));
    (void)info_tip(theme,
                   "Opens GitHub's token page with the name filled in. Leave every scope unticked: "
                   "Quorvane only reads public data. Click Generate token, copy it and paste it "
                   "below.");
    row.end();
}

void token_paste_ui(const Theme& theme, std::string& token_input, bool check_running,
                    std::optional<Action>& action) {
    const float field_height = ImGui::GetFrameHeight();
    FlowRow row(std::max(button_height(), field_height));
    row.next(ImVec2(kTokenFieldWidth, field_height));
    ImGui::SetNextItemWidth(kTokenFieldWidth);
    bool ended_by_enter = false;
    {
        // Must come after SetNextItemWidth, because the look reads that width to predict the
        // field's rectangle.
        const FieldLook look(theme, FieldLook::Kind::TextField, "##token");
        // Ends with this scope, before the button's text is drawn.
        const BulletMask bullets;
        (void)ImGui::InputTextWithHint("##token",
                                       "paste token (ghp_\xE2\x80\xA6 or github_pat_\xE2\x80\xA6)",
                                       &token_input, ImGuiInputTextFlags_Password);
        // Asks about the last item, so nothing may be submitted between the field and this call.
        ended_by_enter = deactivated_by_enter();
    }
    // While a check runs the spinner takes the button's place and Enter is ignored too, so no
    // second check can be requested from here.
    if (check_running) {
        row.next(ImVec2(kStyle.interact_min_height, kStyle.interact_min_height));
        (void)spinner(theme);
    } else {
        row.next(icon_text_button_size(theme, "Add token"));
        const bool clicked =
            icon_text_button(theme, Icon::Key, "Add token", false, opaque(theme.accent)).clicked;
        // Enter in the field counts as a click; the text is passed on as it was typed.
        if (clicked || ended_by_enter) action = act::ConnectToken{token_input};
    }
    row.end();
}

void github_section_ui(App& app, const Theme& theme, std::optional<Action>& action,
                       const UrlOpener& open_url) {
    github_header_ui(theme, app.viewer);
    add_space(8);
    rate_limit_grid_ui(theme, app.viewer.has_value(), app.rate_limit);
    add_space(10);
    if (app.viewer) {
        token_account_buttons_ui(theme, *app.viewer, action, open_url);
    } else {
        token_link_ui(theme, open_url);
        token_paste_ui(theme, app.token_input, app.token_check_running, action);
    }
    // Shown under either branch, so a status also appears beside a connected account.
    if (app.token_status) wrapped_label(body_text(theme, *app.token_status, kFallColour));
}

void no_token_row_ui(const Theme& theme, Site site) {
    const std::string name(site_label(site));
    const RichText title = body_text(theme, name, theme.visuals().strong_text());
    const RichText needed = body_text(theme, "No token needed", theme.visuals().weak_text);
    FlowRow row(std::max(kBadgeSide, kInfoTipSide));
    row.next(ImVec2(kBadgeSide, kBadgeSide));
    (void)site_badge(theme, site);
    row.next(rich_text_size(title));
    (void)rich_label(title);
    row.next(rich_text_size(needed));
    (void)rich_label(needed);
    row.next(ImVec2(kInfoTipSide, kInfoTipSide));
    (void)info_tip(theme, name + "'s public stats have the same limits with or without a token.");
    row.end();
}

void no_token_section_ui(const Theme& theme) {
    for (Site site : {Site::Npm, Site::PyPI, Site::Crates}) no_token_row_ui(theme, site);
}

}  // namespace

std::string limit_cell_text(bool known, double remaining, double limit) {
    // Written as a negation so that a NaN limit gives the dash as well. Known values of 4999 and
    // 5000 give "4,999 of 5,000 left".
    if (!known || !(limit > 0)) return kEmDash;
    return fmt_thousands(remaining) + " of " + fmt_thousands(limit) + " left";
}

std::optional<Action> token_view(App& app, const Theme& theme, const UrlOpener& open_url) {
    // Lives until the function returns, so the intro and both cards share the width limit.
    const MaxWidth page(kTokenPageMaxWidth);
    std::optional<Action> action;
    token_intro_ui(theme);
    add_space(8);
    {
        // The card's destructor paints its frame and moves the layout past it, so the scope has to
        // close before the space below is added.
        Card card(theme);
        github_section_ui(app, theme, action, open_url);
    }
    add_space(10);
    {
        Card card(theme);
        no_token_section_ui(theme);
    }
    return action;
}

}  // namespace qv
