// The central over the BlueZ backend, against the stand-in bluetoothd on a private bus: the
// adapter's state, discovery, the link, GATT with both write types and notifications, BlueZ's
// errors, a link the device drops, and a bus without BlueZ; what other programs send in BlueZ's
// name, signals of another shape, devices BlueZ hears no more (linked, or while being connected),
// a bus that goes away or a BlueZ that is handed on, a BlueZ the bus starts (read once), a
// bluetoothd that crashed started again for a search or a connection (one line a request when it
// cannot be), a connection that looks for the device a bluetoothd started afresh does not list,
// and a program that ends while BlueZ's signals arrive.
#include "platform/ble/BluezRadio.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ble/CentralManager.h"
#include "platform/ble/testing/FakePeripheral.h"
#include "platform/core/TestLoop.h"
#include "platform/dbus/testing/PrivateBus.h"
#include "platform/log/Capture.h"
#include "sim/readers/bluez/StandInBluez.h"
#include "tests/platform/ble/CentralRecorder.h"

namespace platform::ble {
namespace {

const Uuid kService = Uuid::UUIDWithString("49535343-FE7D-4AE5-8FA9-9FAFD205E455");
const Uuid kWrite = Uuid::UUIDWithString("49535343-8841-43F4-A8D4-ECBE34729BB3");
const Uuid kNotify = Uuid::UUIDWithString("49535343-1E4D-4BD9-BA61-23C647249616");
const Uuid kInfoService = Uuid::UUIDWithString("180A");
const Uuid kRevision = Uuid::UUIDWithString("2A27");
const Uuid kDeviceId = Uuid::UUIDWithString("6E400001-B5A3-F393-E0A9-E50E24DCCA9E");

class BluezRadioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RunLoop::bindMainThread();
        ASSERT_FALSE(bus_.address().empty()) << bus_.error();
    }
    void TearDown() override {
        Radio::install(nullptr);
        if (standIn_) standIn_->shutdown();
        RunLoop::main().clear();
    }

    // The stand-in with the device in range, and the backend installed for new centrals.
    void startBluez() {
        std::string error;
        standIn_ = sim::bluez::StandInBluez::start(bus_.address(), error);
        ASSERT_TRUE(standIn_) << error;
        standIn_->add(device_);
        installBackend();
    }
    void installBackend() {
        std::string error;
        BackendSettings settings{"bluez", "hci0", bus_.settings()};
        ASSERT_TRUE(ble::installBackend(settings, error)) << error;
    }

    bool waitFor(const std::string& event, int times = 1) {
        return runMainUntil([&] { return recorder_->count(event) >= times; });
    }

    // The central linked to the device, its services and characteristics discovered and the
    // notifying characteristic on.
    std::shared_ptr<Peripheral> linkUp(CentralManager& central) {
        central.scanForPeripheralsWithServices(std::vector<Uuid>{kService});
        EXPECT_TRUE(waitFor("discover RW00001234 -60"));
        auto peripheral = recorder_->lastFound();
        central.stopScan();
        peripheral->setDelegate(recorder_);
        central.connectPeripheral(peripheral);
        EXPECT_TRUE(waitFor("connect RW00001234"));
        peripheral->discoverServices(std::vector<Uuid>{kService});
        EXPECT_TRUE(waitFor("services 1"));
        peripheral->discoverCharacteristics(std::nullopt, peripheral->services().at(0));
        EXPECT_TRUE(waitFor("characteristics 8841 1E4D"));
        peripheral->setNotifyValue(true, characteristic(*peripheral, kNotify));
        EXPECT_TRUE(waitFor("notifying on ok"));
        return peripheral;
    }
    // BlueZ's object path of the device.
    static std::string devicePath() {
        std::string address = sim::bluez::StandInBluez::addressOf(kDeviceId);
        std::replace(address.begin(), address.end(), ':', '_');
        return "/org/bluez/hci0/dev_" + address;
    }

