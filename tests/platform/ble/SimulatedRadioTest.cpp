/*
 * Drives CentralManager against a simulated radio and fake devices, and checks the callbacks it
 * delivers through the shared Recorder. Each test gets a fixture with a virtual clock, a scoped
 * radio holding one named device, and a fresh recorder, then pumps the main run loop with waitFor,
 * runMainUntil or runMainFor until the expected lines appear. makeCentral and link bring a central
 * to powered on and a peripheral to a linked state with both characteristics found and
 * notifications on, then clear the recorder so each test sees only its own lines. Radio and device
 * settings inject power changes, lost or refused operations, fragmentation, latency and disconnect
 * codes.
 */
#include "platform/ble/SimulatedRadio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ble/CentralManager.h"
#include "platform/ble/testing/FakePeripheral.h"
#include "platform/core/Queue.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "platform/log/Capture.h"
#include "platform/text/Hex.h"
#include "tests/platform/ble/CentralRecorder.h"

namespace platform::ble {
namespace {

// The main service with a write and a notify characteristic, in full UUID form, so the recorder
// prints them as 8841 and 1E4D.
const Uuid kService = Uuid::UUIDWithString("49535343-FE7D-4AE5-8FA9-9FAFD205E455");
const Uuid kWrite = Uuid::UUIDWithString("49535343-8841-43F4-A8D4-ECBE34729BB3");
const Uuid kNotify = Uuid::UUIDWithString("49535343-1E4D-4BD9-BA61-23C647249616");
// Short UUID strings, which the recorder prints whole, as in "characteristics 2A27".
const Uuid kInfoService = Uuid::UUIDWithString("180A");
const Uuid kRevision = Uuid::UUIDWithString("2A27");

// Every device built here offers the same two services: the write characteristic takes both write
// types, the notify one only notifications, and the revision characteristic starts with the bytes
// '5' '0', which read back as "value 3530".
std::shared_ptr<FakePeripheral> makeDevice(const char* id, std::optional<std::string> name) {
    return std::make_shared<FakePeripheral>(
        Uuid::UUIDWithString(id), std::move(name),
        std::vector<ServiceSpec>{
            {kService, {{kWrite, kPropertyWrite | kPropertyWriteWithoutResponse, {}}, {kNotify, kPropertyNotify, {}}}},
            {kInfoService, {{kRevision, kPropertyRead, {'5', '0'}}}}});
}

class RadioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Binds the test thread as the main run loop, the thread that waitFor pumps and that the
        // recorder checks by default.
        RunLoop::bindMainThread();
        radio_->add(device_);
    }
    void TearDown() override { RunLoop::main().clear(); }

    bool waitFor(const std::string& event, int times = 1) {
        // Counts are cumulative since the last clear, so waiting again for a line already recorded
        // needs a higher times, as with the second "state powered on".
        return runMainUntil([&] { return recorder_->count(event) >= times; });
    }

    std::shared_ptr<CentralManager> makeCentral() {
        auto central = CentralManager::initWithDelegate(recorder_);
        // The central is handed back only once it has reported powered on, so callers can scan at
        // once.
        EXPECT_TRUE(waitFor("state powered on"));
        return central;
    }

    // A linked peripheral with both characteristics found and notifications on.
    std::shared_ptr<Peripheral> link(CentralManager& central) {
        // With no service filter the device is found whatever it offers; the tests expect each
        // simulated advertisement at -60.
        central.scanForPeripheralsWithServices(std::nullopt);
        EXPECT_TRUE(waitFor("discover RW00001234 -60"));
        auto peripheral = recorder_->lastFound();
        // Set before connecting so the peripheral callbacks that follow reach the recorder.
        peripheral->setDelegate(recorder_);
        central.stopScan();
        central.connectPeripheral(peripheral);
        EXPECT_TRUE(waitFor("connect RW00001234"));
        // Only the main service is asked for, so the count is 1; GattOperationsOverALink later
        // discovers all and sees 2.
        peripheral->discoverServices(std::vector<Uuid>{kService});
        EXPECT_TRUE(waitFor("services 1"));
        auto service = peripheral->services().at(0);
        // Two separate calls; the line naming both UUIDs appears only once the second has landed,
        // because the recorder lists the service's whole set.
        peripheral->discoverCharacteristics(std::vector<Uuid>{kWrite}, service);
        peripheral->discoverCharacteristics(std::vector<Uuid>{kNotify}, service);
        EXPECT_TRUE(waitFor("characteristics 8841 1E4D"));
        peripheral->setNotifyValue(true, characteristic(*peripheral, kNotify));
        EXPECT_TRUE(waitFor("notifying on ok"));
        // Callers start from an empty log, which the fragment test relies on when it compares the
        // whole list.
        recorder_->clear();
        return peripheral;
    }

