// Every value codec, both ways, as tables of cases.
#include <gtest/gtest.h>

#include "platform/log/Capture.h"
#include "platform/text/DateFormat.h"
#include "sdk/mx/model/NVAmountSerializer.h"
#include "sdk/mx/model/NVDateSerializer.h"
#include "sdk/mx/model/NVExceptionError.h"
#include "sdk/mx/model/NVExceptionErrorStack.h"
#include "sdk/mx/model/NVIntegerSerializer.h"
#include "sdk/mx/model/NVStringSerializer.h"
#include "sdk/mx/model/ValueCodecs.h"
#include "tests/sdk/mx/HexBytes.h"

using namespace mx;
using mx::test::hexBytes;

namespace {

// One pack expectation: the codec, the input Value and the bytes it must produce, where nullopt
// means the codec refuses the input. The codec is held by reference, so it must outlive the case;
// the tests pass the codecs' shared instance() objects.
struct PackCase {
    const char* name;
    const NVSerializer& codec;
    Value in;
    std::optional<Bytes> out;
};

// One unpack expectation: the codec reads length bytes of in, starting at offset, and must return
// out, where the empty Value stands for a refusal.
struct UnpackCase {
    const char* name;
    const NVSerializer& codec;
    Bytes in;
    std::size_t offset;
    std::size_t length;
    Value out;
};

// These let case tables name Value alternatives briefly: num gives the 64-bit integer alternative,
// text gives a std::string, and none is the empty std::monostate that codecs return when they
// cannot decode.
Value num(std::int64_t n) { return n; }
Value text(const char* s) { return std::string(s); }
const Value none = std::monostate{};

// Every case runs even after one fails, because EXPECT_EQ does not leave the loop; SCOPED_TRACE
// puts the case name on each failure so table rows can be told apart.
void runPacks(std::initializer_list<PackCase> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.codec.pack(c.in), c.out);
    }
}

void runUnpacks(std::initializer_list<UnpackCase> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.codec.unpack(c.in, c.offset, c.length), c.out);
    }
}

}  // namespace

TEST(ValueCodecs, Integers) {
    const auto& i1 = NVIntegerSerializer::instance();
    const auto& i2 = NVInteger2Serializer::instance();
    const auto& i4 = NVInteger4Serializer::instance();
    const auto& i8 = NVInteger8Serializer::instance();
    // Packing keeps the number's low bytes in big-endian order: 300 is 0x12C, so width 1 writes
    // 2C, 256 writes 00, and -1 at width 2 writes FF FF.
    runPacks({
        {"300 at width 1", i1, num(300), hexBytes("2C")},
        {"256 at width 1", i1, num(256), hexBytes("00")},
        {"1 at width 2", i2, num(1), hexBytes("00 01")},
        {"-1 at width 2", i2, num(-1), hexBytes("FF FF")},
        {"width 4", i4, num(0x01020304), hexBytes("01 02 03 04")},
        {"width 8", i8, num(1), std::nullopt},
        {"not a number", i1, text("1"), std::nullopt},
        {"no value", i1, none, std::nullopt},
    });
    // Width 2 reads unsigned, so FF FE is 65534, while width 4 reads signed, so FF FF FF FF is -1
    // and 80 00 00 00 is INT32_MIN. The length must equal the codec's width and the bytes must be
    // present, otherwise the result is none.
    runUnpacks({
        {"FF FE at width 2", i2, hexBytes("FF FE"), 0, 2, num(65534)},
        {"FF FF FF FF at width 4", i4, hexBytes("FF FF FF FF"), 0, 4, num(-1)},
        {"80 00 00 00 at width 4", i4, hexBytes("80 00 00 00"), 0, 4, num(INT32_MIN)},
        {"offset", i1, hexBytes("00 7F"), 1, 1, num(127)},
        {"two bytes at width 1", i1, hexBytes("00 05"), 0, 2, none},
        {"too few bytes", i2, hexBytes("01"), 0, 2, none},
        {"width 8", i8, hexBytes("00 00 00 00 00 00 00 01"), 0, 8, num(-1)},
    });
}