    // The discovery calls the running bluetoothd has had, in order (a bluetoothd started by the bus
    // for this look-up when none runs has had none).
    std::vector<std::string> discoveryCalls() {
        auto connection = sdbus::createSessionBusConnectionWithAddress(bus_.address());
        std::vector<sdbus::Struct<std::uint64_t, std::string, std::vector<sdbus::Variant>>> calls;
        sdbus::createProxy(*connection, "org.bluez", "/org/bluez/hci0")
            ->callMethod("GetCalls")
            .onInterface("org.freedesktop.DBus.Mock")
            .storeResultsTo(calls);
        std::vector<std::string> discovery;
        for (const auto& c : calls)
            if (std::get<1>(c).find("Discovery") != std::string::npos) discovery.push_back(std::get<1>(c));
        return discovery;
    }
    // Waits for the running bluetoothd's last discovery call to be a stop, and gives its calls.
    std::vector<std::string> discoveryOnceStopped() {
        std::vector<std::string> discovery;
        EXPECT_TRUE(runMainUntil([&] {
            discovery = discoveryCalls();
            return !discovery.empty() && discovery.back() == "StopDiscovery";
        })) << ::testing::PrintToString(discovery);
        return discovery;
    }
    // Stops the central's search and waits for bluetoothd to have had the stop, so that a test
    // that then ends bluetoothd ends it with no search of ours: a stop that reached the bus after
    // bluetoothd had gone would have the bus start the next one with it.
    void stopScanAndWait(CentralManager& central) {
        central.stopScan();
        discoveryOnceStopped();
    }

    static std::shared_ptr<Characteristic> characteristic(const Peripheral& p, const Uuid& uuid) {
        for (const auto& s : p.services())
            for (const auto& c : s->characteristics())
                if (c->UUID() == uuid) return c;
        return nullptr;
    }

    std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
    ScopedClock scopedClock_{clock_};
    dbus::testing::PrivateBus bus_;
    std::shared_ptr<sim::bluez::StandInBluez> standIn_;
    std::shared_ptr<FakePeripheral> device_ = std::make_shared<FakePeripheral>(
        kDeviceId, "RW00001234",
        std::vector<ServiceSpec>{
            {kService, {{kWrite, kPropertyWrite | kPropertyWriteWithoutResponse, {}}, {kNotify, kPropertyNotify, {}}}},
            {kInfoService, {{kRevision, kPropertyRead, {'5', '0'}}}}});
    std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
};

