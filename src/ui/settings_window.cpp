/*
 * Draws the settings window and carries out what is clicked in it: choosing the accent colour, and
 * adding or removing the scheduled snapshot task. The drawing helpers report a choice through an
 * optional or a local flag, and it is acted on after the controls involved are laid out. A new
 * colour goes to the theme, then to the app's settings, then to disk, while the task buttons run
 * schtasks with argument lists built here. Failures end up in the app's status line.
 */
#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/settings_window.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "platform/task_scheduler.h"
#include "track.h"
#include "ui/widgets.h"

namespace qv {

namespace {

constexpr float kSwatchGap = 4, kPickerGap = 6;

Rgb rgb_of(const Accent& a) {
    return Rgb{a[0], a[1], a[2]};
}

// Clamps first, so 1.2 becomes 255 and -0.1 becomes 0. Rounding instead of cutting off lets a byte
// survive the trip through float: 200 / 255 comes back as 200.
std::uint8_t channel(float f) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f));
}

// A strong label and an info tip on one line.
void header_ui(const Theme& theme, std::string_view title, const std::string& tip) {
    const RichText label =
        styled_text(theme, TextStyle::Body, title, theme.visuals().strong_text());
    const ImVec2 start = ImGui::GetCursorScreenPos();
    // Label and tip are each centred on the taller of the two, then the line is claimed as one
    // area from the start position.
    const float line = std::max(label.size, kInfoTipSide);
    const ImVec2 size = rich_text_size(label);
    ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + (line - size.y) / 2));
    (void)rich_label(label);
    ImGui::SetCursorScreenPos(
        ImVec2(start.x + size.x + kStyle.item_spacing_x, start.y + (line - kInfoTipSide) / 2));
    (void)info_tip(theme, tip);
    ImGui::SetCursorScreenPos(start);
    ImGui::ItemSize(ImVec2(size.x + kStyle.item_spacing_x + kInfoTipSide, line));
}

void app_style_header_ui(const Theme& theme) {
    header_ui(
        theme, "App style",
        "Accent colour for buttons, links, charts, bars and highlights. Saved for next time.");
}

void daily_snapshots_header_ui(const Theme& theme) {
    header_ui(theme, "Daily snapshots",
              "While Quorvane is open it records today's numbers for everything you follow. To "
              "keep recording when it's closed, add the background task: it checks hourly and "
              "fetches once a day.\n\nData file: " +
                  data_path().string());
}

// Clicks are only noted while the buttons are drawn; the commands run once the row's layout is
// finished.
void background_task_ui(App& app, const Theme& theme) {
    const float height = icon_text_button_height(kStyle.interact_min_height);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const bool add = icon_text_button(theme, Icon::Check, "Enable background task", false).clicked;
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetItemRectMax().x + kStyle.item_spacing_x, start.y));
    const bool remove = icon_text_button(theme, Icon::Close, "Remove task", false).clicked;
    const float right = ImGui::GetItemRectMax().x;
    ImGui::SetCursorScreenPos(start);
    ImGui::ItemSize(ImVec2(right - start.x, height));
    if (add) {
        // A program path that can't be found becomes a failed Status, so it reaches the user
        // through the same message as a failing schtasks run.
        Result<std::string> program = app.env->program_path();
        const Status done = program ? app.env->run_schtasks(add_task_args(program.value()))
                                    : Status(Error{program.error()});
        if (done)
            app.set_status(
                "Background snapshot task added to " + std::string(task_scheduler_name()) + ".",
                false);
        else
            app.set_status("Could not add the task: " + done.error(), true);
    }
    if (remove) {
        const Status done = app.env->run_schtasks(remove_task_args());
        if (done)
            app.set_status("Background snapshot task removed.", false);
        else
            app.set_status("Could not remove the task: " + done.error(), true);
    }
}

}  // namespace

// Each element is one argument. /F replaces a task of the same name without asking, so enabling
// twice leaves one task. /TR takes the whole command as a single argument, and the inner quotes
// keep a path with spaces together: "C:\My Apps\a.exe" --snapshot.
std::vector<std::string> add_task_args(const std::string& program) {
    return {"/Create", "/F",
            "/SC",     "HOURLY",
            "/TN",     std::string(kSnapshotTaskName),
            "/TR",     "\"" + program + "\" --snapshot"};
}

