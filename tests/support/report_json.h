#pragma once
// A Report as JSON and back, for the tools and fixtures of the tests: the fetch tool prints
// reports this way and the render fixtures hold them in the same form.
//
//   {"title", "subtitle", "url", "note" (text or null), "is_search_results",
//    "stats": [{"label", "text", "number" (number or null)}],
//    "sections": [{"chart": {"title", "points": [{"day", "value"}]}}
//                 | {"bars": {"title", "items": [{"name", "value"}]}}],
//    "columns": [text], "rows": [{"name", "description", "url", "cells": [text], "value"}]}

#include <nlohmann/json.hpp>

#include "report.h"
#include "result.h"

namespace qv::test {

[[nodiscard]] nlohmann::json report_to_json(const Report& report);

// Members that are missing take their defaults; a member of the wrong type is an error.
[[nodiscard]] Result<Report> report_from_json(const nlohmann::json& json);

}  // namespace qv::test