TEST(ValueCodecs, BytesAndBooleans) {
    const auto& byte = NVByteSerializer::instance();
    const auto& arr = NVByteArrSerializer::instance();
    const auto& boolean = NVBooleanSerializer::instance();
    // The byte codec passes bytes through and takes a number's low byte, so 0x153 gives 53. The
    // boolean codec writes 00 only for zero or no value, and 01 for any other number or for a
    // value of another kind, even an empty text.
    runPacks({
        {"byte: bytes unchanged", byte, hexBytes("01 02 03"), hexBytes("01 02 03")},
        {"byte: number's low byte", byte, num(0x153), hexBytes("53")},
        {"byte: text", byte, text("a"), std::nullopt},
        {"raw bytes", arr, hexBytes("AA BB"), hexBytes("AA BB")},
        {"raw: empty", arr, Bytes{}, Bytes{}},
        {"raw: number", arr, num(1), std::nullopt},
        {"bool: 5", boolean, num(5), hexBytes("01")},
        {"bool: 0", boolean, num(0), hexBytes("00")},
        {"bool: no value", boolean, none, hexBytes("00")},
        {"bool: other kind", boolean, text(""), hexBytes("01")},
    });
    // The byte codec needs exactly one byte at offset. The raw-bytes codec ignores offset and
    // length and returns the whole input. The boolean codec reads only 01 as 1, so 02 and FF both
    // give 0.
    runUnpacks({
        {"byte", byte, hexBytes("07 08"), 1, 1, hexBytes("08")},
        {"byte: length 2", byte, hexBytes("07 08"), 0, 2, none},
        {"byte: empty", byte, Bytes{}, 0, 1, none},
        {"raw: whole input", arr, hexBytes("01 02 03"), 1, 1, hexBytes("01 02 03")},
        {"bool 01", boolean, hexBytes("01"), 0, 1, num(1)},
        {"bool 02", boolean, hexBytes("02"), 0, 1, num(0)},
        {"bool FF", boolean, hexBytes("FF"), 0, 1, num(0)},
        {"bool past the end", boolean, hexBytes("01"), 1, 1, none},
    });
}

TEST(ValueCodecs, DigitTexts) {
    const auto& bcd = NVBCDStringSerializer::instance();
    const auto& hex = NVHexStringSerializer::instance();
    const auto& acct = NVAccountSerializer::instance();
    // The BCD codec packs a digit text as ASCII characters, not as nibbles, and refuses non-ASCII
    // text. The hex codec pads an odd count of digits with a leading zero nibble, so abc becomes
    // 0A BC. The account codec refuses every pack.
    runPacks({
        {"bcd writes ASCII", bcd, text("12"), hexBytes("31 32")},
        {"bcd: not ASCII", bcd, text("中"), std::nullopt},
        {"hex", hex, text("abc"), hexBytes("0A BC")},
        {"hex: not hex", hex, text("xy"), std::nullopt},
        {"account packs nothing", acct, text("6222"), std::nullopt},
    });
    // BCD unpack prints each nibble as a hex digit, keeping leading zeros and letters, so 0A stays
    // 0A. The account codec prints E nibbles as * and drops F nibbles wherever they fall: 12 3F FF
    // gives 123 and 12 EE 3F gives 12**3.
    runUnpacks({
        {"bcd 12 34 56", bcd, hexBytes("12 34 56"), 0, 3, text("123456")},
        {"bcd leading zero", bcd, hexBytes("01 23"), 0, 2, text("0123")},
        {"bcd nibble A", bcd, hexBytes("0A"), 0, 1, text("0A")},
        {"bcd slice", bcd, hexBytes("00 03 12 34 56"), 2, 3, text("123456")},
        {"bcd past the end", bcd, hexBytes("12"), 0, 3, none},
        {"hex", hex, hexBytes("9F 02"), 0, 2, text("9F02")},
        {"account masked", acct, hexBytes("62 22 EE EE EE 12 34 FF"), 0, 8, text("6222******1234")},
        {"account 12 34 5E", acct, hexBytes("12 34 5E"), 0, 3, text("12345*")},
        {"account 12 3F FF", acct, hexBytes("12 3F FF"), 0, 3, text("123")},
        {"account 12 EE 3F", acct, hexBytes("12 EE 3F"), 0, 3, text("12**3")},
    });
}