TEST_F(BluezRadioTest, DiscoveryLinkGattAndADropFromTheDevice) {
    startBluez();
    auto central = CentralManager::initWithDelegate(recorder_);
    ASSERT_TRUE(waitFor("state powered on"));

    // Discovery: low energy, the advertised name, services and RSSI; the identifier follows
    // the device's address.
    central->scanForPeripheralsWithServices(std::vector<Uuid>{kService});
    ASSERT_TRUE(waitFor("discover RW00001234 -60"));
    EXPECT_EQ(standIn_->discoveryTransport(), "le");
    auto peripheral = recorder_->lastFound();
    EXPECT_EQ(peripheral->identifier(), identifierForAddress(sim::bluez::StandInBluez::addressOf(kDeviceId)));
    EXPECT_EQ(peripheral->identifier().canonicalString().substr(24), "E50E24DCCA9E");
    central->stopScan();

    // The link, then the services and characteristics of BlueZ's tree.
    peripheral->setDelegate(recorder_);
    central->connectPeripheral(peripheral);
    ASSERT_TRUE(waitFor("connect RW00001234"));
    EXPECT_EQ(peripheral->state(), PeripheralState::connected);
    peripheral->discoverServices(std::nullopt);
    ASSERT_TRUE(waitFor("services 2"));
    for (const auto& service : peripheral->services()) peripheral->discoverCharacteristics(std::nullopt, service);
    ASSERT_TRUE(waitFor("characteristics 8841 1E4D"));
    ASSERT_TRUE(waitFor("characteristics 2A27"));
    auto write = characteristic(*peripheral, kWrite);
    auto notify = characteristic(*peripheral, kNotify);
    auto revision = characteristic(*peripheral, kRevision);
    EXPECT_EQ(write->properties(), kPropertyWrite | kPropertyWriteWithoutResponse);
    EXPECT_EQ(notify->properties(), kPropertyNotify);
    EXPECT_EQ(peripheral->maximumWriteValueLength(WriteType::withoutResponse), 20u);

    // A read, both kinds of write, notifications on and a value the device sends.
    peripheral->readValueForCharacteristic(revision);
    ASSERT_TRUE(waitFor("value 3530"));
    peripheral->setNotifyValue(true, notify);
    ASSERT_TRUE(waitFor("notifying on ok"));
    peripheral->writeValue({0x01, 0x02}, write, WriteType::withResponse);
    ASSERT_TRUE(waitFor("written ok"));
    peripheral->writeValue({0x03}, write, WriteType::withoutResponse);
    ASSERT_TRUE(runMainUntil([&] { return device_->writes().size() == 2; }));
    EXPECT_EQ(device_->writes()[0].type, WriteType::withResponse);
    EXPECT_EQ(device_->writes()[1].type, WriteType::withoutResponse);
    EXPECT_EQ(device_->writes()[1].data, (Bytes{0x03}));
    device_->notify(kNotify, {0xAB, 0xCD});
    ASSERT_TRUE(waitFor("value ABCD"));

    // BlueZ's refusals become the central's errors.
    device_->failNextWrite(attributeError(kAttributeWriteNotPermitted));
    peripheral->writeValue({0x04}, write, WriteType::withResponse);
    ASSERT_TRUE(waitFor("written 3"));
    peripheral->setNotifyValue(true, write);  // no notify property: refused before BlueZ
    ASSERT_TRUE(waitFor("notifying off 6"));
    for (const char* call : {"StartDiscovery", "Connect", "ReadValue", "StartNotify", "WriteValue request",
                             "WriteValue command", "StopDiscovery"}) {
        auto calls = standIn_->calls();
        EXPECT_NE(std::find(calls.begin(), calls.end(), call), calls.end()) << call;
    }

    // The device drops the link: the central hears of it with the peripheral's code, and the
    // services are gone.
    device_->disconnect(kDisconnectPeripheralDisconnected);
    ASSERT_TRUE(waitFor("disconnect 7"));
    EXPECT_EQ(peripheral->state(), PeripheralState::disconnected);
    EXPECT_TRUE(peripheral->services().empty());

    // Linked again and cancelled by the central: a report without error.
    central->connectPeripheral(peripheral);
    ASSERT_TRUE(waitFor("connect RW00001234", 2));
    EXPECT_EQ(central->retrievePeripheralsWithIdentifiers({peripheral->identifier()}).at(0), peripheral);
    central->cancelPeripheralConnection(peripheral);
    ASSERT_TRUE(waitFor("disconnect none"));
    EXPECT_TRUE(recorder_->allOnExpectedThread());
}

TEST_F(BluezRadioTest, TheAdapterPowerIsTheCentralState) {
    startBluez();
    auto central = CentralManager::initWithDelegate(recorder_);
    ASSERT_TRUE(waitFor("state powered on"));
    standIn_->setPowered(false);
    ASSERT_TRUE(waitFor("state powered off"));
    central->scanForPeripheralsWithServices(std::nullopt);
    EXPECT_FALSE(central->isScanning());
    standIn_->setPowered(true);
    ASSERT_TRUE(waitFor("state powered on", 2));

    // bluetoothd stops: Bluetooth reads as off, with one log line.
    log::Capture capture;
    standIn_->stop();
    ASSERT_TRUE(waitFor("state powered off", 2));
    EXPECT_TRUE(capture.contains("BlueZ left"));

    // bluetoothd comes back: the central follows it.
    standIn_->shutdown();
    std::string error;
    standIn_ = sim::bluez::StandInBluez::start(bus_.address(), error);
    ASSERT_TRUE(standIn_) << error;
    ASSERT_TRUE(waitFor("state powered on", 3));
}

TEST_F(BluezRadioTest, WithoutBluezTheCentralIsUnsupportedAndNothingHangs) {
    log::Capture capture;
    installBackend();
    auto central = CentralManager::initWithDelegate(recorder_);
    ASSERT_TRUE(waitFor("state unsupported"));
    EXPECT_TRUE(capture.contains("BlueZ is not available"));
    central->scanForPeripheralsWithServices(std::nullopt);
    EXPECT_FALSE(central->isScanning());

    // No bus at all: the same.
    std::string error;
    ASSERT_TRUE(ble::installBackend({"bluez", "hci0", {dbus::BusKind::system, "unix:path=/nonexistent/bus"}}, error));
    auto recorder = std::make_shared<Recorder>();
    auto another = CentralManager::initWithDelegate(recorder);
    ASSERT_TRUE(runMainUntil([&] { return recorder->count("state unsupported") == 1; }));
    EXPECT_TRUE(capture.contains("no bus socket at /nonexistent/bus"));
    EXPECT_NE(Radio::current()->name().find("unreachable"), std::string::npos);
    EXPECT_FALSE(ble::installBackend({"radio", "hci0", {}}, error));
    EXPECT_NE(error.find("unknown BLE backend"), std::string::npos);
}

