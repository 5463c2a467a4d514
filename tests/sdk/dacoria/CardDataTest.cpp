// The card dictionary and the "FF00" card record built from the card-data answers.
#include <gtest/gtest.h>

#include "LinkedApdu.h"

namespace dacoria {
namespace {

using namespace test;

// Drives a linked command layer through whole card reads and checks both the card dictionary it
// builds and the delegate reports. startRead feeds an F1 01 answer with the terminal and PSAM
// numbers and a D1 21 answer with the card kind, then clears the recorded events. Each read then
// queues its read command and a MAC request and answers them in that order, read answer first. The
// stripe record (encTrackAll) and the chip record (encICAll) are checked as hex strings whose
// parts come from those answers.
class CardDataTest : public LinkedApduTest {
  protected:
    // F1 01 with terminal 12345678 and PSAM 50001122, then D1 21 with `kind`.
    void startRead(std::uint8_t kind) {
        // startRead runs several times on one command layer in the looped tests, so each run
        // starts from an empty read state.
        apdu_->clearReadState();  // as every new transaction does
        apdu_->ReadDeviceInfo();
        settle();
        // Tag 01 ends up as ksn and tag 07 as psamNo, and both appear together as
        // "1234567850001122" in the card records.
        answer(answerFrame(0xF101, '0', concat(tlv(0x01, ascii("12345678")), tlv(0x07, ascii("50001122")))));
        apdu_->openCardReader(3);
        settle();
        // The tests use 0x01 for a stripe read and 0x02 for a chip read, which give cardType "0"
        // and "1".
        answer(answerFrame(0xD121, '0', tlv(0x01, {kind})));
        recorder_->events.clear();
    }

    // The F in the card number is padding: cardNum keeps its 19 digits. Tag 08 holds 0x18, which
    // comes back as track2Length "18". Only the first four bytes of tag 04 appear as randomNumber.
    static Bytes stripe(const Bytes& tracks, const char* pan = "6222021234567890123F") {
        return concat({tlv(0x04, hex("1122334455667788")), tlv(0x05, hex(pan)), tlv(0x06, hex("2512")),
                       tlv(0x07, {0x00}), tlv(0x08, {0x18}), tlv(0x09, {0x00}), tlv(0x0A, tracks),
                       tlv(0x0C, hex("25120000"))});
    }

    // Tag 08 is track 2, filled with track2Bytes copies of 0x62, and its length is reported in
    // hex, e.g. 19 bytes gives "13". Tag 06 becomes pan and tag 04 becomes cardSerial.
    static Bytes chip(const Bytes& emv, std::size_t track2Bytes) {
        return concat({tlv(0x01, emv), tlv(0x02, hex("A1B2C3D4")), tlv(0x04, ascii("001")), tlv(0x05, hex("2512")),
                       tlv(0x06, hex("01")), tlv(0x07, hex("6222021234567890123F")),
                       tlv(0x08, Bytes(track2Bytes, 0x62))});
    }