// The debug record holds the whole input as hex digits and then, after a line break, the hex of
// the byte actually read, which is 34 at offset 1.
TEST(ValueCodecs, BcdTextLogsWhatItReads) {
    platform::log::Capture capture;
    // The capture sees the debug record only while the minimum level is debug; the level goes back
    // to info before the check.
    platform::log::setMinimumLevel(platform::log::Level::debug);
    (void)NVBCDStringSerializer::instance().unpack(hexBytes("12 34"), 1, 1);
    platform::log::setMinimumLevel(platform::log::Level::info);
    // The sink writes the line break inside the message as "\n", keeping the record one line.
    EXPECT_TRUE(capture.contains("unpacking 1234  \\n34"));
}

TEST(ValueCodecs, Texts) {
    const auto& gb = NVStringSerializer::instance();
    const auto& gbk = NVGBKStringSerializer::instance();
    const auto& ascii = NVASCIIStringSerializer::instance();
    const auto& utf8 = NVUTF8StringSerializer::instance();
    // The default string codec and the GBK codec encode the same two characters to the same four
    // bytes, and the UTF-8 codec writes three bytes for one character. Every text codec refuses a
    // Value that is not a string.
    runPacks({
        {"two Chinese characters", gb, text("中文"), hexBytes("D6 D0 CE C4")},
        {"gbk", gbk, text("中文"), hexBytes("D6 D0 CE C4")},
        {"ascii", ascii, text("AB"), hexBytes("41 42")},
        {"ascii refuses Chinese", ascii, text("中"), std::nullopt},
        {"utf-8", utf8, text("中"), hexBytes("E4 B8 AD")},
        {"not a text", gb, hexBytes("41"), std::nullopt},
    });
    // Unpack refuses when fewer bytes remain than requested, when the bytes are not valid UTF-8,
    // or, for ASCII, when a byte is 0x80 or above.
    runUnpacks({
        {"gb18030", gb, hexBytes("D6 D0 CE C4"), 0, 4, text("中文")},
        {"slice", gb, hexBytes("00 41 42"), 1, 2, text("AB")},
        {"fewer bytes than asked", gb, hexBytes("41"), 0, 2, none},
        {"invalid utf-8", utf8, hexBytes("FF"), 0, 1, none},
        {"ascii refuses 80", ascii, hexBytes("80"), 0, 1, none},
    });
}

TEST(ValueCodecs, AmountsInFen) {
    const auto& amount = NVAmountSerializer::instance();
    auto dec = [](const char* s) -> Value { return Decimal::parse(s); };
    // Amounts are written as ASCII fen: the decimal is multiplied by 100, so 12.3 becomes 1230 and
    // 0.5 becomes 50. Digits past the second decimal place stay behind a point, so 1.2345 becomes
    // 123.45.
    runPacks({
        {"12.34", amount, dec("12.34"), hexBytes("31 32 33 34")},
        {"12.3", amount, dec("12.3"), hexBytes("31 32 33 30")},
        {"1.2345", amount, dec("1.2345"), Bytes{'1', '2', '3', '.', '4', '5'}},
        {"0.5", amount, dec("0.5"), Bytes{'5', '0'}},
    });
    // Unpack divides by 100 again, so the text 1234 reads back as 12.34.
    auto unpacked = amount.unpack(Bytes{'1', '2', '3', '4'}, 0, 4);
    EXPECT_EQ(std::get<Decimal>(unpacked), Decimal::parse("12.34"));
    // A non-numeric text does not give none; it gives a Decimal that is NaN.
    EXPECT_TRUE(std::get<Decimal>(amount.unpack(Bytes{'x'}, 0, 1)).isNaN());

    // The error stack is shared across the process, so it is cleared first; otherwise lastError
    // could be an error left by an earlier test instead of the one this pack pushes.
    auto& stack = NVExceptionErrorStack::sharedInstance();
    stack.clearAll();
    EXPECT_EQ(amount.pack(num(5)), std::nullopt);
    auto pushed = std::dynamic_pointer_cast<const NVExceptionError>(stack.lastError());
    ASSERT_TRUE(pushed);
    // Packing a plain integer fails and pushes an NVExceptionError whose reason names the refused
    // type.
    EXPECT_EQ(pushed->reason(), "IllegalArgumentException:NVAmountSerializer not support type:NSNumber");
}

