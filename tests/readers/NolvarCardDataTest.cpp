// The Nolvar reader's card-data texts: a stripe read's "FF00" text field by field with the
// edge cases of its values, and the chip read's "FC00" text cut from the reader's block,
// with the blocks too short for their own layout.
#include <gtest/gtest.h>

#include "platform/text/Hex.h"
#include "readers/NolvarCardData.h"

namespace readers {
namespace {

platform::Bytes hex(const std::string& text) { return *platform::text::fromHex(text); }

NolvarSwipe fullSwipe() {
    NolvarSwipe r;
    r.ksn = hex("FFFF9876543210E00001");  // 10 bytes
    r.secondTrackData = hex("111111");
    r.extInfo = hex("0102030405060708090A0B0C");
    r.acctId = "6222021234567890123";
    r.validDate = "2912";
    return r;
}

TEST(NolvarSwipe, WholeText) {
    const CardInfoModel m = assembleNolvarSwipe(fullSwipe());
    const std::string body = std::string("00") + "03" + "00" + "04" + "12" + "0A" + "111111" + "01020304" +
                             "FFFF9876543210E00001" + "9876543210E00001" + "6222021234567890123f" + "32393132" +
                             "05060708090A0B0C";
    EXPECT_EQ(m.cardInfo, "FF000035" + body);
    EXPECT_EQ(m.deviceNo, "FFFF9876543210E00001");
    EXPECT_EQ(m.psamNO, "9876543210E00001");
    EXPECT_EQ(m.track, "111111");
    EXPECT_EQ(m.track2Lenght, "3");
    EXPECT_EQ(m.track3Lenght, "0");
    EXPECT_EQ(m.random, "01020304");
    EXPECT_EQ(m.mac, "05060708090A0B0C");
    EXPECT_EQ(m.cardNO, "6222021234567890123f");
    EXPECT_EQ(m.cardNum, "6222021234567890123");
    // The expiry travels only inside the text.
    EXPECT_EQ(m.expiryDate, "");
    EXPECT_EQ(m.sequensNo, "");
    EXPECT_EQ(m.data55, "");
    EXPECT_TRUE(m.hasPassword);
}

TEST(NolvarSwipe, EdgesOfTheValues) {
    // Body offsets: the six length fields, then the data.
    auto lengths = [](const NolvarSwipe& r) { return assembleNolvarSwipe(r).cardInfo.substr(8, 12); };
    struct Case {
        const char* name;
        std::function<void(NolvarSwipe&)> change;
        std::string lengthFields;
        std::function<bool(const CardInfoModel&)> also;
    } cases[] = {
        {"key serial of 9 bytes", [](NolvarSwipe& r) { r.ksn = hex("FFFF9876543210E000"); },
         "000300040"
         "00A",
         [](const CardInfoModel& m) { return m.deviceNo.empty() && m.psamNO.empty(); }},
        {"no key serial", [](NolvarSwipe& r) { r.ksn.reset(); }, "00030004000A",
         [](const CardInfoModel& m) { return m.deviceNo.empty(); }},
        {"extra information of 5 bytes", [](NolvarSwipe& r) { r.extInfo = hex("0102030405"); },
         "000300"
         "00120A",
         [](const CardInfoModel& m) { return m.random.empty() && m.mac.empty(); }},
        {"no third track, no second", [](NolvarSwipe& r) { r.secondTrackData.reset(); },
         "000000"
         "04120A",
         [](const CardInfoModel& m) { return m.track.empty() && m.track2Lenght == "0"; }},
        {"16-digit card", [](NolvarSwipe& r) { r.acctId = "6228480402564890"; },
         "000300"
         "041208",
         [](const CardInfoModel& m) { return m.cardNO == "6228480402564890"; }},
        {"masked card number", [](NolvarSwipe& r) { r.acctId = "622202******0123"; },
         "000300"
         "041208",
         [](const CardInfoModel& m) { return m.cardNum.empty() && m.cardNO == "622202******0123"; }},
        {"no card number, no expiry",
         [](NolvarSwipe& r) {
             r.acctId.reset();
             r.validDate.reset();
         },
         "000300"
         "041200",
         [](const CardInfoModel& m) { return m.cardInfo.find("32393132") == std::string::npos && m.cardNum.empty(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NolvarSwipe r = fullSwipe();
        c.change(r);
        EXPECT_EQ(lengths(r), c.lengthFields);
        const CardInfoModel m = assembleNolvarSwipe(r);
        EXPECT_TRUE(c.also(m));
        EXPECT_EQ(std::stoul(m.cardInfo.substr(4, 4), nullptr, 16), (m.cardInfo.size() - 8) / 2);
    }
}

// The reader's block: card number (BCD, F-padded), random, expiry, terminal and PSAM number,
// n in BCD, n bytes of field-55 cipher, MAC and MAC random, card-number cipher.
platform::Bytes block(const std::string& n, std::size_t field55, std::size_t cipher) {
    platform::Bytes b =
        hex("6222021234567890123F"
            "AABBCCDD"
            "32393132"
            "12345678500011223344" +
            n);
    b.insert(b.end(), field55, 0x55);
    const platform::Bytes mac = hex("4D41433031323334");
    b.insert(b.end(), mac.begin(), mac.end());
    b.insert(b.end(), cipher, 0xCC);
    return b;
}

TEST(NolvarIc, BlockOf120BytesOfFieldData) {
    const platform::Bytes data = block("0120", 120, 16);
    const auto cut = cutNolvarIcBlock(data);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->field55Length, 120);
    EXPECT_EQ(cut->cardNumber, "6222021234567890123");
    EXPECT_EQ(cut->field55, std::string(240, '5'));
    EXPECT_EQ(cut->mac, "4d41433031323334");
    EXPECT_EQ(cut->cardCipher, std::string(32, 'c'));

    const CardInfoModel m = assembleNolvarIc(*cut, "01");
    const std::string terminal =
        "12345678500011223344"
        "5678500011223344";
    const std::string body =
        "0078"
        "04"
        "04"
        "12"
        "10" +
        std::string(240, '5') + "aabbccdd" + terminal + std::string(32, 'c') + "aabbccdd" + "01" + "32393132" +
        "4d41433031323334";
    EXPECT_EQ(m.cardInfo, "FC0000B5" + body);
    EXPECT_EQ(m.deviceNo, "12345678500011223344");
    EXPECT_EQ(m.random, "aabbccdd");
    EXPECT_EQ(m.cardNO, "6222021234567890123");
    EXPECT_EQ(m.cardNum, "6222021234567890123");
    EXPECT_EQ(m.expiryDate, "32393132");
    EXPECT_EQ(m.mac, "4d41433031323334");
    EXPECT_EQ(m.sequensNo, "01");
    EXPECT_EQ(m.data55, std::string(240, '5'));
    EXPECT_TRUE(m.track.empty());
    EXPECT_TRUE(m.psamNO.empty());
    EXPECT_TRUE(m.hasPassword);
}

// The EMV kernel gives the sequence number without leading zeros; the body keeps whole bytes
// so that its count covers every digit, and the record keeps the text as given.
TEST(NolvarIc, SequenceNumbersOfEveryLengthKeepTheBodyWholeBytes) {
    const auto cut = cutNolvarIcBlock(block("0120", 120, 16));
    ASSERT_TRUE(cut);
    struct Case {
        const char* given;
        const char* written;
    } cases[] = {{"", ""}, {"1", "01"}, {"01", "01"}, {"100", "0100"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const CardInfoModel m = assembleNolvarIc(*cut, c.given);
        const std::string body = m.cardInfo.substr(8);
        EXPECT_EQ(std::stoul(m.cardInfo.substr(4, 4), nullptr, 16) * 2, body.size());
        EXPECT_EQ(
            body.substr(body.size() - 24 - std::string(c.written).size()).substr(0, std::string(c.written).size()),
            c.written);
        EXPECT_EQ(m.sequensNo, c.given);
    }
}

// Shorter than the layout, or with an account cipher too long for the card data's one-byte count.
TEST(NolvarIc, BlocksThatDoNotFitTheirLayoutGiveNothing) {
    const platform::Bytes whole = block("0120", 120, 16);
    struct Case {
        const char* name;
        platform::Bytes data;
        bool cut;
    } cases[] = {
        {"20 bytes", platform::Bytes(whole.begin(), whole.begin() + 20), false},
        {"37 bytes", platform::Bytes(whole.begin(), whole.begin() + 37), false},
        {"one byte short of its field data and MAC", platform::Bytes(whole.begin(), whole.begin() + 38 + 119), false},
        {"no card cipher", platform::Bytes(whole.begin(), whole.begin() + 38 + 120), true},
        {"length not in BCD", block("01A0", 120, 16), false},
        {"no field data", block("0000", 0, 4), true},
        {"card cipher of 255 bytes", block("0120", 120, 255), true},
        {"card cipher of 256 bytes", block("0120", 120, 256), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy of exactly this size, so a read past it is caught.
        auto exact = std::make_unique<std::uint8_t[]>(c.data.size());
        std::copy(c.data.begin(), c.data.end(), exact.get());
        const auto cut = cutNolvarIcBlock(platform::ByteView(exact.get(), c.data.size()));
        EXPECT_EQ(cut.has_value(), c.cut);
    }
}

}  // namespace
}  // namespace readers
