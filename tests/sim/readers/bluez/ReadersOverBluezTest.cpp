// The BLE reader families unchanged over the BlueZ backend: the stand-in bluetoothd on a
// private bus serves the emulated readers, the SDKs' centrals reach them through BlueZ's
// objects. Each road reads (or resets) once, then loses the link in the middle of a command, on
// virtual time that follows the threads.
#include <gtest/gtest.h>

#include "platform/ble/BluezRadio.h"
#include "platform/core/FollowedClock.h"
#include "platform/dbus/testing/PrivateBus.h"
#include "platform/store/Sandbox.h"
#include "sdk/dacoria/DCardSwiperAPI.h"
#include "sdk/itavo/Transactioninfo.h"
#include "sdk/mx/event/DeviceEvents.h"
#include "sdk/mx/link/NVBlueToothV100Connection.h"
#include "sdk/mx/link/NVCentralManager.h"
#include "sdk/mx/link/NVCmdCancelAndReset.h"
#include "sdk/mx/link/NVDataQueue.h"
#include "sdk/mx/link/NVDefaultDeviceExecutor.h"
#include "sim/readers/bluez/StandInBluez.h"
#include "sim/readers/dacoria/DacoriaReader.h"
#include "sim/readers/mx/MxBleReader.h"
#include "tests/sdk/dacoria/DacoriaTestSupport.h"
#include "tests/sdk/dacoria/SwiperRecorder.h"
#include "tests/sdk/itavo/BleTestSupport.h"
#include "tests/sdk/mx/event/LoopThread.h"
#include "tests/sdk/mx/link/LinkFixtures.h"

namespace {

namespace ble = platform::ble;
using namespace std::chrono_literals;
using sim::bluez::StandInBluez;

// The private bus, the stand-in bluetoothd on it and the BlueZ backend for new centrals.
struct BluezWorld {
    // If the private bus has no address, the bus's error is kept and standIn stays null, so each
    // fixture's SetUp assertion fails with that text. A failed backend install resets standIn for
    // the same reason, with the install's error kept instead.
    BluezWorld() {
        if (bus.address().empty()) {
            error = bus.error();
            return;
        }
        standIn = StandInBluez::start(bus.address(), error);
        if (standIn && !ble::installBackend({"bluez", "hci0", bus.settings()}, error)) standIn.reset();
    }
    // The installed radio is cleared first. shutdown runs only if standIn is still held here;
    // fixtures that reset it in TearDown skip this call.
    ~BluezWorld() {
        ble::Radio::install(nullptr);
        if (standIn) standIn->shutdown();
    }
    // The identifier the central gives `device` over BlueZ (it follows the device's address).
    static ble::Uuid identifierOf(const ble::PeripheralServer& device) {
        // Maps the device's own identifier to the address StandInBluez gave it, then to the
        // identifier a central derives from that address. Tests compare this with what discovery
        // reports.
        return ble::identifierForAddress(StandInBluez::addressOf(device.identifier()));
    }
    bool writesWentThroughBluez() const {
        // True only when the recorded calls include Connect and StartNotify, and at least one call
        // whose name starts with WriteValue (rfind at position 0 is a prefix test).
        auto calls = standIn->calls();
        return std::find(calls.begin(), calls.end(), "Connect") != calls.end() &&
               std::find(calls.begin(), calls.end(), "StartNotify") != calls.end() &&
               std::any_of(calls.begin(), calls.end(),
                           [](const std::string& c) { return c.rfind("WriteValue", 0) == 0; });
    }

    // Declared first, so the bus exists before StandInBluez is started on its address and is
    // destroyed after it.
    platform::dbus::testing::PrivateBus bus;
    std::shared_ptr<StandInBluez> standIn;
    std::string error;
};

// --- Dacoria: the chip read, then the link drops halfway through an answer

class DacoriaOverBluez : public dacoria::test::DacoriaTest {
  protected:
    // Base setup runs first. reader_ is then added to standIn, so discovery can see it once the
    // SDK starts scanning.
    void SetUp() override {
        DacoriaTest::SetUp();
        ASSERT_TRUE(world_.standIn) << world_.error;
        world_.standIn->add(reader_);
    }
    void TearDown() override {
        world_.standIn.reset();
        DacoriaTest::TearDown();
    }
    // Any terminal outcome ends the wait: a card, an event starting with "error", or a disconnect.
    // False means runMainUntil gave up first.
    bool readEnds() {
        return platform::runMainUntil([&] {
            return std::any_of(recorder_->events.begin(), recorder_->events.end(), [](const std::string& e) {
                return e == "card" || e.rfind("error", 0) == 0 || e == "disconnected";
            });
        });
    }