TEST(ValueCodecs, Colours) {
    const auto& color = NVColorSerializer::instance();
    auto c = NVColor::colorWithValue(0xF800);
    ASSERT_TRUE(c);
    // A colour packs as its 16-bit value in big-endian order; a plain number is refused.
    runPacks({{"colour", color, c.value(), hexBytes("F8 00")}, {"number", color, num(1), std::nullopt}});
    // Unpack accepts exactly two bytes; three bytes, or fewer bytes than the length asks for, give
    // none.
    EXPECT_EQ(color.unpack(hexBytes("00 1F"), 0, 2), Value(NVColor::initWithValue(0x1F).value()));
    EXPECT_EQ(color.unpack(hexBytes("00 1F 00"), 0, 3), none);
    EXPECT_EQ(color.unpack(hexBytes("00"), 0, 2), none);

    // initWithValue accepts 0 through 65535 and keeps two bytes for both ends of that range, while
    // initWithData keeps a one-byte input as one byte.
    EXPECT_EQ(NVColor::initWithValue(0).value().colorValue(), hexBytes("00 00"));
    EXPECT_EQ(NVColor::initWithValue(65535).value().colorValue(), hexBytes("FF FF"));
    EXPECT_EQ(NVColor::initWithData(hexBytes("07")).value().colorValue(), hexBytes("07"));
    // Values outside 0..65535 and data of zero or three bytes fail with the same NVExceptionError
    // reason.
    for (auto bad : {NVColor::initWithValue(65536), NVColor::initWithValue(-1), NVColor::initWithData(Bytes{}),
                     NVColor::initWithData(hexBytes("01 02 03"))}) {
        ASSERT_FALSE(bad);
        EXPECT_EQ(std::static_pointer_cast<const NVExceptionError>(bad.error())->reason(),
                  "not supported color value input!");
    }
}

TEST(ValueCodecs, DefaultCodesNothing) {
    EXPECT_EQ(NVDefaultSerializer::instance().pack(num(1)), std::nullopt);
    EXPECT_EQ(NVDefaultSerializer::instance().unpack(hexBytes("01"), 0, 1), none);
}

// The date settings fix the time zone, so the epoch seconds below map to one fixed wall-clock
// time.
TEST(ValueCodecs, DatesInTheDeviceZone) {
    platform::text::ScopedDateSettings settings("Asia/Shanghai", "zh_CN");
    const auto& date = NVDateSerializer::instance();
    // 2015-03-09 14:05:06 in Shanghai (UTC+8).
    const Date when{std::chrono::seconds(1425881106)};
    // Pack writes the local time as fourteen ASCII digits in the order year, month, day, hour,
    // minute, second; a Value that is not a date is refused.
    EXPECT_EQ(date.pack(when), Bytes({'2', '0', '1', '5', '0', '3', '0', '9', '1', '4', '0', '5', '0', '6'}));
    EXPECT_EQ(date.pack(num(1)), std::nullopt);

    const std::string digits = "20150309140506";
    const Bytes wire(digits.begin(), digits.end());
    // For valid digits, unpack gives back exactly the Date that pack started from.
    EXPECT_EQ(date.unpack(wire, 0, 14), Value(when));
    const std::string month13 = "20151309140506";
    // Month 13 fails validation; it does not roll over into the next year.
    EXPECT_EQ(date.unpack(Bytes(month13.begin(), month13.end()), 0, 14), none);
    // Twelve digits fail whether the length says 12 or asks for 14 bytes that are not there.
    EXPECT_EQ(date.unpack(Bytes(wire.begin(), wire.begin() + 12), 0, 12), none);
    EXPECT_EQ(date.unpack(Bytes(wire.begin(), wire.begin() + 12), 0, 14), none);
    const std::string zeros = "00000000000000";  // year 0: no date this system can hold
    EXPECT_EQ(date.unpack(Bytes(zeros.begin(), zeros.end()), 0, 14), none);
    // Every one of the fourteen characters must be a digit; a trailing space makes the whole date
    // fail.
    const std::string spaced = "2015030914050 ";
    EXPECT_EQ(date.unpack(Bytes(spaced.begin(), spaced.end()), 0, 14), none);
}
