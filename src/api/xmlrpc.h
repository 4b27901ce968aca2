#pragma once
// The little of XML-RPC that PyPI's user lookup needs: escaping one text for a request body
// and reading the string values of a method response in order. The reply is read as text,
// never parsed as XML, so a broken or foreign reply can only yield fewer values.

#include <string>
#include <string_view>
#include <vector>

namespace qv {

// "&" becomes "&amp;", then "<" becomes "&lt;"; with both gone no markup or entity can be
// formed inside element content.
[[nodiscard]] std::string xml_escape_text(std::string_view s);

// The text after every "<string>" up to its "</string>", with "&amp;" read back as "&".
[[nodiscard]] std::vector<std::string> xmlrpc_string_values(std::string_view body);

// The text of one part before its first "</string>"; all of it when the tag never closes.
[[nodiscard]] std::string xmlrpc_value_text(std::string_view part);

}  // namespace qv