TEST_F(BluezRadioTest, OnlyBluezIsBelievedAndASignalOfAnotherShapeCostsItselfOnly) {
    startBluez();
    auto central = CentralManager::initWithDelegate(recorder_);
    ASSERT_TRUE(waitFor("state powered on"));
    auto peripheral = linkUp(*central);

    // Another program says, in BlueZ's name, that the adapter is off, the link down and a value came.
    using Properties = std::map<std::string, sdbus::Variant>;
    dbus::testing::Client other(bus_.address());
    auto changed = [](const char* interface, Properties properties) {
        return [interface, properties](sdbus::Signal& s) {
            s << std::string(interface) << properties << std::vector<std::string>{};
        };
    };
    other.spoof("/org/bluez/hci0", "org.freedesktop.DBus.Properties", "PropertiesChanged",
                changed("org.bluez.Adapter1", {{"Powered", sdbus::Variant(false)}}));
    other.spoof(devicePath(), "org.freedesktop.DBus.Properties", "PropertiesChanged",
                changed("org.bluez.Device1", {{"Connected", sdbus::Variant(false)}}));
    other.spoof(
        devicePath() + "/service0010/char0002", "org.freedesktop.DBus.Properties", "PropertiesChanged",
        changed("org.bluez.GattCharacteristic1", {{"Value", sdbus::Variant(std::vector<std::uint8_t>{0x66, 0x66})}}));

    // BlueZ itself sends signals of another shape: each is dropped with a line.
    log::Capture capture;
    standIn_->sendMalformed();

    // What BlueZ sends next still arrives, in order after all of the above, and calls are answered.
    device_->notify(kNotify, {0xAB, 0xCD});
    ASSERT_TRUE(waitFor("value ABCD"));
    peripheral->writeValue({0x01}, characteristic(*peripheral, kWrite), WriteType::withResponse);
    ASSERT_TRUE(waitFor("written ok"));
    EXPECT_EQ(recorder_->count("state powered off"), 0);
    EXPECT_EQ(recorder_->count("disconnect 7"), 0);
    EXPECT_EQ(recorder_->count("value 6666"), 0);
    EXPECT_EQ(peripheral->state(), PeripheralState::connected);
    EXPECT_TRUE(capture.contains("a message of another shape than expected was dropped"));
}

TEST_F(BluezRadioTest, ABusThatGoesAwayOrBluezHandedOnPowersTheCentralOff) {
    for (bool handedOn : {true, false}) {
        SCOPED_TRACE(handedOn ? "BlueZ handed on" : "the bus goes");
        recorder_ = std::make_shared<Recorder>();
        if (!standIn_) startBluez();
        auto central = CentralManager::initWithDelegate(recorder_);
        ASSERT_TRUE(waitFor("state powered on"));
        auto peripheral = linkUp(*central);
        central->scanForPeripheralsWithServices(std::nullopt);

        log::Capture capture;
        if (handedOn) {
            // Another bluetoothd waits for the name and gets it straight from this one: the links
            // on the old one end, and the central follows the new one's adapter.
            std::string error;
            auto successor = sim::bluez::StandInBluez::start(bus_.address(), error, "hci0", true);
            ASSERT_TRUE(successor) << error;
            standIn_->stop();
            ASSERT_TRUE(waitFor("state powered on", 2));
            EXPECT_EQ(recorder_->count("state powered off"), 1);
            EXPECT_TRUE(capture.contains("BlueZ left"));
            standIn_->radio().remove(device_);
            standIn_->shutdown();
            standIn_ = successor;
            standIn_->add(device_);
        } else {
            bus_.stopDaemon();
            ASSERT_TRUE(waitFor("state powered off"));
            EXPECT_TRUE(capture.contains("Bluetooth reads as off"));
        }
        EXPECT_EQ(peripheral->state(), PeripheralState::disconnected);
        EXPECT_FALSE(central->isScanning());
    }
}