    // Searches every discovered service; returns null when no discovered characteristic has the
    // UUID.
    static std::shared_ptr<Characteristic> characteristic(const Peripheral& p, const Uuid& uuid) {
        for (const auto& s : p.services())
            for (const auto& c : s->characteristics())
                if (c->UUID() == uuid) return c;
        return nullptr;
    }

    // Members are built in declaration order, so the clock scope exists before the radio, and
    // device_ and recorder_ exist before SetUp uses them.
    std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
    ScopedClock scopedClock_{clock_};
    ScopedRadio radio_;
    // The identifier and name that the expected lines "discover RW00001234 -60" and "connect
    // RW00001234" refer to.
    std::shared_ptr<FakePeripheral> device_ = makeDevice("6E400001-B5A3-F393-E0A9-E50E24DCCA9E", "RW00001234");
    std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
};

TEST_F(RadioTest, StateIsReportedAfterCreationAndOnEveryPowerChange) {
    auto central = CentralManager::initWithDelegate(recorder_);
    EXPECT_EQ(central->state(), ManagerState::unknown);  // nothing reported yet
    ASSERT_TRUE(waitFor("state powered on"));
    EXPECT_EQ(central->state(), ManagerState::poweredOn);

    radio_->powerOff();
    ASSERT_TRUE(waitFor("state powered off"));
    // A scan asked for while powered off is not started.
    central->scanForPeripheralsWithServices(std::nullopt);
    EXPECT_FALSE(central->isScanning());
    radio_->setState(ManagerState::unauthorized);
    ASSERT_TRUE(waitFor("state unauthorized"));
    radio_->powerOn();
    // The count is 2 because the powered-on line from creation is still recorded.
    ASSERT_TRUE(waitFor("state powered on", 2));
    EXPECT_TRUE(recorder_->allOnExpectedThread());
}

// A scan asked for as the central is made, before the radio has said whether it is on, waits
// for that report rather than being refused: it starts with it when the radio is on, is
// dropped when it is off, and a stop meanwhile ends it.
TEST_F(RadioTest, AScanAskedBeforeTheFirstReportWaitsForIt) {
    // Captures log output so the test can check the early scan was not logged as refused.
    log::Capture log;
    auto central = CentralManager::initWithDelegate(recorder_);
    central->scanForPeripheralsWithServices(std::nullopt);
    ASSERT_TRUE(waitFor("discover RW00001234 -60"));
    EXPECT_TRUE(central->isScanning());
    EXPECT_FALSE(log.contains("scan refused"));

    auto stopped = std::make_shared<Recorder>();
    auto second = CentralManager::initWithDelegate(stopped);
    // This scan is stopped before the central's first state report, so the powered-on report that
    // follows must not start it.
    second->scanForPeripheralsWithServices(std::nullopt);
    second->stopScan();
    // The radio is off when the third central is made, so its pending scan meets a powered-off
    // report and is dropped.
    radio_->powerOff();
    auto off = std::make_shared<Recorder>();
    auto third = CentralManager::initWithDelegate(off);
    third->scanForPeripheralsWithServices(std::nullopt);
    // Waits until both new centrals have their first report: powered on for the second, powered
    // off for the third.
    ASSERT_TRUE(
        runMainUntil([&] { return stopped->count("state powered on") + off->count("state powered off") == 2; }));
    radio_->powerOn();
    ASSERT_TRUE(runMainUntil([&] { return off->count("state powered on") == 1; }));
    // Powering on again does not revive the dropped scan; three seconds leave time for any
    // discovery to show up.
    runMainFor(std::chrono::seconds(3));
    EXPECT_EQ(stopped->count("discover RW00001234 -60"), 0);
    EXPECT_EQ(off->count("discover RW00001234 -60"), 0);
    EXPECT_FALSE(second->isScanning());
    EXPECT_FALSE(third->isScanning());
}

