/*
 * Tests for AnswerParser::ParseResult. Each test builds reader answer frames with the test frame
 * helpers and feeds them to a parser bound to a recording session, a SessionState and a
 * VcomCommands object. It then checks the returned ParseCode, the SwiperResult fields, the
 * listener calls and the packages the session played. Within a test the fixture's parser and
 * result record are reused, so state and session settings set early carry into later parses. Some
 * tests swap in a new listener to clear the recorded calls. Threaded tests parse on an "input"
 * thread while the main loop runs until they finish, and the last test feeds random and cut
 * frames.
 */
#include "sdk/itavo/AnswerParser.h"

#include "sdk/itavo/CaKeys.h"
#include "sdk/itavo/HexCodec.h"
#include "sdk/itavo/VcomCommands.h"

#include "tests/sdk/itavo/AnswerFrames.h"
#include "tests/sdk/itavo/SessionFixtures.h"

#include "platform/core/Clock.h"
#include "platform/core/Queue.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <random>

namespace itavo {
namespace {

using Names = std::vector<std::string>;

// Frames and data in these tests are written as hex text; this turns such text into bytes.
Bytes h(const char* text) { return hexToBytes(text); }

// A negative n makes the length field match the data. Otherwise the field says n while L and the
// check byte still fit the real frame: with n = 100 and data 010203, the field reads 0064 but only
// three data bytes follow.
Bytes answer(Command command, int status, ByteView data, long n = -1) {
    return test::answerFrame(command, status, data, n);
}
// Takes raw class and sub bytes, so it can build answers for codes the Command set does not name,
// such as class 0x0E.
Bytes answer(int cls, int sub, int status, ByteView data, long n = -1) {
    return test::answerFrame(cls, sub, status, data, n);
}

// Hex text of the first `length` bytes of a char field of SwiperResult, so a field and its length
// compare as one string.
std::string field(const char* bytes, int length) {
    return bytesToHex(ByteView(reinterpret_cast<const std::uint8_t*>(bytes), static_cast<std::size_t>(length)));
}

class AnswerParserTest : public ::testing::Test {
  protected:
    // Binds the test thread as the main thread, so runMainUntil and reports sent to main run here,
    // and listener calls can be checked against this thread's id.
    AnswerParserTest() { platform::RunLoop::bindMainThread(); }

    // Every parse writes into the same res_, so each expectation reads what the latest parse left.
    ParseCode parse(const Bytes& frame) {
        return parser_.ParseResult(frame.data(), static_cast<int>(frame.size()), res_.get());
    }
    Names calls() const { return session_.listener->names(); }
    // `at` throws when fewer than i + 1 calls were recorded, so a missing call fails the test
    // instead of reading past the list.
    std::vector<std::string> args(std::size_t i) const { return session_.listener->calls().at(i).args; }

