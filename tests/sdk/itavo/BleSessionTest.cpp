// The BLE session and its controller: command time-outs and the search on a virtual clock;
// the link, the framed send, the module set-up and the delivery of answers against the
// emulated reader, on virtual time that follows the threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/ble/testing/FakePeripheral.h"
#include "platform/core/Clock.h"
#include "platform/log/Capture.h"
#include "sdk/itavo/HexCodec.h"
#include "sdk/itavo/Transactioninfo.h"
#include "tests/sdk/itavo/AnswerFrames.h"
#include "tests/sdk/itavo/BleTestSupport.h"

namespace itavo {
namespace {

using Names = std::vector<std::string>;
using sim::itavo::ItavoBleGatt;
using sim::itavo::ItavoBleReader;

Bytes h(const char* text) { return hexToBytes(text); }

double secondsSince(platform::Instant start) { return std::chrono::duration<double>(platform::now() - start).count(); }

// No reader in range; everything the session times runs on a virtual clock.
class BleSessionClockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::RunLoop::bindMainThread();
        session_ = ItavoCommunicationManagerBase::create();
        session_->setCommunication(listener_);
    }
    void TearDown() override { platform::RunLoop::main().clear(); }

    std::shared_ptr<platform::VirtualClock> clock_ = std::make_shared<platform::VirtualClock>();
    platform::ScopedClock scopedClock_{clock_};
    platform::ble::ScopedRadio radio_;
    std::shared_ptr<test::BleRecorder> listener_ = std::make_shared<test::BleRecorder>();
    std::shared_ptr<ItavoCommunicationManagerBase> session_;
};

TEST_F(BleSessionClockTest, CommandTimeOutIsItsTimeOutBytePlusFiveSeconds) {
    // Device kind 6: onTimeout, 35 s after a payload with time-out byte 1E.
    session_->setDeviceKind(BleAnswerParser::kOwnReader);
    auto start = platform::now();
    EXPECT_EQ(session_->mySendData("0002a01e0000"), 0);
    ASSERT_TRUE(platform::runMainUntil([&] { return listener_->has("onTimeout"); }));
    EXPECT_DOUBLE_EQ(secondsSince(start), 35.0);

    // Any other kind (the initial one): dataArrive with no record and −3.
    session_->setDeviceKind(-1);
    start = platform::now();
    session_->mySendData("000200040000");
    ASSERT_TRUE(platform::runMainUntil([&] { return listener_->has("dataArrive"); }));
    EXPECT_DOUBLE_EQ(secondsSince(start), 9.0);
    EXPECT_EQ(listener_->first("dataArrive")->args, Names{"-3"});

    // An answer ends the time-out; so does a later command, which brings its own.
    listener_->clear();
    session_->setDeviceKind(BleAnswerParser::kOwnReader);
    session_->mySendData("00091b030000");
    const Bytes answer = test::answerFrame(Command::k0B00PrtState, 0x00, {});
    auto res = std::make_unique<SwiperResult>();
    session_->ParseResult(answer.data(), static_cast<int>(answer.size()), res.get());
    session_->mySendData("0002a01e0000");
    session_->mySendData("000b00000000");
    platform::runMainFor(std::chrono::seconds(60));
    EXPECT_EQ(listener_->count("onTimeout"), 1);
    ASSERT_TRUE(listener_->has("onTimeout"));
}

// A time-out that fires as a newer command arms its own is stale: it reports nothing, and
// the newer command keeps its time-out.
TEST_F(BleSessionClockTest, AStaleTimeOutLeavesTheNewerCommandsTimeOutAlone) {
    session_->setDeviceKind(BleAnswerParser::kOwnReader);
    const auto start = platform::now();
    session_->mySendData("00091b030000");  // 8 s
    session_->updateStatus(0);             // the time-out of a command before it, firing late
    platform::runMainFor(std::chrono::seconds(7));
    EXPECT_FALSE(listener_->has("onTimeout"));
    ASSERT_TRUE(platform::runMainUntil([&] { return listener_->has("onTimeout"); }));
    EXPECT_DOUBLE_EQ(secondsSince(start), 8.0);
    platform::runMainFor(std::chrono::seconds(60));
    EXPECT_EQ(listener_->count("onTimeout"), 1);
}

