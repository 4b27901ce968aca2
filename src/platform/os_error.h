#pragma once
// The system's own description of an error number, as users see it in error texts.

#include <string>

namespace qv {

// The message in the C locale and " (os error N)", e.g. "Is a directory (os error 21)".
[[nodiscard]] std::string os_error_text(int code);

}  // namespace qv