    // The virtual clock is installed by scopedClock_ before the session and parser members are
    // built, and it is removed after they are destroyed, because members die in reverse order. Any
    // clock wait in a parse, such as the print pager's, runs on this clock.
    std::shared_ptr<platform::VirtualClock> clock_ = std::make_shared<platform::VirtualClock>();
    platform::ScopedClock scopedClock_{clock_};
    test::RecordingSession session_;
    SessionState state_;
    // Declared after session_ and state_, which it refers to; members are built in declaration
    // order, so moving these lines would hand it unbuilt objects.
    VcomCommands commands_{session_, state_};
    AnswerParser parser_{session_, state_, commands_};
    std::unique_ptr<SwiperResult> res_ = std::make_unique<SwiperResult>();
};

TEST_F(AnswerParserTest, Prologue) {
    // Five bytes are below the minimum frame length, yet rawLen still records the five bytes
    // received.
    EXPECT_EQ(parse(h("6d00020002")), ParseCode::frameTooShort);
    EXPECT_EQ(res_->rawLen, 5);

    // An unknown status: raw frame, status, class and sub only, whatever the class.
    for (int cls : {0x02, 0x09}) {
        // Status 0x55 has no meaning for either class, so only the prologue fields are filled.
        const Bytes frame = answer(cls, 0x00, 0x55, h("0102030405060708090a0b0c0d0e0f"));
        EXPECT_EQ(parse(frame), ParseCode::recordReady);
        EXPECT_EQ(res_->status, 0x55);
        EXPECT_EQ(res_->classSub[0], cls);
        EXPECT_EQ(res_->ksnLen, 0);
        EXPECT_EQ(res_->rawLen, static_cast<int>(frame.size()));
        EXPECT_EQ(field(res_->raw, res_->rawLen), bytesToHex(frame));
    }
    // For the terminal type command, status 0x01 means the reader timed out, and nothing reaches
    // the listener.
    EXPECT_EQ(parse(answer(Command::k091BTerminalType, 0x01, {})), ParseCode::readerTimedOut);
    EXPECT_TRUE(calls().empty());

    // The raw copy holds 1,024 bytes.
    EXPECT_EQ(parse(answer(Command::k0934GetDataFromDevice, 0x00, Bytes(1500, 0xAB))), ParseCode::recordReady);
    // The frame is 1,510 bytes (9 header bytes, 1,500 data bytes, 1 check byte). Both the raw copy
    // and the device data stop at their 1,024-byte width.
    EXPECT_EQ(res_->rawLen, 1024);
    EXPECT_EQ(res_->deviceDataLen, 1024);
}

// Every command of the set, answered with success and 24 data bytes: a command whose answer
// holds data leaves a trace (a field, a listener call or a print package sent); one whose
// answer holds none leaves the record as the prologue made it.
TEST_F(AnswerParserTest, EveryCommandOfTheSetIsReadAsItsLayoutSays) {
    // One set of data for every command keeps the check uniform: 24 bytes is enough for each
    // layout to find something to read.
    const Bytes data(24, 0x11);  // 0x11 is also page 1 of 1 for the print answer
    // Each command gets its own session, state, commands and parser, so listener calls and played
    // packages belong to that command alone. res_ is shared across all of them.
    for (const CommandInfo& command : kCommandSet) {
        SCOPED_TRACE(command.builders);
        test::RecordingSession session;
        // These settings and the one-package print list decide which branch each answer's layout
        // takes; page byte 0x11 therefore names a page the job holds.
        session.sendMode = 0;
        session.communicationMode = 2;
        SessionState state;
        state.mode0293 = 1;
        state.prtList = {h("01aa")};
        VcomCommands commands(session, state);
        AnswerParser parser(session, state, commands);
        const Bytes frame = answer(command.code, 0x00, data);
        parser.ParseResult(frame.data(), static_cast<int>(frame.size()), res_.get());

        // Builds the record a prologue alone would leave. It is zeroed first because memcmp
        // compares every byte of the struct, padding included. Since res_ keeps fields from
        // earlier commands, equality also shows the parse cleared them.
        auto prologueOnly = std::make_unique<SwiperResult>();
        std::memset(prologueOnly.get(), 0, sizeof *prologueOnly);
        std::memcpy(prologueOnly->raw, frame.data(), frame.size());
        prologueOnly->rawLen = static_cast<int>(frame.size());
        prologueOnly->status = 0;
        prologueOnly->classSub[0] = commandClass(command.code);
        prologueOnly->classSub[1] = subCommand(command.code);
        const bool recordUntouched = std::memcmp(prologueOnly.get(), res_.get(), sizeof(SwiperResult)) == 0;
        // The audio reader has no command whose answer the BLE parser alone reads.
        if (command.answer == AnswerLayout::none || command.answer == AnswerLayout::bleRandom) {
            EXPECT_TRUE(recordUntouched);
        } else {
            // A layout that holds data passes if any one trace exists: a changed record, a
            // listener call or a played package.
            EXPECT_TRUE(!recordUntouched || !session.listener->calls().empty() || !session.played().empty());
        }
    }
}

TEST_F(AnswerParserTest, KeySerialNumbers) {
    const Bytes ksnAndVersion =
        h("0102030405060708"
          "56312e322e3334");  // KSN, "V1.2.34"
    // With the KSN flag set and send mode 0, the data splits into an 8-byte KSN and version text.
    // Both completion calls are made, the flag is cleared and the session is stopped once.
    state_.itavo_getksn = true;
    session_.sendMode = 0;
    EXPECT_EQ(parse(answer(Command::k0200GetKsn, 0x00, ksnAndVersion)), ParseCode::ksnAndVersionDelivered);
    EXPECT_EQ(field(res_->ksn, res_->ksnLen), "0102030405060708");
    EXPECT_EQ(std::string(res_->ver, 7), "V1.2.34");
    EXPECT_EQ(calls(), (Names{"onGetKsnCompleted", "onGetKsnAndVersionCompleted"}));
    EXPECT_EQ(args(1), (std::vector<std::string>{"0102030405060708", "V1.2.34"}));
    EXPECT_FALSE(state_.itavo_getksn);
    EXPECT_EQ(session_.stops(), 1);

    const Bytes serials =
        h("1112131415161718"
          "21222324252627282930");
    // In send mode 1 the same command reads 8 KSN bytes and then a 10-byte hardware serial, and
    // delivers nothing.
    session_.sendMode = 1;
    EXPECT_EQ(parse(answer(Command::k0200GetKsn, 0x00, serials)), ParseCode::recordReady);
    EXPECT_EQ(field(res_->ksn, res_->ksnLen), "1112131415161718");
    EXPECT_EQ(field(res_->hardSerialNo, res_->hardSerialNoLen), "21222324252627282930");
    // A failing status leaves the KSN empty, even though the data is the same.
    EXPECT_EQ(parse(answer(Command::k0200GetKsn, 0x87, serials)), ParseCode::recordReady);
    EXPECT_EQ(res_->ksnLen, 0);

    EXPECT_EQ(parse(answer(Command::k0280GetExtKsn, 0x00, serials)), ParseCode::recordReady);
    EXPECT_EQ(field(res_->psamno, res_->psamnoLen), "1112131415161718");
    EXPECT_EQ(field(res_->hardSerialNo, res_->hardSerialNoLen), "21222324252627282930");
    // The frame head is 9 bytes, so raw[19] is data byte 10, the third serial byte (0x23).
    EXPECT_EQ(static_cast<std::uint8_t>(res_->raw[19]), 0x23);  // the model byte of the extended answer
}

TEST_F(AnswerParserTest, Swipe) {
    session_.sendMode = 0;
    // Track lengths 2, 3, 1 (T = 6), random 2, KSN 3, card number 4, then the expiry.
    const Bytes data =
        h("020301"
          "02"
          "03"
          "04"
          "aabbccddeeff"
          "5152"
          "616263"
          "31323334"
          "32353132");
    // In send mode 0 a read swipe goes to onDecodeCompleted on main and stops the session once.
    // The 6 track bytes come first, then the random, the KSN, the card number text and the expiry.
    EXPECT_EQ(parse(answer(Command::k0203Detector, 0x00, data)), ParseCode::deliveredOnMain);
    EXPECT_EQ(field(res_->cdmw, res_->cdmwLen), "aabbccddeeff");
    EXPECT_EQ(res_->track1Len, 2);
    EXPECT_EQ(res_->track2Len, 3);
    EXPECT_EQ(res_->track3Len, 1);
    ASSERT_EQ(calls(), Names{"onDecodeCompleted"});
    // The args are positional. Index 1 is the KSN and 2 the track block. Index 6 is the random, 7
    // the card number text (31323334 gives "1234") and 9 the expiry text. Index 12 is the whole
    // frame in hex.
    const auto a = args(0);
    EXPECT_EQ(a[0], "d");
    EXPECT_EQ(a[1], "616263");
    EXPECT_EQ(a[2], "aabbccddeeff");
    EXPECT_EQ(a[6], "5152");
    EXPECT_EQ(a[7], "1234");
    EXPECT_EQ(a[8], "");  // no PAN
    EXPECT_EQ(a[9], "2512");
    EXPECT_EQ(a[11], "");  // no MAC
    EXPECT_EQ(a[12], bytesToHex(answer(Command::k0203Detector, 0x00, data)));
    EXPECT_EQ(a[13], "-1");  // no card type
    EXPECT_EQ(session_.stops(), 1);

    // Control mode with bits 3 and 1: lengths at 15..17, data from 18, MAC after the card
    // number and 4 further bytes.
    state_.ctrlmode = 0x0A;
    const Bytes longData =
        h("010000"
          "00"
          "00"
          "02"
          "070809"
          "aa"
          "3132"
          "32353132"
          "0102030405060708");
    // With the 9-byte head, frame bytes 15..17 are data bytes 6..8, the 070809 run. track1Len is
    // therefore 7, not the 01 at the data start.
    EXPECT_EQ(parse(answer(Command::k0203Detector, 0x00, longData)), ParseCode::deliveredOnMain);
    EXPECT_EQ(res_->track1Len, 7);
    EXPECT_EQ(field(res_->cdmw, res_->cdmwLen), "aa");
    EXPECT_EQ(field(res_->mac, res_->macLen), "0102030405060708");

    struct Status {
        int status;
        ParseCode code;
    } statuses[] = {{0x80, ParseCode::waitingForCard},
                    {0x81, ParseCode::trackDataUnreadable},
                    {0xF2, ParseCode::subCommandUnknown},
                    {0x87, ParseCode::recordReady}};
    // Each error status maps to its own code. 0x87 still yields recordReady with the record filled
    // only by the prologue, as send mode 1 also does with a success.
    for (auto s : statuses) EXPECT_EQ(parse(answer(Command::k0203Detector, s.status, data)), s.code) << s.status;
    session_.sendMode = 1;
    EXPECT_EQ(parse(answer(Command::k0203Detector, 0x00, data)), ParseCode::recordReady);
    EXPECT_EQ(res_->cdmwLen, 0);
}

TEST_F(AnswerParserTest, PlainFieldAnswers) {
    using enum Command;
    using enum ParseCode;
    // Reader for cases with no field to check; its empty string always matches "".
    auto none = [](const SwiperResult&) { return std::string(); };
    struct Case {
        const char* name;
        int cls, sub, status;
        Bytes data;
        ParseCode code;
        std::function<std::string(const SwiperResult&)> read;
        std::string expected;
        Names calls;
    };
    // Splits a Command into class and sub bytes. The last case is built by hand because class 0x0E
    // is no Command.
    auto c = [](const char* name, Command command, int status, Bytes data, ParseCode code,
                std::function<std::string(const SwiperResult&)> read, std::string expected, Names calls) {
        return Case{name, commandClass(command), subCommand(command), status,          std::move(data),
                    code, std::move(read),       std::move(expected), std::move(calls)};
    };
    // The status does not always decide delivery. 02 04 at 0x87 still reports desEncComplete. 02
    // 21 at 0x87 returns deliveredOnMain with no call, and 02 22 calls desDecComplete yet returns
    // recordReady.
    const Case cases[] = {
        c("02 04", k0204DataEnc, 0x87, h("a1a2"), deliveredOnMain,
          [](auto& r) { return field(r.desData, r.desDataLen); }, "a1a2", {"desEncComplete"}),
        c("02 05", k0205GetPin, 0x00, h("b1b2b3"), recordReady, [](auto& r) { return field(r.pin, r.pinLen); },
          "b1b2b3", {}),
        c("02 07", k0207GetDes, 0x00,
          h("c1c2"
            "0102030405060708"),
          recordReady,
          [](auto& r) { return field(r.trackEncryption, r.trackEncryptionLen) + "/" + field(r.pan, r.panLen); },
          "c1c2/0102030405060708", {}),
        c("02 12", k0212VT, 0x00,
          h("02d1d2"
            "01e1"),
          recordReady, [](auto& r) { return field(r.vtData, r.vtDataLen) + "/" + field(r.vtExtra, r.vtExtraLen); },
          "d1d2/e1", {}),
        c("02 20", k0220TransPinEnc, 0x00, h("f1f2"), deliveredOnMain,
          [](auto& r) { return field(r.enPin, r.enPinLen); }, "f1f2", {"tranPinComplete"}),
        c("02 20 failed", k0220TransPinEnc, 0x87, h("f1f2"), recordReady,
          [](auto& r) { return field(r.enPin, r.enPinLen); }, "", {}),
        c("02 21", k0221InitApp, 0x00, {}, deliveredOnMain, none, "", {"initComplete"}),
        c("02 21 failed", k0221InitApp, 0x87, {}, deliveredOnMain, none, "", {}),
        c("02 22", k0222DESDec, 0x00, h("a9"), recordReady, [](auto& r) { return field(r.desData, r.desDataLen); },
          "a9", {"desDecComplete"}),
        c("02 87", k0287Userinput, 0x00, h("313233"), recordReady, [](auto& r) { return field(r.input, r.inputLen); },
          "313233", {}),
        c("02 FF", k02FFThroughOrders, 0x00, h("05aabb"), recordReady,
          [](auto& r) {
              // The first data byte (05) becomes ordersIndex and the remaining 2 bytes ordersLen.
              // Reading 3 bytes shows the byte after them still zero.
              return std::to_string(r.ordersLen) + "/" + std::to_string(r.ordersIndex) + "/" +
                     field(r.Return_orders, 3);
          },
          "2/5/aabb00", {}),
        c("03 00", k0300GetCardNo, 0x00, h("6222"), recordReady, [](auto& r) { return field(r.cardno, r.cardnoLen); },
          "6222", {}),
        c("03 00 waiting", k0300GetCardNo, 0x80, {}, deliveredOnMain, none, "", {}),
        c("09 32", k0932GetDateTime, 0x00, h("20150209101112"), recordReady,
          [](auto& r) { return field(r.dateTime, r.dateTimeLen); }, "20150209101112", {}),
        c("09 34", k0934GetDataFromDevice, 0x00, h("0102"), recordReady,
          [](auto& r) { return field(r.deviceData, r.deviceDataLen); }, "0102", {}),
        c("09 35", k0935FlowNumber, 0x00, h("000123"), recordReady,
          [](auto& r) { return field(r.flowNumber, r.flowNumberLen); }, "000123", {}),
        c("09 36", k0936SaveData, 0x00, h("0000000000000000abcd"), recordReady,
          [](auto& r) { return field(r.storedData, r.storedDataLen); }, "abcd", {}),
        c("09 36 short", k0936SaveData, 0x00, h("0000"), recordReady,
          [](auto& r) { return std::to_string(r.storedDataLen); }, "0", {}),
        c("09 31", k0931SetDateTime, 0x87, {}, recordReady, none, "", {}),
        c("0B 02", k0B02CashboxControl, 0x00, {}, recordReady, none, "", {}),
        {"unknown command", 0x0E, 0x01, 0x00, h("01"), recordReady, none, "", {}},
    };
    // A new listener per case makes calls() hold only this case's reports.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        session_.listener = std::make_shared<test::RecordingListener>();
        // Every case uses the data's own length; the c.read lambda picks which fields to compare.
        EXPECT_EQ(parse(answer(c.cls, c.sub, c.status, c.data)), c.code);
        EXPECT_EQ(c.read(*res_), c.expected);
        EXPECT_EQ(calls(), c.calls);
    }
}

TEST_F(AnswerParserTest, MacCheck) {
    const Bytes mac = h("0102030405060708");
    EXPECT_EQ(parse(answer(Command::k0206GetMac, 0x00, mac)), ParseCode::recordReady);
    EXPECT_TRUE(res_->macOk);  // no check value: the status decides
    parse(answer(Command::k0206GetMac, 0x87, mac));
    EXPECT_FALSE(res_->macOk);
    // Once a check value is set it alone decides. The first eight check bytes match the MAC here,
    // so macOk is true even with status 0x87.
    state_.ac_check_mac = {1, 2, 3, 4, 5, 6, 7, 8};
    parse(answer(Command::k0206GetMac, 0x87, mac));
    EXPECT_TRUE(res_->macOk);
    state_.ac_check_mac = {1, 2, 3, 4, 0, 0, 0, 0};
    // Four differing check bytes make macOk false, even with success status.
    parse(answer(Command::k0206GetMac, 0x00, mac));
    EXPECT_FALSE(res_->macOk);
}

TEST_F(AnswerParserTest, CombinedRead) {
    // Status 0x80 answers waitingForCard, and the record's status reads 0, not 0x80.
    EXPECT_EQ(parse(answer(Command::k0293ExtCtrlConOper, 0x80, {})), ParseCode::waitingForCard);
    EXPECT_EQ(res_->status, 0);
    EXPECT_EQ(parse(answer(Command::k0293ExtCtrlConOper, 0x81, {})), ParseCode::readerTimedOut);

    // In mode 1 each field after the flag byte is length-prefixed. A zero length (the PSAM here)
    // leaves that field empty and the next field follows at once.
    state_.mode0293 = 1;
    // F = 08: encrypted card number, encrypted tracks, PIN, PSAM, then serial and MAC.
    const Bytes data =
        h("08"
          "02c1c2"
          "03d1d2d3"
          "02e1e2"
          "00"
          "02f1f2"
          "0401020304");
    EXPECT_EQ(parse(answer(Command::k0293ExtCtrlConOper, 0x00, data)), ParseCode::recordReady);
    EXPECT_EQ(field(res_->cardEncryption, res_->cardEncryptionLen), "c1c2");
    EXPECT_EQ(field(res_->trackEncryption, res_->trackEncryptionLen), "d1d2d3");
    EXPECT_EQ(field(res_->pin, res_->pinLen), "e1e2");
    EXPECT_EQ(res_->psamnoLen, 0);
    EXPECT_EQ(field(res_->hardSerialNo, res_->hardSerialNoLen), "f1f2");
    EXPECT_EQ(field(res_->mac, res_->macLen), "01020304");

    // Mode 3 reads the same two leading fields as plaintext card number and plaintext track, and
    // mode 0 reads no card number.
    state_.mode0293 = 3;
    EXPECT_EQ(parse(answer(Command::k0293ExtCtrlConOper, 0x00,
                           h("08"
                             "026222"
                             "023b31"))),
              ParseCode::recordReady);
    EXPECT_EQ(field(res_->cardno, res_->cardnoLen), "6222");
    EXPECT_EQ(field(res_->trackPlaintext, res_->trackPlaintextLen), "3b31");
    state_.mode0293 = 0;
    EXPECT_EQ(parse(answer(Command::k0293ExtCtrlConOper, 0x00,
                           h("08"
                             "026222"))),
              ParseCode::recordReady);
    EXPECT_EQ(res_->cardnoLen, 0);
}

TEST_F(AnswerParserTest, EmvReadCommunicationModeTwo) {
    session_.communicationMode = 2;
    // F1 = 01, F4 = 0, a random length of 3 in the last command, an 8-byte track block:
    // the random is the block's last 7 − 3 = 4 bytes.
    state_.randLen = 3;
    const Bytes data =
        h("01"
          "00"
          "00"
          "00"
          "00"
          "08"
          "1112131415161718"
          "32353132"
          "00"
          "0102030405060708"
          "00");
    EXPECT_EQ(parse(answer(Command::k02A0EmvSwiper, 0x00, data)), ParseCode::cardReadDelivered);
    EXPECT_EQ(field(res_->rand, res_->randLen), "15161718");
    EXPECT_EQ(res_->cdmwLen, 4);
    EXPECT_EQ(field(res_->cdmw, res_->cdmwLen), "11121314");
    // Customer 36 skips the random split: randLen is 0 and all 8 block bytes stay in cdmw.
    state_.customer = 36;
    parse(answer(Command::k02A0EmvSwiper, 0x00, data));
    EXPECT_EQ(res_->randLen, 0);
    EXPECT_EQ(res_->cdmwLen, 8);

    // An IC card: track lengths, MAC, no random; card number 16 digits, PAN, sequence number,
    // CVM, field 55, KSN.
    state_.customer = 0;
    session_.listener = std::make_shared<test::RecordingListener>();
    const Bytes ic =
        h("92"
          "00"
          "00"
          "00"
          "01"
          "04"
          "a1a2a3a4"
          "252500"
          "32353132"
          "10"
          "36323232303231323334353637383930"
          "6222021234567890"
          "ff"
          "01"
          "1e0300"
          "0003"
          "9f2608"
          "0a"
          "ffff0123456789a00001"
          "0102030405060708");
    EXPECT_EQ(parse(answer(Command::k02A0EmvSwiper, 0x00, ic)), ParseCode::cardReadDelivered);
    ASSERT_EQ(calls(), Names{"onDecodeCompleted"});
    const auto a = args(0);
    // Index 1 is the 10-byte KSN after its length 0a. Indexes 3 to 5 show track lengths 25 25 00
    // as decimal text (0x25 = 37). Index 13 reports card type 1, index 14 the sequence number 01,
    // index 15 field 55 and index 16 the CVM.
    EXPECT_EQ(a[1], "ffff0123456789a00001");
    EXPECT_EQ(a[2], "a1a2a3a4");
    EXPECT_EQ(a[3], "37");
    EXPECT_EQ(a[4], "37");
    EXPECT_EQ(a[5], "0");
    EXPECT_EQ(a[7], "6222021234567890");
    // Both the 16 ASCII digits after length 0x10 and the 8 PAN bytes give the same text, so
    // indexes 7 and 8 agree.
    EXPECT_EQ(a[8], "6222021234567890");
    EXPECT_EQ(a[9], "2512");
    EXPECT_EQ(a[11], "0102030405060708");
    EXPECT_EQ(a[13], "1");
    EXPECT_EQ(a[14], "01");
    EXPECT_EQ(a[15], "9f2608");
    EXPECT_EQ(a[16], "1e0300");

    struct Status {
        int status;
        ParseCode code;
        Names calls;
    } statuses[] = {
        {0x80, ParseCode::waitingForCard, {}},    {0x84, ParseCode::deliveredOnMain, {"EmvOperationWaitiing"}},
        {0x86, ParseCode::icOperationFailed, {}}, {0x81, ParseCode::trackDataUnreadable, {}},
        {0xF2, ParseCode::subCommandUnknown, {}}, {0x87, ParseCode::recordReady, {}}};
    for (const auto& s : statuses) {
        session_.listener = std::make_shared<test::RecordingListener>();
        EXPECT_EQ(parse(answer(Command::k02A0EmvSwiper, s.status, data)), s.code) << s.status;
        EXPECT_EQ(calls(), s.calls);
    }
}

TEST_F(AnswerParserTest, EmvReadCommunicationModeOne) {
    session_.communicationMode = 1;
    // Mode 1 reads flag bytes A, B and C3 and then only the fields those flags select, in a fixed
    // order.
    state_.mode02A0 = 1;
    // A = 02 (MAC), B = 38 (card number text, PSAM, serial), C3 = 04 (expiry), magnetic card.
    const Bytes data =
        h("02"
          "38"
          "04"
          "00"
          "00"
          "0436323232"
          "0f"
          "c1c2c3"
          "6222021234567890"
          "32353132"
          "02e1e2"
          "02f1f2"
          "03a1a2a3"
          "ff"
          "0102030405060708");
    EXPECT_EQ(parse(answer(Command::k02A0EmvSwiper, 0x00, data)), ParseCode::recordReady);
    // The card number text is copied as characters, so it compares as a string, not as hex.
    EXPECT_EQ(std::string(res_->cardPlaintext, static_cast<std::size_t>(res_->cardPlaintextLen)), "6222");
    EXPECT_EQ(field(res_->trackEncryption, res_->trackEncryptionLen), "c1c2c3");
    EXPECT_EQ(field(res_->pan, res_->panLen), "6222021234567890");
    EXPECT_EQ(std::string(res_->carddate, 4), "2512");
    EXPECT_EQ(field(res_->pin, res_->pinLen), "e1e2");
    EXPECT_EQ(field(res_->psamno, res_->psamnoLen), "f1f2");
    EXPECT_EQ(field(res_->hardSerialNo, res_->hardSerialNoLen), "a1a2a3");
    EXPECT_EQ(field(res_->mac, res_->macLen), "0102030405060708");
    EXPECT_TRUE(calls().empty());

    struct Status {
        int status;
        ParseCode code;
    } statuses[] = {{0x80, ParseCode::waitingForCard},
                    {0x84, ParseCode::emvWaitsForUser},
                    {0x86, ParseCode::icStepHandled},
                    {0x87, ParseCode::recordReady}};
    // The same statuses map differently than in mode two: 0x84 and 0x86 give emvWaitsForUser and
    // icStepHandled.
    for (auto s : statuses) EXPECT_EQ(parse(answer(Command::k02A0EmvSwiper, s.status, data)), s.code) << s.status;
    // Mode 0 does not read this layout, so the PAN stays empty.
    session_.communicationMode = 0;
    EXPECT_EQ(parse(answer(Command::k02A0EmvSwiper, 0x00, data)), ParseCode::recordReady);
    EXPECT_EQ(res_->panLen, 0);
}

TEST_F(AnswerParserTest, TerminalType) {
    // Kind 17; F = 43: serial (= KSN), version, PSAM with status 90 00; then the flags.
    const Bytes data =
        h("17"
          "00"
          "43"
          "00"
          "04"
          "a1a2a3a4"
          "02"
          "5631"
          "00"
          "03"
          "9000"
          "b1b2b3"
          "05");
    EXPECT_EQ(parse(answer(Command::k091BTerminalType, 0x00, data)), ParseCode::recordReady);
    EXPECT_EQ(calls(), Names{"onDeviceKind"});
    EXPECT_EQ(args(0)[0], "17");  // the kind byte's hex digits, read as a decimal number
    EXPECT_EQ(field(res_->hardSerialNo, res_->hardSerialNoLen), "a1a2a3a4");
    EXPECT_EQ(field(res_->ksn, res_->ksnLen), "a1a2a3a4");
    EXPECT_EQ(field(res_->ver, res_->verLen), "5631");
    EXPECT_EQ(field(res_->psamno, res_->psamnoLen), "b1b2b3");
    // The last byte, 05, sets bits 1 and 4, so flags 1 and 4 are 1 and flags 2 and 8 are 0.
    EXPECT_EQ(res_->termFlag1, 1);
    EXPECT_EQ(res_->termFlag2, 0);
    EXPECT_EQ(res_->termFlag4, 1);
    EXPECT_EQ(res_->termFlag8, 0);

    // In mode 2, status F2 still reports a kind of "-1" and returns recordReady, and 0x87 is
    // commandFailed. In mode 1 both statuses give recordReady and no call.
    session_.communicationMode = 2;
    session_.listener = std::make_shared<test::RecordingListener>();
    EXPECT_EQ(parse(answer(Command::k091BTerminalType, 0xF2, {})), ParseCode::recordReady);
    EXPECT_EQ(args(0)[0], "-1");
    EXPECT_EQ(parse(answer(Command::k091BTerminalType, 0x87, {})), ParseCode::commandFailed);
    session_.communicationMode = 1;
    session_.listener = std::make_shared<test::RecordingListener>();
    EXPECT_EQ(parse(answer(Command::k091BTerminalType, 0xF2, {})), ParseCode::recordReady);
    EXPECT_EQ(parse(answer(Command::k091BTerminalType, 0x87, {})), ParseCode::recordReady);
    EXPECT_TRUE(calls().empty());
}

TEST_F(AnswerParserTest, TrackSplit) {
    // Tracks end at FF runs; the PAN starts one byte after the second run.
    const Bytes data =
        h("313233"
          "ff"
          "3435"
          "ffff"
          "00"
          "6222021234567890"
          "0000000000");
    EXPECT_EQ(parse(answer(Command::k0301GetTrackPlaintext, 0x00, data)), ParseCode::recordReady);
    EXPECT_EQ(field(res_->TrackA, res_->TrackALen), "313233");
    EXPECT_EQ(field(res_->TrackB, res_->TrackBLen), "3435");
    EXPECT_EQ(field(res_->pan, res_->panLen), "6222021234567890");
    // The plaintext field holds all data bytes, FF runs included; only the split fields stop at
    // the runs.
    EXPECT_EQ(res_->trackPlaintextLen, static_cast<int>(data.size()));
}

TEST_F(AnswerParserTest, ParametersAndIcResults) {
    session_.communicationMode = 2;
    // In mode 2 a parameter answer reports its data hex to onLoadParam on main. Error statuses
    // return their codes, but in mode 1 a 0x87 is recordReady.
    EXPECT_EQ(parse(answer(Command::k0922UpdateTerminalParameters, 0x00, h("0102"))), ParseCode::deliveredOnMain);
    EXPECT_EQ(calls(), Names{"onLoadParam"});
    EXPECT_EQ(args(0)[0], "0102");
    EXPECT_EQ(parse(answer(Command::k0922UpdateTerminalParameters, 0xF2, {})), ParseCode::subCommandUnknown);
    EXPECT_EQ(parse(answer(Command::k0922UpdateTerminalParameters, 0x87, {})), ParseCode::commandFailed);
    session_.communicationMode = 1;
    EXPECT_EQ(parse(answer(Command::k0922UpdateTerminalParameters, 0x87, {})), ParseCode::recordReady);

    // 09 23: result 1, a 2-byte script result, then data.
    session_.listener = std::make_shared<test::RecordingListener>();
    // The data is the result byte, a script length, the script and then the IC data. All three are
    // reported as decimal and hex text.
    EXPECT_EQ(parse(answer(Command::k0923SecondIssuance, 0x00,
                           h("01"
                             "02"
                             "9a9b"
                             "c1c2c3"))),
              ParseCode::icStepHandled);
    EXPECT_EQ(res_->icResult, 1);
    EXPECT_EQ(res_->icScriptLen, 2);
    EXPECT_EQ(field(res_->icData, res_->icDataLen), "c1c2c3");
    EXPECT_EQ(args(0), (std::vector<std::string>{"1", "9a9b", "c1c2c3"}));
    // On 0x86 the report carries result -1 and empty script and data.
    EXPECT_EQ(parse(answer(Command::k0923SecondIssuance, 0x86, {})), ParseCode::icStepHandled);
    EXPECT_EQ(args(1), (std::vector<std::string>{"-1", "", ""}));
    session_.communicationMode = 2;
    EXPECT_EQ(parse(answer(Command::k0923SecondIssuance, 0xF2, {})), ParseCode::subCommandUnknown);
}

TEST_F(AnswerParserTest, CaKeyUpdate) {
    commands_.publickeyRepair();  // page 0 goes out
    ASSERT_EQ(session_.played().size(), 1u);
    EXPECT_EQ(parse(answer(Command::k0922UpdateTerminalParameters, 0x87, {})),
              ParseCode::icStepHandled);  // an error: nothing more
    // The reader asks for the next page: it is sent from a background thread.
    EXPECT_EQ(parse(answer(Command::k0922UpdateTerminalParameters, 0x00, h("01"))), ParseCode::icStepHandled);
    ASSERT_TRUE(platform::runMainUntil([&] { return session_.played().size() == 2; }));
    // Played packages are hex text: characters 12..15 are package bytes 6 and 7, here 0001.
    EXPECT_EQ(session_.played()[1].substr(12, 4), "0001");
    // "02": the update is complete.
    session_.listener->implementsFinish = true;
    EXPECT_EQ(parse(answer(Command::k0922UpdateTerminalParameters, 0x00, h("02"))), ParseCode::icStepHandled);
    EXPECT_EQ(calls(), Names{"didfinishICUpdate"});
    // Completion clears the update flag and the page count, so the next 09 22 answer is read as
    // plain parameters.
    EXPECT_FALSE(state_.icNewUpdate);
    EXPECT_EQ(state_.pggNum, 0);
    EXPECT_EQ(parse(answer(Command::k0922UpdateTerminalParameters, 0x00, h("02"))),
              ParseCode::deliveredOnMain);  // no update running: a plain parameter answer
}

TEST_F(AnswerParserTest, PrintPaging) {
    // Page bytes hold the page asked for in the high nibble and the page count in the low nibble.
    // 0x23 asks for page 2 of 3, so prtList[1], 01bb, goes out.
    state_.prtList = {h("01aa"), h("01bb"), h("01cc")};
    state_.PCnt = 2;
    // On the input thread, as the session parses: the next package is out when the parse
    // returns (it waits 200 µs of clock time first).
    std::atomic<ParseCode> code{ParseCode::frameTooShort};
    std::atomic<std::size_t> sentBeforeReturn{0};
    std::atomic<bool> done{false};
    auto worker = platform::startThread("input", [&] {
        // Parsed on a worker because the pager waits on the clock before sending. sentBeforeReturn
        // shows the package was played before ParseCode came back.
        code = parse(answer(Command::k0B01PrtData, 0x00, h("23")));
        sentBeforeReturn = session_.played().size();
        done = true;
    });
    ASSERT_TRUE(platform::runMainUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(code.load(), ParseCode::printPackageSent);
    EXPECT_EQ(sentBeforeReturn.load(), 1u);
    EXPECT_EQ(session_.played()[0],
              "000b01190004"
              "23"
              "02"
              "01bb");
    // Page 3 of 3 sends the last package, but the parse returns recordReady, not printPackageSent.
    EXPECT_EQ(parse(answer(Command::k0B01PrtData, 0x00, h("33"))), ParseCode::recordReady);
    EXPECT_EQ(session_.played().back(),
              "000b01190004"
              "33"
              "02"
              "01cc");
    // Nothing is sent for a page after the last, page 0, or a page the job does not hold.
    for (const char* page : {"43", "03", "45"}) {
        EXPECT_EQ(parse(answer(Command::k0B01PrtData, 0x00, h(page))), ParseCode::recordReady) << page;
    }
    // Lets any send queued for the main loop run, so the count also covers deferred sends.
    platform::runMainFor(std::chrono::milliseconds(10));
    EXPECT_EQ(session_.played().size(), 2u);
}

TEST_F(AnswerParserTest, FieldsNeverExceedTheFrameOrTheirWidth) {
    // The PIN field holds 50 bytes; the answer offers 200.
    EXPECT_EQ(parse(answer(Command::k0205GetPin, 0x00, Bytes(200, 0x11))), ParseCode::recordReady);
    // 200 bytes are offered; the copy stops at the 50-byte width.
    EXPECT_EQ(res_->pinLen, 50);
    // The length field promises 100 bytes; the frame ends 4 bytes later (its check byte).
    EXPECT_EQ(parse(answer(Command::k0205GetPin, 0x00, h("010203"), 100)), ParseCode::recordReady);
    // The copy stops at the frame's end: the 3 data bytes plus the check byte give 4.
    EXPECT_EQ(res_->pinLen, 4);
    // A length-prefixed KSN of 255 bytes in a 40-byte field.
    session_.communicationMode = 2;
    Bytes data =
        h("30"
          "00"
          "00"
          "00"
          "00"
          "00"
          "32353132"
          "00"
          "ff");
    // The KSN length byte ff is followed by 255 bytes, far past the 40-byte field.
    data.resize(data.size() + 255, 0x22);
    EXPECT_EQ(parse(answer(Command::k02A0EmvSwiper, 0x00, data)), ParseCode::cardReadDelivered);
    EXPECT_EQ(res_->ksnLen, 40);
    // 02 FF data and a 09 23 script longer than their fields (500 and 20 bytes): the lengths
    // say what the fields hold.
    EXPECT_EQ(parse(answer(Command::k02FFThroughOrders, 0x00, Bytes(700, 0x05))), ParseCode::recordReady);
    EXPECT_EQ(res_->ordersLen, 500);
    Bytes issuance = h("01ff");
    issuance.resize(issuance.size() + 300, 0x9a);
    EXPECT_EQ(parse(answer(Command::k0923SecondIssuance, 0x00, issuance)), ParseCode::icStepHandled);
    // With a script length of 0xFF and a 20-byte field, the recorded length is 19.
    EXPECT_EQ(res_->icScriptLen, 19);
    // A random tail longer than the track block is clamped to it.
    state_.randLen = 0;
    EXPECT_EQ(parse(answer(Command::k02A0EmvSwiper, 0x00,
                           h("01"
                             "00"
                             "00"
                             "00"
                             "00"
                             "03"
                             "aabbcc"))),
              ParseCode::cardReadDelivered);
    EXPECT_EQ(res_->randLen, 3);
    EXPECT_EQ(res_->cdmwLen, 0);
}

TEST_F(AnswerParserTest, ReportsWaitForTheMainThreadWhenParsedElsewhere) {
    session_.communicationMode = 2;
    std::atomic<ParseCode> code{ParseCode::printPackageSent};
    std::atomic<bool> done{false};
    auto worker = platform::startThread("input", [&] {
        // Kind byte 0x41 is reported as its hex digits, "41".
        code = parse(answer(Command::k091BTerminalType, 0x00,
                            h("41"
                              "00"
                              "00")));
        done = true;
    });
    ASSERT_TRUE(platform::runMainUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(code.load(), ParseCode::recordReady);
    const auto c = session_.listener->calls();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].args[0], "41");
    // The parse returned on the worker, yet the listener ran on this bound main thread.
    EXPECT_EQ(c[0].thread, std::this_thread::get_id());
}

// Random and truncated frames of every command of the set, status and mode: nothing is read
// or written out of bounds (the sanitizer build checks), and every code is a named one.
TEST_F(AnswerParserTest, RandomAndTruncatedFrames) {
    // 0x00 is listed three times, so success is drawn more often than any one error status.
    const int statuses[] = {0x00, 0x00, 0x00, 0x80, 0x81, 0x84, 0x86, 0x87, 0xF2, 0xFC};
    session_.listener = nullptr;  // reports go nowhere; the parse itself is under test
    // A fixed seed replays the same 100,000 frames on every run, so a failure can be reproduced.
    std::mt19937 rng(1234);
    for (int i = 0; i < 100000; ++i) {
        const Command command = kCommandSet[rng() % std::size(kCommandSet)].code;
        Bytes data(rng() % 300);
        // One byte in four is drawn from 0..7, a small length or flag value that layouts can
        // follow deeper into the frame.
        for (auto& b : data) b = static_cast<std::uint8_t>(rng() % 4 == 0 ? rng() % 8 : rng());
        Bytes frame = answer(command, statuses[rng() % std::size(statuses)], data,
                             rng() % 4 == 0 ? static_cast<long>(rng() % 0x10000) : -1);
        if (rng() % 2) frame.resize(rng() % (frame.size() + 1));  // cut anywhere
        session_.sendMode = static_cast<int>(rng() % 2);
        session_.communicationMode = static_cast<int>(rng() % 4);
        state_.ctrlmode = static_cast<int>(rng() % 16);
        state_.mode02A0 = static_cast<int>(rng() % 4);
        state_.mode0293 = static_cast<int>(rng() % 4);
        state_.randLen = static_cast<int>(rng() % 12);
        state_.customer = rng() % 8 == 0 ? 36 : 0;
        // The copy holds exactly the bytes passed, so a read one byte past them leaves the block.
        Bytes exact = frame;  // an exact-size block, so reads past the end are caught
        const ParseCode code = parser_.ParseResult(exact.data(), static_cast<int>(exact.size()), res_.get());
        // toText gives "unknown" for a code with no name, so every returned code must be a named
        // one.
        ASSERT_NE(toText(code), "unknown") << static_cast<int>(code);
    }
}

}  // namespace
}  // namespace itavo
