/*
 * Checks that http and https addresses pass in either letter case, while other schemes, bare
 * hosts, options, control characters and a leading space are refused.
 */
#include <gtest/gtest.h>

#include "platform/browser.h"

namespace qv {
namespace {

TEST(Browser, OnlyWebAddressesAreOpened) {
    const std::pair<const char*, bool> cases[] = {
        {"https://github.com/abc", true},
        {"http://example.com", true},
        {"HTTPS://EXAMPLE.COM/x?y=1", true},
        {"https://", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"--help", false},
        {"", false},
        {"github.com/abc", false},
        {"https://example.com/a\nb", false},
        {"https://example.com/\x7F", false},
        {" https://example.com", false},
    };
    for (auto [url, ok] : cases) EXPECT_EQ(is_web_address(url), ok) << url;
    // Opening must itself report false for an address that fails the check.
    EXPECT_FALSE(open_in_browser("file:///etc/passwd"));
}

}  // namespace
}  // namespace qv
