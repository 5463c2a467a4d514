// Text utilities: the vectors the envelope and its signature depend on.
#include <gtest/gtest.h>

#include "app/gateway/Utils.h"
#include "platform/image/Image.h"
#include "platform/image/Png.h"

namespace {

using app::Utils;

// Form style: a space becomes '+', a literal '+' becomes %2B, the marks * ~ - . _ pass through,
// and each UTF-8 byte of a non-ASCII character gets an uppercase escape.
TEST(Utils, UrlEncodeIsFormStyle) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"ab cd+ef", "ab+cd%2Bef"},
        {"*~-._", "*~-._"},
        {"中", "%E4%B8%AD"},
        {"a=b&c/d?e%f", "a%3Db%26c%2Fd%3Fe%25f"},
        {"<Rolvo x=\"1\">", "%3CRolvo+x%3D%221%22%3E"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Utils::urlEncode(c.in), c.out) << c.in;
}

// %2B and %26 stay escaped and '+' stays '+'. Decoded bytes that are not whole UTF-8, a non-hex
// digit or an escape cut short give nullopt.
TEST(Utils, UrlDecodeKeepsReservedEscapes) {
    EXPECT_EQ(Utils::urlDecode("a%2Bb%26c%3Dd"), "a%2Bb%26c=d");
    EXPECT_EQ(Utils::urlDecode("ab+cd%E4%B8%AD"), "ab+cd中");
    EXPECT_EQ(Utils::urlDecode("%2F%20"), "/ ");
    EXPECT_EQ(Utils::urlDecode("%E4%B8"), std::nullopt);  // not UTF-8
    EXPECT_EQ(Utils::urlDecode("%G1"), std::nullopt);
    EXPECT_EQ(Utils::urlDecode("abc%4"), std::nullopt);
}

// Unlike urlEncode, a space becomes %20 and '*' is escaped, with only '~' kept. Unlike urlDecode,
// %2B is decoded to '+', and a lone %FF byte is rejected.
TEST(Utils, UrlEncodedStringEscapesReservedAndSpace) {
    EXPECT_EQ(app::URLEncodedString("a b!*'();:@&=+$,/?%#[]~"),
              "a%20b%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D~");
    EXPECT_EQ(app::URLDecodedString("a%20b%2B%E4%B8%AD"), "a b+中");
    EXPECT_EQ(app::URLDecodedString("%FF"), std::nullopt);
}

// Encoding pads with '='. Decoding skips spaces and line breaks and accepts the single '=' of
// "Yg=". It refuses a one-character last group, a sign outside the alphabet and a non-ASCII byte.
TEST(Utils, Base64) {
    auto bytes = [](std::string_view s) { return app::Bytes(s.begin(), s.end()); };
    EXPECT_EQ(Utils::base64Encode(app::bytesOf("")), "");
    EXPECT_EQ(Utils::base64Encode(app::bytesOf("f")), "Zg==");
    EXPECT_EQ(Utils::base64Encode(app::bytesOf("fo")), "Zm8=");
    EXPECT_EQ(Utils::base64Encode(app::bytesOf("foobar")), "Zm9vYmFy");
    EXPECT_EQ(Utils::base64Decode("QQ=="), app::Bytes{0x41});
    EXPECT_EQ(Utils::base64Decode("Zm9v\nYmFy"), bytes("foobar"));
    EXPECT_EQ(Utils::base64Decode("Zm 9v\r\nYg="), bytes("foob"));
    EXPECT_EQ(Utils::base64Decode(""), app::Bytes{});
    EXPECT_EQ(Utils::base64Decode("Zm9vY"), std::nullopt);  // one character in the last group
    EXPECT_EQ(Utils::base64Decode("Zm9v!"), std::nullopt);
    EXPECT_EQ(Utils::base64Decode("Zm9v\xC3\xA9"), std::nullopt);
    // getImageWithData percent-encodes its base64 text, so '+', '/' and '=' arrive as %2B, %2F and
    // %3D.
    EXPECT_EQ(Utils::getImageWithData(app::bytesOf("\xFB\xFF")), "%2B%2F8%3D");
}

TEST(Utils, ImageTextIsTheEncodedPngOfTheImage) {
    platform::image::Image image;
    image.width = 2;
    image.height = 1;
    image.rgba = {255, 0, 0, 255, 0, 0, 255, 255};
    std::string text = Utils::getImageWithImage(image);
    // Undo both layers, percent-encoding first and then base64, to reach the PNG bytes whose
    // pixels must match the two written above.
    auto base64 = app::URLDecodedString(text);
    ASSERT_TRUE(base64);
    auto png = Utils::base64Decode(*base64);
    ASSERT_TRUE(png);
    auto back = platform::image::decodePNG(*png);
    EXPECT_EQ(back.width, 2);
    EXPECT_EQ(back.rgba, image.rgba);
}

TEST(Utils, DigestsAndHex) {
    // Digests come out as uppercase hex, while stringWithData writes lowercase, two digits per
    // byte.
    EXPECT_EQ(Utils::md5WithData({}), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(Utils::md5WithString("abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(Utils::md5WithString(std::string_view("abc\0def", 7)), "900150983CD24FB0D6963F7D28E17F72");
    const std::uint8_t raw[] = {0x0A, 0xFF};
    EXPECT_EQ(Utils::stringWithData(raw), "0aff");
}

TEST(Utils, JsonHelpers) {
    // Any top-level value parses, not only objects; truncated text gives nullopt.
    EXPECT_EQ(app::returnObjectWithJsonStr("\"x\""), nlohmann::ordered_json("x"));
    EXPECT_EQ(app::returnObjectWithJsonStr("12"), nlohmann::ordered_json(12));
    EXPECT_EQ(app::returnObjectWithJsonStr("{\"a\":"), std::nullopt);
    auto text = app::returnJsonStrWithObject({{"b", 1}, {"a", "中"}});
    ASSERT_TRUE(text);
    // Output keeps insertion order, indents by two spaces and writes non-ASCII as raw UTF-8. A
    // string that is not valid UTF-8 gives nullopt.
    EXPECT_EQ(*text, "{\n  \"b\": 1,\n  \"a\": \"中\"\n}");
    EXPECT_EQ(app::returnJsonStrWithObject(nlohmann::ordered_json("\xFF")), std::nullopt);
}

}  // namespace