TEST_F(RadioTest, CallbacksRunOnTheQueueGivenAtCreation) {
    auto queue = std::make_shared<SerialQueue>("test.ble");
    // Replaced before the central exists, so every callback, the first state report included, is
    // checked against the queue.
    recorder_->onExpectedThread = [queue] { return queue->isCurrent(); };
    auto central = CentralManager::initWithDelegate(recorder_, queue);
    ASSERT_TRUE(waitFor("state powered on"));
    central->scanForPeripheralsWithServices(std::nullopt);
    ASSERT_TRUE(waitFor("discover RW00001234 -60"));
    EXPECT_TRUE(recorder_->allOnExpectedThread());
}

TEST_F(RadioTest, ScanReportsEachDeviceOnceUnlessDuplicatesAreAllowed) {
    auto unnamed = makeDevice("00000000-0000-0000-0000-0000000000B2", std::nullopt);
    // OTHER offers only the info service, so the filtered scan below leaves it out.
    auto other = std::make_shared<FakePeripheral>(Uuid::UUIDWithString("00000000-0000-0000-0000-0000000000B3"), "OTHER",
                                                  std::vector<ServiceSpec>{{kInfoService, {}}});
    radio_->add(unnamed);
    radio_->add(other);
    auto central = makeCentral();

    central->scanForPeripheralsWithServices(std::nullopt);
    ASSERT_TRUE(waitFor("discover OTHER -60"));
    // Five seconds with duplicates not allowed still leave one line per device.
    runMainFor(std::chrono::seconds(5));
    EXPECT_EQ(recorder_->count("discover RW00001234 -60"), 1);
    EXPECT_EQ(recorder_->count("discover - -60"), 1);  // a device without a name is reported too
    EXPECT_EQ(recorder_->count("discover OTHER -60"), 1);

    recorder_->clear();
    // The filter keeps devices offering kService: both makeDevice devices, named or not, but not
    // OTHER.
    central->scanForPeripheralsWithServices(std::vector<Uuid>{kService}, ScanOptions{true});
    runMainFor(std::chrono::milliseconds(2500));  // the first report and two repeats
    EXPECT_EQ(recorder_->count("discover RW00001234 -60"), 3);
    EXPECT_EQ(recorder_->count("discover - -60"), 3);
    EXPECT_EQ(recorder_->count("discover OTHER -60"), 0);  // not offering the service asked for

    central->stopScan();
    recorder_->clear();
    // A device added after stopScan produces no discover line.
    radio_->add(makeDevice("00000000-0000-0000-0000-0000000000B4", "LATE"));
    runMainFor(std::chrono::seconds(3));
    EXPECT_TRUE(recorder_->events().empty());
}

