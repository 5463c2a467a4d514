// The scriptable test peripheral.
#include "platform/ble/testing/FakePeripheral.h"

namespace platform::ble {

FakePeripheral::FakePeripheral(Uuid identifier, std::optional<std::string> name, std::vector<ServiceSpec> services)
    : PeripheralServer(identifier, std::move(name), std::move(services)) {}

// Returns a copy taken under the lock, so a test can read the records while the device side is
// still adding to them.
std::vector<FakePeripheral::Write> FakePeripheral::writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

std::vector<FakePeripheral::Subscription> FakePeripheral::subscriptions() const {
    std::lock_guard lock(mutex_);
    return subscriptions_;
}

int FakePeripheral::connects() const {
    std::lock_guard lock(mutex_);
    return connects_;
}

int FakePeripheral::disconnects() const {
    std::lock_guard lock(mutex_);
    return disconnects_;
}

// Only the write and subscription records are cleared. The connect and disconnect counts and every
// fault setting stay as they were.
void FakePeripheral::clearRecords() {
    std::lock_guard lock(mutex_);
    writes_.clear();
    subscriptions_.clear();
}

void FakePeripheral::setConfirmWrites(bool confirm) {
    std::lock_guard lock(mutex_);
    confirmWrites_ = confirm;
}

// One-shot: the next onWrite consumes and resets it, whatever the confirm setting.
void FakePeripheral::failNextWrite(Error error) {
    std::lock_guard lock(mutex_);
    nextWriteError_ = std::move(error);
}

void FakePeripheral::refuseSubscriptions(std::optional<Error> error) {
    std::lock_guard lock(mutex_);
    subscribeError_ = std::move(error);
}

void FakePeripheral::acceptConnections(bool accept) {
    std::lock_guard lock(mutex_);
    acceptConnections_ = accept;
}

void FakePeripheral::setReadValue(const Uuid& characteristic, Bytes value) {
    std::lock_guard lock(mutex_);
    readValues_[characteristic] = std::move(value);
}

void FakePeripheral::setScript(Script script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
}

// A refused connection is not counted in connects_.
bool FakePeripheral::onConnect() {
    std::lock_guard lock(mutex_);
    if (acceptConnections_) ++connects_;
    return acceptConnections_;
}

void FakePeripheral::onDisconnect() {
    std::lock_guard lock(mutex_);
    ++disconnects_;
}

// Every write is recorded first, even one that fails. An armed error takes precedence over
// deferral; otherwise the reply keeps its default value.
WriteReply FakePeripheral::onWrite(const Uuid& characteristic, ByteView data, WriteType type) {
    Script script;
    WriteReply reply;
    {
        std::lock_guard lock(mutex_);
        writes_.push_back({characteristic, Bytes(data.begin(), data.end()), type});
        script = script_;
        if (nextWriteError_) {
            reply = WriteReply::failed(*nextWriteError_);
            nextWriteError_.reset();
        } else if (!confirmWrites_) {
            reply = WriteReply::deferred();
        }
    }
    // The script was copied under the lock and runs after it is released, so it can call this
    // object's locking setters. It sees the data even when the write is failed.
    if (script) script(*this, characteristic, data);
    return reply;
}

ReadReply FakePeripheral::onRead(const Uuid& characteristic) {
    {
        std::lock_guard lock(mutex_);
        auto it = readValues_.find(characteristic);
        // A value set with setReadValue answers the read; any other characteristic falls back to
        // the base server's answer.
        if (it != readValues_.end()) return {it->second, std::nullopt};
    }
    return PeripheralServer::onRead(characteristic);
}

std::optional<Error> FakePeripheral::onSubscribe(const Uuid& characteristic, bool enabled) {
    std::lock_guard lock(mutex_);
    // Each request is recorded, refused or not. Unlike failNextWrite, the error stays set and
    // refuses every later request until refuseSubscriptions is called again.
    subscriptions_.push_back({characteristic, enabled});
    return subscribeError_;
}

}  // namespace platform::ble