// The card and PIN prompt texts are the owner's: kept as set, empty until then.
TEST_F(BleSessionClockTest, PromptTextsAreKeptForTheOwner) {
    EXPECT_EQ(session_->cardMsg(), "");
    EXPECT_EQ(session_->pinMsg(), "");
    session_->setCardMsg("请刷卡或插卡");
    session_->setPinMsg("请输入密码");
    EXPECT_EQ(session_->cardMsg(), "请刷卡或插卡");
    EXPECT_EQ(session_->pinMsg(), "请输入密码");
}

TEST_F(BleSessionClockTest, SearchEndsAfterTheWholeSecondsOfItsTimeOut) {
    for (auto [ms, seconds] : {std::pair{15000L, 15.0}, std::pair{500L, 0.0}, std::pair{1999L, 1.0}}) {
        SCOPED_TRACE(ms);
        listener_->clear();
        const auto start = platform::now();
        EXPECT_EQ(session_->searchDevices(listener_, ms), 0);
        ASSERT_TRUE(platform::runMainUntil([&] { return listener_->has("discoverComplete"); }));
        EXPECT_DOUBLE_EQ(secondsSince(start), seconds);
        EXPECT_TRUE(listener_->first("discoverComplete")->onMain);
    }
    // Stopped by hand: discoverComplete also when nothing was found.
    listener_->clear();
    session_->searchDevices(listener_, 15000);
    session_->stopSearching();
    EXPECT_EQ(listener_->names(), Names{"discoverComplete"});
    platform::runMainFor(std::chrono::seconds(20));
    EXPECT_EQ(listener_->count("discoverComplete"), 1);
}

TEST(StringFromHexStringTest, RendersEachByteInDecimal) {
    EXPECT_EQ(stringFromHexString("353035305f535050"), "5348534895838080");
    EXPECT_EQ(stringFromHexString("414243"), "656667");
    EXPECT_EQ(stringFromHexString(""), "");
    EXPECT_EQ(stringFromHexString("4142A"), std::nullopt);
}

using BleLinkTest = test::BleSessionFixture;

TEST_F(BleLinkTest, PayloadsGoOutAsFramesInFortyFiveBytePieces) {
    auto reader = addReader();
    ASSERT_EQ(open(*reader), 0);
    auto& controller = session_->controller();
    // A payload of n bytes whose length field says so.
    auto payload = [](std::size_t n) {
        Bytes p(n, 0x5A);
        if (n < 6) return p;
        p[0] = 0x00;
        p[1] = 0x0B;
        p[2] = 0x00;
        p[3] = 0x04;
        p[4] = static_cast<std::uint8_t>((n - 6) >> 8);
        p[5] = static_cast<std::uint8_t>((n - 6) & 0xFF);
        return p;
    };
    struct Case {
        Bytes payload;
        std::vector<std::size_t> pieces;
    } cases[] = {
        {h("000200040000"), {10}},
        {{}, {4}},
        {payload(41), {45}},
        {payload(42), {45, 1}},
        {payload(2044), std::vector<std::size_t>(45, 45)},
    };
    cases[4].pieces.push_back(23);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload.size());
        const std::size_t before = reader->pieces().size();
        EXPECT_EQ(controller.sendTransparentData(c.payload, 0), 0);
        ASSERT_TRUE(platform::runMainUntil([&] { return reader->pieces().size() >= before + c.pieces.size(); }));
        const auto pieces = reader->pieces();
        std::vector<std::size_t> sizes;
        for (std::size_t i = before; i < pieces.size(); ++i) sizes.push_back(pieces[i].size());
        EXPECT_EQ(sizes, c.pieces);
        if (c.payload.size() == 6) EXPECT_EQ(bytesToHex(pieces[before]), "4d00060002000400004d");
        if (c.payload.empty()) EXPECT_EQ(bytesToHex(pieces[before]), "4d00004d");
    }

    // Longer than the frame buffer: refused and reported, nothing sent, no time-out armed.
    const std::size_t before = reader->pieces().size();
    EXPECT_EQ(controller.sendTransparentData(payload(2045), 0), -1);
    EXPECT_EQ(session_->mySendData(bytesToHex(payload(2045))), -1);
    ASSERT_TRUE(waitFor("onError", 2));
    EXPECT_EQ(listener_->first("onError")->args, (Names{"-1", "发送数据过长"}));
    platform::runMainFor(std::chrono::seconds(20));
    EXPECT_EQ(reader->pieces().size(), before);
    EXPECT_FALSE(listener_->has("onTimeout"));
}