    BluezWorld world_;
    std::shared_ptr<sim::dacoria::DacoriaReader> reader_ = std::make_shared<sim::dacoria::DacoriaReader>();
    std::shared_ptr<dacoria::test::SwiperRecorder> recorder_ = std::make_shared<dacoria::test::SwiperRecorder>();
};

TEST_F(DacoriaOverBluez, ChipReadThenTheLinkDropsMidCommand) {
    using dacoria::test::spaced;
    reader_->setCard(sim::dacoria::Card::chip());
    auto api = dacoria::DCardSwiperAPI::create();
    api->setDelegate(recorder_);
    // Discovery names the reader by its serial. Its identifier must be the one derived from its
    // BlueZ address.
    ASSERT_TRUE(platform::runMainUntil([&] { return recorder_->has("found RW00001234"); }));
    EXPECT_EQ(recorder_->lastFound->identifier(), BluezWorld::identifierOf(*reader_));
    api->connectBluetoothDevice(recorder_->lastFound);
    ASSERT_TRUE(platform::runMainUntil([&] { return recorder_->has("connected"); }));
    // Connection events are dropped, so only the read's own sequence is compared below.
    recorder_->events.clear();

    // The amount 12.34 reaches the reader as the six BCD bytes 00 00 00 00 12 34 after tag 9F 02
    // and length 06. Trace entry 3 is checked for them at offsets 21 to 29.
    api->startPOS("ORDER20160325001", "000123", 12.34, 1);
    ASSERT_TRUE(readEnds());
    EXPECT_EQ(recorder_->events, (std::vector<std::string>{"waiting", "detect", "card"}));
    EXPECT_EQ(reader_->codes(), (std::vector<std::uint16_t>{0xF101, 0x1D12, 0xD121, 0x1C05, 0x1E05}));
    const auto process = reader_->trace()[3].frame;
    ASSERT_EQ(process.size(), 87u);
    EXPECT_EQ(spaced(platform::Bytes(process.begin() + 21, process.begin() + 30)), "9F 02 06 00 00 00 00 12 34");
    // These are the sizes of the reader's writes as received, in order. Any change in how the SDK
    // splits its frames changes this list.
    EXPECT_EQ(reader_->chunks(), (std::vector<std::size_t>{10, 10, 16, 50, 37, 28}));
    EXPECT_EQ(recorder_->lastCard.at("cardType"), "1");
    EXPECT_EQ(recorder_->lastCard.at("cardNum"), sim::dacoria::Card::chip().pan);
    EXPECT_NE(recorder_->lastCard.at("emv55DataInfo").find("9F0206000000001234"), std::string::npos);
    EXPECT_TRUE(world_.writesWentThroughBluez());

    // The reader sends 9 bytes of its answer and drops the link: BlueZ's Connected goes
    // false and the driver reports the lost reader.
    sim::dacoria::ScriptedAnswer cut;
    cut.disconnectAfter = 9;
    // The cut applies only to 0x1D12, the second command of a read. The link drops before any card
    // event can be reported.
    reader_->script(0x1D12, cut);
    recorder_->events.clear();
    api->startPOS("ORDER20160325001", "000123", 1.0, 1);
    ASSERT_TRUE(platform::runMainUntil([&] { return recorder_->has("disconnected"); }));
    EXPECT_FALSE(api->isBTConnected());
    EXPECT_FALSE(recorder_->has("card"));
}

// --- Itavo BLE: the IC read, then the reader drops the link instead of answering

class ItavoOverBluez : public itavo::test::BleSessionFixture {
  protected:
    void SetUp() override {
        BleSessionFixture::SetUp();
        ASSERT_TRUE(world_.standIn) << world_.error;
    }
    // Base teardown runs before standIn is released, the reverse of the Dacoria fixture's order.
    void TearDown() override {
        BleSessionFixture::TearDown();
        world_.standIn.reset();
    }
    BluezWorld world_;
};

TEST_F(ItavoOverBluez, IcReadThenTheLinkDropsMidCommand) {
    using Names = std::vector<std::string>;
    auto reader = sim::itavo::ItavoBleReader::create({});
    // The reader is registered with StandInBluez before the search starts, so BlueZ can announce
    // it.
    world_.standIn->add(reader);
    sim::itavo::ScriptedCard card;
    card.ic = true;
    reader->insertCard(card);

    EXPECT_EQ(session_->searchDevices(listener_, 15000), 0);
    ASSERT_TRUE(waitFor("discoverBLeDevice"));
    const std::string id = BluezWorld::identifierOf(*reader).UUIDString();
    // Discovery reports the BlueZ-derived identifier paired with the reader's name, and again as
    // mainKey.
    EXPECT_EQ(listener_->first("discoverBLeDevice")->args, (Names{id + "=KT0000000001", "mainKey=" + id}));
    ASSERT_EQ(session_->openDevice(id, listener_, 15000), 0);
    EXPECT_TRUE(session_->isConnected());

    session_->stat_EmvSwiper(1, 1, 1, 1, itavo::hexToBytes("83030000"), itavo::hexToBytes("1122334455667788"),
                             itavo::hexToBytes("303030303030303130303030"),
                             itavo::hexToBytes("000102030405060708090a0b0c0d0e0f"), 30, itavo::Transactioninfo());
    ASSERT_TRUE(waitFor("onDecodeCompleted"));
    const auto read = *listener_->first("onDecodeCompleted");
    EXPECT_EQ(read.args[1], "ffff9876543210e00001");  // KSN
    EXPECT_EQ(read.args[4], card.pan);
    EXPECT_EQ(read.args[8], "1");  // IC card
    EXPECT_EQ(read.args[10], "9f26080102030405060708");
    // 0x02A0 is the last command the reader saw for this read.
    EXPECT_EQ(reader->commands().back().code(), 0x02A0);
    EXPECT_TRUE(world_.writesWentThroughBluez());

    // The reader drops the link while the next command runs.
    listener_->clear();
    sim::itavo::BleReaderFaults drop;
    // The fault is limited to 0x091B, so the earlier read is untouched and only the command sent
    // by getTerminalType meets the drop.
    drop.onlyFor = 0x091B;
    drop.disconnect = platform::ble::kDisconnectPeripheralDisconnected;
    reader->setFaults(drop);
    session_->getTerminalType();
    ASSERT_TRUE(waitFor("onError"));
    // The drop surfaces as error 7 with the peripheral-disconnected text.
    EXPECT_EQ(listener_->first("onError")->args, (Names{"7", "the peripheral disconnected"}));
    EXPECT_FALSE(session_->isConnected());
}

// --- MX-series BLE: cancel-and-reset (1D08), then the link drops while 1D08 waits

class MxOverBluez : public ::testing::Test {
  protected:
    void SetUp() override {
        // The shared data queue is cleared before the central is created, so no bytes from an
        // earlier test reach this one. The wait for a nonzero central state keeps the test from
        // running before the central is ready.
        platform::RunLoop::bindMainThread();
        ASSERT_TRUE(world_.standIn) << world_.error;
        mx::test::freshSerials();
        mx::NVDataQueue::sharedQueue().clear();
        central_ = mx::NVCentralManager::create();
        mx::NVCentralManager::installShared(central_);
        ASSERT_TRUE(platform::runMainUntil([&] { return central_->currentCentralManagerState() != 0; }));
    }
    void TearDown() override {
        // The executor is destroyed before the shared central is uninstalled. The main loop then
        // runs queued work before the loop and the queue are cleared, and StandInBluez is released
        // last.
        if (executor_) executor_->destroy();
        executor_.reset();
        mx::NVCentralManager::installShared(nullptr);
        central_.reset();
        platform::runMainFor(100ms, 3min);
        platform::RunLoop::main().clear();
        mx::NVDataQueue::sharedQueue().clear();
        world_.standIn.reset();
    }

