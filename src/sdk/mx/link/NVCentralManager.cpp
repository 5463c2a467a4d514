/*
 * Wraps the platform BLE central as its delegate on a serial queue and keeps a list of
 * NVPeripheral entries, each matched to its platform peripheral by pointer. Scanning and retrieval
 * fill the list. Connect, disconnect and state callbacks record a numeric state through setState,
 * which stores it and posts kStateChangeNotification, and a lost link posts
 * NVBluetoothDisconnectedNotification. Blocking callers (retrieval, waiting for the first state)
 * run the current run loop on an NVRunLoopWaiter that the callbacks wake. NVBluetoothHelper offers
 * static queries over the shared instance.
 */
#include "sdk/mx/link/NVCentralManager.h"

#include <chrono>
#include <cstdio>

#include "platform/core/Queue.h"
#include "platform/core/RunLoop.h"
#include "platform/device/DeviceInfo.h"
#include "platform/events/NotificationCenter.h"
#include "platform/store/UserDefaults.h"
#include "sdk/mx/link/NVRunLoopWaiter.h"

namespace mx {

namespace ble = platform::ble;

namespace {

// The all-zero identifier: a peripheral the platform could not identify.
const ble::Uuid kNoIdentifier = ble::Uuid::UUIDWithString("00000000-0000-0000-0000-000000000000");

std::mutex gSharedMutex;
std::shared_ptr<NVCentralManager> gShared;

void post(const char* name) { platform::events::NotificationCenter::defaultCenter().post(name); }

}  // namespace

// --- Creation

std::shared_ptr<NVCentralManager> NVCentralManager::sharedInstance() {
    // Created lazily under the lock on first use; after installShared, later calls get the
    // installed instance instead.
    std::lock_guard lock(gSharedMutex);
    if (!gShared) gShared = create();
    return gShared;
}

void NVCentralManager::installShared(std::shared_ptr<NVCentralManager> central) {
    std::lock_guard lock(gSharedMutex);
    gShared = std::move(central);
}

NVCentralManager::NVCentralManager() = default;

NVCentralManager::~NVCentralManager() { central_->setDelegate({}); }

std::shared_ptr<NVCentralManager> NVCentralManager::create() {
    std::shared_ptr<NVCentralManager> self(new NVCentralManager());
    self->queue_ = std::make_shared<platform::SerialQueue>(kQueueLabel);
    // Made on the queue, so its first report (queued there) finds it in place.
    self->queue_->sync([&] { self->central_ = ble::CentralManager::initWithDelegate(self, self->queue_); });
    return self;
}

void NVCentralManager::setState(std::uint32_t code) {
    // The code is stored before the post, so observers reading currentCentralManagerState see the
    // new value.
    currentCentralManagerState_.store(code);
    post(kStateChangeNotification);
}

bool NVCentralManager::waitForFirstState(double seconds) {
    // Any state notification wakes the wait, not only the first report; the result is whether a
    // report was recorded by the time the wait ends.
    if (reported_.load()) return true;
    auto waiter = std::make_shared<NVRunLoopWaiter>();
    auto token = platform::events::NotificationCenter::defaultCenter().addObserver(
        kStateChangeNotification, [waiter](const platform::events::Notification&) { waiter->invoke(); });
    if (!reported_.load()) waiter->wait(seconds);
    return reported_.load();
}

std::shared_ptr<NVCentralManager::Peripheral> NVCentralManager::activePeripheral() const {
    std::lock_guard lock(mutex_);
    // Held weakly, so this is none once nothing else owns the platform peripheral.
    return activePeripheral_.lock();
}

// --- The list

std::vector<std::shared_ptr<NVPeripheral>> NVCentralManager::blePeripheralArray() const {
    std::lock_guard lock(mutex_);
    // A copy taken under the lock, so callers iterate without holding mutex_.
    return blePeripheralArray_;
}

bool NVCentralManager::checkPeripheralFromBlePeripheralArray(const std::shared_ptr<Peripheral>& peripheral) const {
    return getBlePeripheralFromBlePeripheralArray(peripheral) != nullptr;
}

std::shared_ptr<NVPeripheral> NVCentralManager::getBlePeripheralFromBlePeripheralArray(
    const std::shared_ptr<Peripheral>& peripheral) const {
    // Entries match by platform peripheral pointer; the first entry holding the same object is
    // returned.
    for (const auto& entry : blePeripheralArray())
        if (entry->activePeripheral() == peripheral) return entry;
    return nullptr;
}

bool NVCentralManager::updatePeripheral(const std::shared_ptr<Peripheral>& peripheral) {
    // A peripheral already listed is not added twice; false tells the caller nothing changed.
    if (checkPeripheralFromBlePeripheralArray(peripheral)) return false;
    auto entry = NVPeripheral::create();
    entry->setActivePeripheral(peripheral);
    std::lock_guard lock(mutex_);
    blePeripheralArray_.push_back(std::move(entry));
    return true;
}

bool NVCentralManager::removePeripheral(const std::shared_ptr<Peripheral>& peripheral) {
    auto entry = getBlePeripheralFromBlePeripheralArray(peripheral);
    if (!entry) return false;
    std::lock_guard lock(mutex_);
    std::erase(blePeripheralArray_, entry);
    return true;
}

void NVCentralManager::clearPeripherals() {
    std::lock_guard lock(mutex_);
    blePeripheralArray_.clear();
}

// --- Scanning

ble::ScanOptions NVCentralManager::scanOptions() {
    ble::ScanOptions options;
    // Duplicates are allowed, so each advertisement of a listed reader reaches the discover
    // handler again and posts state 2.
    options.allowDuplicates = true;
    options.notifyOnDisconnection = true;
    return options;
}

void NVCentralManager::startScanning() { central_->scanForPeripheralsWithServices(std::nullopt, scanOptions()); }

void NVCentralManager::stopScanning() { central_->stopScan(); }

void NVCentralManager::resetScanning() {
    // The list is cleared before the scan restarts, so only readers seen again get listed.
    clearPeripherals();
    stopScanning();
    startScanning();
}

// --- Retrieval

std::vector<std::shared_ptr<NVPeripheral>> NVCentralManager::retrieveWithUUIDs(const std::vector<std::string>& uuids) {
    // The waiter is installed before the request, so an answer that arrives at once still finds
    // it; the return is the whole list, matched or not.
    auto waiter = std::make_shared<NVRunLoopWaiter>();
    {
        std::lock_guard lock(mutex_);
        retrieveWaiter_ = waiter;
    }
    retrievePeripheralsWithUUIDs(uuids);
    // An answer that never comes ends the wait after kRetrieveSeconds.
    waiter->wait(kRetrieveSeconds);
    return blePeripheralArray();
}

void NVCentralManager::retrievePeripheralsWithUUIDs(const std::vector<std::string>& uuids) {
    std::vector<ble::Uuid> identifiers;
    // Texts that do not parse as identifiers are skipped; with none left the request still goes
    // out, empty.
    for (const auto& text : uuids)
        if (auto uuid = ble::Uuid::fromString(text)) identifiers.push_back(*uuid);
    // Without retrievesByIdentifiers_ the answer comes through the delegate callback; with it the
    // result is synchronous and is fed to the same handler 5000 µs (5 ms) later on this run loop,
    // which the caller's wait keeps running.
    if (!retrievesByIdentifiers_.load()) {
        central_->retrievePeripherals(identifiers);
        return;
    }
    auto found = central_->retrievePeripheralsWithIdentifiers(identifiers);
    std::weak_ptr<NVCentralManager> weak = weak_from_this();
    platform::RunLoop::current().after(std::chrono::microseconds(5000), [weak, found] {
        if (auto self = weak.lock()) self->performCentralManagerDidRetrievePeriperals(found);
    });
}

void NVCentralManager::performCentralManagerDidRetrievePeriperals(
    const std::vector<std::shared_ptr<Peripheral>>& peripherals) {
    centralManagerDidRetrievePeripherals(*central_, peripherals);
}

void NVCentralManager::centralManagerDidRetrievePeripherals(
    ble::CentralManager& central, const std::vector<std::shared_ptr<Peripheral>>& peripherals) {
    // A peripheral without an identifier could never be asked for again: it is not listed.
    if (isActive(central))
        for (const auto& p : peripherals)
            if (p && p->identifier() != kNoIdentifier) updatePeripheral(p);
    std::shared_ptr<NVWaiter> waiter;
    {
        std::lock_guard lock(mutex_);
        waiter = retrieveWaiter_;
    }
    if (waiter) waiter->invoke();
}

// --- Links

void NVCentralManager::connectPeripheral(const std::shared_ptr<Peripheral>& peripheral) {
    // Null is ignored; the peripheral is recorded as active before any link request.
    if (!peripheral) return;
    {
        std::lock_guard lock(mutex_);
        activePeripheral_ = peripheral;
    }
    // An already connected peripheral gets no new link: on system version 6.0 or later the central
    // is asked for its connected peripherals, whose answer links each one and sets state 1.
    if (peripheral->state() == ble::PeripheralState::connected) {
        if (platform::device::DeviceInfo::systemVersionNumber() >= 6.0) central_->retrieveConnectedPeripherals();
        return;
    }
    central_->connectPeripheral(peripheral);
}

void NVCentralManager::centralManagerDidRetrieveConnectedPeripherals(
    ble::CentralManager& central, const std::vector<std::shared_ptr<Peripheral>>& peripherals) {
    if (!isActive(central)) return;
    for (const auto& p : peripherals) central_->connectPeripheral(p);
    setState(1);
}

void NVCentralManager::disconnectPeripheral(const std::shared_ptr<Peripheral>& peripheral) {
    // Cancelling also resets scanning, which empties the list of every reader, not just this one.
    if (peripheral) central_->cancelPeripheralConnection(peripheral);
    resetScanning();
}

void NVCentralManager::prepareConnectPeripheral(const std::shared_ptr<Peripheral>& peripheral) {
    {
        std::lock_guard lock(mutex_);
        // Recording the peripheral marks its coming link as a learning link, which the connect and
        // disconnect handlers treat apart.
        preConnPeripheral_ = peripheral;
    }
    connectPeripheral(peripheral);
}

void NVCentralManager::prepareDisconnectPeripheral(const std::shared_ptr<Peripheral>& peripheral) {
    disconnectPeripheral(peripheral);
}

void NVCentralManager::centralManagerDidConnectPeripheral(ble::CentralManager& central,
                                                          const std::shared_ptr<Peripheral>& peripheral) {
    if (!isActive(central)) return;
    bool learning = false;
    {
        std::lock_guard lock(mutex_);
        // A learning link is never started: the peripheral goes through updatePeripheral and its
        // link is cancelled at once, with no state change.
        learning = peripheral == preConnPeripheral_;
    }
    if (learning) {
        updatePeripheral(peripheral);
        prepareDisconnectPeripheral(peripheral);
        return;
    }
    // Only a listed reader gets its peripheral set and started; state 3 is posted either way, the
    // value NVBluetoothHelper::isConnected checks for.
    if (auto entry = getBlePeripheralFromBlePeripheralArray(peripheral)) {
        entry->setActivePeripheral(peripheral);
        entry->startPeripheral(peripheral, std::nullopt);
    }
    setState(3);
}

void NVCentralManager::centralManagerDidDisconnectPeripheral(ble::CentralManager& central,
                                                             const std::shared_ptr<Peripheral>& peripheral,
                                                             const std::optional<ble::Error>& error) {
    // An error removes the entry even when the callback comes from an inactive central.
    if (error) removePeripheral(peripheral);
    if (!isActive(central)) return;
    {
        std::lock_guard lock(mutex_);
        // The end of a learning link only clears the mark; no state 5 and no disconnection
        // notification follow.
        if (peripheral == preConnPeripheral_) {
            preConnPeripheral_.reset();
            return;
        }
    }
    setState(5);
    onOutofDisconnected();
}

void NVCentralManager::onOutofDisconnected() {
    {
        std::lock_guard lock(mutex_);
        // The active peripheral is cleared before the post, so observers of the disconnection
        // already see none.
        activePeripheral_.reset();
    }
    post(NVBluetoothDisconnectedNotification);
}

// --- State and discovery

void NVCentralManager::centralManagerDidUpdateState(ble::CentralManager& central) {
    if (!isActive(central)) return;
    // Each known platform state maps to a code; any other state returns without recording a state
    // or marking the first report.
    std::uint32_t code = 0;
    switch (central.state()) {
        case ble::ManagerState::unknown:
            code = 9;
            break;
        case ble::ManagerState::resetting:
            code = 6;
            break;
        case ble::ManagerState::unsupported:
            code = 7;
            break;
        case ble::ManagerState::unauthorized:
            code = 8;
            break;
        case ble::ManagerState::poweredOff:
            code = 11;
            break;
        case ble::ManagerState::poweredOn:
            code = 10;
            break;
        default:
            return;
    }
    setState(code);
    reported_.store(true);
    // Powered on (10) only starts scanning and keeps the list; every other code clears the list
    // and restarts the scan, and powered off (11) also raises the disconnection a lost link would.
    if (code == 10) {
        startScanning();
        return;
    }
    resetScanning();
    if (code == 11) onOutofDisconnected();
}

void NVCentralManager::centralManagerDidDiscoverPeripheral(ble::CentralManager& central,
                                                           const std::shared_ptr<Peripheral>& peripheral,
                                                           const ble::AdvertisementData& advertisementData, int) {
    if (!isActive(central)) return;
    // An absent or empty advertised name keeps the peripheral's earlier name.
    if (advertisementData.localName && !advertisementData.localName->empty())
        peripheral->setName(*advertisementData.localName);
    if (checkPeripheralFromBlePeripheralArray(peripheral)) {
        setState(2);
        return;
    }
    if (peripheral->UUID().empty()) {
        // A peripheral never linked before has no older identifier yet: link once to learn it.
        prepareConnectPeripheral(peripheral);
        return;
    }
    updatePeripheral(peripheral);
    setState(2);
}

// Counts from 0 to 999999 and wraps: stored 41 gives "000042", stored 999999 gives "000000"; each
// call advances the stored value.
std::string NVCentralManager::generateSeries() {
    auto& defaults = platform::store::UserDefaults::standard();
    const std::int64_t value = defaults.integerForKey("series");
    const std::int64_t next = value == 999999 ? 0 : value + 1;
    defaults.setInteger(next, "series");
    char text[24];
    std::snprintf(text, sizeof text, "%06lld", static_cast<long long>(next));
    return text;
}

// --- NVBluetoothHelper

bool NVBluetoothHelper::isConnected() { return NVCentralManager::sharedInstance()->currentCentralManagerState() == 3; }

int NVBluetoothHelper::bluetoothState() {
    // 0 when the platform has no BLE central at all.
    if (!ble::CentralManager::isAvailable()) return 0;
    auto central = NVCentralManager::sharedInstance();
    (void)central->activeCentralManager()->state();
    // The state is read again after a 10 ms wait that runs the run loop; powered on gives 1,
    // powered off 2, any other state 0.
    NVRunLoopWaiter().wait(0.01);
    switch (central->activeCentralManager()->state()) {
        case ble::ManagerState::poweredOn:
            return 1;
        case ble::ManagerState::poweredOff:
            return 2;
        default:
            return 0;
    }
}

void NVBluetoothHelper::startScan() { NVCentralManager::sharedInstance()->resetScanning(); }

void NVBluetoothHelper::stopScan() { NVCentralManager::sharedInstance()->stopScanning(); }

std::map<std::string, std::string> NVBluetoothHelper::syncScanWithDuration(int seconds) {
    startScan();
    // Blocks the calling thread for the whole duration, running its run loop; the list was cleared
    // first, so only readers seen during the scan are returned.
    NVRunLoopWaiter().wait(seconds);
    return devices();
}

std::map<std::string, std::string> NVBluetoothHelper::devices() {
    std::map<std::string, std::string> out;
    for (const auto& entry : NVCentralManager::sharedInstance()->blePeripheralArray()) {
        const auto uuid = entry->uuidString();
        const auto peripheral = entry->activePeripheral();
        // Keyed by name: entries without identifier, platform peripheral or name are skipped, and
        // of two readers with the same name the later in the list wins.
        if (!uuid || !peripheral) continue;
        if (auto name = peripheral->name()) out[*name] = *uuid;
    }
    return out;
}

std::map<std::string, std::shared_ptr<platform::ble::Peripheral>> NVBluetoothHelper::devicePeripherals() {
    std::map<std::string, std::shared_ptr<platform::ble::Peripheral>> out;
    for (const auto& entry : NVCentralManager::sharedInstance()->blePeripheralArray())
        if (auto uuid = entry->uuidString()) out[*uuid] = entry->activePeripheral();
    return out;
}

void NVBluetoothHelper::clearAllDevices() { NVCentralManager::sharedInstance()->clearPeripherals(); }

}  // namespace mx