TEST_F(BleLinkTest, OpenAndCloseEdges) {
    auto& controller = session_->controller();
    // Nothing known under the identifier: the 0-second time-out of 999 ms ends the wait
    // right after the 1-second sleep.
    auto start = platform::now();
    EXPECT_EQ(controller.openDevice("6A3C4F2E-1B7D-4C55-9E21-0D8F4B7A2C10", listener_, 999), -1);
    EXPECT_DOUBLE_EQ(secondsSince(start), 1.0);

    // Closing a link that is down reports nothing.
    session_->closeDevice();
    platform::runMainFor(std::chrono::seconds(2));
    EXPECT_FALSE(listener_->has("closeOk"));

    auto reader = addReader();
    ASSERT_EQ(open(*reader), 0);
    EXPECT_TRUE(session_->isConnected());
    // Open while up: at once, only the callback is replaced.
    auto other = std::make_shared<test::BleRecorder>();
    start = platform::now();
    EXPECT_EQ(controller.openDevice("00000000-0000-0000-0000-000000000000", other, 15000), 0);
    EXPECT_DOUBLE_EQ(secondsSince(start), 0.0);
    EXPECT_EQ(controller.itcommunicatCallBack(), other);
    controller.setCommunication(listener_);

    // A close whose disconnect never comes still ends, after a bounded wait.
    radio_->dropCancels(1);
    start = platform::now();
    session_->closeDevice();
    EXPECT_TRUE(listener_->has("closeOk"));
    EXPECT_DOUBLE_EQ(secondsSince(start), 5.0);
    EXPECT_FALSE(session_->isConnected());
}

// Work posted to the caller's run loop runs while close waits for the disconnect (here one
// that never comes, so close waits its whole bound).
TEST_F(BleLinkTest, CloseKeepsTheCallersRunLoopTurning) {
    auto reader = addReader();
    ASSERT_EQ(open(*reader), 0);
    radio_->dropCancels(1);
    bool ran = false;
    platform::postMain([&] { ran = true; });
    session_->closeDevice();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(listener_->has("closeOk"));
    EXPECT_FALSE(session_->isConnected());
}

TEST_F(BleLinkTest, LinkFaultsReachTheListener) {
    auto reader = addReader();
    ASSERT_EQ(open(*reader), 0);
    // The reader drops the link while a command runs: its code and description, and the
    // command's time-out ends with the link.
    sim::itavo::BleReaderFaults drop;
    drop.onlyFor = 0x091B;
    drop.disconnect = platform::ble::kDisconnectPeripheralDisconnected;
    reader->setFaults(drop);
    session_->getTerminalType();
    ASSERT_TRUE(waitFor("onError"));
    EXPECT_EQ(listener_->first("onError")->args, (Names{"7", "the peripheral disconnected"}));
    EXPECT_FALSE(session_->isConnected());
    platform::runMainFor(std::chrono::seconds(20));
    EXPECT_FALSE(listener_->has("onTimeout"));

    // The radio switched off.
    reader->clearFaults();
    listener_->clear();
    ASSERT_EQ(open(*reader), 0);
    radio_->powerOff();
    ASSERT_TRUE(waitFor("onError"));
    EXPECT_EQ(listener_->first("onError")->args, (Names{"14", "从控制中心关掉了蓝牙"}));
    EXPECT_FALSE(session_->isConnected());
    radio_->powerOn();
}

