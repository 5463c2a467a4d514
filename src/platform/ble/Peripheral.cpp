// Remote peripherals: identity and GATT operations, carried out by the radio.
#include "platform/ble/Peripheral.h"

#include "platform/ble/CentralManager.h"
#include "platform/ble/Radio.h"

namespace platform::ble {

Peripheral::Peripheral(Uuid identifier, std::string legacyUuid, std::weak_ptr<CentralManager> central)
    : identifier_(identifier), central_(std::move(central)), legacyUuid_(std::move(legacyUuid)) {}

std::string Peripheral::UUID() const {
    std::lock_guard lock(mutex_);
    return legacyUuid_;
}

void Peripheral::setUUID(std::string legacyUuid) {
    std::lock_guard lock(mutex_);
    legacyUuid_ = std::move(legacyUuid);
}

std::optional<std::string> Peripheral::name() const {
    std::lock_guard lock(mutex_);
    return name_;
}

void Peripheral::setName(std::optional<std::string> name) {
    std::lock_guard lock(mutex_);
    name_ = std::move(name);
}

PeripheralState Peripheral::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

void Peripheral::setState(PeripheralState state) {
    std::lock_guard lock(mutex_);
    state_ = state;
}

std::string Peripheral::description() const {
    std::lock_guard lock(mutex_);
    // Falls back to "no name" when the peripheral has not reported a name.
    return identifier_.canonicalString() + " (" + name_.value_or("no name") + ")";
}

std::shared_ptr<PeripheralDelegate> Peripheral::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

void Peripheral::setDelegate(std::weak_ptr<PeripheralDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

std::vector<std::shared_ptr<Service>> Peripheral::services() const {
    std::lock_guard lock(mutex_);
    return services_;
}

std::shared_ptr<Service> Peripheral::addService(const Uuid& uuid) {
    std::lock_guard lock(mutex_);
    // A UUID already listed returns the existing service, so repeated discoveries keep the same
    // objects.
    for (const auto& s : services_)
        if (s->UUID() == uuid) return s;
    // weak_from_this is empty unless the peripheral is owned by a shared_ptr, as the one made by
    // CentralManager::peripheralFor is.
    services_.push_back(std::make_shared<Service>(uuid, weak_from_this()));
    return services_.back();
}

std::shared_ptr<Characteristic> Peripheral::findCharacteristic(const Uuid& uuid) const {
    // The search runs over a copy from services(), so the peripheral's lock is not held while each
    // service takes its own. When two services share a characteristic UUID, the one in the earlier
    // service wins.
    for (const auto& service : services())
        if (auto c = service->find(uuid)) return c;
    return nullptr;
}

void Peripheral::clearServices() {
    std::lock_guard lock(mutex_);
    // Objects callers still hold stay valid, but they can no longer be found through this
    // peripheral.
    services_.clear();
}

std::size_t Peripheral::maximumWriteValueLength(WriteType type) const {
    // With response the answer is a fixed 512 and needs no lock. Without response it is the stored
    // value, which starts at 20.
    if (type == WriteType::withResponse) return 512;
    std::lock_guard lock(mutex_);
    return maximumWithoutResponse_;
}

void Peripheral::discoverServices(std::optional<std::vector<Uuid>> serviceUUIDs) {
    // Once the central is gone this does nothing, and no delegate callback follows.
    if (auto central = central_.lock()) central->radio_->discoverServices(shared_from_this(), std::move(serviceUUIDs));
}

void Peripheral::discoverCharacteristics(std::optional<std::vector<Uuid>> characteristicUUIDs,
                                         const std::shared_ptr<Service>& service) {
    // A null service is dropped before the central is looked up.
    if (!service) return;
    if (auto central = central_.lock())
        central->radio_->discoverCharacteristics(shared_from_this(), service, std::move(characteristicUUIDs));
}

void Peripheral::readValueForCharacteristic(const std::shared_ptr<Characteristic>& characteristic) {
    if (!characteristic) return;
    // shared_from_this requires the peripheral to be owned by a shared_ptr when an operation is
    // called.
    if (auto central = central_.lock()) central->radio_->read(shared_from_this(), characteristic);
}

void Peripheral::writeValue(Bytes data, const std::shared_ptr<Characteristic>& characteristic, WriteType type) {
    if (!characteristic) return;
    if (auto central = central_.lock())
        central->radio_->write(shared_from_this(), characteristic, std::move(data), type);
}

void Peripheral::setNotifyValue(bool enabled, const std::shared_ptr<Characteristic>& characteristic) {
    if (!characteristic) return;
    if (auto central = central_.lock()) central->radio_->setNotify(shared_from_this(), characteristic, enabled);
}

}  // namespace platform::ble
