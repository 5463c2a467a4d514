// PNG bytes of images: exact round trips (straight alpha included) and refusal of what is not
// one whole PNG image.
#include <gtest/gtest.h>

#include "platform/image/Png.h"

namespace platform::image {
namespace {

Image sample() {
    Image img;
    img.width = 3;
    img.height = 2;
    img.rgba = {255, 0,  0,  255, 0,   255, 0,  128, 0,   0,   255, 0,  //
                10,  20, 30, 255, 200, 100, 50, 1,   255, 255, 255, 255};
    return img;
}

TEST(Png, RoundTripKeepsEveryPixel) {
    for (PngContent content : {PngContent::picture, PngContent::drawing}) {
        SCOPED_TRACE(content == PngContent::picture ? "picture" : "drawing");
        Image img = sample();
        auto png = encodePNG(img, content);
        ASSERT_GT(png.size(), 8u);
        EXPECT_EQ(png[1], 'P');
        Image back = decodePNG(png);
        EXPECT_EQ(back.width, 3);
        EXPECT_EQ(back.height, 2);
        EXPECT_EQ(back.scale, 1);
        EXPECT_EQ(back.rgba, img.rgba);  // semi-transparent pixels keep their colour
    }
}

TEST(Png, RefusesWhatIsNotOneWholeImage) {
    EXPECT_TRUE(encodePNG(Image{}).empty());
    Image broken = sample();
    broken.rgba.pop_back();
    EXPECT_TRUE(encodePNG(broken).empty());
    EXPECT_TRUE(encodePNG(broken, PngContent::drawing).empty());

    auto png = encodePNG(sample());
    EXPECT_FALSE(decodePNG({}).hasPixels());
    EXPECT_FALSE(decodePNG(std::vector<std::uint8_t>{1, 2, 3}).hasPixels());
    auto cut = png;
    cut.resize(png.size() / 2);
    EXPECT_FALSE(decodePNG(cut).hasPixels());
}

}  // namespace
}  // namespace platform::image
