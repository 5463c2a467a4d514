#include "sdk/itavo/BleAnswerParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/core/Clock.h"
#include "platform/core/TestLoop.h"
#include "platform/log/Capture.h"
#include "sdk/itavo/HexCodec.h"
#include "sdk/itavo/VcomCommands.h"
#include "tests/sdk/itavo/AnswerFrames.h"
#include "tests/sdk/itavo/BleTestSupport.h"

namespace itavo {
namespace {

using Names = std::vector<std::string>;

Bytes h(const char* text) { return hexToBytes(text); }

std::string field(const char* bytes, int length) {
    return bytesToHex(ByteView(reinterpret_cast<const std::uint8_t*>(bytes), static_cast<std::size_t>(length)));
}

class BleAnswerParserTest : public ::testing::Test {
  protected:
    BleAnswerParserTest() { platform::RunLoop::bindMainThread(); }

    ParseCode parse(const Bytes& frame) {
        return parser_.ParseResult(frame.data(), static_cast<int>(frame.size()), res_.get());
    }
    ParseCode parse(Command command, int status, const Bytes& data, long n = -1) {
        return parse(test::answerFrame(command, status, data, n));
    }
    // True when the record holds nothing beyond the prologue of `frame`.
    bool prologueOnly(const Bytes& frame) const {
        auto expected = std::make_unique<SwiperResult>();
        std::memset(expected.get(), 0, sizeof *expected);
        std::memcpy(expected->raw, frame.data(), frame.size());
        expected->rawLen = static_cast<int>(frame.size());
        expected->status = frame[6];
        expected->classSub[0] = frame[4];
        expected->classSub[1] = frame[5];
        return std::memcmp(expected.get(), res_.get(), sizeof(SwiperResult)) == 0;
    }
    Names calls() const { return session_.listener->names(); }
    Names reposts() const { return session_.reposts->names(); }