// Must use the same task name as add_task_args. /F skips the confirmation question.
std::vector<std::string> remove_task_args() {
    return {"/Delete", "/F", "/TN", std::string(kSnapshotTaskName)};
}

// Lays out the presets and then the picker, wrapping like text. chosen is left alone unless
// something is picked. The colour being edited is rebuilt from current on each call, so an edit
// lasts only if the caller stores chosen and passes it back.
void accent_swatches_ui(const Theme& theme, Rgb current, std::optional<Rgb>& chosen) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    const float picker = ImGui::GetFrameHeight();
    const float line = std::max(kSwatchSide, picker);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    // While the window is still being fitted to its content the row takes one line, so that
    // the window is made wide enough for it rather than tall enough for a column of swatches.
    const float right = w->AutoFitFramesX > 0
                            ? FLT_MAX
                            : start.x + std::max(ImGui::GetContentRegionAvail().x, kSwatchSide);
    float x = start.x, top = start.y, widest = start.x;
    bool first = true;
    // An item that does not fit before the right edge starts a new line.
    const auto place = [&](float width, float height, float gap) {
        // Here x is the right edge of the previous item. The gap counts towards the fit and is
        // dropped when the item moves to a new line.
        if (!first) x += gap;
        if (!first && x + width > right) {
            x = start.x;
            top += line + ImGui::GetStyle().ItemSpacing.y;
        }
        first = false;
        ImGui::SetCursorScreenPos(ImVec2(x, top + std::floor((line - height) / 2)));
        x += width;
        // Wrapped lines differ in length, so the furthest right edge is kept for the width claimed
        // at the end.
        widest = std::max(widest, x);
    };
    bool preset = false;
    for (const AccentPreset& p : kAccentPresets) {
        place(kSwatchSide, kSwatchSide, kSwatchGap);
        const bool selected = p.colour == current;
        // Stays true once a preset matches; otherwise the current colour is a custom one and the
        // picker's tooltip says so.
        preset = preset || selected;
        if (accent_swatch(theme, p.colour, selected, p.name).clicked) chosen = p.colour;
    }
    place(picker, picker, kSwatchGap + kPickerGap);
    float colour[3] = {current.r / 255.0f, current.g / 255.0f, current.b / 255.0f};
    if (ImGui::ColorEdit3("##custom_colour", colour,
                          ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel |
                              ImGuiColorEditFlags_NoTooltip))
        chosen = Rgb{channel(colour[0]), channel(colour[1]), channel(colour[2])};
    // The same tooltip look as every other control's.
    Response picker_item;
    picker_item.hovered = ImGui::IsItemHovered();
    hover_text(picker_item, preset ? "Custom colour" : "Custom colour (selected)");
    ImGui::SetCursorScreenPos(start);
    // With lines of 20 and a spacing of 8, two lines put top 28 below the start, and the height
    // claimed is 28 + 20 = 48.
    ImGui::ItemSize(ImVec2(widest - start.x, top + line - start.y));
}

void settings_window_ui(App& app, Theme& theme) {
    app_style_header_ui(theme);
    std::optional<Rgb> chosen;
    accent_swatches_ui(theme, rgb_of(app.settings.accent), chosen);
    // Runs for each change the picker reports, not just when it closes. If saving fails, the new
    // colour stays in use and the status line shows the error.
    if (chosen) {
        apply_theme(theme, ImGui::GetStyle(), *chosen);
        app.settings.accent = Accent{chosen->r, chosen->g, chosen->b};
        const Status saved = app.env->save_settings(app.settings);
        if (!saved) app.set_status("Could not save settings: " + saved.error(), true);
    }
    add_space(6);
    ImGui::Separator();
    daily_snapshots_header_ui(theme);
    background_task_ui(app, theme);
}

// The close button clears settings_open through the pointer, so the next call returns at once.
void settings_window(App& app, Theme& theme) {
    if (!app.settings_open) return;
    // The toolkit's own window, fitted to its content when it first shows; only resizing is off.
    if (ImGui::Begin("Settings", &app.settings_open, ImGuiWindowFlags_NoResize))
        settings_window_ui(app, theme);
    // ImGui requires End after every Begin, even when Begin returns false for a collapsed window,
    // so this stays outside the if.
    ImGui::End();
}

}  // namespace qv
