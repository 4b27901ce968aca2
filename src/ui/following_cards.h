#pragma once
// What the Following page shows of each followed item that depends only on the store: worked
// out when the store changes rather than on every frame, and for a card's table only once the
// card comes into view, so that a long list of followed items costs little more than the cards
// that show. Free of any GUI toolkit.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "report.h"
#include "track.h"
#include "ui/report_math.h"

namespace qv {

// The columns "1 day", "7 days" and "30 days" of the metric table.
inline constexpr std::array<std::int64_t, 3> kChangeDays = {1, 7, 30};

// One change cell: a dash without a comparison, a weak "0" below half a unit either way, else
// a rise or a fall with its text.
struct ChangeCell {
    std::optional<Trend> trend;  // none: no comparison
    std::string text;            // "—", "0", "+1,234" or "-1,234"
};
[[nodiscard]] ChangeCell change_cell(std::optional<double> change);

// One row of a card's metric table, for one metric of the newest snapshot.
struct MetricRow {
    std::string name;
    std::string value;  // the newest value through fmt_thousands
    std::array<ChangeCell, 3> changes;
};

// "{} snapshot(s), since {} · last {}" with the count, the oldest and the newest Day text;
// empty for an item without snapshots.
[[nodiscard]] std::string snapshot_summary(const Followed& item);

// The metric whose history the card charts: the user's choice for the key while the newest
// snapshot holds that exact name, else the newest snapshot's first metric in byte order; none
// without snapshots or metrics. A stale choice is kept in `chart_metric`, so it comes back once
// a newer snapshot holds the name again.
[[nodiscard]] std::optional<std::string> chosen_metric(
    const Followed& item, const std::map<std::string, std::string>& chart_metric,
    const std::string& key);

// The table rows of the newest snapshot, by the bytes of the metric names.
[[nodiscard]] std::vector<MetricRow> metric_rows(const Followed& item);

// Whether at least two snapshots hold the metric, so that its chart can be drawn.
[[nodiscard]] bool has_two_points(const Followed& item, const std::string& metric);

// The values of one card; those the page measures with its fonts are kept here as well.
struct FollowedCard {
    std::string key;
    std::string summary;
    bool has_data = false;
    std::size_t metric_count = 0;  // metrics of the newest snapshot

    // Whether the chart of `points_metric` can be drawn (has_two_points), for cards out of view.
    std::optional<std::string> points_metric;
    bool two_points = false;

    // Worked out when the card is first drawn.
    std::optional<std::vector<MetricRow>> rows;
    std::optional<std::string> series_metric;
    std::vector<DayPoint> series;  // metric_series of series_metric
    std::vector<float> columns;    // the table's column widths, measured by the page
};

class FollowingCache {
  public:
    // The cards of the store's items in store order, built anew when the store's revision moved
    // on or the number of items differs from the cards kept.
    [[nodiscard]] std::vector<FollowedCard>& cards(const Store& store, std::uint64_t revision);

    // The table rows of a card, worked out on first use.
    static const std::vector<MetricRow>& rows(FollowedCard& card, const Followed& item);
    // The series of one metric, kept until another metric is asked for.
    static const std::vector<DayPoint>& series(FollowedCard& card, const Followed& item,
                                               const std::string& metric);
    // has_two_points, kept until another metric is asked for.
    static bool chart_shown(FollowedCard& card, const Followed& item, const std::string& metric);

  private:
    std::optional<std::uint64_t> revision_;
    std::vector<FollowedCard> cards_;
};

}  // namespace qv
