#pragma once
// One service's answer for a (site, kind, query), its builders and the number texts.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "result.h"

namespace qv {

struct Stat {
    std::optional<double> number;  // only when the shown text is digits and commas
    std::string label;
    std::string text;
    bool operator==(const Stat&) const = default;
};

struct DayPoint {
    std::string day;  // "%Y-%m-%d", local calendar date
    double value = 0;
    bool operator==(const DayPoint&) const = default;
};

struct Bar {
    std::string name;
    double value = 0;
    bool operator==(const Bar&) const = default;
};

struct Chart {
    std::string title;
    std::vector<DayPoint> points;  // ascending by day
    bool operator==(const Chart&) const = default;
};

struct Bars {
    std::string title;
    std::vector<Bar> items;
    bool operator==(const Bars&) const = default;
};

using Section = std::variant<Chart, Bars>;

struct Row {
    std::string name;
    std::string description;
    std::string url;
    std::vector<std::string> cells;
    double value = 0;
    bool operator==(const Row&) const = default;
};

struct Report {
    std::string title;
    std::string subtitle;
    std::string url;
    std::vector<Stat> stats;
    std::vector<Section> sections;
    std::vector<std::string> columns;
    std::vector<Row> rows;
    std::optional<std::string> note;
    bool is_search_results = false;
    bool operator==(const Report&) const = default;
};

[[nodiscard]] Stat make_stat(std::string label, std::string text);

[[nodiscard]] Result<Report> search_results_report(std::string_view query, std::string_view service,
                                                   std::string search_url, double total,
                                                   std::vector<std::string> columns,
                                                   std::vector<Row> rows);

[[nodiscard]] std::vector<Bar> top_items(const std::vector<Row>& rows, std::size_t count);
[[nodiscard]] std::optional<Section> top_bars(const std::vector<Row>& rows, std::string title);

[[nodiscard]] std::string fmt_thousands(double x);
[[nodiscard]] std::string fmt_compact(double x);

// Stable, descending, IEEE 754 total order; the service's listing order breaks ties.
void sort_rows_by_value(std::vector<Row>& rows);

// Descending in the IEEE 754 total order (NaN with the sign clear first).
[[nodiscard]] bool total_order_greater(double a, double b);

}  // namespace qv