    // Members are destroyed in reverse order, so world_, declared first, outlives the executor and
    // the central that use its backend.
    BluezWorld world_;
    platform::store::ScopedSandbox sandbox_;
    std::shared_ptr<platform::VirtualClock> clock_ = std::make_shared<platform::VirtualClock>();
    platform::ScopedClock scoped_{clock_};
    // Holds clock_ by reference, so it must be declared after clock_ and is destroyed before it.
    platform::FollowingThreads follows_{*clock_};
    std::shared_ptr<mx::NVCentralManager> central_;
    mx::test::LoopThread listenerThread_;
    std::shared_ptr<mx::NVDefaultDeviceExecutor> executor_;
};

TEST_F(MxOverBluez, CancelAndResetThenTheLinkDropsMidCommand) {
    auto emulator = sim::MxReaderEmulator::create();
    auto device = sim::MxBleReader::create(emulator, ble::Uuid::UUIDWithString("6B1E4D2A-9C3F-4E8B-A1D7-2F5C8E9B0A13"));
    world_.standIn->add(device);
    // The link parameters name the reader by the identifier the central gives it, in lower case.
    std::string id = BluezWorld::identifierOf(*device).canonicalString();
    std::transform(id.begin(), id.end(), id.begin(), ::tolower);
    // BlueZ announces a new device on the bus; the central knows it once that signal is in.
    ASSERT_TRUE(platform::runMainUntil([&] { return !central_->retrieveWithUUIDs({id}).empty(); }))
        << "the central never learnt of the reader BlueZ added";
    auto closed = std::make_shared<mx::test::EventRecorder>(listenerThread_.handle());
    auto connector =
        std::make_shared<mx::NVBlueToothConnector>(nullptr, std::make_shared<mx::NVMXPayloadSerializer>(), central_);
    executor_ = mx::NVDefaultDeviceExecutor::initWithConnector(connector, mx::NVBlueToothV100ConnParams(id), closed);
    ASSERT_TRUE(executor_);

    // The first 1D08 is answered normally.
    auto answer = executor_->invoke(std::make_shared<mx::NVCmdCancelAndReset>(), 10);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->isSuccess());
    platform::Bytes written;
    // Each chunk must fit in 20 bytes and be written without response. Only the concatenation is
    // compared, so any split of the 9-byte frame passes.
    for (const auto& chunk : device->chunks()) {
        EXPECT_LE(chunk.data.size(), 20u);
        EXPECT_EQ(chunk.type, ble::WriteType::withoutResponse);
        written.insert(written.end(), chunk.data.begin(), chunk.data.end());
    }
    EXPECT_EQ(written, mx::test::hexBytes("02 00 04 1D 08 2F 01 03 3C"));
    EXPECT_TRUE(world_.writesWentThroughBluez());

    // 1D08 again, left unanswered; the reader drops the link while the executor waits.
    emulator->on("1D08").silent();
    // The emulator ignores 1D08. After two seconds on the followed virtual clock the reader
    // disconnects while the executor still waits.
    emulator->after(2s, [device] { device->disconnect(); });
    auto lost = executor_->invoke(std::make_shared<mx::NVCmdCancelAndReset>(), 10);
    // Passes whether invoke returns nothing or an answer that is not a success.
    EXPECT_FALSE(lost && lost->isSuccess());
    ASSERT_TRUE(closed->waitFor(1));
    // The first recorded event must be a connection-close event that carries an error. After it,
    // the executor is no longer alive.
    auto close = std::dynamic_pointer_cast<mx::NVConnectionCloseEvent>(closed->events()[0]);
    ASSERT_TRUE(close && close->error());
    EXPECT_EQ(close->eventName(), "EVENT_DEVICE_CONN_CLOSE_1");
    EXPECT_FALSE(executor_->isAlive());
}

}  // namespace