// The module set-up after the link comes up: revisions are compared with the decimal
// rendering of the known hex texts, and the module word is rewritten when it is not 00 17.
TEST_F(BleLinkTest, ModuleSetUpChecksTheModuleWord) {
    struct Case {
        const char* hardware;
        const char* firmware;
        std::uint16_t word;
        const char* read;   // the memory read expected, or ""
        const char* write;  // the memory write expected, or ""
    } cases[] = {
        {"5050_SPP", "2023020", 0x0016, "", ""},  // the hex text's own characters never match
        {"5348534895838080", "50485051485048", 0x0017, "08d97e02", ""},
        {"5348534895838080", "50485051485048", 0x0016, "08d97e02", "09d97e020017"},
        {"53485348956676698482", "50484850484948", 0x0016, "08483302", "094833020017"},
    };
    auto reader = addReader();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.hardware) + " " + c.firmware);
        reader->setRevisions(c.hardware, c.firmware);
        reader->setModuleWord(c.word);
        const std::size_t before = reader->vendorWrites().size();
        ASSERT_EQ(open(*reader), 0);
        platform::runMainFor(std::chrono::seconds(3));
        std::set<std::string> written;
        const auto writes = reader->vendorWrites();
        for (std::size_t i = before; i < writes.size(); ++i) written.insert(bytesToHex(writes[i]));
        EXPECT_EQ(written.count("08d97e02") + written.count("08483302"), *c.read ? 1u : 0u);
        if (*c.read) EXPECT_EQ(written.count(c.read), 1u);
        if (*c.write) {
            EXPECT_EQ(written.count(c.write), 1u);
            EXPECT_EQ(reader->memoryWord(c.write[2] == 'd' ? 0xD97E : 0x4833), 0x0017);
        } else {
            EXPECT_EQ(std::count_if(written.begin(), written.end(), [](auto& w) { return w.rfind("09", 0) == 0; }), 0);
        }
        EXPECT_EQ(session_->controller().hardwareRevision(), c.hardware);
        session_->closeDevice();
    }
}

// Answers are parsed and reported on one delivery thread, in the order they arrived, even
// when the listener takes its time.
TEST_F(BleLinkTest, AnswersAreDeliveredInOrderOnOneThread) {
    ItavoBleReader::Options options;
    options.cardDelay = std::chrono::milliseconds(1);
    auto reader = addReader(options);
    ASSERT_EQ(open(*reader), 0);
    reader->setStatuses(0x02A0, {0x80, 0x84, 0x80, 0x84, 0x00});
    listener_->slowFirst = std::chrono::milliseconds(30);
    session_->stat_EmvSwiper(1, 1, 1, 1, h("83030000"), {}, {}, {}, 30, Transactioninfo());
    ASSERT_TRUE(waitFor("onDecodeCompleted"));
    const auto calls = listener_->calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(listener_->names(), (Names{"onWaitingForCardSwipe", "EmvOperationWaitiing", "onWaitingForCardSwipe",
                                         "EmvOperationWaitiing", "onDecodeCompleted"}));
    for (int i = 1; i < 4; ++i) EXPECT_EQ(calls[i].thread, calls[0].thread);
    EXPECT_FALSE(calls[0].onMain);
    EXPECT_TRUE(calls[4].onMain);
}

// A frame left half received does not swallow the answer to the next command.
TEST_F(BleLinkTest, ASendStartsAFreshAnswer) {
    auto reader = addReader();
    ASSERT_EQ(open(*reader), 0);
    reader->notify(ItavoBleGatt::kTransparentNotify, h("6d0020aa"));
    platform::runMainFor(std::chrono::seconds(1));
    session_->getTerminalType();
    ASSERT_TRUE(waitFor("onDeviceKind"));
    EXPECT_EQ(listener_->first("onDeviceKind")->args, Names{"6"});
    EXPECT_FALSE(listener_->has("onError"));
}

// The answer helpers read the last answer the session received.
TEST_F(BleLinkTest, AnswerHelpersReadTheLastAnswer) {
    std::array<std::uint8_t, 8> ksn{};
    std::array<std::uint8_t, 10> serial{};
    EXPECT_FALSE(session_->GetExtKsnRetData(ksn, serial));
    EXPECT_EQ(session_->GetKsnRetData(), "");
    EXPECT_TRUE(session_->SetNullToRetData().empty());

    ItavoBleReader::Options options;
    options.ksnWithSerial = true;
    auto reader = addReader(options);
    ASSERT_EQ(open(*reader), 0);
    session_->setDeviceKind(-1);
    session_->Request_GetKsn();
    ASSERT_TRUE(waitFor("dataArrive"));
    ASSERT_TRUE(session_->GetExtKsnRetData(ksn, serial));
    EXPECT_EQ(bytesToHex(ksn), "ffff9876543210e0");
    EXPECT_EQ(bytesToHex(serial), "4954415630303031aa55");
    EXPECT_EQ(session_->GetKsnRetData().substr(0, 14), "6d001800020000");
    const Bytes cleared = session_->SetNullToRetData();
    EXPECT_TRUE(std::all_of(cleared.begin(), cleared.begin() + 25, [](auto b) { return b == 0; }));
}

