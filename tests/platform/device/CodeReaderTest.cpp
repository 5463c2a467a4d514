// QR codes drawn by the generator and read back by the code reader, as PNG and JPEG frames,
// alone, side by side and on pictures that hold none; the camera's frames and torch, and the
// photo library's permission and pick.
#include <gtest/gtest.h>

#include "platform/device/Camera.h"
#include "platform/device/CodeReader.h"
#include "platform/device/PhotoLibrary.h"
#include "platform/device/QrCodeImage.h"
#include "platform/image/Jpeg.h"
#include "platform/image/Png.h"

namespace platform::device {
namespace {

// `parts` pasted onto a white canvas of `width` x `height` at their corners.
image::Image canvas(int width, int height, const std::vector<std::tuple<image::Image, int, int>>& parts) {
    image::Image out;
    out.width = width;
    out.height = height;
    out.rgba.assign(std::size_t(width) * height * 4, 255);
    for (auto& [part, left, top] : parts)
        for (int y = 0; y < part.height; ++y)
            std::copy_n(part.rgba.begin() + std::ptrdiff_t(y) * part.width * 4, part.width * 4,
                        out.rgba.begin() + (std::ptrdiff_t(top + y) * width + left) * 4);
    return out;
}

TEST(CodeReaderTest, GeneratedCodesReadBackAsTheirTextThroughPngAndJpeg) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"payment code (18 digits)", "283712029384756102"},
        {"address", "https://qr.example.com/pay?order=2027010100000001"},
        {"Chinese text in UTF-8", "扫码付款 12.34 元"},
        {"long text (1,000 characters)", std::string(1000, 'A')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        image::Image code = qrCodeImage(c.text, 4);
        ASSERT_TRUE(code.hasPixels());
        for (bool jpeg : {false, true}) {
            SCOPED_TRACE(jpeg ? "JPEG" : "PNG");
            auto bytes = jpeg ? image::encodeJPEG(code, 0.85) : image::encodePNG(code);
            auto codes = readCodes(image::decodeImage(bytes));
            ASSERT_EQ(codes.size(), 1u);
            EXPECT_EQ(codes[0].text, c.text);
            EXPECT_EQ(codes[0].symbology, "QR-Code");
        }
    }
}

TEST(CodeReaderTest, SeveralCodesComeInReadingOrder) {
    image::Image a = qrCodeImage("first", 4), b = qrCodeImage("second", 4), c = qrCodeImage("third", 4);
    // "second" right of "first" on the top row, "third" on the row below at the left.
    auto codes = readCodes(canvas(600, 600, {{c, 20, 330}, {b, 320, 30}, {a, 20, 20}}));
    ASSERT_EQ(codes.size(), 3u);
    EXPECT_EQ(codes[0].text, "first");
    EXPECT_EQ(codes[1].text, "second");
    EXPECT_EQ(codes[2].text, "third");
    EXPECT_LT(codes[0].x, codes[1].x);
}

TEST(CodeReaderTest, PicturesWithoutACodeGiveNothing) {
    image::Image transparentCode = qrCodeImage("on glass", 4);
    // White made transparent black: what shows through is paper, so the code still reads.
    for (std::size_t i = 0; i < transparentCode.rgba.size(); i += 4)
        if (transparentCode.rgba[i] == 255)
            transparentCode.rgba[i] = transparentCode.rgba[i + 1] = transparentCode.rgba[i + 2] =
                transparentCode.rgba[i + 3] = 0;
    ASSERT_EQ(readCodes(transparentCode).size(), 1u);

    image::Image noise = canvas(200, 200, {});
    for (std::size_t i = 0; i < noise.rgba.size(); i += 4) noise.rgba[i] = noise.rgba[i + 1] = std::uint8_t(i * 7919);
    image::Image truncated = qrCodeImage("cut", 4);
    truncated.rgba.pop_back();
    EXPECT_TRUE(readCodes(canvas(300, 200, {})).empty());
    EXPECT_TRUE(readCodes(noise).empty());
    EXPECT_TRUE(readCodes(image::Image{}).empty());
    EXPECT_TRUE(readCodes(truncated).empty());
}

TEST(CodeReaderTest, GeneratorDrawsModulesWithAQuietZoneAndRefusesWhatCannotBeACode) {
    // "1" fits version 1 (21 modules): (21 + 2 * 4) * 8 pixels a side, the corners white and
    // the finder pattern's first module black.
    image::Image code = qrCodeImage("1", 8, 4);
    ASSERT_EQ(code.width, 29 * 8);
    EXPECT_EQ(code.height, code.width);
    EXPECT_EQ(code.rgba[0], 255);
    std::size_t finder = (std::size_t(4 * 8) * code.width + 4 * 8) * 4;
    EXPECT_EQ(code.rgba[finder], 0);
    EXPECT_EQ(code.rgba[finder + 3], 255);
    EXPECT_EQ(qrCodeImage("1", 8, 0).width, 21 * 8);

    EXPECT_FALSE(qrCodeImage("").hasPixels());
    EXPECT_FALSE(qrCodeImage(std::string(3000, 'x')).hasPixels());  // level M holds 2,331 bytes
    EXPECT_FALSE(qrCodeImage("1", 0).hasPixels());
    EXPECT_FALSE(qrCodeImage("1", 8, -1).hasPixels());
    std::string binary("a\0b", 3);
    auto codes = readCodes(qrCodeImage(binary, 4));
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0].text.size(), 3u);
}

TEST(CameraFramesTest, EachFedPictureIsOneFrameAndTheTorchNeedsALight) {
    Camera::reset();
    EXPECT_FALSE(Camera::nextFrame());
    Camera::feedImageFiles({"a.png", "b.jpg"});
    EXPECT_EQ(Camera::takePicture(), "a.png");  // a photo does not use up the stream's frames
    EXPECT_EQ(Camera::nextFrame(), "a.png");
    EXPECT_EQ(Camera::nextFrame(), "b.jpg");
    EXPECT_FALSE(Camera::nextFrame());
    Camera::feedImageFiles({"c.png"});
    EXPECT_EQ(Camera::nextFrame(), "c.png");

    EXPECT_FALSE(Camera::isTorchOn());
    Camera::setTorchOn(true);
    EXPECT_TRUE(Camera::isTorchOn());
    Camera::setHasTorch(false);
    EXPECT_FALSE(Camera::isTorchOn());
    Camera::setTorchOn(true);
    EXPECT_FALSE(Camera::isTorchOn());
    Camera::reset();
}

TEST(PhotoLibraryTest, APickNeedsAccessAndAPicture) {
    PhotoLibrary::reset();
    EXPECT_FALSE(PhotoLibrary::pickImageFile());  // the person closes the library
    EXPECT_EQ(PhotoLibrary::authorizationStatus(), PhotoAuthorization::Authorized);
    PhotoLibrary::setPickedImageFile("code.png");
    EXPECT_EQ(PhotoLibrary::pickImageFile(), "code.png");
    for (auto refused : {PhotoAuthorization::Denied, PhotoAuthorization::Restricted}) {
        PhotoLibrary::setAuthorizationStatus(refused);
        EXPECT_FALSE(PhotoLibrary::pickImageFile());
    }
    EXPECT_EQ(PhotoLibrary::picks(), 4);
    PhotoLibrary::reset();
}

}  // namespace
}  // namespace platform::device
