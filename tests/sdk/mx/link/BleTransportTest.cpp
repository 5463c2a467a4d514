// The MX-series BLE transport on the simulated radio against the emulated reader's BLE front
// end: the central's states, list and retrieval, the peripheral's readiness and chunked send,
// the socket and connection type 1, the executor over it, and losing the link.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/ble/SimulatedRadio.h"
#include "platform/core/Queue.h"
#include "platform/core/TestLoop.h"
#include "platform/device/DeviceInfo.h"
#include "platform/events/NotificationCenter.h"
#include "platform/store/Sandbox.h"
#include "platform/store/UserDefaults.h"
#include "sdk/mx/event/DeviceEvents.h"
#include "sdk/mx/link/BLEUtility.h"
#include "sdk/mx/link/NVBlueToothV100Connection.h"
#include "sdk/mx/link/NVCentralManager.h"
#include "sdk/mx/link/NVCmdCancelAndReset.h"
#include "sdk/mx/link/NVDataQueue.h"
#include "sdk/mx/link/NVDefaultDeviceExecutor.h"
#include "sim/readers/mx/MxBleReader.h"
#include "tests/sdk/mx/event/LoopThread.h"
#include "tests/sdk/mx/link/LinkFixtures.h"

namespace mx::test {
namespace {

using namespace std::chrono_literals;
namespace ble = platform::ble;

constexpr const char* kReaderId = "6B1E4D2A-9C3F-4E8B-A1D7-2F5C8E9B0A13";
constexpr const char* kOtherId = "0D3C5A71-48E2-4B96-9F0A-7C21E6D4B358";

// Counts the posts of one notification.
struct PostCounter {
    explicit PostCounter(const char* name)
        : token(platform::events::NotificationCenter::defaultCenter().addObserver(
              name, [this](const platform::events::Notification&) { ++count; })) {}
    std::atomic<int> count{0};
    platform::events::ObserverToken token;
};

class Ble : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::RunLoop::bindMainThread();
        freshSerials();
        NVDataQueue::sharedQueue().clear();
        central_ = NVCentralManager::create();
        NVCentralManager::installShared(central_);
        ASSERT_TRUE(driveUntil([&] { return central_->currentCentralManagerState() != 0; }))
            << "the central never reported a state";
    }
    void TearDown() override {
        if (executor_) executor_->destroy();
        executor_.reset();
        NVCentralManager::installShared(nullptr);
        central_.reset();
        platform::runMainFor(100ms, 3min);
        platform::RunLoop::main().clear();
        NVDataQueue::sharedQueue().clear();
    }

    // `legacy` false: the reader shows no older identifier text (never linked before).
    std::shared_ptr<sim::MxBleReader> addReader(const char* id = kReaderId,
                                                std::optional<std::string> name = std::string("MX-EMU"),
                                                bool legacy = true) {
        auto reader = sim::MxReaderEmulator::create();
        auto device = sim::MxBleReader::create(reader, ble::Uuid::UUIDWithString(id), std::move(name));
        if (!legacy) device->setLegacyUuid("");
        radio_->add(device);
        return device;
    }
    // A socket on the reader, connected and ready.
    std::shared_ptr<NVBluetoothSocket> readySocket(const char* id = kReaderId) {
        auto socket = std::make_shared<NVBluetoothSocket>(id, central_);
        EXPECT_TRUE(socket->canConnect());
        socket->connect();
        EXPECT_TRUE(driveUntil([&] { return socket->connPeripheral() && socket->connPeripheral()->connectedFinish(); }))
            << "the link never became ready";
        return socket;
    }
    // Runs the main loop (and virtual time) until `closed` heard an event.
    static bool closedWithin(const EventRecorder& closed) {
        platform::RunLimits limits;
        limits.realLimit = 60s;
        return platform::runMainUntil([&] { return !closed.events().empty(); }, limits);
    }
    std::shared_ptr<NVBlueToothConnector> connector() {
        return std::make_shared<NVBlueToothConnector>(nullptr, std::make_shared<NVMXPayloadSerializer>(), central_);
    }

