// JPEG bytes of images: a close round trip, alpha over white, the codec picked by the
// signature, and refusal of cut, foreign and oversized pictures.
#include <gtest/gtest.h>

#include "platform/image/Jpeg.h"
#include "platform/image/Png.h"

namespace platform::image {
namespace {

// Red rises from 0 to 255 across the picture and green from 0 to 255 down it, while blue stays at
// 128 and every pixel is opaque. Both sides must be over 1, since w - 1 and h - 1 are divisors.
// With w = 32, x = 16 gives 16 * 255 / 31 = 131.
Image gradient(int w, int h) {
    Image img;
    img.width = w;
    img.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            img.rgba.push_back(std::uint8_t(x * 255 / (w - 1)));
            img.rgba.push_back(std::uint8_t(y * 255 / (h - 1)));
            img.rgba.push_back(128);
            img.rgba.push_back(255);
        }
    return img;
}

// Returns the largest difference between any two bytes at the same index. Both pictures must have
// pixel buffers of the same size.
int maxDifference(const Image& a, const Image& b) {
    int worst = 0;
    for (std::size_t i = 0; i < a.rgba.size(); ++i) worst = std::max(worst, std::abs(a.rgba[i] - b.rgba[i]));
    return worst;
}

TEST(Jpeg, RoundTripStaysCloseAndQualityTradesSize) {
    Image img = gradient(32, 24);
    auto best = encodeJPEG(img, 1.0);
    ASSERT_GT(best.size(), 4u);
    // FF D8 is the JPEG start-of-image marker.
    EXPECT_EQ(best[0], 0xFF);
    EXPECT_EQ(best[1], 0xD8);
    Image back = decodeJPEG(best);
    ASSERT_EQ(back.width, 32);
    ASSERT_EQ(back.height, 24);
    EXPECT_EQ(back.scale, 1);
    // JPEG is lossy, so the round trip only has to stay within 8 of the original per byte.
    EXPECT_LE(maxDifference(img, back), 8);
    EXPECT_LT(encodeJPEG(img, 0.1).size(), best.size());

    // A transparent pixel comes back white.
    Image clear = gradient(8, 8);
    // Starting at index 3 and stepping by 4 reaches every alpha byte.
    for (std::size_t i = 3; i < clear.rgba.size(); i += 4) clear.rgba[i] = 0;
    Image white = decodeJPEG(encodeJPEG(clear, 1.0));
    for (std::size_t i = 0; i < white.rgba.size(); ++i) EXPECT_GE(white.rgba[i], 250) << i;
}

TEST(Jpeg, DecodeImagePicksTheCodecBySignature) {
    Image img = gradient(16, 16);
    // PNG is lossless, so its pixels come back exactly.
    EXPECT_EQ(decodeImage(encodePNG(img)).rgba, img.rgba);
    EXPECT_EQ(decodeImage(encodeJPEG(img, 1.0)).width, 16);
    const std::string html = "<html><body>not a picture</body></html>";
    EXPECT_FALSE(decodeImage(std::vector<std::uint8_t>(html.begin(), html.end())).hasPixels());
    EXPECT_FALSE(decodeImage({}).hasPixels());
}

TEST(Jpeg, RefusesCutForeignAndOversizedPictures) {
    EXPECT_TRUE(encodeJPEG(Image{}, 1.0).empty());
    auto jpeg = encodeJPEG(gradient(64, 64), 0.9);
    auto cut = jpeg;
    cut.resize(jpeg.size() / 2);
    EXPECT_FALSE(decodeJPEG(cut).hasPixels());
    auto noise = jpeg;
    // Starting at index 2 leaves the FF D8 signature intact while scrambling the rest.
    for (std::size_t i = 2; i < noise.size(); i += 3) noise[i] ^= 0x5A;
    (void)decodeJPEG(noise);  // whatever it makes of it, it returns
    // A start marker followed at once by an end marker holds no frame to decode.
    EXPECT_FALSE(decodeJPEG(std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xD9}).hasPixels());

    // The frame header claims 20000 x 20000 pixels: refused before anything is decoded.
    auto huge = jpeg;
    // This looks for the SOF0 marker FF C0. Bytes 5 to 8 after it hold the height and then the
    // width, each big-endian: 20000 is stored as 78 then 32. The i + 8 bound keeps every write
    // inside the buffer.
    for (std::size_t i = 0; i + 8 < huge.size(); ++i) {
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = 20000 >> 8;
            huge[i + 6] = 20000 & 0xFF;
            huge[i + 7] = 20000 >> 8;
            huge[i + 8] = 20000 & 0xFF;
            break;
        }
    }
    EXPECT_FALSE(decodeJPEG(huge).hasPixels());
}

}  // namespace
}  // namespace platform::image
