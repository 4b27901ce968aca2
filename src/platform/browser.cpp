/*
 * Decides whether a text counts as a web address from its prefix and bytes alone, without parsing
 * host or path.
 */
#include "platform/browser.h"

namespace qv {

bool is_web_address(std::string_view url) {
    const auto starts_with_nocase = [url](std::string_view prefix) {
        if (url.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            char c = url[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != prefix[i]) return false;
        }
        return true;
    };
    const std::size_t scheme = starts_with_nocase("https://")  ? 8
                               : starts_with_nocase("http://") ? 7
                                                               : 0;
    if (scheme == 0 || url.size() == scheme) return false;
    // Unsigned, so that UTF-8 bytes from 0x80 up pass instead of comparing as negative.
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

}  // namespace qv
