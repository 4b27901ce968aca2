/*
 * Checks, trims and case-maps UTF-8 text with ICU, and percent-encodes or cuts it byte by byte.
 * The functions share no state and return new values. ICU takes lengths as int32_t, so the texts
 * given to it must stay below 2^31 bytes.
 */
#include "text.h"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <memory>

namespace qv {

bool is_valid_utf8(std::string_view s) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    int32_t i = 0;
    const auto n = static_cast<int32_t>(s.size());
    while (i < n) {
        UChar32 c;
        // Moves i past one character and sets c negative for an ill-formed sequence, including one
        // cut short at n.
        U8_NEXT(p, i, n, c);
        if (c < 0) return false;
    }
    return true;
}

std::string trim_unicode(std::string_view s) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const auto n = static_cast<int32_t>(s.size());
    int32_t begin = 0;
    while (begin < n) {
        // Steps with a copy, so begin moves only once the character is known to be white space.
        int32_t next = begin;
        UChar32 c;
        U8_NEXT(p, next, n, c);
        if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
        begin = next;
    }
    int32_t end = n;
    // Bounded by begin, so a text of blanks alone ends with end equal to begin and gives an empty
    // string.
    while (end > begin) {
        int32_t prev = end;
        UChar32 c;
        U8_PREV(p, begin, prev, c);
        if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
        end = prev;
    }
    return std::string(s.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin)));
}

namespace {

using CaseMapping = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

// Full default case mapping in the root locale; the text as it is when ICU fails.
std::string map_case(std::string_view s, CaseMapping mapping) {
    if (s.empty()) return {};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status),
                                                             &ucasemap_close);
    if (U_FAILURE(status)) return std::string(s);
    // Room for growth, since mapping can lengthen text; two input bytes get 22. If that is too
    // small, the second attempt uses the length ICU reported.
    std::string out(s.size() * 3 + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        // ICU calls do nothing when the status already holds a failure, so the overflow must be
        // cleared before the retry.
        status = U_ZERO_ERROR;
        const int32_t len = mapping(map.get(), out.data(), static_cast<int32_t>(out.size()),
                                    s.data(), static_cast<int32_t>(s.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            // The extra byte leaves room for ICU's terminating null; the resize below drops it.
            out.assign(static_cast<size_t>(len) + 1, '\0');
            continue;
        }
        if (U_FAILURE(status)) return std::string(s);
        out.resize(static_cast<size_t>(len));
        return out;
    }
    return std::string(s);
}

}  // namespace

std::string lower_unicode(std::string_view s) {
    return map_case(s, &ucasemap_utf8ToLower);
}

std::string upper_unicode(std::string_view s) {
    return map_case(s, &ucasemap_utf8ToUpper);
}

std::string url_encode(std::string_view s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size() * 3);
    // Unsigned bytes keep the kHex index within 0 to 15: "é", bytes C3 A9, becomes "%C3%A9".
    for (unsigned char c : s) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

std::string url_encode_segment(std::string_view s) {
    // url_encode leaves dots alone, so these two segments need their own case; "..." passes
    // unchanged.
    if (s == ".") return "%2E";
    if (s == "..") return "%2E%2E";
    return url_encode(s);
}

std::string date_part(std::string_view s) {
    // A byte of the form 10xxxxxx continues a character, and cutting before it would split that
    // character. "1970-01-01T00:00" gives "1970-01-01".
    if (s.size() > 10 && (static_cast<unsigned char>(s[10]) & 0xC0) != 0x80)
        return std::string(s.substr(0, 10));
    return std::string(s);
}

}  // namespace qv
