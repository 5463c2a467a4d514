// The BLE reader adapter's road over the simulated radio: the session waits for the
// central, searches, opens the "KT…" reader by its identifier, reads an IC card with answers
// cut into notifications of every size, and closes; broken answers on the way.
#include <gtest/gtest.h>

#include <set>

#include "platform/log/Capture.h"
#include "sdk/itavo/HexCodec.h"
#include "sdk/itavo/Transactioninfo.h"
#include "tests/sdk/itavo/BleTestSupport.h"

namespace itavo {
namespace {

using Names = std::vector<std::string>;
using sim::itavo::ItavoBleReader;

Bytes h(const char* text) { return hexToBytes(text); }

using BleEndToEndTest = test::BleSessionFixture;

TEST_F(BleEndToEndTest, SearchOpenReadAnIcCardAndClose) {
    ItavoBleReader::Options options;
    options.fragments = {1, 2, 3, 20, 45};
    auto reader = addReader(options);
    sim::itavo::ScriptedCard card;
    card.ic = true;
    reader->insertCard(card);
    platform::log::Capture capture;

    // As the adapter starts: logging on, this application's reader, itself as listener.
    session_->setDebug(1);
    session_->setDeviceKind(BleAnswerParser::kOwnReader);
    session_->setCommunication(listener_);
    EXPECT_EQ(session_->searchDevices(listener_, 15000), 0);
    ASSERT_TRUE(waitFor("discoverBLeDevice"));
    const auto found = *listener_->first("discoverBLeDevice");
    EXPECT_TRUE(found.onMain);
    const std::string id = reader->identifier().UUIDString();
    EXPECT_EQ(found.args, (Names{id + "=KT0000000001", "mainKey=" + id}));

    // The advertised name is the bound serial number: open it (the search ends first).
    EXPECT_EQ(session_->openDevice(id, listener_, 15000), 0);
    EXPECT_TRUE(listener_->has("discoverComplete"));
    EXPECT_TRUE(session_->isConnected());

    const Bytes append = h("000102030405060708090a0b0c0d0e0f");
    session_->stat_EmvSwiper(1, 1, 1, 1, h("83030000"), h("1122334455667788"), h("303030303030303130303030"), append,
                             30, Transactioninfo());
    ASSERT_TRUE(waitFor("onDecodeCompleted"));
    EXPECT_EQ(listener_->names(), (Names{"discoverOneDevice", "discoverBLeDevice", "discoverComplete",
                                         "onWaitingForCardSwipe", "onDecodeCompleted"}));

    // The command went out in pieces of at most 45 bytes and arrived whole.
    ASSERT_FALSE(reader->commands().empty());
    const auto command = reader->commands().back();
    EXPECT_EQ(command.code(), 0x02A0);
    EXPECT_EQ(command.timeout, 30);
    EXPECT_EQ(command.data.size(), 75u);
    for (const auto& piece : reader->pieces()) EXPECT_LE(piece.size(), 45u);
    // The answers came back in notifications of 1, 2, 3, 20 and 45 bytes.
    std::set<std::size_t> sizes;
    for (const auto& n : reader->notifications()) sizes.insert(n.size());
    EXPECT_TRUE(sizes.count(1) && sizes.count(2) && sizes.count(3) && sizes.count(20) && sizes.count(45));

    const auto read = *listener_->first("onDecodeCompleted");
    EXPECT_TRUE(read.onMain);
    EXPECT_FALSE(listener_->first("onWaitingForCardSwipe")->onMain);
    EXPECT_EQ(read.args[0], "d");
    EXPECT_EQ(read.args[1], "ffff9876543210e00001");  // KSN
    EXPECT_EQ(read.args[4], card.pan);                // card number
    EXPECT_EQ(read.args[6], card.expiry);
    EXPECT_EQ(read.args[8], "1");   // IC card
    EXPECT_EQ(read.args[9], "01");  // sequence number
    EXPECT_EQ(read.args[10], "9f26080102030405060708");
    EXPECT_EQ(read.args[11], "420300");

    session_->closeDevice();
    EXPECT_TRUE(listener_->has("closeOk"));
    EXPECT_FALSE(session_->isConnected());

    // Logging was on all the way: frames were dumped, card data never.
    EXPECT_TRUE(capture.contains(" readbuf == "));
    const std::string panHex = bytesToHex(Bytes(card.pan.begin(), card.pan.end()));
    for (const auto& line : capture.lines()) {
        for (const std::string& secret : {card.pan, card.track2, panHex, std::string("6222021234567890")}) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
}

TEST_F(BleEndToEndTest, BrokenAnswersAreReportedAndTheCommandTimesOut) {
    auto reader = addReader();
    ASSERT_EQ(open(*reader), 0);
    struct Case {
        const char* name;
        sim::itavo::BleReaderFaults faults;
        Names errors;
    } cases[] = {
        {"wrong check byte", {.badCheck = true}, {"-1", "数据校验失败"}},
        {"longer than announced", {.extraBytes = 2}, {"-1", "数据长度错误"}},
        {"not starting with 'm'", {.noiseFirst = true}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        listener_->clear();
        reader->setFaults(c.faults);
        session_->getTerminalType();
        ASSERT_TRUE(waitFor("onTimeout"));  // 3 + 5 s: nothing was parsed
        EXPECT_FALSE(listener_->has("onDeviceKind"));
        if (c.errors.empty()) {
            EXPECT_FALSE(listener_->has("onError"));
        } else {
            ASSERT_TRUE(listener_->has("onError"));
            EXPECT_EQ(listener_->first("onError")->args, c.errors);
        }
    }
    reader->clearFaults();
    listener_->clear();
    session_->getTerminalType();
    ASSERT_TRUE(waitFor("onDeviceKind"));
}

// The MAC check and the combined read read back what their builders recorded for this
// session: the MAC to compare, the read's mode.
TEST_F(BleEndToEndTest, MacChecksCompareAndCombinedReadsFollowTheirMode) {
    auto reader = addReader();
    ASSERT_EQ(open(*reader), 0);
    auto answered = [&](int code) {
        platform::RunLimits limits;
        limits.realLimit = std::chrono::minutes(3);
        return platform::runMainUntil(
            [&] {
                for (const auto& c : listener_->calls())
                    if (c.name == "dataArrive" && c.args.size() == 3 && c.args[1] == std::to_string(code) &&
                        c.args[2] == "0")
                        return true;
                return false;
            },
            limits);
    };
    // More than 11 bytes of data: the last 8 are the MAC; the reader answers its own, of
    // which the first 4 bytes count.
    const Bytes data = h("3132333435363738393a3b3c1122334455667788");
    struct Case {
        const char* readerMac;
        bool ok;
    } cases[] = {{"1122334400000000", true}, {"1122339900000000", false}, {"0022334400000000", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.readerMac);
        listener_->clear();
        reader->setAnswerData(0x0206, h(c.readerMac));
        session_->Request_CheckMac(1, 3, h("aabb"), data);
        ASSERT_TRUE(answered(0x0206));
        ASSERT_TRUE(listener_->lastResult());
        EXPECT_EQ(listener_->lastResult()->macOk, c.ok);
    }

    // 02 93 in mode 3 carries the card number and the track in plain.
    sim::itavo::ScriptedCard card;
    reader->insertCard(card);
    listener_->clear();
    session_->Request_ExtCtrlConOper(3, 1, 1, 1, 0, h("aa"), h("31"), {}, 30);
    ASSERT_TRUE(answered(0x0293));
    const auto read = *listener_->lastResult();
    EXPECT_EQ(std::string(read.cardno, read.cardno + read.cardnoLen), card.pan);
    EXPECT_EQ(std::string(read.trackPlaintext, read.trackPlaintext + read.trackPlaintextLen), card.track2);
}

}  // namespace
}  // namespace itavo