TEST_F(BluezRadioTest, ADeviceRemovedWhileItsConnectIsPendingFailsThatConnectAtOnceAndOnlyThat) {
    startBluez();
    auto central = CentralManager::initWithDelegate(recorder_);
    ASSERT_TRUE(waitFor("state powered on"));
    central->scanForPeripheralsWithServices(std::vector<Uuid>{kService});
    ASSERT_TRUE(waitFor("discover RW00001234 -60"));
    auto peripheral = recorder_->lastFound();
    central->stopScan();

    // bluetoothd takes Connect and never answers it, then removes the device: the attempt fails
    // then, long before Connect's time-out.
    standIn_->holdConnects();
    central->connectPeripheral(peripheral);
    ASSERT_TRUE(runMainUntil([&] { return standIn_->heldConnects() == 1; }));
    standIn_->forget(kDeviceId);
    ASSERT_TRUE(runMainUntil([&] { return recorder_->count("fail 10") == 1; }, {std::chrono::seconds(30)}));
    EXPECT_EQ(peripheral->state(), PeripheralState::disconnected);
    EXPECT_EQ(recorder_->count("connect RW00001234"), 0);

    // The device is heard again and connected again; the first Connect's failure comes late,
    // then the second Connect goes ahead: the late reply ended nothing but its own attempt.
    central->scanForPeripheralsWithServices(std::vector<Uuid>{kService});
    ASSERT_TRUE(waitFor("discover RW00001234 -60", 2));
    central->stopScan();
    central->connectPeripheral(peripheral);
    ASSERT_TRUE(runMainUntil([&] { return standIn_->heldConnects() == 2; }));
    standIn_->releaseConnect("org.bluez.Error.Failed");
    standIn_->releaseConnect();
    ASSERT_TRUE(waitFor("connect RW00001234"));
    EXPECT_EQ(recorder_->count("fail 10"), 1);
    EXPECT_EQ(peripheral->state(), PeripheralState::connected);
}

TEST_F(BluezRadioTest, BluezStartedByTheBusIsReadOnce) {
    // bluetoothd (python3-dbusmock's) started by the bus for the first call, with no adapter yet.
    ASSERT_TRUE(bus_.activatableTemplate("bluez5", "org.bluez", "{}")) << bus_.error();
    log::Capture capture;
    installBackend();
    auto central = CentralManager::initWithDelegate(recorder_);
    ASSERT_TRUE(waitFor("state unsupported"));
    // The adapter comes: BlueZ sends it after answering whatever it was asked before.
    auto connection = sdbus::createSessionBusConnectionWithAddress(bus_.address());
    sdbus::createProxy(*connection, "org.bluez", "/")
        ->callMethod("AddAdapter")
        .onInterface("org.bluez.Mock")
        .withArguments(std::string("hci0"), std::string("till"));
    ASSERT_TRUE(waitFor("state powered on"));
    auto lines = capture.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("BlueZ has no adapter") != std::string::npos; }),
              1)
        << ::testing::PrintToString(lines);
}

