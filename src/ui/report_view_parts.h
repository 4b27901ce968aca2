#pragma once
// The pieces of the report page, each drawn at the current layout position of the current
// ImGui window. report_view() puts them together; tests may draw one alone.

#include <imgui.h>

#include <optional>
#include <string>
#include <string_view>

#include "ui/report_math.h"
#include "ui/report_view.h"
#include "ui/widgets.h"

namespace qv {

// Body text (14) in the given colour.
[[nodiscard]] RichText body_text(const Theme& theme, std::string_view text, Rgba colour);

// A label that wraps at the right edge of the content region.
void wrapped_label(const RichText& text);

// Lays items out left to right on lines of one height, each centred on its line; with wrap, an
// item that does not fit before the right edge of the content region starts a new line.
class FlowRow {
  public:
    explicit FlowRow(float line_height, bool wrap = false,
                     float spacing = ImGui::GetStyle().ItemSpacing.x);
    // Moves the layout position to where the next item of this size goes.
    void next(ImVec2 size);
    // The width left on the current line after the last item and its spacing.
    [[nodiscard]] float room() const;
    // The current line reaches this much further down than its height (an item that wrapped
    // onto further lines); the next line starts below that.
    void grow(float extra);
    // Moves the layout position below the last line.
    void end();
    [[nodiscard]] float line_top() const { return top_; }

  private:
    float left_, right_, x_, top_, line_height_, spacing_, extra_ = 0;
    bool wrap_, any_ = false;
    ImVec2 last_{0, 0};
};

void loading_row_ui(const Theme& theme, Site site);
void failure_row_ui(const Theme& theme, Site site);

void report_header_ui(const Theme& theme, Site site, const Report& report, const Followed* item,
                      std::optional<Action>& action, const UrlOpener& open_url);
void report_note_ui(const Theme& theme, std::string_view note);

// The tile grid of the report's stats across the available width.
void metric_tiles_ui(const Theme& theme, const std::vector<Stat>& stats, const Followed* item);
// The change pill and "vs yesterday", or "No change", on a 20-point line from `pos`.
void change_line_ui(const Theme& theme, ImVec2 pos, double change);

void bar_list_ui(const Theme& theme, std::string_view title, const std::vector<Bar>& bars,
                 float name_width, float value_width, double scale, bool percent);

void report_items_ui(const Theme& theme, const Report& report, std::string& items_filter, Site site,
                     std::optional<Action>& action, const UrlOpener& open_url);

}  // namespace qv
