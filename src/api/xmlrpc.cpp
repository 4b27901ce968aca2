/*
 * Escapes text for an XML-RPC request and pulls the string values out of a reply by plain text
 * search, sharing one replacement helper for both directions.
 */
#include "api/xmlrpc.h"

namespace qv {
namespace {

// Replaces left to right and never looks at what it has put in, so "&amp;amp;" gives "&amp;".
std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t at = 0;;) {
        const std::size_t hit = s.find(from, at);
        if (hit == std::string_view::npos) {
            out.append(s.substr(at));
            return out;
        }
        out.append(s.substr(at, hit - at));
        out.append(to);
        // Resumes behind the match. from must not be empty, or at would stop advancing and the
        // loop would not end.
        at = hit + from.size();
    }
}

}  // namespace

std::string xml_escape_text(std::string_view s) {
    // The ampersand goes first; in the other order the "&" of a fresh "&lt;" would be escaped
    // again.
    return replace_all(replace_all(s, "&", "&amp;"), "<", "&lt;");
}

std::string xmlrpc_value_text(std::string_view part) {
    const std::size_t end = part.find("</string>");
    return std::string(end == std::string_view::npos ? part : part.substr(0, end));
}

std::vector<std::string> xmlrpc_string_values(std::string_view body) {
    static constexpr std::string_view kOpen = "<string>";
    std::vector<std::string> out;
    std::size_t at = body.find(kOpen);
    while (at != std::string_view::npos) {
        const std::size_t begin = at + kOpen.size();
        at = body.find(kOpen, begin);
        const std::string_view part =
            body.substr(begin, at == std::string_view::npos ? std::string_view::npos : at - begin);
        // Only "&amp;" is read back; other entities stay as written.
        out.push_back(replace_all(xmlrpc_value_text(part), "&amp;", "&"));
    }
    return out;
}

}  // namespace qv
