/*
 * Decodes the embedded window icon and checks its format, size and transparency, then gives the
 * decoder a broken PNG and expects an error with a message.
 */
#include "gui/icon.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(WindowIcon, EmbeddedPngDecodesTo256SquareRgba) {
    const auto png = window_icon_png();
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');  // the PNG signature, not some other file
    EXPECT_EQ(png[2], 'N');
    EXPECT_EQ(png[3], 'G');
    EXPECT_EQ(png[24], 8) << "8 bits a channel";
    EXPECT_EQ(png[25], 6) << "colour type RGBA";
    const auto image = decode_png(png);
    ASSERT_TRUE(image.ok()) << image.error();
    EXPECT_EQ(image->width, 256);
    EXPECT_EQ(image->height, 256);
    ASSERT_EQ(image->pixels.size(), 256u * 256u * 4u);
    // Pixels are four bytes each with alpha last, so index 3 is the alpha of the first pixel. The
    // middle one is at (128 * 256 + 128) * 4 + 3 = 131587.
    EXPECT_EQ(image->pixels[3], 0) << "the corner lies outside the rounded square";
    EXPECT_EQ(image->pixels[(128 * 256 + 128) * 4 + 3], 255) << "the middle is opaque";
}

TEST(WindowIcon, BrokenPngIsAnError) {
    const unsigned char junk[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
    const auto image = decode_png(junk);
    EXPECT_FALSE(image.ok());
    EXPECT_FALSE(image.error().empty());
}

}  // namespace
}  // namespace qv
