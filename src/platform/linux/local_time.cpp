#include "platform/local_time.h"

#include <time.h>

namespace qv {

std::string format_local_time(std::time_t when, const char* pattern) {
    std::tm tm{};
    tzset();  // follow a change of the time zone while the program runs
    if (!localtime_r(&when, &tm)) return {};
    char buf[128];
    const size_t n = std::strftime(buf, sizeof buf, pattern, &tm);
    return std::string(buf, n);
}

}  // namespace qv
