// Emulated peripherals: identity, advertisement and the actions that go out over the radio.
#include "platform/ble/PeripheralServer.h"

#include "platform/ble/SimulatedRadio.h"

namespace platform::ble {

// legacyUuid_ starts as the identifier's canonical text. setLegacyUuid("") gives the empty value
// that SimulatedRadio::linkUp fills with that same text on the first link. services_ is const
// after construction, so services() and onRead read it without the mutex.
PeripheralServer::PeripheralServer(Uuid identifier, std::optional<std::string> name, std::vector<ServiceSpec> services)
    : identifier_(identifier),
      services_(std::move(services)),
      name_(std::move(name)),
      legacyUuid_(identifier.canonicalString()) {}

std::optional<std::string> PeripheralServer::name() const {
    std::lock_guard lock(mutex_);
    return name_;
}

void PeripheralServer::setName(std::optional<std::string> name) {
    std::lock_guard lock(mutex_);
    name_ = std::move(name);
}

std::string PeripheralServer::legacyUuid() const {
    std::lock_guard lock(mutex_);
    return legacyUuid_;
}

void PeripheralServer::setLegacyUuid(std::string text) {
    std::lock_guard lock(mutex_);
    legacyUuid_ = std::move(text);
}

Duration PeripheralServer::connectDelay() const {
    std::lock_guard lock(mutex_);
    return connectDelay_;
}

void PeripheralServer::setConnectDelay(Duration delay) {
    std::lock_guard lock(mutex_);
    connectDelay_ = delay;
}

// The lock pairs with SimulatedRadio::add, which writes radio_ under the same mutex. lock() gives
// null when the device was never added or its radio has ended, and then notify, disconnect and
// completeWrite do nothing.
std::shared_ptr<SimulatedRadio> PeripheralServer::radio() const {
    std::lock_guard lock(mutex_);
    return radio_.lock();
}

void PeripheralServer::notify(const Uuid& characteristic, Bytes value) {
    // shared_from_this needs the device to be owned by a shared_ptr. The radio finds the device's
    // link by comparing this pointer with each link's server.
    if (auto radio = this->radio()) radio->notifyFrom(shared_from_this(), characteristic, std::move(value));
}

void PeripheralServer::disconnect(int code) {
    if (auto radio = this->radio()) radio->disconnectFrom(shared_from_this(), code);
}

void PeripheralServer::completeWrite(std::optional<Error> error) {
    if (auto radio = this->radio()) radio->completeWriteFrom(shared_from_this(), std::move(error));
}

// Searches every service in declaration order and answers with the first matching spec's value. An
// unknown uuid gets read-not-permitted. Derived devices may override this to answer other values.
ReadReply PeripheralServer::onRead(const Uuid& characteristic) {
    for (const auto& service : services_)
        for (const auto& c : service.characteristics)
            if (c.uuid == characteristic) return {c.value, std::nullopt};
    return {{}, attributeError(kAttributeReadNotPermitted)};
}

}  // namespace platform::ble
