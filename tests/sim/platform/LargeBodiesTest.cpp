// Bodies far past a form parser's usual 8 KB reach the simulators whole: a real PNG of a few
// hundred kilobytes uploaded as a signature (hex), a JPEG of that size as an identity photo
// (Base64), and a large cart.
#include <random>

#include "app/gateway/Utils.h"
#include "platform/core/TestLoop.h"
#include "platform/image/Image.h"
#include "platform/image/Jpeg.h"
#include "platform/image/Png.h"
#include "tests/sim/LoopbackPlatform.h"

namespace test {
namespace {

using app::Request;

// Noise does not compress: 300 x 300 pixels make about 350 KB as a PNG and 170 KB as a JPEG
// of the best quality.
platform::image::Image noise() {
    platform::image::Image image;
    image.width = 300;
    image.height = 300;
    image.rgba.resize(std::size_t(image.width) * image.height * 4);
    std::mt19937 rng(7);
    for (auto& byte : image.rgba) byte = static_cast<std::uint8_t>(rng());
    return image;
}

class LargeBodiesTest : public LoopbackPlatform {};

TEST_F(LargeBodiesTest, APictureOfHundredsOfKilobytesUploads) {
    auto png = platform::image::encodePNG(noise());
    ASSERT_GT(png.size(), 300u * 1024);
    ASSERT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    signIn();

    std::string hex;
    for (auto b : png) {
        static const char digits[] = "0123456789ABCDEF";
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    std::string sign = app::Utils::md5WithData(png);
    Json reply = exchange([&](Request& r) {
        r.UserSignatureUploadMobile({.mobile = "13800138000",
                                     .longitude = "116.4074",
                                     .latitude = "39.9042",
                                     .merchantId = "M01",
                                     .orderId = "O1",
                                     .signPicAscii = hex,
                                     .picSign = sign});
    });
    EXPECT_EQ(reply.value("respCode", ""), "0000") << reply.dump();
    auto stored = sim_.db().query("SELECT pic_sign FROM signatures WHERE order_id = 'O1'");
    ASSERT_TRUE(stored && stored->size() == 1u);
    EXPECT_EQ(stored->front()[0].value_or(""), sign);

    auto jpeg = platform::image::encodeJPEG(noise(), 1.0);
    ASSERT_GT(jpeg.size(), 150u * 1024);
    reply = exchange([&](Request& r) { r.upPhotoImage(jpeg); });
    EXPECT_EQ(reply.value("respCode", ""), "0000") << reply.dump();
    EXPECT_EQ(lastExchange().request->value("imgSign"), app::Utils::md5WithData(jpeg));
}

TEST_F(LargeBodiesTest, ALargeCartReachesTheMall) {
    Json lines = Json::array();
    for (int i = 0; i < 400; ++i) lines.push_back({{"productId", "P2001"}, {"count", 1}});
    std::size_t seen = mall_.exchangeCount();
    Json reply = exchange([&](Request& r) { r.getMoneyInfoWithProductId("ignored", lines); });
    ASSERT_EQ(mall_.exchangeCount(), seen + 1);
    EXPECT_EQ(reply["REP_HEAD"]["TRAN_CODE"], "000000") << reply.dump();
    EXPECT_EQ(reply["REP_BODY"]["totalAmount"], std::to_string(400 * 2900));
}

}  // namespace
}  // namespace test