    VirtualTime time_;
    ble::ScopedRadio radio_;
    platform::store::ScopedSandbox sandbox_;
    std::shared_ptr<NVCentralManager> central_;
    LoopThread listenerThread_;
    std::shared_ptr<NVDefaultDeviceExecutor> executor_;
};

TEST_F(Ble, StatesTheScanAndTheListOfReaders) {
    EXPECT_EQ(central_->currentCentralManagerState(), 10u);  // powered on: scanning
    EXPECT_TRUE(driveUntil([&] { return central_->activeCentralManager()->isScanning(); })) << "no scan started";
    PostCounter states(NVCentralManager::kStateChangeNotification);
    addReader();
    platform::runMainFor(3500ms);
    EXPECT_GE(states.count.load(), 3);  // code 2 at every advertisement (one a second)
    EXPECT_EQ(central_->currentCentralManagerState(), 2u);
    const auto list = central_->blePeripheralArray();
    ASSERT_EQ(list.size(), 1u);  // listed once
    EXPECT_EQ(list[0]->uuidString(), kReaderId);
    EXPECT_EQ(list[0]->nameString(), "MX-EMU");
    // The declared service fields and the display buffer stay empty.
    EXPECT_FALSE(list[0]->ReceiveDataService());
    EXPECT_FALSE(list[0]->SendDataService());
    EXPECT_EQ(list[0]->ShowStringBuffer(), "");

    PostCounter lost(NVBluetoothDisconnectedNotification);
    radio_->powerOff();
    // Code 11, then the list emptied and the loss announced.
    ASSERT_TRUE(driveUntil([&] { return lost.count.load() == 1; })) << "the loss of the link was not announced";
    EXPECT_EQ(central_->currentCentralManagerState(), 11u);
    EXPECT_TRUE(central_->blePeripheralArray().empty());
    EXPECT_EQ(NVBluetoothHelper::bluetoothState(), 2);
    radio_->powerOn();
    ASSERT_TRUE(driveUntil([&] { return central_->currentCentralManagerState() != 11; }))
        << "the central still reports the radio off";
    EXPECT_EQ(NVBluetoothHelper::bluetoothState(), 1);
    ble::CentralManager::setAvailable(false);
    EXPECT_EQ(NVBluetoothHelper::bluetoothState(), 0);
    ble::CentralManager::setAvailable(true);
}

TEST_F(Ble, RetrievalAndTheSocketsSearch) {
    EXPECT_TRUE(NVCentralManager::scanOptions().allowDuplicates);
    EXPECT_TRUE(NVCentralManager::scanOptions().notifyOnDisconnection);
    addReader();
    ASSERT_TRUE(driveUntil([&] { return central_->blePeripheralArray().size() == 1; }))
        << "the reader was never listed";
    // Scanning stops for the timed retrieval: a rescan without pause would hold virtual time
    // still under the retrieval's wait, which then never ends.
    central_->stopScanning();
    const auto start = platform::now();
    // The whole list comes back, unchanged by an identifier nobody has.
    EXPECT_EQ(central_->retrieveWithUUIDs({kOtherId, "not a uuid"}).size(), 1u);
    EXPECT_EQ(secondsSince(start), 0.005);  // the answer comes through the run loop 5 ms later
    central_->startScanning();
    // Lower case finds the upper-case identifier text; a leading space finds nothing.
    std::string lower = kReaderId;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    const auto found = NVBluetoothSocket(lower, central_).connPeripheral();
    ASSERT_TRUE(found) << "the reader was not found by its identifier in lower case";
    EXPECT_EQ(found->nameString(), "MX-EMU");
    EXPECT_FALSE(NVBluetoothSocket(std::string(" ") + kReaderId, central_).connPeripheral());
    // A peripheral without its older identifier text is found once a link has taught it.
    auto other = addReader(kOtherId, std::nullopt, false);
    ASSERT_TRUE(driveUntil([&] { return radio_->traffic().links == 1 && !other->connected(); }))
        << "no link to learn the identifier";
    EXPECT_TRUE(NVBluetoothSocket(kOtherId, central_).connPeripheral());
}

