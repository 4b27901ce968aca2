#include "platform/os_error.h"

#include <cstring>

namespace qv {

std::string os_error_text(int code) {
    // strerrordesc_np is the untranslated text, whatever locale the program runs in, and
    // needs no shared buffer.
    const char* desc = strerrordesc_np(code);
    std::string text = desc ? desc : "Unknown error";
    return text + " (os error " + std::to_string(code) + ")";
}

}  // namespace qv
