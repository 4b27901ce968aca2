#pragma once
// Opening a web page in the user's default browser.

#include <string>
#include <string_view>

#include "result.h"

namespace qv {

// An http or https address (the scheme in any case) without control characters. The pages a
// report links to come from the services' replies, so nothing else is handed to the system's
// opener: a file path, another scheme or an option-like text could make it run something.
[[nodiscard]] bool is_web_address(std::string_view url);

// Hands a web address to the system's opener and returns without waiting for the browser.
// Anything but a web address is refused with an error text.
[[nodiscard]] Status open_in_browser(const std::string& url);

}  // namespace qv