    std::shared_ptr<platform::VirtualClock> clock_ = std::make_shared<platform::VirtualClock>();
    platform::ScopedClock scopedClock_{clock_};
    test::RecordingBleSession session_;
    SessionState state_;
    VcomCommands commands_{session_, state_};
    BleAnswerParser parser_{session_, state_, commands_};
    std::unique_ptr<SwiperResult> res_ = std::make_unique<SwiperResult>();
};

TEST_F(BleAnswerParserTest, RowsOfClass02ThatDifferFromTheAudioReader) {
    const Bytes ksnAndVersion =
        h("0102030405060708"
          "56312e322e3334");  // KSN, "V1.2.34"
    EXPECT_EQ(parse(Command::k0200GetKsn, 0x00, ksnAndVersion), ParseCode::ksnAndVersionDelivered);
    EXPECT_EQ(reposts(), (Names{"onGetKsnCompleted", "onGetKsnAndVersionCompleted"}));

    // Another device kind: the KSN and the hardware serial, for dataArrive.
    session_.deviceKind = -1;
    EXPECT_EQ(parse(Command::k0200GetKsn, 0x00,
                    h("1112131415161718"
                      "21222324252627282930")),
              ParseCode::recordReady);
    EXPECT_EQ(field(res_->ksn, res_->ksnLen), "1112131415161718");
    EXPECT_EQ(field(res_->hardSerialNo, res_->hardSerialNoLen), "21222324252627282930");
    EXPECT_EQ(reposts().size(), 2u);

    // Answers the BLE reader leaves with their prologue.
    for (Command c : {Command::k0203Detector, Command::k0221InitApp, Command::k0222DESDec}) {
        const Bytes frame = test::answerFrame(c, 0x00, h("0a0b0c0d0e0f1011121314151617"));
        EXPECT_EQ(parse(frame), ParseCode::recordReady);
        EXPECT_TRUE(prologueOnly(frame)) << static_cast<int>(c);
    }

    // 02 04 with any status and 02 20: the data, no re-post.
    EXPECT_EQ(parse(Command::k0204DataEnc, 0x86, h("a1a2a3")), ParseCode::recordReady);
    EXPECT_EQ(field(res_->desData, res_->desDataLen), "a1a2a3");
    EXPECT_EQ(parse(Command::k0220TransPinEnc, 0x00, h("b1b2")), ParseCode::recordReady);
    EXPECT_EQ(field(res_->enPin, res_->enPinLen), "b1b2");
    const Bytes refusedPin = test::answerFrame(Command::k0220TransPinEnc, 0x86, h("b1b2"));
    EXPECT_EQ(parse(refusedPin), ParseCode::recordReady);
    EXPECT_TRUE(prologueOnly(refusedPin));

    // 02 06: the MAC twice; 02 07 only with status 0.
    EXPECT_EQ(parse(Command::k0206GetMac, 0x00, h("0102030405060708")), ParseCode::recordReady);
    EXPECT_EQ(field(res_->mac, res_->macLen), "0102030405060708");
    EXPECT_EQ(field(res_->macCopy, res_->macCopyLen), "0102030405060708");
    EXPECT_TRUE(res_->macOk);
    const Bytes failedDes = test::answerFrame(Command::k0207GetDes, 0x86, h("aabbccdd6222021234567890"));
    EXPECT_EQ(parse(failedDes), ParseCode::recordReady);
    EXPECT_TRUE(prologueOnly(failedDes));
    EXPECT_EQ(parse(Command::k0207GetDes, 0x00, h("aabbccdd6222021234567890")), ParseCode::recordReady);
    EXPECT_EQ(field(res_->trackEncryption, res_->trackEncryptionLen), "aabbccdd");
    EXPECT_EQ(field(res_->pan, res_->panLen), "6222021234567890");
    EXPECT_EQ(reposts().size(), 2u);
    EXPECT_TRUE(calls().empty());
}

// The card read of this application's reader (kind 6): 02 A0 in the layout of a delivered
// read, with the IC card's sequence number as a length-prefixed field.
TEST_F(BleAnswerParserTest, CardReadOfTheApplicationsReader) {
    struct StatusCase {
        int status;
        ParseCode code;
    } statuses[] = {
        {0x80, ParseCode::waitingForCard}, {0x84, ParseCode::deliveredOnMain},   {0x86, ParseCode::recordReady},
        {0x81, ParseCode::recordReady},    {0xF2, ParseCode::subCommandUnknown}, {0x87, ParseCode::recordReady},
    };
    for (const auto& c : statuses) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(parse(Command::k02A0EmvSwiper, c.status, {}), c.code);
    }
    EXPECT_TRUE(reposts().empty());  // 84 is reported by the controller, not re-posted

    const Bytes read =
        h("92000000"  // F1: track lengths, no random, MAC; F2..F4
          "01"        // IC card
          "08"
          "a1a2a3a4a5a6a7a8"  // track block
          "000800"            // track lengths
          "32393132"          // expiry "2912"
          "04"
          "31323334"          // card number "1234"
          "6222021234567890"  // PAN
          "02"
          "aabb"    // sequence number, length first
          "420300"  // CVM result
          "0002"
          "9f26"  // field 55
          "03"
          "c1c2c3"              // KSN
          "d1d2d3d4d5d6d7d8");  // MAC
    EXPECT_EQ(parse(Command::k02A0EmvSwiper, 0x00, read), ParseCode::cardReadDelivered);
    EXPECT_EQ(field(res_->xulieData, res_->xulieDataLen), "aabb");
    EXPECT_EQ(field(res_->cvmData, res_->cvmDataLen), "420300");
    EXPECT_EQ(field(res_->data55, res_->data55Len), "9f26");
    EXPECT_EQ(field(res_->ksn, res_->ksnLen), "c1c2c3");
    EXPECT_EQ(field(res_->mac, res_->macLen), "d1d2d3d4d5d6d7d8");
    EXPECT_EQ(res_->panLen, 0);  // the PAN's length is not recorded
    ASSERT_EQ(reposts(), Names{"onDecodeCompleted"});
    const auto args = session_.reposts->calls().at(0).args;
    EXPECT_EQ(args[2], "a1a2a3a4a5a6a7a8");  // encrypted tracks
    EXPECT_EQ(args[7], "1234");              // card number
    EXPECT_EQ(args[8], "");                  // no PAN
    EXPECT_EQ(args[9], "2912");
    EXPECT_EQ(args[14], "aabb");

