// The central over the BlueZ backend, against the stand-in bluetoothd on a private bus: the
// adapter's state, discovery, the link, GATT with both write types and notifications, BlueZ's
// errors, a link the device drops, and a bus without BlueZ.
#include "platform/ble/BluezRadio.h"

#include <gtest/gtest.h>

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

    // bluetoothd stops: Bluetooth reads as unsupported, with one log line.
    log::Capture capture;
    standIn_->stop();
    ASSERT_TRUE(waitFor("state unsupported"));
    EXPECT_TRUE(capture.contains("BlueZ left"));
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

}  // namespace
}  // namespace platform::ble