TEST_F(RadioTest, GattOperationsOverALink) {
    auto central = makeCentral();
    auto peripheral = link(*central);
    EXPECT_EQ(peripheral->state(), PeripheralState::connected);
    EXPECT_EQ(peripheral->identifier().UUIDString(), "6E400001-B5A3-F393-E0A9-E50E24DCCA9E");
    auto write = characteristic(*peripheral, kWrite);
    auto notify = characteristic(*peripheral, kNotify);
    EXPECT_TRUE(notify->isNotifying());

    peripheral->writeValue({0x01, 0x02}, write, WriteType::withResponse);
    peripheral->writeValue({0x03}, write, WriteType::withoutResponse);
    // Both writes were sent before the notification, and the device keeps them in sending order.
    device_->notify(kNotify, {0xAB, 0xCD});
    ASSERT_TRUE(waitFor("value ABCD"));
    EXPECT_EQ(notify->value(), (Bytes{0xAB, 0xCD}));
    ASSERT_EQ(device_->writes().size(), 2u);
    EXPECT_EQ(device_->writes()[0].data, (Bytes{0x01, 0x02}));
    EXPECT_EQ(device_->writes()[1].type, WriteType::withoutResponse);
    EXPECT_EQ(recorder_->count("written ok"), 1);  // only the write with response is confirmed

    // Reads, and operations the characteristic does not offer.
    peripheral->discoverServices(std::nullopt);
    // Discovering with no filter adds the info service, so the count goes from 1 to 2 and the test
    // takes it at index 1.
    ASSERT_TRUE(waitFor("services 2"));
    auto info = peripheral->services().at(1);
    peripheral->discoverCharacteristics(std::nullopt, info);
    ASSERT_TRUE(waitFor("characteristics 2A27"));
    auto revision = characteristic(*peripheral, kRevision);
    peripheral->readValueForCharacteristic(revision);
    // The bytes '5' and '0' are 0x35 and 0x30, printed as 3530.
    ASSERT_TRUE(waitFor("value 3530"));
    peripheral->writeValue({0x00}, revision, WriteType::withResponse);
    // The revision characteristic only offers reads: the write is answered with code 3, the same
    // code kAttributeWriteNotPermitted gives further down.
    ASSERT_TRUE(waitFor("written 3"));
    peripheral->setNotifyValue(true, revision);
    // Notifications asked of it are refused with code 6, and the line shows the unchanged off
    // state.
    ASSERT_TRUE(waitFor("notifying off 6"));

    // Switching notifications off stops the values.
    peripheral->setNotifyValue(false, notify);
    ASSERT_TRUE(waitFor("notifying off ok"));
    // Sent after notifications were switched off; a second of loop time passes without a value
    // line.
    device_->notify(kNotify, {0xEE});
    runMainFor(std::chrono::seconds(1));
    EXPECT_EQ(recorder_->count("value EE"), 0);
    EXPECT_TRUE(recorder_->allOnExpectedThread());
}

