#pragma once
// Local calendar time from the system's time zone.

#include <ctime>
#include <string>

namespace qv {

// The instant in local time written by a strftime pattern; empty when the instant lies
// outside the calendar or the text would not fit.
[[nodiscard]] std::string format_local_time(std::time_t when, const char* pattern);

}  // namespace qv