TEST_F(Ble, ALearningLinkListsAPeripheralSeenWithoutItsOlderIdentifier) {
    auto device = addReader(kOtherId, std::nullopt, false);
    PostCounter lost(NVBluetoothDisconnectedNotification);
    // Listed when the link comes up; the list is emptied again when the link is cancelled.
    std::shared_ptr<NVPeripheral> entry;
    ASSERT_TRUE(driveUntil([&] {
        const auto list = central_->blePeripheralArray();
        if (!list.empty()) entry = list[0];
        return entry != nullptr;
    })) << "the peripheral was never listed";
    EXPECT_EQ(entry->nameString(), "Error Name");
    EXPECT_EQ(entry->uuidString(), kOtherId);  // learnt through the link
    // Linked, then cancelled.
    ASSERT_TRUE(driveUntil([&] { return !device->connected(); })) << "the learning link was never cancelled";
    // From then on its advertisements list it by its identifier, with no further link.
    platform::runMainFor(3500ms);
    EXPECT_EQ(radio_->traffic().links, 1);
    const auto list = central_->blePeripheralArray();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->uuidString(), kOtherId);
    EXPECT_EQ(central_->currentCentralManagerState(), 2u);
    EXPECT_EQ(lost.count.load(), 0);
}

TEST_F(Ble, SeriesAndReaderLists) {
    auto& defaults = platform::store::UserDefaults::standard();
    EXPECT_EQ(NVCentralManager::generateSeries(), "000001");
    defaults.setInteger(999999, "series");
    EXPECT_EQ(NVCentralManager::generateSeries(), "000000");
    EXPECT_EQ(defaults.integerForKey("series"), 0);

    addReader(kReaderId, std::string("MX-EMU"));
    addReader(kOtherId, std::string("MX-EMU"));
    ASSERT_TRUE(driveUntil([&] { return central_->blePeripheralArray().size() == 2; }))
        << "the two readers were not both listed";
    EXPECT_EQ(NVBluetoothHelper::devices().size(), 1u);
    EXPECT_EQ(NVBluetoothHelper::devicePeripherals().size(), 2u);
    NVBluetoothHelper::clearAllDevices();
    EXPECT_TRUE(NVBluetoothHelper::devices().empty());
}

TEST_F(Ble, UuidTexts) {
    EXPECT_EQ(BLEUtility::CBUUIDToString(ble::Uuid::UUIDWithString("180A")), "180a");
    EXPECT_EQ(BLEUtility::CBUUIDToString(ble::Uuid::UUIDWithString(kReaderId)), "6b1e4d2a-9c3f-4e8b-a1d7-2f5c8e9b0a13");
    EXPECT_EQ(BLEUtility::CBUUIDToString(ble::Uuid::UUIDWithString("0000180A")), "0000180a");  // only its 4 bytes
    EXPECT_EQ(BLEUtility::expandToTIUUID(ble::Uuid::UUIDWithString("AA01"))->canonicalString(),
              "F000AA01-0451-4000-B000-000000000000");
    EXPECT_FALSE(BLEUtility::expandToTIUUID(ble::Uuid::UUIDWithString(kReaderId)));
}

TEST_F(Ble, ReadinessIsAnnouncedForEveryCharacteristicAfterBothAreKnown) {
    auto reader = sim::MxReaderEmulator::create();
    const auto notifyUuid = ble::Uuid::UUIDWithString(sim::MxBleReader::kNotifyUUID);
    const auto writeUuid = ble::Uuid::UUIDWithString(sim::MxBleReader::kWriteUUID);
    auto device = sim::MxBleReader::create(
        reader, ble::Uuid::UUIDWithString(kReaderId), std::string("MX-EMU"),
        std::vector<ble::ServiceSpec>{
            {ble::Uuid::UUIDWithString("180A"), {{ble::Uuid::UUIDWithString("2A29"), ble::kPropertyRead, {}}}},
            {ble::Uuid::UUIDWithString(sim::MxBleReader::kServiceUUID),
             {{notifyUuid, ble::kPropertyNotify, {}},
              {writeUuid, ble::kPropertyWriteWithoutResponse, {}},
              {ble::Uuid::UUIDWithString("ACA3"), ble::kPropertyRead, {}}}}});
    radio_->add(device);
    PostCounter ready(NVBluetoothConnectedNotification);
    auto socket = readySocket();
    platform::runMainFor(200ms);
    EXPECT_EQ(ready.count.load(), 2);  // at 8841 and at the characteristic after it
    EXPECT_EQ(socket->connPeripheral()->currentPeripheralState(), 3u);
    EXPECT_EQ(socket->connPeripheral()->staticString(), "Connected finish");
}

