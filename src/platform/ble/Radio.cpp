// The installed radio and the radios' access to the central's objects.
#include "platform/ble/Radio.h"

#include <mutex>

#include "platform/ble/CentralManager.h"
#include "platform/ble/SimulatedRadio.h"
#include "platform/log/Log.h"

namespace platform::ble {
namespace {

// Guards gBackend, since current and install may be called from any thread.
std::mutex gBackendMutex;
std::shared_ptr<Radio> gBackend;

}  // namespace

// The lock covers only the check, so SimulatedRadio::current, which takes its own lock, runs
// outside it. With nothing installed, every call returns whatever simulated radio is installed
// there.
std::shared_ptr<Radio> Radio::current() {
    {
        std::lock_guard lock(gBackendMutex);
        if (gBackend) return gBackend;
    }
    return SimulatedRadio::current();
}

void Radio::install(std::shared_ptr<Radio> radio) {
    std::lock_guard lock(gBackendMutex);
    gBackend = std::move(radio);
}

// The default for radios that cannot start their service: the request ends here as a single
// warning that names the central's current state.
void Radio::scanWhileOff(const std::shared_ptr<CentralManager>& central, std::optional<std::vector<Uuid>>,
                         ScanOptions) {
    logRefused("scan", central->state());
}

void Radio::connectWhileOff(const std::shared_ptr<CentralManager>& central, const std::shared_ptr<Peripheral>&) {
    logRefused("connection", central->state());
}

void Radio::logRefused(const char* what, ManagerState state) {
    log::warning("ble") << what << " refused: the radio is " << managerStateName(state);
}

// Gives derived radios one route onto the central's callback queue.
void Radio::postToCentral(const std::shared_ptr<CentralManager>& central, std::function<void()> task) {
    central->post(std::move(task));
}

void Radio::setCentralState(CentralManager& central, ManagerState state) { central.stateReported(state); }

// Stores the flag directly, without going through any queue.
void Radio::setScanning(CentralManager& central, bool scanning) { central.scanning_.store(scanning); }

std::shared_ptr<Peripheral> Radio::peripheralFor(CentralManager& central, const Uuid& identifier,
                                                 const std::string& legacyUuid) {
    return central.peripheralFor(identifier, legacyUuid);
}

// Unlike peripheralFor, this only looks up. It returns null for an identifier the central has
// never seen and creates nothing, under the central's mutex that guards peripherals_.
std::shared_ptr<Peripheral> Radio::knownPeripheral(CentralManager& central, const Uuid& identifier) {
    std::lock_guard lock(central.mutex_);
    auto it = central.peripherals_.find(identifier);
    return it == central.peripherals_.end() ? nullptr : it->second;
}

void Radio::setPeripheralState(Peripheral& peripheral, PeripheralState state) { peripheral.setState(state); }

// Stored under the peripheral's own mutex.
void Radio::setMaximumWriteLength(Peripheral& peripheral, std::size_t bytes) {
    std::lock_guard lock(peripheral.mutex_);
    peripheral.maximumWithoutResponse_ = bytes;
}

std::shared_ptr<Service> Radio::addService(Peripheral& peripheral, const Uuid& uuid) {
    return peripheral.addService(uuid);
}

void Radio::clearServices(Peripheral& peripheral) { peripheral.clearServices(); }

std::shared_ptr<Characteristic> Radio::findCharacteristic(const Peripheral& peripheral, const Uuid& uuid) {
    return peripheral.findCharacteristic(uuid);
}

std::shared_ptr<Characteristic> Radio::addCharacteristic(const std::shared_ptr<Service>& service, const Uuid& uuid,
                                                         std::uint8_t properties) {
    // Service::add takes the owning pointer as well as the object, so the same service is passed
    // twice.
    return service->add(service, uuid, properties);
}

void Radio::setValue(Characteristic& characteristic, Bytes value) { characteristic.setValue(std::move(value)); }

void Radio::setNotifying(Characteristic& characteristic, bool notifying) { characteristic.setNotifying(notifying); }

}  // namespace platform::ble
