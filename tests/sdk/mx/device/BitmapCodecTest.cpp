// The display image codec: 1-bit rows out, PNG in.
#include <gtest/gtest.h>

#include "platform/image/Png.h"
#include "sdk/mx/device/NVBitmapSerializer.h"
#include "tests/sdk/mx/HexBytes.h"

using namespace mx;
using mx::test::hexBytes;

namespace {

// A width × height image, all white but for the given dark dots.
ImagePtr image(int width, int height, std::initializer_list<std::pair<int, int>> dark) {
    auto img = std::make_shared<platform::image::Image>();
    img->width = width;
    img->height = height;
    img->rgba.assign(static_cast<std::size_t>(width * height * 4), 0xFF);
    for (auto [x, y] : dark) {
        auto* p = &img->rgba[static_cast<std::size_t>((y * width + x) * 4)];
        p[0] = p[1] = p[2] = 0;
    }
    return img;
}

}  // namespace

TEST(BitmapCodec, PacksOneBitRows) {
    const auto& codec = NVBitmapSerializer::instance();
    // 10 dots wide: 2 bytes a row; dot 0 is the top bit of the first byte, dot 8 of the second.
    auto packed = codec.pack(image(10, 2, {{0, 0}, {8, 0}, {9, 1}}));
    EXPECT_EQ(packed, hexBytes("80 80 | 00 40"));
    EXPECT_EQ(codec.pack(image(8, 1, {})), hexBytes("00"));

    EXPECT_TRUE(NVBitmapSerializer::isDark(0, 0, 0));
    EXPECT_TRUE(NVBitmapSerializer::isDark(95, 95, 95));
    EXPECT_FALSE(NVBitmapSerializer::isDark(96, 96, 96));

    EXPECT_EQ(codec.pack(platform::image::Image::named("logo")), std::nullopt);  // no pixels
    EXPECT_EQ(codec.pack(ImagePtr()), std::nullopt);
    EXPECT_EQ(codec.pack(Bytes{}), std::nullopt);
}

TEST(BitmapCodec, ReadsPngAndNothingElse) {
    const auto& codec = NVBitmapSerializer::instance();
    auto png = platform::image::encodePNG(*image(3, 2, {{1, 1}}));
    ASSERT_FALSE(png.empty());
    auto read = codec.unpack(png, 0, png.size());
    ASSERT_TRUE(std::holds_alternative<ImagePtr>(read));
    EXPECT_EQ(std::get<ImagePtr>(read)->width, 3);
    EXPECT_EQ(codec.pack(read), hexBytes("00 40"));

    EXPECT_TRUE(std::holds_alternative<std::monostate>(codec.unpack(hexBytes("01 02 03"), 0, 3)));
    Bytes huge = png;  // a header that claims 65535 × 65535 pixels is refused before decoding
    for (int i = 16; i < 24; ++i) huge[static_cast<std::size_t>(i)] = i % 4 < 2 ? 0x00 : 0xFF;
    EXPECT_TRUE(std::holds_alternative<std::monostate>(codec.unpack(huge, 0, huge.size())));
    png.resize(40);  // cut short
    EXPECT_TRUE(std::holds_alternative<std::monostate>(codec.unpack(png, 0, png.size())));
}
