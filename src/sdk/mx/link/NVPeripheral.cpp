/*
 * Wraps one BLE peripheral for the reader link. Service discovery leads to characteristic
 * discovery, which finds the receive and send characteristics, and readiness is announced when
 * both are known. Values arriving on the receive characteristic go to the shared data queue,
 * followed by a notification. Outgoing data is queued and written in chunks of kChunkBytes, either
 * in a tight loop or one chunk per timer tick. mutex_ guards identity, state, observers and the
 * timer; writeMutex_ serializes the send queue.
 */
#include "sdk/mx/link/NVPeripheral.h"

#include <algorithm>
#include <cctype>
#include <thread>

#include "platform/ble/Types.h"
#include "platform/device/DeviceInfo.h"
#include "platform/events/NotificationCenter.h"
#include "platform/log/Log.h"
#include "sdk/mx/link/BLEUtility.h"
#include "sdk/mx/link/NVTimer.h"
#include "sdk/mx/model/Wipe.h"

namespace mx {

namespace ble = platform::ble;

namespace {

// Stays true until initPropert stores the system's major version; it decides whether long sends
// are paced.
std::atomic<bool> gSystemAboveiOS8{true};

void post(const char* name) { platform::events::NotificationCenter::defaultCenter().post(name); }

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

}  // namespace

std::shared_ptr<NVPeripheral> NVPeripheral::create() {
    std::shared_ptr<NVPeripheral> peripheral(new NVPeripheral());
    // Identity is cleared before the properties are reset, which leaves no peripheral, no
    // characteristics, state 0 and empty queues.
    peripheral->initPeripheralWithSeviceAndCharacteristic();
    peripheral->initPropert();
    return peripheral;
}

bool NVPeripheral::SystemAboveiOS8() { return gSystemAboveiOS8.load(); }

void NVPeripheral::initPeripheralWithSeviceAndCharacteristic() {
    std::lock_guard lock(mutex_);
    // The delegate is detached only when it is this object, so a delegate set by another owner
    // stays in place.
    if (activePeripheral_ && activePeripheral_->delegate().get() == this) activePeripheral_->setDelegate({});
    activePeripheral_.reset();
    receiveCharacteristic_.reset();
    sendCharacteristic_.reset();
}

void NVPeripheral::initPropert() {
    setState(0, "Init");
    std::lock_guard lock(mutex_);
    connectedFinish_ = false;
    receiveData_.clear();
    // The version is truncated to its integer part; 8 or higher enables paced sending of data
    // longer than one chunk.
    gSystemAboveiOS8.store(static_cast<int>(platform::device::DeviceInfo::systemVersionNumber()) >= 8);
    sendQueue_.clear();
}

void NVPeripheral::setState(std::uint32_t state, const char* text) {
    {
        std::lock_guard lock(mutex_);
        currentPeripheralState_ = state;
        staticString_ = text;
    }
    // Posted outside mutex_ and after the state and its text are both stored, so an observer reads
    // them as a pair.
    post(kCBPeripheralStateChange);
}

// --- Identity

void NVPeripheral::setActivePeripheral(std::shared_ptr<Peripheral> peripheral) {
    std::lock_guard lock(mutex_);
    activePeripheral_ = std::move(peripheral);
    if (!activePeripheral_) return;
    const auto name = activePeripheral_->name();
    nameString_ = name ? *name : "Error Name";
    const std::string& legacy = activePeripheral_->UUID();
    // Keeps the last 36 characters, the length of a textual UUID; a shorter identifier leaves the
    // previous uuidString_ unchanged.
    if (legacy.size() >= 36) uuidString_ = legacy.substr(legacy.size() - 36);
}

std::shared_ptr<NVPeripheral::Peripheral> NVPeripheral::activePeripheral() const {
    std::lock_guard lock(mutex_);
    return activePeripheral_;
}

std::string NVPeripheral::nameString() const {
    std::lock_guard lock(mutex_);
    return nameString_;
}

std::optional<std::string> NVPeripheral::uuidString() const {
    std::lock_guard lock(mutex_);
    return uuidString_;
}

std::uint32_t NVPeripheral::currentPeripheralState() const {
    std::lock_guard lock(mutex_);
    return currentPeripheralState_;
}

std::string NVPeripheral::staticString() const {
    std::lock_guard lock(mutex_);
    return staticString_;
}

bool NVPeripheral::connectedFinish() const {
    std::lock_guard lock(mutex_);
    return connectedFinish_;
}

Bytes NVPeripheral::receiveData() const {
    std::lock_guard lock(mutex_);
    return receiveData_;
}

std::shared_ptr<NVPeripheral::Characteristic> NVPeripheral::Receive20BytesDataCharateristic() const {
    std::lock_guard lock(mutex_);
    return receiveCharacteristic_;
}

std::shared_ptr<NVPeripheral::Characteristic> NVPeripheral::Send20BytesDataCharateristic() const {
    std::lock_guard lock(mutex_);
    return sendCharacteristic_;
}

bool NVPeripheral::isActiveAndLinked(const std::shared_ptr<Peripheral>& peripheral) const {
    std::lock_guard lock(mutex_);
    // Every write, read, notify toggle and discovery start here checks this first: it must be the
    // current peripheral, and its link must be connected.
    return peripheral && peripheral == activePeripheral_ && peripheral->state() == ble::PeripheralState::connected;
}

// --- Discovery and readiness (the central's queue)

void NVPeripheral::startPeripheral(const std::shared_ptr<Peripheral>& peripheral,
                                   std::optional<std::vector<ble::Uuid>> services) {
    if (!isActiveAndLinked(peripheral)) return;
    // The delegate is held weakly and set before discovery starts, so the discovery callbacks
    // reach this object.
    peripheral->setDelegate(weak_from_this());
    peripheral->discoverServices(std::move(services));
}

void NVPeripheral::peripheralDidDiscoverServices(const std::shared_ptr<Peripheral>& peripheral,
                                                 const std::optional<ble::Error>& error) {
    // Callbacks that carry an error or come from a peripheral other than the active one are
    // ignored; an empty service list changes no state.
    if (error || peripheral != activePeripheral()) return;
    const auto services = peripheral->services();
    if (services.empty()) return;
    setState(1, "Discover services");
    for (const auto& service : services) peripheral->discoverCharacteristics(std::nullopt, service);
}

void NVPeripheral::peripheralDidDiscoverCharacteristicsForService(const std::shared_ptr<Peripheral>& peripheral,
                                                                  const std::shared_ptr<Service>& service,
                                                                  const std::optional<ble::Error>& error) {
    if (error || peripheral != activePeripheral()) return;
    setState(2, "Discover characteristics");
    for (const auto& characteristic : service->characteristics()) {
        // UUIDs are compared in upper case against the two known characteristic UUIDs.
        const std::string uuid = upper(BLEUtility::CBUUIDToString(characteristic->UUID()));
        bool both = false;
        {
            std::lock_guard lock(mutex_);
            if (uuid == kReceiveDataServiceUUID)
                receiveCharacteristic_ = characteristic;
            else if (uuid == kSendDataServiceUUID)
                sendCharacteristic_ = characteristic;
            // For example, a service listing the receive, the send and a third characteristic
            // calls onFinishConnected twice: once for the send characteristic and once for the
            // third.
            both = receiveCharacteristic_ && sendCharacteristic_;
        }
        // Subscribing to the receive characteristic makes its value updates arrive in
        // peripheralDidUpdateValueForCharacteristic.
        if (uuid == kReceiveDataServiceUUID) peripheral->setNotifyValue(true, characteristic);
        // Announced once per characteristic examined after both are known.
        if (both) onFinishConnected();
    }
}

void NVPeripheral::onFinishConnected() {
    {
        std::lock_guard lock(mutex_);
        // Set before the state change and the connected notification are posted, so a listener
        // that checks connectedFinish sees true.
        connectedFinish_ = true;
    }
    setState(3, "Connected finish");
    post(NVBluetoothConnectedNotification);
}

// --- Receiving

void NVPeripheral::peripheralDidUpdateValueForCharacteristic(const std::shared_ptr<Peripheral>& peripheral,
                                                             const std::shared_ptr<Characteristic>& characteristic,
                                                             const std::optional<ble::Error>& error) {
    if (error) return;
    Bytes value;
    {
        std::lock_guard lock(mutex_);
        // Only values from the active peripheral's receive characteristic are taken, and the copy
        // passed on is pushed after mutex_ is released.
        if (peripheral != activePeripheral_ || !characteristic || characteristic != receiveCharacteristic_) return;
        receiveData_ = characteristic->value();
        value = receiveData_;
    }
    receiveData(value);
    wipeBytes(value);  // a typed password may come in this way
}

void NVPeripheral::receiveData(ByteView data) {
    // The bytes are queued before the notification is posted, so an observer of the notification
    // finds them already there.
    NVDataQueue::sharedQueue().push(data);
    post(kCBUpdataShowStringBuffer);
}

// --- Sending

void NVPeripheral::setSendData(ByteView data) {
    {
        std::lock_guard lock(mutex_);
        // Only data longer than one chunk is paced, and only on version 8 or later; shorter data,
        // or an older system, is written in one loop without a timer.
        isDecelerateSend_ = SystemAboveiOS8() && data.size() > kChunkBytes;
    }
    {
        std::lock_guard write(writeMutex_);
        sendQueue_.clear();  // what an earlier send has not written yet is dropped
        sendQueue_.push(data);
    }
    send20BytesData();
}

void NVPeripheral::setChunkObserver(ChunkObserver observer) {
    std::lock_guard lock(mutex_);
    chunkObserver_ = std::move(observer);
}

void NVPeripheral::send20BytesData() {
    bool paced = false;
    {
        std::lock_guard lock(mutex_);
        paced = isDecelerateSend_;
    }
    if (paced) {
        // A paced send returns at once, and the timer writes one chunk per kPaceSeconds tick.
        startSendTimer();
        return;
    }
    // An unpaced send writes chunk after chunk on the calling thread until the queue is reported
    // empty.
    while (!sendData2ActivePeripheral()) {
    }
}

// Returns false after writing one chunk. It returns true once the queue is empty, after running
// the empty-queue observer and stopping this thread's timer.
bool NVPeripheral::sendData2ActivePeripheral() {
    {
        std::lock_guard write(writeMutex_);
        // The chunk is pulled and written while writeMutex_ is held, so a concurrent setSendData
        // cannot clear the queue between the pull and the write.
        if (sendQueue_.size() != 0) {
            Bytes chunk = sendQueue_.pull(kChunkBytes);
            ChunkObserver observer;
            {
                std::lock_guard lock(mutex_);
                observer = chunkObserver_;
            }
            // Observers are copied under mutex_ and called without it; the chunk observer sees
            // each chunk before it is written and wiped.
            if (observer) observer(chunk);
            writeValue(activePeripheral(), Send20BytesDataCharateristic(), chunk);
            wipeBytes(chunk);  // a PIN may go out this way
            return false;
        }
    }
    EmptyQueueObserver observer;
    {
        std::lock_guard lock(mutex_);
        observer = emptyQueueObserver_;
    }
    if (observer) observer();
    stopOwnSendTimer();
    return true;
}

void NVPeripheral::setEmptyQueueObserver(EmptyQueueObserver observer) {
    std::lock_guard lock(mutex_);
    emptyQueueObserver_ = std::move(observer);
}

void NVPeripheral::stopOwnSendTimer() {
    // A send may have started its own timer since this worker found the queue empty: that timer
    // is left running. This worker's timer, if replaced, was stopped by the send that replaced it.
    std::shared_ptr<NVTimer> timer;
    {
        std::lock_guard lock(mutex_);
        if (!sendTimer_ || sendTimer_->workerThread() != std::this_thread::get_id()) return;
        timer.swap(sendTimer_);
    }
    timer->invalidate();
}

void NVPeripheral::startSendTimer() {
    // Any earlier timer is stopped first, so a new send does not leave the previous timer writing
    // alongside its own.
    stopSendTimer();
    std::weak_ptr<NVPeripheral> weak = weak_from_this();
    auto timer = NVTimer::scheduledTimerWithTimeInterval(
        kPaceSeconds, weak,
        [weak](const std::any&) {
            // The tick captures only a weak reference, so it does nothing once the peripheral is
            // gone.
            if (auto self = weak.lock()) self->sendData2ActivePeripheral();
        },
        {}, true);
    std::lock_guard lock(mutex_);
    sendTimer_ = std::move(timer);
}

void NVPeripheral::stopSendTimer() {
    std::shared_ptr<NVTimer> timer;
    {
        std::lock_guard lock(mutex_);
        timer.swap(sendTimer_);
    }
    if (timer) timer->invalidate();
}

void NVPeripheral::writeValue(const std::shared_ptr<Peripheral>& peripheral,
                              const std::shared_ptr<Characteristic>& characteristic, ByteView data) {
    if (!characteristic || !isActiveAndLinked(peripheral)) return;  // dropped without report
    peripheral->writeValue(Bytes(data.begin(), data.end()), characteristic, ble::WriteType::withoutResponse);
}

void NVPeripheral::readValue(const std::shared_ptr<Peripheral>& peripheral,
                             const std::shared_ptr<Characteristic>& characteristic) {
    if (!characteristic || !isActiveAndLinked(peripheral)) return;
    peripheral->readValueForCharacteristic(characteristic);
}

void NVPeripheral::notification(const std::shared_ptr<Peripheral>& peripheral,
                                const std::shared_ptr<Characteristic>& characteristic, bool on) {
    if (!characteristic || !isActiveAndLinked(peripheral)) return;
    peripheral->setNotifyValue(on, characteristic);
}

void NVPeripheral::disConnectCleanup() {
    {
        std::lock_guard lock(mutex_);
        receiveCharacteristic_.reset();
        sendCharacteristic_.reset();
    }
    // Only the characteristics and queued output are dropped; the active peripheral, its state and
    // connectedFinish stay as they are.
    sendQueue_.clear();
}

void NVPeripheral::disconnectPeripheral(const std::shared_ptr<Peripheral>& peripheral) {
    // A peripheral other than the active one is ignored; for the active one, everything is reset
    // as at creation, including state 0 and its notification.
    if (peripheral != activePeripheral()) return;
    initPeripheralWithSeviceAndCharacteristic();
    initPropert();
}

}  // namespace mx
