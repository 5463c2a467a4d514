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

// A drawing of opaque grey pixels goes out as grey levels, anything else as RGBA; either way the
// decoded pixels are the drawing's own.
TEST(Png, DrawingsDecodeToTheirOwnPixels) {
    Image greys;  // every grey level, opaque
    greys.width = 16;
    greys.height = 16;
    for (int level = 0; level < 256; ++level)
        for (int c = 0; c < 4; ++c) greys.rgba.push_back(static_cast<std::uint8_t>(c == 3 ? 255 : level));
    auto tinted = greys;  // one pixel not grey
    tinted.rgba[4 * 100 + 1] ^= 1;
    auto seeThrough = greys;  // one grey pixel not opaque
    seeThrough.rgba[4 * 200 + 3] = 254;
    Image noise;  // compresses to more than its encoder first makes room for
    noise.width = 300;
    noise.height = 200;
    std::uint32_t state = 1;
    for (int i = 0; i < noise.width * noise.height * 4; ++i) {
        state = state * 1664525u + 1013904223u;
        noise.rgba.push_back(static_cast<std::uint8_t>(state >> 24));
    }
    const struct {
        const char* name;
        const Image& image;
        int colourType;  // as the header says: 0 grey, 6 RGBA
    } cases[] = {{"grey", greys, 0}, {"tinted", tinted, 6}, {"see-through", seeThrough, 6}, {"noise", noise, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto png = encodePNG(c.image, PngContent::drawing);
        ASSERT_GT(png.size(), 25u);
        EXPECT_EQ(png[25], c.colourType);
        EXPECT_EQ(decodePNG(png).rgba, c.image.rgba);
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