// 09 07 is preceded by a link test frame whose count goes up with every call.
TEST_F(BleLinkTest, ExitSendsTheLinkTestFirst) {
    auto reader = addReader();
    ASSERT_EQ(open(*reader), 0);
    for (int count = 1; count <= 2; ++count) {
        SCOPED_TRACE(count);
        const std::size_t before = reader->pieces().size();
        const std::size_t exits = reader->commands().size();
        session_->Request_Exit();
        ASSERT_TRUE(platform::runMainUntil([&] { return reader->commands().size() > exits; }));
        EXPECT_EQ(reader->commands().back().code(), 0x0907);
        Bytes sent;
        const auto pieces = reader->pieces();
        for (std::size_t i = before; i < pieces.size(); ++i)
            sent.insert(sent.end(), pieces[i].begin(), pieces[i].end());
        ASSERT_GE(sent.size(), 139u + 10u);
        EXPECT_EQ(bytesToHex(ByteView(sent).first(10)), "4d00870009070a0301" + std::string(count == 1 ? "01" : "02"));
        EXPECT_EQ(bytesToHex(ByteView(sent).subspan(139, 10)), "4d000600090704000041");
        EXPECT_EQ(reader->refusedFrames(), count);  // its length field is not the reader's
    }
    EXPECT_EQ(session_->tCount(), 2);
}

TEST_F(BleLinkTest, OpenSucceedsAtTheSecondAttempt) {
    auto reader = addReader();
    // Attempt 1 asks for the link at 1 s and gives up at 4 s; attempt 2 waits from 5 s to 8 s.
    reader->setConnectDelay(std::chrono::milliseconds(5500));
    session_->setDebug(1);
    platform::log::Capture capture;
    const auto start = platform::now();
    EXPECT_EQ(open(*reader, 3000), 0);
    EXPECT_DOUBLE_EQ(secondsSince(start), 6.5);  // the link asked for at 1 s comes up in attempt 2
    int failed = 0, succeeded = 0;
    for (const auto& line : capture.lines()) {
        failed += line.find("蓝牙连接失败") != std::string::npos;
        succeeded += line.find("蓝牙连接成功") != std::string::npos;
    }
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(succeeded, 1);
}

// Only named advertisements reach the search listener, once per reader; a reader seen again
// only takes its new name.
TEST_F(BleLinkTest, SearchReportsNamedReadersOnce) {
    ItavoBleReader::Options unnamed;
    unnamed.identifier = platform::ble::Uuid::UUIDWithString("11111111-2222-4333-8444-555555555555");
    unnamed.name = std::nullopt;
    addReader(unnamed);
    auto named = addReader();
    session_->searchDevices(listener_, 3000);
    ASSERT_TRUE(waitFor("discoverComplete"));
    EXPECT_EQ(listener_->count("discoverOneDevice"), 1);
    ASSERT_EQ(listener_->count("discoverBLeDevice"), 1);
    const std::string id = named->identifier().UUIDString();
    EXPECT_EQ(listener_->first("discoverBLeDevice")->args, (Names{id + "=KT0000000001", "mainKey=" + id}));

    auto& controller = session_->controller();
    auto central = controller.manager();
    const auto peripheral = controller.devicesList().at(0)->peripheral.get();
    listener_->clear();
    platform::ble::AdvertisementData again;
    again.localName = "KT0000000002";
    controller.centralManagerDidDiscoverPeripheral(*central, peripheral, again, -50);
    controller.centralManagerDidDiscoverPeripheral(*central, peripheral, platform::ble::AdvertisementData{}, -50);
    platform::runMainFor(std::chrono::seconds(1));
    ASSERT_EQ(controller.devicesList().size(), 1u);
    EXPECT_EQ(controller.devicesList()[0]->advName.get(), "KT0000000002");
    EXPECT_TRUE(listener_->calls().empty());
}

