// The card-data texts, the read input and the reading of raw answers: the worked examples of
// the card-data layouts as one table, the bounds on every outside field, and the
// identification answers of each adapter.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "readers/CardData.h"
#include "readers/Identification.h"
#include "readers/Pos.h"
#include "readers/PosDeviceKind.h"
#include "readers/ReadInput.h"
#include "sdk/itavo/HexCodec.h"
#include "sdk/itavo/SwiperResult.h"

namespace readers {
namespace {

// Hex digits of a byte buffer, so byte results compare as text against the expected columns below.
std::string hex(const itavo::Bytes& bytes) { return itavo::bytesToHex(bytes); }

// Builds a read with only the track text and the track-2 and track-3 lengths set; every other
// field keeps its default, so each case states just what it varies.
DecodedRead read(std::string tracks, int t2, int t3) {
    DecodedRead r;
    r.encTracks = std::move(tracks);
    r.track2Length = t2;
    r.track3Length = t3;
    return r;
}

// Body field at `at` (hex digits) of an "FF00" text.
std::string bodyField(const std::string& cardInfo, std::size_t at, std::size_t n) { return cardInfo.substr(8 + at, n); }

// Each row pairs a call with its expected text, so one table covers every layout rule.
TEST(CardData, WorkedExamples) {
    const std::string track80(80, 'a');
    DecodedRead card19 = read("", 0, 0);
    card19.cardNumber = "6222021234567890123";
    DecodedRead ic = read("", 0, 0);
    ic.cardserial = "01";
    DecodedRead emvOnly = read("", 0, 0);
    emvOnly.emvDataInfo = "9f2608";
    // 588 zero digits plus the 12 digits of the six one-byte length fields make 600 hex digits,
    // that is 300 bytes, which the header gives as 012C.
    const std::string body300(600 - 12, '0');  // with the 12 digits of the length fields: 300 bytes
    struct Vector {
        const char* name;
        std::function<std::string()> actual;
        std::string expected;
    };
    // Worked rows: the 19-digit card number becomes the ASCII hex of its digits, and its length
    // field is 13 (0x13 = 19). Expiry 2511 becomes ASCII hex, but a 3-character expiry is left as
    // given. Serial 01 becomes the ASCII of 001; no serial with field 55 gives 000, and neither
    // gives nothing. 300 in two digits gives 12C, so the width is a minimum. A kinds string reads
    // as binary: 111101 = 32+16+8+4+1 = 61.
    const Vector vectors[] = {
        {"lengths 0/0/40", [&] { return bodyField(assembleFF00(read(track80, 0, 40)).cardInfo, 0, 6); }, "001828"},
        {"track 2 empty with length 0", [&] { return assembleFF00(read(track80, 0, 40)).cardInfo.substr(8 + 12, 80); },
         track80},
        {"19-digit card number", [&] { return assembleFF00(card19).cardNO; }, "36323232303231323334353637383930313233"},
        {"its length field", [&] { return bodyField(assembleFF00(card19).cardInfo, 10, 2); }, "13"},
        {"expiry 2511", [] { return expiryText("2511"); }, "32353131"},
        {"expiry of 3 characters", [] { return expiryText("251"); }, "251"},
        {"serial 01", [&] { return assembleFF00(ic).sequensNo; }, "303031"},
        {"no serial, field 55", [&] { return assembleFF00(emvOnly).sequensNo; }, "303030"},
        {"no serial, no field 55", [&] { return assembleFF00(read("", 0, 0)).sequensNo; }, ""},
        {"body of 300 bytes", [&] { return assembleFF00(read(body300, 0, 0)).cardInfo.substr(0, 8); }, "FF00012C"},
        {"300 in two digits", [] { return Pos::intToHexString(300, 2); }, "12C"},
        {"order id 2015061212345678901", [] { return hex(appendFromOrderId("2015061212345678901")); },
         "32303135303631323132333435363738"},
        {"serial 000123", [] { return hex(randomFromSerial("000123")); }, "000123"},
        {"kinds 000010", [] { return std::to_string(deviceWithString("000010")); }, "2"},
        {"kinds (empty)", [] { return std::to_string(deviceWithString("")); }, "0"},
        {"kinds 111101", [] { return std::to_string(deviceWithString("111101")); }, "61"},
    };
    // The name is streamed into each failure, since all rows share this one check.
    for (const auto& v : vectors) EXPECT_EQ(v.actual(), v.expected) << v.name;
}

// One read with every field set, checked against the body spelled out field by field.
TEST(CardData, FF00FieldsInOrder) {
    DecodedRead r;
    r.ksn = "ffff9876543210e00001";
    r.encTracks = "1122334455";
    r.track1Length = 0;
    r.track2Length = 2;
    r.track3Length = 3;
    r.randomNumber = "0a0b0c";
    r.cardNumber = "6222";
    r.expiryDate = "2912";
    r.mac = "0102030405060708";
    // cardInfo is FF00, then the body's byte count in four hex digits, then the body.
    const CardInfoModel m = assembleFF00(r);
    //                      t1 t2 t3 rl kl cl  track2 track3 random   KSN                   card      expiry    MAC
    const std::string body =
        "00020303"
        "0A04"
        "1122"
        "334455"
        "0a0b0c"
        "ffff9876543210e00001"
        "36323232"
        "32393132"
        "0102030405060708";
    // Here the body has 80 hex digits, that is 40 bytes, so the header is FF000028.
    EXPECT_EQ(m.cardInfo, "FF00" + Pos::intToHexString(static_cast<int>(body.size() / 2), 4) + body);
    EXPECT_EQ(m.track, "1122334455");
    // The lengths come back as the decimal text of the numbers set.
    EXPECT_EQ(m.track2Lenght, "2");
    EXPECT_EQ(m.track3Lenght, "3");
    // The FF00 layout reports a password, unlike the printer layout below.
    EXPECT_TRUE(m.hasPassword);
    EXPECT_TRUE(m.cardNum.empty());  // the adapters set it

    // A track-2 length beyond the text takes the whole text as track 2.
    EXPECT_NO_THROW(assembleFF00(read("1122", 200, 0)));
    // A track-2 length of 200 over a four-digit text takes all four digits as track 2, leaves
    // nothing for track 3, and throws nothing.
    EXPECT_EQ(assembleFF00(read("1122", 200, 0)).cardInfo.substr(8 + 12), "1122");
}

// The printer layout has a header made of the kind code given (FD or FE), 00 and the body's byte
// count, followed by 1F and the fields; the same values give the same body under either code.
TEST(CardData, PrinterLayout) {
    PrinterCardValues v;
    v.card = "aabbccdd";
    v.tracks = "11223344";
    v.pin =
        "08"
        "0102030405060708";
    v.terminal =
        "08"
        "0102030405060708"
        "0A"
        "4954415630303031aa55";
    v.mac = "a1a2a3a4a5a6a7a8";
    v.serial = "01";
    v.expiry = "2512";
    // Only its decimal text reaches the record, as track2Lenght "4".
    v.track2Length = 4;
    //                  1F card         tracks       PIN part             terminal part MAC
    const std::string body =
        "1F"
        "04aabbccdd"
        "0411223344"
        "080102030405060708"
        "080102030405060708"
        "0A4954415630303031aa55"
        "08"
        "a1a2a3a4a5a6a7a8";
    // Card and tracks are each prefixed by their byte count (04), the PIN and terminal parts go in
    // as given, and the MAC gets 08: 49 bytes in all, which is 0x31.
    ASSERT_EQ(body.size() / 2, 0x31u);
    const auto fd = assemblePrinterCard(v, "FD");
    ASSERT_TRUE(fd);
    EXPECT_EQ(fd->cardInfo, "FD000031" + body);
    EXPECT_EQ(assemblePrinterCard(v, "FE")->cardInfo, "FE000031" + body);
    EXPECT_FALSE(fd->hasPassword);
    EXPECT_EQ(fd->cardNO, "aabbccdd");
    // Serial 01 is widened to three characters, 001, and written as ASCII hex; expiry 2512 is
    // written as ASCII hex too.
    EXPECT_EQ(fd->sequensNo, "303031");
    EXPECT_EQ(fd->expiryDate, "32353132");
    EXPECT_EQ(fd->track2Lenght, "4");

    PrinterCardValues noTracks = v;
    noTracks.tracks.clear();
    // Without track text no record is made at all.
    EXPECT_FALSE(assemblePrinterCard(noTracks, "FD"));
    PrinterCardValues icOnly = v;
    icOnly.serial.clear();
    icOnly.icData = "9f26";
    // No serial but chip data: 000 is used as the serial.
    EXPECT_EQ(assemblePrinterCard(icOnly, "FE")->sequensNo, "303030");
    icOnly.serial = "0102";  // longer serials stay as they are
    EXPECT_EQ(assemblePrinterCard(icOnly, "FE")->sequensNo, "0102");
}

// Every value taken from outside is cut or rejected, never passed on at its own length.
TEST(ReadInput, EveryFieldIsBounded) {
    struct Case {
        const char* name;
        std::string serial;
        std::string random;
    };
    const Case serials[] = {
        {"server serial 99999999: six digits kept", "99999999", "999999"},
        {"seven digits", "1000123", "000123"},
        {"not a number", "12a456", ""},
        {"negative", "-12345", ""},
        {"empty", "", ""},
    };
    // A serial keeps its last six digits as three bytes, so 1000123 gives 000123; empty text, or
    // text that is not a non-negative number, gives no bytes.
    for (const auto& c : serials) EXPECT_EQ(hex(randomFromSerial(c.serial)), c.random) << c.name;

    // The order id is cut to 16 characters before conversion: characters whose code − 18 has
    // one digit would otherwise pull later characters into the 16 bytes.
    EXPECT_EQ(hex(appendFromOrderId(std::string(32, '\x14'))), "2222222222222222" + std::string(16, '0'));
    // Any order id over 16 characters gives the same result as its first 16.
    EXPECT_EQ(appendFromOrderId(std::string(5000, '9')), appendFromOrderId(std::string(16, '9')));
    EXPECT_EQ(hex(appendFromOrderId("201506121234567890")), "32303135303631323132333435363738");  // 18 digits
    // Ten digits give ten bytes plus six zero bytes of padding.
    EXPECT_EQ(hex(appendFromOrderId("2015061212")), "32303135303631323132" + std::string(12, '0'));
    // An absent or empty cash value becomes the amount 0.
    EXPECT_EQ(amountFromCash(std::nullopt), "0");
    EXPECT_EQ(amountFromCash(""), "0");
    // An over-long amount is cut to kAmountCharacters.
    EXPECT_EQ(amountFromCash(std::string(300, '1')).size(), kAmountCharacters);
}

// A raw answer record: class, sub-command and model byte at their frame offsets.
itavo::SwiperResult answer(int cls, int sub, int model = -1, int status = 0) {
    // Zero-filled, so every byte not set below is 0.
    itavo::SwiperResult res{};
    // Without a model byte the record's length stops short of it, as in the "cut before the model
    // byte" case.
    res.rawLen = model >= 0 ? 30 : 12;
    res.raw[kAnswerClassByte] = static_cast<char>(cls);
    res.raw[kAnswerSubByte] = static_cast<char>(sub);
    if (model >= 0) res.raw[kModelByte] = static_cast<char>(model);
    res.status = status;
    return res;
}

// The same answers go through all three adapters' identification; a nullopt kind means that
// adapter reports none.
TEST(Identification, ByAdapter) {
    struct Case {
        const char* name;
        itavo::SwiperResult res;
        std::optional<int> audioIC, printer, secondIC;  // kinds reported (nothing: none)
        bool printerFlag;
    };
    // Model 11 gives 4 to the two IC adapters but 32 to the printer. Models 17 and 41 give 32 to
    // all three and set the printer flag. A non-zero status clears only the printer's answer. 0B
    // 01 is reported by the printer alone, as −1.
    const Case cases[] = {
        {"02 00", answer(0x02, 0x00), 8, 8, 8, false},
        {"02 80 model 11", answer(0x02, 0x80, 0x11), 4, 32, 4, false},
        {"02 80 model 17", answer(0x02, 0x80, 0x17), 32, 32, 32, true},
        {"02 80 model 41", answer(0x02, 0x80, 0x41), 32, 32, 32, true},
        {"02 80 model 12", answer(0x02, 0x80, 0x12), std::nullopt, std::nullopt, std::nullopt, false},
        {"02 80 cut before the model byte", answer(0x02, 0x80), std::nullopt, std::nullopt, std::nullopt, false},
        {"0B 01 (printer paging)", answer(0x0B, 0x01), std::nullopt, -1, std::nullopt, false},
        {"02 A0 (a card read)", answer(0x02, 0xA0), std::nullopt, std::nullopt, std::nullopt, false},
        {"02 80 41 with a status", answer(0x02, 0x80, 0x41, 0x86), 32, std::nullopt, 32, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(identifyAudioIC(c.res).kind, c.audioIC) << c.name;
        EXPECT_EQ(identifyPrinter(c.res).kind, c.printer) << c.name;
        EXPECT_EQ(identifySecondIC(c.res).kind, c.secondIC) << c.name;
        // An absent printer flag counts as false.
        EXPECT_EQ(identifyPrinter(c.res).printer.value_or(false), c.printerFlag) << c.name;
    }
    // An unknown model byte is still an identification answer for the audio IC adapter, so
    // it is not read as card data; not for the other two.
    EXPECT_TRUE(identifyAudioIC(answer(0x02, 0x80, 0x12)).identifies);
    EXPECT_FALSE(identifyPrinter(answer(0x02, 0x80, 0x12)).identifies);
    EXPECT_FALSE(identifySecondIC(answer(0x02, 0x80, 0x12)).identifies);

    // Terminal types 5 and 0 map to kinds 1 and 4; 7 and negative values give −1.
    EXPECT_EQ(kindOfTerminalType(5), 1);
    EXPECT_EQ(kindOfTerminalType(0), 4);
    EXPECT_EQ(kindOfTerminalType(7), -1);
    EXPECT_EQ(kindOfTerminalType(-1), -1);
    EXPECT_EQ(kindOfVersion("vAC VQT", true), 1);  // "vAC" is tested first
    EXPECT_EQ(kindOfVersion("xVQTx", true), 8);
    EXPECT_EQ(kindOfVersion("1.vHH", false), 8);
    // V1.0.23 with the flag set gives 4; no version with the flag clear gives 2.
    EXPECT_EQ(kindOfVersion("V1.0.23", true), 4);
    EXPECT_EQ(kindOfVersion(std::nullopt, false), 2);
}

// Every length field is set out of range (too big, negative, or a plain char of 0xF0), and every
// other byte is 0x5A; decoding must stay inside each array.
TEST(RecordReading, LengthsAreBoundedByTheirFields) {
    itavo::SwiperResult res{};
    std::memset(&res, 0x5A, sizeof res);
    res.rawLen = 5000;
    res.psamnoLen = 1 << 20;
    res.hardSerialNoLen = -7;
    res.trackEncryptionLen = 100000;
    res.randLen = 3;
    res.cardPlaintextLen = static_cast<char>(0xF0);
    res.TrackALen = 999;
    const DecodedRead r = decodedReadFromRecord(res);
    // The KSN takes the whole psamno array as hex, plus four characters, however large psamnoLen
    // is.
    EXPECT_EQ(r.ksn.size(), 2 + 2 * sizeof res.psamno + 2);
    EXPECT_EQ(r.encTracks.size(), 2 * sizeof res.trackEncryption);
    EXPECT_EQ(r.cardNumber.size(), 2 * sizeof res.cardPlaintext);
    // The track-2 length is capped at the size of TrackA.
    EXPECT_EQ(r.track2Length, static_cast<int>(sizeof res.TrackA));
    // rawByte reads indices 0 to 1023 and gives −1 from 1024 on.
    EXPECT_EQ(rawByte(res, 1023), 0x5A);
    EXPECT_EQ(rawByte(res, 1024), -1);
    const PrinterCardValues v = printerValuesFromRecord(res, false);
    // The PIN part starts with the pin array's size in two hex digits.
    EXPECT_EQ(v.pin.substr(0, 2), Pos::intToHexString(static_cast<int>(sizeof res.pin), 2));
    EXPECT_TRUE(plainCardNumberOfRecord(res).empty());
}

}  // namespace
}  // namespace readers
