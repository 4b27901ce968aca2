#pragma once
// Text helpers that must follow Unicode rather than the C locale.

#include <string>
#include <string_view>

namespace qv {

[[nodiscard]] bool is_valid_utf8(std::string_view s);

// Trims characters with the Unicode White_Space property from both ends.
// Invalid UTF-8 is left as it is apart from ASCII white space.
[[nodiscard]] std::string trim_unicode(std::string_view s);

// Full default lower-casing in the root locale (final sigma included).
[[nodiscard]] std::string lower_unicode(std::string_view s);

// Full default upper-casing in the root locale ("ß" becomes "SS"); ill-formed bytes stay.
[[nodiscard]] std::string upper_unicode(std::string_view s);

// Percent encoding over the UTF-8 bytes; A-Z a-z 0-9 - . _ ~ stay as they are.
[[nodiscard]] std::string url_encode(std::string_view s);

// A path segment that can never change which endpoint is asked: url_encode, and a
// segment of "." or ".." has its dots encoded too (servers would fold them away).
[[nodiscard]] std::string url_encode_segment(std::string_view s);

// The first 10 bytes when the text is longer and byte 11 begins a character, else all.
[[nodiscard]] std::string date_part(std::string_view s);

}  // namespace qv