// A reader announced while the main thread sleeps on the clock (as an open does) is handed to
// the main thread once the sleep ends: waiting for the main thread, the announcement does not
// hold the clock, or neither would ever go on.
TEST_F(BleLinkTest, AnAnnouncementWaitingForTheMainThreadLetsItsSleepEnd) {
    addReader();
    session_->searchDevices(listener_, 3000);
    ASSERT_TRUE(waitFor("discoverComplete"));
    auto& controller = session_->controller();
    const auto peripheral = controller.devicesList().at(0)->peripheral.get();
    controller.removeMyPeripheral(peripheral);
    listener_->clear();
    platform::ble::AdvertisementData advertisement;
    advertisement.localName = "KT0000000001";
    controller.centralManagerDidDiscoverPeripheral(*controller.manager(), peripheral, advertisement, -50);
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!platform::RunLoop::main().hasReadyWork() && std::chrono::steady_clock::now() < guard)
        std::this_thread::yield();
    ASSERT_TRUE(platform::RunLoop::main().hasReadyWork()) << "the announcement never reached the main loop";

    const auto start = platform::now();
    std::mutex mutex;
    std::condition_variable cv;
    std::unique_lock lock(mutex);
    const bool stuck = platform::Clock::get().waitUntil(lock, cv, start + std::chrono::seconds(1),
                                                        [&] { return std::chrono::steady_clock::now() > guard; });
    EXPECT_FALSE(stuck) << "the 1 s sleep never ended: the announcement waiting for the main thread held the clock";
    EXPECT_DOUBLE_EQ(secondsSince(start), 1.0);
    EXPECT_FALSE(listener_->has("discoverOneDevice"));
    ASSERT_TRUE(waitFor("discoverOneDevice"));
}

// The link counts as up as soon as the transparent write characteristic is found, before any
// notification is switched; or, for a module without it, at any notification-state change.
TEST_F(BleLinkTest, TheWriteCharacteristicOrANotificationStateMarksTheLinkUp) {
    using platform::ble::FakePeripheral;
    const auto service = ItavoBleGatt::kService;
    auto writeOnly = std::make_shared<FakePeripheral>(
        platform::ble::Uuid::UUIDWithString("11111111-2222-4333-8444-000000000001"), "KT01",
        std::vector<platform::ble::ServiceSpec>{
            {service, {{ItavoBleGatt::kTransparentWrite, platform::ble::kPropertyWrite, {}}}}});
    auto airPatchOnly = std::make_shared<FakePeripheral>(
        platform::ble::Uuid::UUIDWithString("11111111-2222-4333-8444-000000000002"), "KT02",
        std::vector<platform::ble::ServiceSpec>{
            {service,
             {{ItavoBleGatt::kAirPatch, platform::ble::kPropertyWrite | platform::ble::kPropertyNotify, {}}}}});
    radio_->add(writeOnly);
    radio_->add(airPatchOnly);

    EXPECT_EQ(session_->openDevice(writeOnly->identifier().UUIDString(), listener_, 3000), 0);
    EXPECT_TRUE(writeOnly->subscriptions().empty());
    session_->closeDevice();
    ASSERT_FALSE(session_->isConnected());

    EXPECT_EQ(session_->openDevice(airPatchOnly->identifier().UUIDString(), listener_, 3000), 0);
    ASSERT_FALSE(airPatchOnly->subscriptions().empty());
    EXPECT_EQ(airPatchOnly->subscriptions()[0].characteristic, ItavoBleGatt::kAirPatch);
}

// A link that comes up while an attempt is still in its first second counts for that attempt.
TEST_F(BleLinkTest, ALinkThatComesUpEarlyInAnAttemptCounts) {
    auto reader = addReader();
    // Attempt 1 asks for the link at 1 s and gives up at 4 s; the link comes up at 4.5 s,
    // while attempt 2 is still sleeping its first second.
    reader->setConnectDelay(std::chrono::milliseconds(3500));
    const auto start = platform::now();
    EXPECT_EQ(open(*reader, 3000), 0);
    EXPECT_DOUBLE_EQ(secondsSince(start), 5.0);  // counted once attempt 2's first second ends
    EXPECT_TRUE(session_->isConnected());
}

}  // namespace
}  // namespace itavo