TEST_F(RadioTest, FaultsOfTheAir) {
    auto central = makeCentral();
    auto peripheral = link(*central);
    auto write = characteristic(*peripheral, kWrite);

    // Fragmentation and lost notifications.
    radio_->setNotificationFragment(4);
    device_->notify(kNotify, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    ASSERT_TRUE(waitFor("value 090A"));
    EXPECT_EQ(recorder_->events(), (std::vector<std::string>{"value 01020304", "value 05060708", "value 090A"}));
    // With zero, the one-byte notifications below arrive whole.
    radio_->setNotificationFragment(0);
    // Only the next notification is lost: 0x11 vanishes and 0x22 arrives.
    radio_->dropNotifications(1);
    device_->notify(kNotify, {0x11});
    device_->notify(kNotify, {0x22});
    ASSERT_TRUE(waitFor("value 22"));
    EXPECT_EQ(recorder_->count("value 11"), 0);

    // Refused, lost and held writes.
    recorder_->clear();
    // Only the next write is refused, with the error's code, which shows as 14.
    radio_->failWrites(1, attributeError(kAttributeUnlikelyError));
    peripheral->writeValue({0x01}, write, WriteType::withResponse);
    ASSERT_TRUE(waitFor("written 14"));
    // The dropped write and a write the device holds unconfirmed both leave the central waiting,
    // so 30 s pass with no second written line.
    radio_->dropWrites(1);
    peripheral->writeValue({0x02}, write, WriteType::withResponse);
    device_->setConfirmWrites(false);
    peripheral->writeValue({0x03}, write, WriteType::withResponse);
    runMainFor(std::chrono::seconds(30));
    EXPECT_EQ(recorder_->events(), std::vector<std::string>{"written 14"});
    ASSERT_EQ(device_->writes().size(), 1u);  // the refused and the lost write never reached the device
    EXPECT_EQ(device_->writes()[0].data, Bytes{0x03});
    // The held write is answered late, and its line carries that error's code, 3.
    device_->completeWrite(attributeError(kAttributeWriteNotPermitted));
    ASSERT_TRUE(waitFor("written 3"));

    // A refused notification switch leaves notifications as they were.
    radio_->refuseNotify(1, attributeError(kAttributeUnlikelyError));
    // The switch-off is refused, so the line still reads on, with code 14.
    peripheral->setNotifyValue(false, characteristic(*peripheral, kNotify));
    ASSERT_TRUE(waitFor("notifying on 14"));

    // Latency: results arrive that much later on the virtual clock.
    radio_->setLatency(std::chrono::milliseconds(300));
    // Read from the virtual clock just before the notification; the test expects the wait to end
    // exactly 300 ms later.
    Instant sent = clock_->now();
    device_->notify(kNotify, {0x33});
    ASSERT_TRUE(waitFor("value 33"));
    EXPECT_EQ(clock_->now() - sent, std::chrono::milliseconds(300));
}

TEST_F(RadioTest, LinksEndWithTheDevicesReasonCode) {
    auto central = makeCentral();
    // Each reason code the device gives comes through unchanged, 0 included, which prints
    // "disconnect 0" rather than "none".
    for (int code : {0, 6, 7, 10, 14}) {
        SCOPED_TRACE(code);
        auto peripheral = link(*central);
        device_->disconnect(code);
        ASSERT_TRUE(waitFor("disconnect " + std::to_string(code)));
        EXPECT_EQ(peripheral->state(), PeripheralState::disconnected);
        EXPECT_TRUE(peripheral->services().empty());  // found again on the next link
        // Cleared each round so the next link's waits start from an empty log.
        recorder_->clear();
    }
    auto peripheral = link(*central);
    // A cancel from the central reports no error.
    central->cancelPeripheralConnection(peripheral);
    ASSERT_TRUE(waitFor("disconnect none"));
    EXPECT_FALSE(device_->connected());

    // A lost cancel leaves the link up and the central uninformed; the next one ends it.
    recorder_->clear();
    peripheral = link(*central);
    // Only the next cancel is lost.
    radio_->dropCancels(1);
    central->cancelPeripheralConnection(peripheral);
    runMainFor(std::chrono::seconds(1));
    EXPECT_EQ(recorder_->count("disconnect none"), 0);
    EXPECT_TRUE(device_->connected());
    central->cancelPeripheralConnection(peripheral);
    ASSERT_TRUE(waitFor("disconnect none"));

    // A device that leaves the range drops its link as a time-out.
    recorder_->clear();
    peripheral = link(*central);
    radio_->remove(device_);
    // The code is 6, the same one the loop above passes by hand.
    ASSERT_TRUE(waitFor("disconnect 6"));
}

TEST_F(RadioTest, PowerOffDropsLinksWithoutADisconnectReport) {
    auto central = makeCentral();
    auto peripheral = link(*central);
    // Power off leaves the peripheral disconnected and the device unlinked, but only the state
    // line is reported.
    radio_->powerOff();
    ASSERT_TRUE(waitFor("state powered off"));
    EXPECT_EQ(peripheral->state(), PeripheralState::disconnected);
    EXPECT_FALSE(device_->connected());
    EXPECT_EQ(recorder_->count("disconnect none"), 0);
    radio_->powerOn();
    ASSERT_TRUE(waitFor("state powered on"));
    // The same peripheral object connects again once power returns.
    central->connectPeripheral(peripheral);
    ASSERT_TRUE(waitFor("connect RW00001234"));
}

TEST_F(RadioTest, ConnectionAttemptsWaitUntilCancelledOrRefused) {
    auto central = makeCentral();
    recorder_->clear();
    // Returns the peripheral at once, before any scan, already carrying the device's name.
    auto peripheral = central->retrievePeripheralsWithIdentifiers({device_->identifier()}).at(0);
    EXPECT_EQ(peripheral->name(), "RW00001234");
    peripheral->setDelegate(recorder_);

    // With a 20 s connect delay, the cancel at 10 s ends the attempt before it links, so the
    // device counts no connect.
    device_->setConnectDelay(std::chrono::seconds(20));
    central->connectPeripheral(peripheral);
    EXPECT_EQ(peripheral->state(), PeripheralState::connecting);
    runMainFor(std::chrono::seconds(10));
    central->cancelPeripheralConnection(peripheral);
    runMainFor(std::chrono::seconds(30));
    EXPECT_EQ(peripheral->state(), PeripheralState::disconnected);
    EXPECT_EQ(device_->connects(), 0);
    EXPECT_TRUE(recorder_->events().empty());  // an attempt that never linked ends without a report

    device_->setConnectDelay(Duration::zero());
    // A device refusing connections makes the attempt fail with code 10.
    device_->acceptConnections(false);
    central->connectPeripheral(peripheral);
    ASSERT_TRUE(waitFor("fail 10"));

    // A device out of range is connected when it comes back.
    device_->acceptConnections(true);
    radio_->remove(device_);
    // Issued while the device is out of range; it stays pending for 5 s and completes once the
    // device is added back.
    central->connectPeripheral(peripheral);
    runMainFor(std::chrono::seconds(5));
    EXPECT_EQ(recorder_->count("connect RW00001234"), 0);
    radio_->add(device_);
    ASSERT_TRUE(waitFor("connect RW00001234"));
}

TEST_F(RadioTest, RetrievalAnswersTheSameObjects) {
    auto central = makeCentral();
    central->scanForPeripheralsWithServices(std::nullopt);
    ASSERT_TRUE(waitFor("discover RW00001234 -60"));
    auto found = recorder_->lastFound();
    auto unknown = Uuid::UUIDWithString("00000000-0000-0000-0000-00000000FFFF");
    auto retrieved = central->retrievePeripheralsWithIdentifiers({unknown, device_->identifier()});
    // The unknown identifier is left out of the answer, not returned as an empty entry.
    ASSERT_EQ(retrieved.size(), 1u);
    // Compared as shared pointers, so retrieval must answer the very object discovery gave.
    EXPECT_EQ(retrieved[0], found);
    EXPECT_EQ(found->UUID(), "6E400001-B5A3-F393-E0A9-E50E24DCCA9E");

    // These forms answer through the delegate rather than by return value.
    central->retrievePeripherals({device_->identifier()});
    ASSERT_TRUE(waitFor("retrieved 1"));
    central->retrieveConnectedPeripherals();
    ASSERT_TRUE(waitFor("connected 0"));
    central->connectPeripheral(found);
    ASSERT_TRUE(waitFor("connect RW00001234"));
    central->retrieveConnectedPeripherals();
    ASSERT_TRUE(waitFor("connected 1"));
}

// A device never linked to this phone shows no older identifier; from its first link on it shows
// one, to the central that linked it and to a central that meets it later.
TEST_F(RadioTest, AnOlderIdentifierIsKnownFromTheFirstLinkOn) {
    device_->setLegacyUuid("");
    auto central = makeCentral();
    central->scanForPeripheralsWithServices(std::nullopt);
    ASSERT_TRUE(waitFor("discover RW00001234 -60"));
    auto found = recorder_->lastFound();
    EXPECT_EQ(found->UUID(), "");
    central->connectPeripheral(found);
    ASSERT_TRUE(waitFor("connect RW00001234"));
    // After the first link, the same object's UUID is the device identifier.
    EXPECT_EQ(found->UUID(), "6E400001-B5A3-F393-E0A9-E50E24DCCA9E");
    auto other = makeCentral();
    // A second central made after that link meets the device with the identifier already set.
    auto retrieved = other->retrievePeripheralsWithIdentifiers({device_->identifier()});
    ASSERT_EQ(retrieved.size(), 1u);
    EXPECT_EQ(retrieved[0]->UUID(), "6E400001-B5A3-F393-E0A9-E50E24DCCA9E");
}

TEST_F(RadioTest, OperationsFromManyThreadsReachTheDeviceWhole) {
    auto central = makeCentral();
    auto peripheral = link(*central);
    auto write = characteristic(*peripheral, kWrite);
    constexpr int kWriters = 8;
    std::atomic<int> done{0};
    // Eight tasks on the global queue each write three copies of their own index.
    for (int i = 0; i < kWriters; ++i)
        GlobalQueue::async([&, i] {
            peripheral->writeValue(Bytes(3, static_cast<std::uint8_t>(i)), write, WriteType::withResponse);
            ++done;
        });
    // Needs both every task returned and eight confirmations before checking what the device got.
    ASSERT_TRUE(runMainUntil([&] { return done == kWriters && recorder_->count("written ok") == kWriters; }));
    auto writes = device_->writes();
    ASSERT_EQ(writes.size(), static_cast<std::size_t>(kWriters));
    // Every write arrived as three equal bytes, so no write was mixed with another; the order
    // among writers is not checked.
    for (const auto& w : writes) EXPECT_EQ(w.data, Bytes(3, w.data[0]));
}

}  // namespace
}  // namespace platform::ble
