/*
 * Checks that a report survives being written as JSON and read back, and that reading is lenient
 * about missing members but strict about wrong types. The tests go through JSON text rather than
 * comparing documents in memory.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "report_json.h"

namespace qv {
namespace {

TEST(ReportJson, RoundTrip) {
    Report r;
    r.title = "brumvale/lumen";
    r.subtitle = "A site generator \xC2\xB7 fast";
    r.url = "https://github.com/brumvale/lumen";
    r.stats = {make_stat("Stars", "12,345"), make_stat("Language", "Rust")};
    r.sections = {Chart{"Daily downloads", {{"2024-03-14", 5}, {"2024-03-15", 7}}},
                  Bars{"Languages (% of code)", {{"Rust", 82.4}}}};
    r.columns = {"Stars"};
    r.rows = {Row{"lumen", "desc", "https://x.example", {"12,345"}, 12345}};
    r.note = "Only the first 500 repositories were counted.";
    r.is_search_results = true;
    // Dumping and parsing again covers the text form too, such as the escaping and the non-ASCII
    // subtitle.
    const auto back = test::report_from_json(nlohmann::json::parse(test::report_to_json(r).dump()));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back.value(), r);
}

TEST(ReportJson, MissingMembersDefaultAndWrongTypesFail) {
    const auto empty = test::report_from_json(nlohmann::json::object());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty.value(), Report{});
    // A value that is not finite is written as null and read back as not a number.
    Report nan;
    nan.sections = {Bars{"b", {{"x", std::nan("")}}}};
    const auto back =
        test::report_from_json(nlohmann::json::parse(test::report_to_json(nan).dump()));
    ASSERT_TRUE(back);
    EXPECT_TRUE(std::isnan(std::get<Bars>(back.value().sections[0]).items[0].value));
    // In turn: a number as title, a list as label, a section of an unknown kind, a number as cell,
    // and a list in place of the report object.
    for (const char* bad :
         {R"({"title": 3})", R"({"stats": [{"label": []}]})", R"({"sections": [{"pie": {}}]})",
          R"({"rows": [{"cells": [1]}]})", "[]"})
        EXPECT_FALSE(test::report_from_json(nlohmann::json::parse(bad))) << bad;
}

}  // namespace
}  // namespace qv