// The chunked send, on a clock only the test moves.
TEST_F(Ble, ChunksOfTwentyPacedFromSystemEightOnAndANewSendDropsTheRest) {
    auto device = addReader();
    auto socket = readySocket();
    auto peripheral = socket->connPeripheral();
    auto virtualClock = std::make_shared<platform::VirtualClock>();
    // Waits in real time: the main loop's helper would move the test's clock itself. A minute
    // guards against a hang.
    auto arrived = [&](std::size_t n, std::chrono::seconds guard = 60s) {
        const auto limit = std::chrono::steady_clock::now() + guard;
        while (device->chunks().size() < n && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
        return device->chunks().size() >= n;
    };
    // Once the pacing timer sleeps (its 2.5 ms are the nearest deadline), moves the clock to its end.
    auto pace = [&] {
        const auto limit = std::chrono::steady_clock::now() + 60s;
        while (virtualClock->nextDeadline() != virtualClock->now() + 2500us && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
        virtualClock->advance(2500us);
    };
    {
        platform::ScopedClock frozen(virtualClock);
        Bytes frame(45);
        std::iota(frame.begin(), frame.end(), 0);
        device->clearRecords();
        peripheral->setSendData(frame);
        ASSERT_TRUE(arrived(1));
        pace();
        ASSERT_TRUE(arrived(2));
        pace();
        ASSERT_TRUE(arrived(3));
        auto chunks = device->chunks();
        ASSERT_EQ(chunks.size(), 3u);
        EXPECT_EQ(chunks[0].data.size(), 20u);
        EXPECT_EQ(chunks[1].data.size(), 20u);
        EXPECT_EQ(chunks[2].data, Bytes({40, 41, 42, 43, 44}));
        EXPECT_EQ(chunks[1].at - chunks[0].at, 2500us);
        EXPECT_EQ(chunks[2].at - chunks[1].at, 2500us);
        EXPECT_EQ(chunks[0].type, ble::WriteType::withoutResponse);

        // A new send while chunks of the last one wait: those are dropped.
        device->clearRecords();
        peripheral->setSendData(Bytes(60, 0xAA));
        ASSERT_TRUE(arrived(1));
        peripheral->setSendData(Bytes(25, 0xBB));
        ASSERT_TRUE(arrived(2));
        // The stopped timer may still sleep beside the new one: pace until the next chunk comes.
        for (int i = 0; i < 4 && device->chunks().size() < 3; ++i) {
            pace();
            arrived(3, 5s);  // or the stopped timer woke, and the new one is paced next
        }
        ASSERT_TRUE(arrived(3));
        for (int i = 0; i < 8; ++i) virtualClock->advance(2500us);  // the timers end
        chunks = device->chunks();
        ASSERT_EQ(chunks.size(), 3u);
        EXPECT_EQ(chunks[0].data, Bytes(20, 0xAA));
        EXPECT_EQ(chunks[1].data, Bytes(20, 0xBB));
        EXPECT_EQ(chunks[2].data, Bytes(5, 0xBB));
    }
    // Below version 8 every chunk is written before the send returns, on the clock's instant.
    platform::device::ScopedDeviceValues seven([] {
        auto v = platform::device::DeviceInfo::values();
        v.systemVersion = "7.1";
        return v;
    }());
    auto older = NVPeripheral::create();
    EXPECT_FALSE(NVPeripheral::SystemAboveiOS8());
    platform::ScopedClock frozen(virtualClock);
    device->clearRecords();
    peripheral->setSendData(Bytes(45, 0x11));
    ASSERT_TRUE(arrived(3));
    const auto chunks = device->chunks();
    EXPECT_EQ(chunks[2].at, chunks[0].at);
    platform::device::DeviceInfo::reset();
    older = NVPeripheral::create();
}

// --- The connection

TEST_F(Ble, ParametersAndConnectorRefusals) {
    addReader();
    auto c = connector();
    EXPECT_EQ(c->supportConnType(), std::vector<int>{1});
    struct Case {
        std::optional<std::string> uuid;
        const char* error;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "Connect to ble device failed for uuid is empty!!!"},
        {std::string(" \t "), "Connect to ble device failed for uuid is empty!!!"},
        {std::string(" ") + kReaderId, "Connect to ble device failed"},  // not empty, but no such reader
        {std::string(kOtherId), "Connect to ble device failed"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.uuid.value_or("(none)"));
        ErrorPtr error;
        NVBlueToothV100ConnParams params(k.uuid);
        EXPECT_EQ(params.paramKeys().empty(), !k.uuid);
        EXPECT_FALSE(c->createWithParams(params, 1, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), k.error);
        EXPECT_EQ(error->code(), -1);
    }
    struct Jack : NVDeviceConnParams {
        int connectType() const override { return 0; }
    };
    ErrorPtr error;
    EXPECT_FALSE(c->createWithParams(Jack(), 1, &error));
    EXPECT_EQ(error->domain(), "NotSupportedConnTypeException not support:0");
}

TEST_F(Ble, ReadsTakeFromTheSharedQueue) {
    auto socket = std::make_shared<NVBluetoothSocket>(central_);
    auto connection = std::make_shared<NVBlueToothV100Connection>(nullptr, nullptr, socket, 1);
    auto& queue = NVDataQueue::sharedQueue();
    queue.push(Bytes{1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(connection->read(3, 2, nullptr), Bytes({3, 4, 5}));
    EXPECT_EQ(queue.size(), 2u);
    EXPECT_EQ(connection->read(0, nullptr), Bytes{});
    queue.clear();
    queue.push(Bytes{1, 2, 3, 4});
    ErrorPtr error;
    const auto start = platform::now();
    EXPECT_FALSE(connection->read(6, &error));
    EXPECT_EQ(error->domain(), "read buffer timeout!");
    EXPECT_GT(secondsSince(start), 1.0);
    EXPECT_LT(secondsSince(start), 2.5);
    EXPECT_EQ(queue.size(), 0u);  // the bytes taken are lost with the read
}

TEST_F(Ble, TheExecutorOverTheRadioAndLosingTheReader) {
    auto device = addReader();
    auto closed = std::make_shared<EventRecorder>(listenerThread_.handle());
    std::string lower = kReaderId;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    executor_ = NVDefaultDeviceExecutor::initWithConnector(connector(), NVBlueToothV100ConnParams(lower), closed);
    ASSERT_TRUE(executor_);
    auto answer = executor_->invoke(std::make_shared<NVCmdCancelAndReset>(), 10);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->isSuccess());
    Bytes written;
    for (const auto& chunk : device->chunks()) {
        EXPECT_LE(chunk.data.size(), 20u);
        written.insert(written.end(), chunk.data.begin(), chunk.data.end());
    }
    EXPECT_EQ(written, hexBytes("02 00 04 1D 08 2F 01 03 3C"));
    for (const auto& n : device->notified()) EXPECT_LE(n.size(), 20u);

    device->disconnect();
    ASSERT_TRUE(closedWithin(*closed)) << "no close event after the reader dropped the link";
    auto close = std::dynamic_pointer_cast<NVConnectionCloseEvent>(closed->events()[0]);
    ASSERT_TRUE(close && close->error());
    EXPECT_EQ(close->eventName(), "EVENT_DEVICE_CONN_CLOSE_1");
    EXPECT_FALSE(executor_->isAlive());
}

TEST_F(Ble, BluetoothOffClosesEveryOpenConnection) {
    addReader(kReaderId);
    addReader(kOtherId);
    auto closedA = std::make_shared<EventRecorder>(listenerThread_.handle());
    auto closedB = std::make_shared<EventRecorder>(listenerThread_.handle());
    auto a = NVDefaultDeviceExecutor::initWithConnector(connector(), NVBlueToothV100ConnParams(kReaderId), closedA);
    ASSERT_TRUE(a);
    auto b = NVDefaultDeviceExecutor::initWithConnector(connector(), NVBlueToothV100ConnParams(kOtherId), closedB);
    ASSERT_TRUE(b);
    radio_->powerOff();
    EXPECT_TRUE(closedWithin(*closedA)) << "no close event for the first reader";
    EXPECT_TRUE(closedWithin(*closedB)) << "no close event for the second reader";
    EXPECT_FALSE(a->isAlive());
    EXPECT_FALSE(b->isAlive());
    a->destroy();
    b->destroy();
}

TEST_F(Ble, AReaderReadyInTheThirdStepConnects) {
    auto device = addReader();
    device->setConnectDelay(1900ms);
    const auto start = platform::now();
    ErrorPtr error;
    auto connection = connector()->createWithParams(NVBlueToothV100ConnParams(kReaderId), 1, &error);
    ASSERT_TRUE(connection);
    EXPECT_GT(secondsSince(start), 1.6);
    EXPECT_LT(secondsSince(start), 2.4);
    connection->close(nullptr);
}

TEST(BleFirstUse, AConnectionBeforeTheFirstStateReportWaitsForIt) {
    platform::RunLoop::bindMainThread();
    VirtualTime time;
    ble::ScopedRadio radio;
    platform::store::ScopedSandbox sandbox;
    auto device = sim::MxBleReader::create(sim::MxReaderEmulator::create(), ble::Uuid::UUIDWithString(kReaderId));
    radio->add(device);
    radio->setLatency(100ms);  // the state reaches the new central well after 0.01 s
    auto central = NVCentralManager::create();
    NVCentralManager::installShared(central);
    NVBlueToothConnector connector(nullptr, std::make_shared<NVMXPayloadSerializer>(), central);
    ErrorPtr error;
    auto connection = connector.createWithParams(NVBlueToothV100ConnParams(kReaderId), 1, &error);
    EXPECT_TRUE(connection) << (error ? error->domain() : "");
    if (connection) connection->close(nullptr);
    NVCentralManager::installShared(nullptr);
    platform::runMainFor(300ms, 3min);
    platform::RunLoop::main().clear();
}

TEST_F(Ble, ARetrievalWhoseAnswerNeverComesEnds) {
    addReader();
    // The scan's reports of the reader land before the list is emptied: one still on its way
    // would list the reader again under the retrieval.
    ASSERT_TRUE(driveUntil([&] { return central_->blePeripheralArray().size() == 1; }))
        << "the reader was never listed";
    NVBluetoothHelper::stopScan();
    platform::runMainFor(1s);
    central_->clearPeripherals();
    central_->setRetrievesByIdentifiers(false);  // answered by callback on the central's queue
    radio_->setLatency(1h);                      // the answer cannot get through in time
    const auto start = platform::now();
    EXPECT_TRUE(central_->retrieveWithUUIDs({kReaderId}).empty());
    EXPECT_EQ(secondsSince(start), NVCentralManager::kRetrieveSeconds);
    radio_->setLatency(0ms);
    // Answered in time, the same retrieval lists the reader.
    EXPECT_EQ(central_->retrieveWithUUIDs({kReaderId}).size(), 1u);
}

TEST_F(Ble, TheListChangesWhileOthersReadIt) {
    addReader(kReaderId);
    addReader(kOtherId);
    radio_->setAdvertisingInterval(5ms);
    std::atomic<bool> done{false};
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < 200; ++i) {
            central_->resetScanning();
            std::this_thread::yield();
        }
        done = true;
        ++finished;
    });
    threads.emplace_back([&] {
        while (!done) {
            (void)NVBluetoothHelper::devices();
            (void)central_->retrieveWithUUIDs({kReaderId});
        }
        ++finished;
    });
    // The retrievals' waits end as time moves, which the main loop does.
    EXPECT_TRUE(driveUntil([&] { return finished.load() == 2; })) << "the threads never ended";
    for (auto& t : threads) t.join();
}

}  // namespace
}  // namespace mx::test