    // Another device kind: the read goes to dataArrive in the other layout.
    session_.deviceKind = -1;
    state_.mode02A0 = 0;
    EXPECT_EQ(parse(Command::k02A0EmvSwiper, 0x84, {}), ParseCode::deliveredOnMain);
    EXPECT_EQ(parse(Command::k02A0EmvSwiper, 0x86, {}), ParseCode::recordReady);
    const Bytes mode1 =
        h("02080000"  // A: MAC; B: card number text
          "00"        // magnetic stripe
          "04"
          "31323334"
          "0c"
          "a1a2a3a4"
          "6222021234567890"  // tracks, then the PAN
          "00"
          "d1d2d3d4d5d6d7d8");
    EXPECT_EQ(parse(Command::k02A0EmvSwiper, 0x00, mode1), ParseCode::recordReady);
    EXPECT_EQ(field(res_->trackEncryption, res_->trackEncryptionLen), "a1a2a3a4");
    EXPECT_EQ(field(res_->pan, res_->panLen), "6222021234567890");
    EXPECT_EQ(field(res_->mac, res_->macLen), "d1d2d3d4d5d6d7d8");
    EXPECT_EQ(reposts().size(), 1u);
}

TEST_F(BleAnswerParserTest, CardNumberAndPlainTracks) {
    // 03 00: the card number's length is the one byte d[8]; a length beyond the field is cut.
    EXPECT_EQ(parse(Command::k0300GetCardNo, 0x00, h("36323232")), ParseCode::recordReady);
    EXPECT_EQ(std::string(res_->cardPlaintext, static_cast<std::size_t>(res_->cardPlaintextLen)), "6222");
    EXPECT_EQ(res_->cardnoLen, 0);
    EXPECT_EQ(parse(Command::k0300GetCardNo, 0x00, Bytes(200, '6')), ParseCode::recordReady);
    EXPECT_EQ(static_cast<int>(res_->cardPlaintextLen), static_cast<int>(sizeof res_->cardPlaintext));
    const Bytes waiting = test::answerFrame(Command::k0300GetCardNo, 0x80, {});
    EXPECT_EQ(parse(waiting), ParseCode::recordReady);
    EXPECT_TRUE(prologueOnly(waiting));

    // 03 01: the tracks split at FF runs, and no PAN after them.
    EXPECT_EQ(parse(Command::k0301GetTrackPlaintext, 0x00,
                    h("3132ffff3334ff006222021234567890"
                      "00000000000000")),
              ParseCode::recordReady);
    EXPECT_EQ(field(res_->TrackA, res_->TrackALen), "3132");
    EXPECT_EQ(field(res_->TrackB, res_->TrackBLen), "3334");
    EXPECT_EQ(res_->panLen, 0);
}

TEST_F(BleAnswerParserTest, ClassNineAnswersGoStraightToTheListener) {
    // 09 1B, even with status 81: the kind at once on this thread, then the terminal fields.
    EXPECT_EQ(parse(Command::k091BTerminalType, 0x81,
                    h("1100030004"
                      "a1a2a3a4"
                      "02"
                      "5631"
                      "05")),
              ParseCode::recordReady);
    ASSERT_EQ(calls(), Names{"onDeviceKind"});
    EXPECT_EQ(session_.listener->calls()[0].args[0], "11");
    EXPECT_EQ(session_.listener->calls()[0].thread, std::this_thread::get_id());
    EXPECT_EQ(field(res_->hardSerialNo, res_->hardSerialNoLen), "a1a2a3a4");
    EXPECT_EQ(std::string(res_->ver, 2), "V1");
    EXPECT_EQ(res_->termFlag1, 1);
    EXPECT_EQ(res_->termFlag4, 1);
    session_.listener->clear();

    // 09 22 outside a CA key update: the data, "-2" or "-1"; always −200.
    EXPECT_EQ(parse(Command::k0922UpdateTerminalParameters, 0x00, h("0a0b")), ParseCode::icStepHandled);
    EXPECT_EQ(parse(Command::k0922UpdateTerminalParameters, 0xF2, {}), ParseCode::icStepHandled);
    EXPECT_EQ(parse(Command::k0922UpdateTerminalParameters, 0x86, {}), ParseCode::icStepHandled);
    const auto loads = session_.listener->calls();
    ASSERT_EQ(loads.size(), 3u);
    EXPECT_EQ(loads[0].args[0], "0a0b");
    EXPECT_EQ(loads[1].args[0], "-2");
    EXPECT_EQ(loads[2].args[0], "-1");
    session_.listener->clear();

    // 09 23: −9 whatever the answer; the result by status.
    struct IcCase {
        int status;
        Bytes data;
        Names args;
    } ic[] = {
        {0xF2, {}, {"-2", "", ""}},
        {0x86, {}, {"-1", "", ""}},
        {0xFC, {}, {"-3", "", ""}},
        {0x00, {}, {"0", "", ""}},
        {0x00, h("01029000ab"), {"1", "9000", "ab"}},
    };
    for (const auto& c : ic) {
        SCOPED_TRACE(c.status);
        session_.listener->clear();
        EXPECT_EQ(parse(Command::k0923SecondIssuance, c.status, c.data), ParseCode::icOperationFailed);
        ASSERT_EQ(calls(), Names{"onICResponse"});
        EXPECT_EQ(session_.listener->calls()[0].args, c.args);
        EXPECT_EQ(res_->status, c.status);
    }

    // 09 37, the BLE reader's own: the random.
    EXPECT_EQ(parse(Command::k0937ReNewTMK3, 0x00, h("0102030405060708")), ParseCode::recordReady);
    EXPECT_EQ(field(res_->rand, res_->randLen), "0102030405060708");
    EXPECT_TRUE(reposts().empty());
}

TEST_F(BleAnswerParserTest, CaKeyUpdateStepsAndItsEnd) {
    state_.icNewUpdate = true;
    state_.pggNum = 1;
    EXPECT_EQ(parse(Command::k0922UpdateTerminalParameters, 0x00, h("01")), ParseCode::icStepHandled);
    // The next page goes out from a background thread.
    ASSERT_TRUE(platform::runMainUntil([&] { return session_.played().size() == 1; }));
    EXPECT_EQ(session_.played()[0].substr(0, 6), "000922");
    EXPECT_EQ(state_.pggNum, 2);

    session_.reposts->implementsFinish = true;
    EXPECT_EQ(parse(Command::k0922UpdateTerminalParameters, 0x00, h("02")), ParseCode::icStepHandled);
    EXPECT_EQ(reposts(), Names{"didfinishICUpdate"});
    EXPECT_FALSE(state_.icNewUpdate);
    EXPECT_EQ(state_.pggNum, 0);
    EXPECT_TRUE(calls().empty());  // never onLoadParam during the update
}

// Every answer, whatever it holds, ends the running command's time-out first.
TEST_F(BleAnswerParserTest, EveryAnswerEndsTheCommandTimeOut) {
    parse(h("6d0002"));
    parse(test::answerFrame(Command::k0200GetKsn, 0x55, {}));
    parse(test::answerFrame(Command::k091BTerminalType, 0x01, {}));
    parse(test::answerFrame(Command::k0B00PrtState, 0x00, {}));
    EXPECT_EQ(session_.answers(), 4);
}

// With logging on, as the adapter runs it, every answer is dumped: the header as it is, the
// data only by its length, however long the frame.
TEST_F(BleAnswerParserTest, FrameDumpsHoldNoCardData) {
    session_.logs = true;
    platform::log::Capture capture;
    const std::string pan = "6222021234567890123";
    Bytes data{0x04};
    data.insert(data.end(), pan.begin(), pan.end());
    parse(Command::k0300GetCardNo, 0x00, data);
    Bytes longest(65535 - 6, 0x36);
    EXPECT_EQ(parse(Command::k0934GetDataFromDevice, 0x00, longest), ParseCode::recordReady);
    EXPECT_EQ(res_->rawLen, 1024);

    ASSERT_TRUE(capture.contains(" readbuf == 6D001A000300000014 <track redacted, 20 bytes>"));
    ASSERT_TRUE(capture.contains("<track redacted, 65529 bytes>"));
    for (const auto& line : capture.lines()) {
        EXPECT_EQ(line.find(pan), std::string::npos) << line;
        EXPECT_EQ(line.find("36323232303231"), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace itavo