    // Both commands are queued before either answer arrives, and the MAC answer (1E 05) follows
    // the read answer (D1 22).
    void readStripe(const Bytes& answerData) {
        apdu_->ReadMCCardWithTransLoge("000123");
        apdu_->GetMacValue("ORDER0001");
        settle();
        answer(answerFrame(0xD122, '0', answerData));
        answer(answerFrame(0x1E05, '0', tlv(0x01, hex("0102030405060708"))));
    }
};

TEST_F(CardDataTest, MagneticStripeRead) {
    startRead(0x01);
    readStripe(stripe(Bytes(24, 0xAB)));
    // The card is reported only once, after the MAC answer, and there is no error report in
    // between.
    EXPECT_EQ(recorder_->events, (std::vector<std::string>{"detect", "card"}));
    const Dictionary& card = recorder_->lastCard;
    EXPECT_EQ(card.at("cardNum"), "6222021234567890123");
    EXPECT_EQ(card.at("cardType"), "0");
    EXPECT_EQ(card.at("ksn"), "12345678");
    EXPECT_EQ(card.at("psamNo"), "50001122");
    EXPECT_EQ(card.at("track1Length"), "00");
    EXPECT_EQ(card.at("track2Length"), "18");
    EXPECT_EQ(card.at("track3Length"), "00");
    EXPECT_EQ(card.at("expiryDate"), "2512");
    EXPECT_EQ(card.at("randomNumber"), "11223344");
    EXPECT_EQ(card.at("pan"), "");
    EXPECT_EQ(card.at("cardSerial"), "");
    EXPECT_EQ(card.at("emvDataInfo"), "");
    EXPECT_EQ(card.at("mac"), "0102030405060708");
    std::string tracks;
    for (int i = 0; i < 24; ++i) tracks += "AB";
    EXPECT_EQ(card.at("encTrack"), tracks);
    // The parts are: the track lengths 00 18 00, then 04 and 08, then 13 (19 card-number digits),
    // the tracks, the random number, the terminal and PSAM numbers, the card number's ASCII codes,
    // tag 0C and the MAC.
    EXPECT_EQ(card.at("encTrackAll"),
              "FF000049"
              "001800"
              "04"
              "08"
              "13" +
                  tracks +
                  "11223344"
                  "1234567850001122"
                  "36323232303231323334353637383930313233"
                  "25120000"
                  "0102030405060708");
    // N: half the record's digits after the length field.
    EXPECT_EQ(0x49u, (card.at("encTrackAll").size() - 8) / 2);
    // A stripe read builds only the stripe record.
    EXPECT_FALSE(card.count("encICAll"));
}

TEST_F(CardDataTest, TrackDataMustBeWholeBlocksOfAtLeast24Bytes) {
    struct Case {
        std::size_t bytes;
        bool accepted;
    };
    // 16 bytes is too short, and 20 and 36 are not whole 8-byte blocks, so only 24 and 32 pass.
    for (const Case& c : {Case{16, false}, Case{20, false}, Case{24, true}, Case{32, true}, Case{36, false}}) {
        SCOPED_TRACE(c.bytes);
        startRead(0x01);
        readStripe(stripe(Bytes(c.bytes, 0x5A)));
        // After a refused track the MAC answer says nothing.
        const std::vector<std::string> expected =
            c.accepted ? std::vector<std::string>{"detect", "card"} : std::vector<std::string>{"detect", "error 5 5"};
        EXPECT_EQ(recorder_->events, expected);
    }
}

TEST_F(CardDataTest, ChipRead) {
    startRead(0x02);
    apdu_->executionStandardProcess(1, 12.34, "000123");
    apdu_->GetMacValue("ORDER0001");
    settle();
    // Element 95 ends in five zero bytes, which is where the "00000000" in encICAll comes from.
    const Bytes emv = hex("9F 26 08 11 22 33 44 55 66 77 88 95 05 00 00 00 00 00");
    answer(answerFrame(0x1C05, '0', chip(emv, 19)));
    answer(answerFrame(0x1E05, '0', tlv(0x01, hex("0102030405060708"))));
    ASSERT_EQ(recorder_->events, (std::vector<std::string>{"detect", "card"}));
    const Dictionary& card = recorder_->lastCard;
    EXPECT_EQ(card.at("cardType"), "1");
    EXPECT_EQ(card.at("cardNum"), "6222021234567890123");
    EXPECT_EQ(card.at("track1Length"), "00");
    // 19 track-2 bytes are written in hex as "13".
    EXPECT_EQ(card.at("track2Length"), "13");
    EXPECT_EQ(card.at("track3Length"), "00");
    EXPECT_EQ(card.at("expiryDate"), "2512");
    EXPECT_EQ(card.at("randomNumber"), "A1B2C3D4");
    EXPECT_EQ(card.at("cardSerial"), "001");
    EXPECT_EQ(card.at("emv55DataInfo"), platform::text::toHex(emv));
    EXPECT_EQ(card.at("pan"), "01");
    std::string track2;
    for (int i = 0; i < 19; ++i) track2 += "62";
    EXPECT_EQ(card.at("encTrack2"), track2);
    // 00, "13", 00, 04, KSN length, card number length, track 2, the last 8 digits of the EMV
    // data, terminal and PSAM, the card number's and the expiry's characters, then the MAC.
    EXPECT_EQ(card.at("encICAll"),
              "FF00"
              "0044"
              "00"
              "13"
              "00"
              "04"
              "08"
              "13" +
                  track2 + "00000000" +
                  "1234567850001122"
                  "36323232303231323334353637383930313233"
                  "32353132"
                  "0102030405060708");
    EXPECT_FALSE(card.count("encTrackAll"));
}

TEST_F(CardDataTest, ChipTrackLengthAndTheFourByteAnswer) {
    struct Case {
        std::size_t bytes;
        const char* length;
    };
    // The length is written in lowercase hex with two digits: 26 gives "1a" and 9 gives "09".
    for (const Case& c : {Case{19, "13"}, Case{26, "1a"}, Case{9, "09"}}) {
        SCOPED_TRACE(c.bytes);
        startRead(0x02);
        apdu_->executionStandardProcess(1, 1.0, "000123");
        settle();
        answer(answerFrame(0x1C05, '0', chip(hex("9F 26 08 11 22 33 44 55 66 77 88"), c.bytes)));
        EXPECT_EQ(apdu_->cardDic().at("track2Length"), c.length);
    }
    startRead(0x02);
    // A snapshot taken before the read, so that anything the refused answer added would show up.
    Dictionary before = apdu_->cardDic();
    apdu_->executionStandardProcess(1, 1.0, "000123");
    apdu_->GetMacValue("ORDER0001");
    settle();
    // EMV data of only four bytes is refused with "error 1 0" instead of a card report.
    answer(answerFrame(0x1C05, '0', chip(hex("11 22 33 44"), 19)));
    answer(answerFrame(0x1E05, '0', tlv(0x01, hex("0102030405060708"))));
    EXPECT_EQ(recorder_->events, (std::vector<std::string>{"detect", "error 1 0"}));
    before["mac"] = "0102030405060708";
    EXPECT_EQ(apdu_->cardDic(), before);  // nothing but the MAC was added
}

TEST_F(CardDataTest, CardNumberOnlyReads) {
    startRead(0x02);
    // In this mode the read is reported as "number <cardNum>" instead of "card".
    apdu_->onlyReadCardNumber();
    apdu_->executionStandardProcess(1, 12.34, "000123");
    apdu_->GetMacValue("ORDER0001");
    settle();
    answer(answerFrame(0x1C05, '0', chip(hex("9F 26 08 11 22 33 44 55 66 77 88"), 19)));
    answer(answerFrame(0x1E05, '0', tlv(0x01, hex("0102030405060708"))));
    EXPECT_EQ(recorder_->events, (std::vector<std::string>{"detect", "number 6222021234567890123"}));
    // The mode is cleared once the number has been reported.
    EXPECT_FALSE(apdu_->onlyReadCard());

    // A card-number read that fails before its MAC leaves no mark for the next read.
    apdu_->onlyReadCardNumber();
    apdu_->ReadDeviceInfo();
    settle();
    // Status '7' makes the F1 01 answer fail, and that failure also clears the card-number mode.
    answer(answerFrame(0xF101, '7'));
    EXPECT_FALSE(apdu_->onlyReadCard());
}

}  // namespace
}  // namespace dacoria
