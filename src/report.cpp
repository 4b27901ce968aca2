/*
 * Builds the report for a search without an exact match, picks rows for a bar section, orders rows
 * by value and writes numbers as text. Counts pass through fmt_thousands into make_stat, which
 * reads the number back out of the text. The bar helpers take rows in the order given, so their
 * bars are the largest only if the rows were sorted beforehand.
 */
#include "report.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace qv {

Stat make_stat(std::string label, std::string text) {
    Stat s;
    s.label = std::move(label);
    s.text = std::move(text);
    std::string digits;
    bool only_digits_and_commas = !s.text.empty();
    for (char c : s.text) {
        if (c >= '0' && c <= '9')
            digits.push_back(c);
        else if (c != ',')
            only_digits_and_commas = false;
    }
    // "1,234" gives 1234, while "1.2K", "-5" and a lone "," leave the number unset.
    if (only_digits_and_commas && !digits.empty()) s.number = std::strtod(digits.c_str(), nullptr);
    return s;
}

Result<Report> search_results_report(std::string_view query, std::string_view service,
                                     std::string search_url, double total,
                                     std::vector<std::string> columns, std::vector<Row> rows) {
    if (rows.empty())
        return Error{"Nothing on " + std::string(service) + " matches \"" + std::string(query) +
                     "\"."};
    Report r;
    r.title = "Results for \"" + std::string(query) + "\"";
    r.subtitle = "No exact match on " + std::string(service) + ". Showing its search results.";
    r.url = std::move(search_url);
    r.stats.push_back(make_stat("Matches", fmt_thousands(total)));
    r.stats.push_back(make_stat("Shown", fmt_thousands(static_cast<double>(rows.size()))));
    r.columns = std::move(columns);
    r.rows = std::move(rows);
    r.is_search_results = true;
    return r;
}

std::vector<Bar> top_items(const std::vector<Row>& rows, std::size_t count) {
    std::vector<Bar> out;
    for (const Row& row : rows) {
        if (out.size() >= count) break;
        if (!(row.value > 0)) continue;  // NaN fails this too
        out.push_back(Bar{row.name, row.value});
    }
    return out;
}

std::optional<Section> top_bars(const std::vector<Row>& rows, std::string title) {
    // With no positive value among the rows there is no section at all, rather than an empty one.
    auto items = top_items(rows, 15);
    if (items.empty()) return std::nullopt;
    return Section{Bars{std::move(title), std::move(items)}};
}

namespace {

// Maps a double to an integer whose signed order is the IEEE 754 total order.
int64_t total_order_key(double x) {
    const auto bits = std::bit_cast<int64_t>(x);
    // Negative doubles grow in magnitude as their bits grow, so flipping all but the sign bit
    // reverses them: -2.0 sorts below -1.0, and -0.0 becomes -1, just below +0.0 at 0.
    return bits < 0 ? bits ^ INT64_MAX : bits;
}

}  // namespace

bool total_order_greater(double a, double b) {
    return total_order_key(a) > total_order_key(b);
}

void sort_rows_by_value(std::vector<Row>& rows) {
    // A plain > on doubles is no valid sort order once a NaN is present; the total order is.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return total_order_greater(a.value, b.value);
    });
}

std::string fmt_thousands(double x) {
    const double r = std::round(x);
    // Casting a double outside the int64_t range is undefined, so such values are clamped first.
    // 2^63 itself does not fit but -2^63 does, hence >= above and < below.
    int64_t v;
    if (std::isnan(r))
        v = 0;
    else if (r >= 9223372036854775808.0)
        v = INT64_MAX;
    else if (r < -9223372036854775808.0)
        v = INT64_MIN;
    else
        v = static_cast<int64_t>(r);
    // The magnitude as unsigned so that the smallest integer has one too.
    const uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    const std::string digits = std::to_string(mag);
    std::string out;
    if (v < 0) out.push_back('-');
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits left are a multiple of three: 1234567 gets one with
        // 6 and 3 left, giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

std::string fmt_compact(double x) {
    // The magnitude only picks the unit; x itself is divided, so the sign survives: -1500 becomes
    // "-1.5K".
    const double m = std::fabs(x);
    char buf[64];
    if (m >= 1e9)
        std::snprintf(buf, sizeof buf, "%.1fB", x / 1e9);
    else if (m >= 1e6)
        std::snprintf(buf, sizeof buf, "%.1fM", x / 1e6);
    else if (m >= 1e3)
        std::snprintf(buf, sizeof buf, "%.1fK", x / 1e3);
    else
        std::snprintf(buf, sizeof buf, "%.0f", std::round(x));
    return buf;
}

}  // namespace qv
