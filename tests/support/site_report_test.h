#pragma once
// What the tests of one service's reports share: the fake services, a clean reply cache,
// the two modes of the report fetcher, and fixture files read whole.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "api/fetch.h"
#include "fake_services.h"

namespace qv::test {

// A file below tests/fixtures, as bytes; empty when it is missing (the test then fails on it).
inline std::string read_fixture(const std::string& path) {
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/tests/fixtures/" + path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The headline figures as "label=text;" in order, compared in one piece.
inline std::string stats_text(const Report& r) {
    std::string out;
    for (const Stat& s : r.stats) out += s.label + "=" + s.text + ";";
    return out;
}

template <Site S>
class SiteReportTest : public ::testing::Test {
  protected:
    void SetUp() override { reply_cache_clear_for_tests(); }
    Result<Report> package(const std::string& q) {
        return fetch_report(S, Kind::Package, q, std::nullopt, fake.seams());
    }
    Result<Report> user(const std::string& q) {
        return fetch_report(S, Kind::User, q, std::nullopt, fake.seams());
    }
    FakeServices fake;
};

}  // namespace qv::test