TEST_F(BluezRadioTest, ABluetoothdThatCrashedIsStartedAgainForASearchOrAConnection) {
    // bluetoothd started by the bus, with the reader in range.
    ASSERT_TRUE(bus_.activatableTemplate(MPOS_TEST_SERVICES "/bluetoothd.py", "org.bluez",
                                         R"({"devices": [["00:00:00:00:A0:A0", "RW00001234"]]})"))
        << bus_.error();
    log::Capture capture;
    installBackend();
    auto central = CentralManager::initWithDelegate(recorder_);
    ASSERT_TRUE(waitFor("state powered on"));
    auto count = [&](const std::string& text) {
        auto lines = capture.lines();
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    auto asked = [&] { return count("is asked to start it"); };

    // bluetoothd dies; a search has the bus start it again, and finds the reader.
    bus_.stopMocks();
    ASSERT_TRUE(waitFor("state powered off"));
    central->scanForPeripheralsWithServices(std::nullopt);
    ASSERT_TRUE(waitFor("discover RW00001234 -79"));
    EXPECT_TRUE(central->isScanning());
    EXPECT_EQ(asked(), 1);
    auto peripheral = recorder_->lastFound();
    stopScanAndWait(*central);

    // It dies again; a connection has it started again, and links.
    bus_.stopMocks();
    ASSERT_TRUE(waitFor("state powered off", 2));
    central->connectPeripheral(peripheral);
    ASSERT_TRUE(waitFor("connect RW00001234"));
    EXPECT_EQ(peripheral->state(), PeripheralState::connected);
    EXPECT_EQ(asked(), 2);

    // It dies, and the bus cannot start it any more: each search asks once, and nothing asks again.
    // Each says so in one line (Bluetooth reads as off, as the central does).
    bus_.stopMocks();
    ASSERT_TRUE(waitFor("state powered off", 3));
    ASSERT_TRUE(bus_.activatableTemplate(MPOS_TEST_SERVICES "/no-such-service.py", "org.bluez", "{}")) << bus_.error();
    const std::size_t before = capture.records().size();
    auto said = [&] {
        std::vector<std::string> lines;
        auto records = capture.records();
        for (std::size_t i = before; i < records.size(); ++i)
            if (records[i].module == "ble" && records[i].level >= log::Level::info) lines.push_back(records[i].message);
        return lines;
    };
    for (int search = 1; search <= 2; ++search) {
        central->scanForPeripheralsWithServices(std::nullopt);
        ASSERT_TRUE(runMainUntil([&] { return count("asked while BlueZ was away is dropped") == search; }));
        runMainFor(std::chrono::minutes(1));
        EXPECT_EQ(asked(), 2 + search);
        EXPECT_FALSE(central->isScanning());
        EXPECT_EQ(central->state(), ManagerState::poweredOff);
        auto lines = said();
        EXPECT_EQ(lines.size(), std::size_t(search)) << ::testing::PrintToString(lines);
        for (const auto& line : lines) {
            EXPECT_NE(line.find("Bluetooth is still powered off"), std::string::npos) << line;
            EXPECT_EQ(line.find("unsupported"), std::string::npos) << line;
        }
    }
}

TEST_F(BluezRadioTest, AConnectionLooksForTheReaderABluetoothdStartedAfreshDoesNotList) {
    // A search found the reader; bluetoothd crashes, and a connection to the reader has the bus
    // start it again. The new bluetoothd lists only what it hears since: the connection looks for
    // the reader, and links once it is heard; out of range, it fails once, at a connection's
    // time-out. Either way the discovery ends.
    for (bool inRange : {true, false}) {
        SCOPED_TRACE(inRange ? "in range" : "out of range");
        auto template_ = [&](bool heard) {
            return bus_.activatableTemplate(MPOS_TEST_SERVICES "/bluetoothd.py", "org.bluez",
                                            heard ? R"({"heard": [["00:00:00:00:A0:A0", "RW00001234"]]})" : "{}");
        };
        ASSERT_TRUE(template_(true)) << bus_.error();
        auto recorder = std::make_shared<Recorder>();
        installBackend();
        auto central = CentralManager::initWithDelegate(recorder);
        ASSERT_TRUE(runMainUntil([&] { return recorder->count("state powered on") == 1; }));
        central->scanForPeripheralsWithServices(std::nullopt);
        ASSERT_TRUE(runMainUntil([&] { return recorder->count("discover RW00001234 -79") == 1; }));
        auto peripheral = recorder->lastFound();
        stopScanAndWait(*central);

        if (!inRange) ASSERT_TRUE(template_(false)) << bus_.error();
        bus_.stopMocks();
        ASSERT_TRUE(runMainUntil([&] { return recorder->count("state powered off") == 1; }));
        central->connectPeripheral(peripheral);
        if (inRange) {
            ASSERT_TRUE(runMainUntil([&] { return recorder->count("connect RW00001234") == 1; }));
            EXPECT_EQ(peripheral->state(), PeripheralState::connected);
        } else {
            ASSERT_TRUE(runMainUntil([&] { return recorder->count("fail 6") == 1; }));
            runMainFor(std::chrono::minutes(2));
            EXPECT_EQ(recorder->count("fail 6"), 1);
            EXPECT_EQ(peripheral->state(), PeripheralState::disconnected);
        }
        // The new bluetoothd's discovery was started for the connection, and stopped.
        EXPECT_EQ(discoveryOnceStopped(),
                  (std::vector<std::string>{"SetDiscoveryFilter", "StartDiscovery", "StopDiscovery"}));
        central.reset();
        Radio::install(nullptr);
        bus_.stopMocks();
        ASSERT_TRUE(runMainUntil([&] { return !bus_.hasOwner("org.bluez"); }));
    }
}

TEST_F(BluezRadioTest, DevicesBluezHearsNoMoreAreNotFound) {
    auto device = [](const char* address, const char* name) {
        return std::make_shared<FakePeripheral>(Uuid::UUIDWithString(std::string("6E400001-B5A3-F393-E0A9-") + address),
                                                name,
                                                std::vector<ServiceSpec>{{kService, {{kWrite, kPropertyWrite, {}}}}});
    };
    auto second = device("00000000B0B0", "RW00005678");
    auto third = device("00000000C0C0", "RW00009012");
    startBluez();
    standIn_->add(second);
    auto search = CentralManager::initWithDelegate(recorder_);
    auto keeper = std::make_shared<Recorder>();
    auto keeping = CentralManager::initWithDelegate(keeper);
    ASSERT_TRUE(waitFor("state powered on"));
    ASSERT_TRUE(runMainUntil([&] { return keeper->count("state powered on") == 1; }));

    // BlueZ removes a device it no longer hears while another search keeps its discovery on:
    // the next search does not find it.
    keeping->scanForPeripheralsWithServices(std::nullopt);
    search->scanForPeripheralsWithServices(std::nullopt);
    ASSERT_TRUE(waitFor("discover RW00001234 -60"));
    ASSERT_TRUE(waitFor("discover RW00005678 -60"));
    search->stopScan();
    standIn_->radio().remove(device_);
    standIn_->forget(kDeviceId);
    dbus::testing::Client client(bus_.address());
    client.settle();  // the backend has taken in what bluetoothd sent
    search->scanForPeripheralsWithServices(std::nullopt);
    ASSERT_TRUE(waitFor("discover RW00005678 -60", 2));
    EXPECT_EQ(recorder_->count("discover RW00001234 -60"), 1);

    // Discovery ends: BlueZ invalidates the RSSI of what it heard. A device switched off
    // meanwhile is not found by the next search; one that advertises is.
    search->stopScan();
    keeping->stopScan();
    ASSERT_TRUE(runMainUntil([&] { return !standIn_->discovering(); }));
    standIn_->sync();  // its RSSI invalidations are out
    client.settle();
    standIn_->radio().remove(second);
    standIn_->add(third);
    search->scanForPeripheralsWithServices(std::nullopt);
    ASSERT_TRUE(waitFor("discover RW00009012 -60"));
    EXPECT_EQ(recorder_->count("discover RW00005678 -60"), 2);
}

// Runs the program that ends while BlueZ's signals arrive, until it has found the device; then
// `meanwhile` runs, the program is told to end and its exit status is returned.
int endWhileSignalsArrive(const std::string& address, const std::function<void()>& meanwhile) {
    int input[2], output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    std::string program = MPOS_BLUEZ_EXIT_PROGRAM;
    char* argv[] = {program.data(), const_cast<char*>(address.c_str()), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    close(output[1]);
    if (spawned != 0) return -1;
    // "found" comes once the program's search has found the device.
    std::string said;
    pollfd p{output[0], POLLIN, 0};
    while (said.find('\n') == std::string::npos && poll(&p, 1, 60'000) > 0) {
        char buffer[64];
        ssize_t n = read(output[0], buffer, sizeof buffer);
        if (n <= 0) break;
        said.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(said, "found\n");
    meanwhile();
    if (write(input[1], "\n", 1) != 1) ADD_FAILURE() << "the program's input is closed";
    close(input[1]);
    close(output[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

TEST_F(BluezRadioTest, AProgramEndsCleanlyWhileBluezSignalsArrive) {
    startBluez();
    // A stream of RSSI changes runs on while the program ends during a search; then it ends after
    // its bus went away.
    auto storm = [&] {
        for (int i = 0; i < 1000; ++i) standIn_->heard(kDeviceId, -40 - i % 40);
    };
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        int status = endWhileSignalsArrive(bus_.address(), storm);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    int status = endWhileSignalsArrive(bus_.address(), [&] {
        standIn_->shutdown();
        bus_.stopDaemon();
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace platform::ble
