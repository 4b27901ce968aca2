/*
 * Turns the snapshot history of followed items into the texts, table rows and chart points that
 * the Following page draws. FollowingCache::cards first builds one light card for each item; rows,
 * series and chart_shown then fill in the costlier parts when asked and leave the results in the
 * card. Those results last until cards next rebuilds its list, so a caller must pair a card with
 * the item it was built from and must not keep references across a rebuild.
 */
#include "ui/following_cards.h"

namespace qv {

ChangeCell change_cell(std::optional<double> change) {
    if (!change) return {std::nullopt, "\xE2\x80\x94"};
    const Trend trend = trend_of(*change);
    // Answered before change_text is reached, so a change counted as flat shows a bare 0 without a
    // sign.
    if (trend == Trend::Flat) return {Trend::Flat, "0"};
    return {trend, change_text(*change)};
}

std::string snapshot_summary(const Followed& item) {
    if (item.history.empty()) return {};
    // The history is ordered by day, so its first key is the oldest. With a single snapshot both
    // ends name the same day.
    return std::to_string(item.history.size()) + " snapshot(s), since " +
           item.history.begin()->first + " \xC2\xB7 last " + item.history.rbegin()->first;
}

std::optional<std::string> chosen_metric(const Followed& item,
                                         const std::map<std::string, std::string>& chart_metric,
                                         const std::string& key) {
    if (item.history.empty()) return std::nullopt;
    const Snapshot& newest = item.history.rbegin()->second;
    if (const auto choice = chart_metric.find(key);
        choice != chart_metric.end() && newest.contains(choice->second))
        return choice->second;
    // A snapshot can exist and still hold no metrics; begin() must not be read then.
    if (newest.empty()) return std::nullopt;
    return newest.begin()->first;
}

std::vector<MetricRow> metric_rows(const Followed& item) {
    std::vector<MetricRow> rows;
    if (item.history.empty()) return rows;
    for (const auto& [name, value] : item.history.rbegin()->second) {
        MetricRow row{name, fmt_thousands(value), {}};
        // The index ties each cell to its number of days: changes[1] compares over 7 days. A
        // metric without a comparison gets the dash.
        for (std::size_t k = 0; k < kChangeDays.size(); ++k)
            row.changes[k] = change_cell(metric_delta(item, name, kChangeDays[k]));
        rows.push_back(std::move(row));
    }
    return rows;
}

bool has_two_points(const Followed& item, const std::string& metric) {
    int found = 0;
    // The two snapshots need not be neighbours: a metric held on the first and third day counts,
    // and the scan stops at the third.
    for (const auto& [day, snapshot] : item.history)
        if (snapshot.contains(metric) && ++found == 2) return true;
    return false;
}

std::vector<FollowedCard>& FollowingCache::cards(const Store& store, std::uint64_t revision) {
    // The revision starts unset, so the first call builds the list. The size test catches added or
    // removed items; a change that keeps their number is noticed only through the revision.
    if (revision_ == revision && cards_.size() == store.followed.size()) return cards_;
    revision_ = revision;
    cards_.clear();
    cards_.reserve(store.followed.size());
    for (const Followed& item : store.followed) {
        FollowedCard card;
        card.key = item_key(item);
        card.summary = snapshot_summary(item);
        card.has_data = !item.history.empty();
        if (card.has_data) card.metric_count = item.history.rbegin()->second.size();
        cards_.push_back(std::move(card));
    }
    return cards_;
}

const std::vector<MetricRow>& FollowingCache::rows(FollowedCard& card, const Followed& item) {
    // The optional, not an empty vector, marks the rows as missing, so a table without rows is
    // also worked out just once.
    if (!card.rows) card.rows = metric_rows(item);
    return *card.rows;
}

const std::vector<DayPoint>& FollowingCache::series(FollowedCard& card, const Followed& item,
                                                    const std::string& metric) {
    // An unset series_metric differs from any name, so the first request computes the series.
    if (card.series_metric != metric) {
        card.series = metric_series(item, metric);
        card.series_metric = metric;
    }
    return card.series;
}

bool FollowingCache::chart_shown(FollowedCard& card, const Followed& item,
                                 const std::string& metric) {
    // A series already at hand answers by its length, the same test the drawn card uses. Otherwise
    // the history is scanned without building the series.
    if (card.series_metric == metric) return card.series.size() >= 2;
    if (card.points_metric != metric) {
        card.two_points = has_two_points(item, metric);
        card.points_metric = metric;
    }
    return card.two_points;
}

}  // namespace qv
