/*
 * Checks the text helpers on exact UTF-8 bytes: percent-encoding, trimming, lower-casing, cutting
 * the date from a timestamp and validating.
 */
#include "text.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(Text, UrlEncode) {
    EXPECT_EQ(url_encode("a b/~c"), "a%20b%2F~c");
    EXPECT_EQ(url_encode("\xC3\xBC"), "%C3%BC");
    EXPECT_EQ(url_encode("Az09-._~?#%&="), "Az09-._~%3F%23%25%26%3D");
    // "." and ".." are steps within a URL path, so as a segment their dots are encoded; three dots
    // have no such meaning.
    EXPECT_EQ(url_encode_segment("."), "%2E");
    EXPECT_EQ(url_encode_segment(".."), "%2E%2E");
    EXPECT_EQ(url_encode_segment("..."), "...");
}

TEST(Text, TrimByWhiteSpaceProperty) {
    // U+00A0, U+3000 and U+2029 are white space; U+200B (zero width space) is not.
    EXPECT_EQ(trim_unicode(" \t\xC2\xA0"
                           "abc d\xE3\x80\x80\xE2\x80\xA9\n"),
              "abc d");
    EXPECT_EQ(trim_unicode("\xE2\x80\x8B"
                           "x"),
              "\xE2\x80\x8B"
              "x");
    EXPECT_EQ(trim_unicode("   "), "");
    // A byte that is not valid UTF-8 does not count as white space and stays.
    EXPECT_EQ(trim_unicode(" \xFF "), "\xFF");
}

TEST(Text, LowerFullUnicode) {
    EXPECT_EQ(lower_unicode("\xC3\x85SA"), "\xC3\xA5sa");                              // ÅSA
    // A sigma at the end of a word lowers to U+03C2, elsewhere to U+03C3.
    EXPECT_EQ(lower_unicode("\xCE\xA3\xCE\x91\xCE\xA3"), "\xCF\x83\xCE\xB1\xCF\x82");  // ΣΑΣ
    EXPECT_EQ(lower_unicode("\xC4\xB0"), "i\xCC\x87");                                 // İ
    EXPECT_EQ(lower_unicode("React"), "react");
}

TEST(Text, DatePartAndUtf8) {
    EXPECT_EQ(date_part("2011-01-26T19:01:12Z"), "2011-01-26");
    EXPECT_EQ(date_part("2011-01-26"), "2011-01-26");
    // Cutting after ten bytes would split the two-byte ü, so the text comes back whole.
    EXPECT_EQ(date_part("abcdefghi\xC3\xBCz"), "abcdefghi\xC3\xBCz");  // byte 11 continues a char
    EXPECT_TRUE(is_valid_utf8("h\xC3\xA9"));
    EXPECT_FALSE(is_valid_utf8("\xC3"));
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // a surrogate
}
