#pragma once
// npm as the tests and benchmarks see it: range replies of the download-counts interface,
// maintainer search pages and the fixtures of tests/fixtures/npm.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api/http.h"
#include "fake_services.h"

namespace qv::test {

inline constexpr std::size_t kNpmFakeDays = 30;

// The text of tests/fixtures/npm/NAME.
[[nodiscard]] std::string npm_fixture(const std::string& name);

// A range reply for one package: kNpmFakeDays points from 2024-05-01 on, each of `value`.
[[nodiscard]] Json npm_range_json(double value);

// Daily value of a package, or nothing to leave it out of the reply.
using NpmValueOf = std::function<std::optional<double>(const std::string& name)>;

// Answers last-month range requests as npm does: one name gets {"downloads": [...]}
// (404 when it has no value), several an object keyed by the names that have one.
// Every other request gets 404.
[[nodiscard]] FakeHandler npm_range_handler(NpmValueOf value_of);

// One element of a search reply's "objects".
[[nodiscard]] Json npm_search_object(const std::string& name,
                                     const std::vector<std::string>& maintainers, double weekly = 0,
                                     double monthly = 0);

// The maintainer search of `user`: `objects(from)` gives the objects of the page asked for.
// Other requests go to `rest`.
[[nodiscard]] FakeHandler npm_maintainer_handler(
    const std::string& user, double total, std::function<std::vector<Json>(std::size_t)> objects,
    FakeHandler rest);

}  // namespace qv::test
