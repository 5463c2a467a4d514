/*
 * Implements connection type 1 and its connector. The connector checks the type and the "uuid"
 * parameter, builds a socket for that reader and opens a connection over it. Opening registers for
 * the central's connected and disconnected notifications and waits for the central's first
 * Bluetooth state. It then asks the socket to connect up to kAttempts times, each time waiting
 * kWaitStep on a fresh waiter that onDeviceConnected wakes. Reads poll the process-wide shared
 * queue, so every BLE connection reads and clears the same bytes.
 */
#include "sdk/mx/link/NVBlueToothV100Connection.h"

#include "platform/log/Log.h"
#include "sdk/mx/event/DeviceEvents.h"
#include "sdk/mx/event/NVDeviceEventDispatcher.h"
#include "sdk/mx/event/NVEventConst.h"
#include "sdk/mx/link/NVDataQueue.h"
#include "sdk/mx/link/NVRunLoopWaiter.h"
#include "sdk/mx/link/PolledRead.h"

namespace mx {

namespace {

// Spaces and tabs off both ends (line ends stay).
std::string trimmed(const std::string& text) {
    // Example: "  ab \t" gives first 2 and last 3, so substr(2, 2) is "ab"; a text of only spaces
    // and tabs gives empty.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

// --- Parameters

NVBlueToothV100ConnParams::NVBlueToothV100ConnParams(std::optional<std::string> uuid) : uuid_(std::move(uuid)) {}

std::vector<std::string> NVBlueToothV100ConnParams::paramKeys() const {
    if (!uuid_) return {};
    return {"uuid"};
}

std::optional<std::string> NVBlueToothV100ConnParams::paramForKey(const std::string& key) const {
    // Only "uuid" is known; any other key, and a uuid that was never given, yield none.
    if (key != "uuid") return std::nullopt;
    return uuid_;
}

// --- Connection

std::shared_ptr<NVBlueToothV100Connection> NVBlueToothV100Connection::initWithTouchController(
    std::shared_ptr<const NVDeviceTouchController> touchController,
    std::shared_ptr<const NVCommandSerializer> serializer, std::shared_ptr<NVBluetoothSocket> socket, long connectId) {
    // BLE is a transport kind of its own: its serials start at 1 in a fresh process.
    static std::once_flag firstUse;
    // call_once makes the id renewal run before the first BLE connection of the process is built,
    // and only once even when several threads open at the same time.
    std::call_once(firstUse, [] { renewIdGenSync(); });
    auto connection = std::make_shared<NVBlueToothV100Connection>(std::move(touchController), std::move(serializer),
                                                                  std::move(socket), connectId);
    // open calls shared_from_this, so it can only run after make_shared has given the object an
    // owner; a failed open has already closed the connection.
    if (!connection->open()) return nullptr;
    return connection;
}

NVBlueToothV100Connection::NVBlueToothV100Connection(std::shared_ptr<const NVDeviceTouchController> touchController,
                                                     std::shared_ptr<const NVCommandSerializer> serializer,
                                                     std::shared_ptr<NVBluetoothSocket> socket, long connectId)
    : NVAbstractDuplexDeviceConnection(std::move(touchController), std::move(serializer), connectId),
      socket_(std::move(socket)) {}

bool NVBlueToothV100Connection::open() {
    // The observers keep only a weak pointer, so the notification center does not keep a dropped
    // connection alive and a late notification to it is ignored.
    std::weak_ptr<NVBlueToothV100Connection> weak =
        std::static_pointer_cast<NVBlueToothV100Connection>(shared_from_this());
    auto& center = platform::events::NotificationCenter::defaultCenter();
    connectedToken_ = center.addObserver(NVBluetoothConnectedNotification, [weak](const auto&) {
        if (auto self = weak.lock()) self->onDeviceConnected();
    });
    disconnectedToken_ = center.addObserver(NVBluetoothDisconnectedNotification, [weak](const auto&) {
        if (auto self = weak.lock()) self->onDeviceDisconnected();
    });
    // Bytes left in the shared receive queue from earlier traffic stay there.
    socket_->bleCentral()->waitForFirstState(kAttempts * kWaitStep);
    // The first-state wait above lasts at most kAttempts × kWaitStep = 4.0 s; opening then gives
    // up at once when the socket has no reader or Bluetooth is not powered on.
    if (!socket_->canConnect()) {
        implClose();
        return false;
    }
    // Each attempt installs a fresh waiter before connect, so a connected notification arriving
    // during connect wakes this attempt; the loop stops once the flag is set, so at most 5 × 0.8 s
    // = 4.0 s are spent.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        auto waiter = std::make_shared<NVRunLoopWaiter>();
        {
            std::lock_guard lock(mutex_);
            connWaiter_ = waiter;
        }
        socket_->connect();
        waiter->wait(kWaitStep);
        if (isConnected_.load()) break;
    }
    if (isConnected_.load()) {
        startService();
        return true;
    }
    platform::log::info("mx.ble") << "connection " << connectionId() << ": the reader did not become ready";
    implClose();
    return false;
}

void NVBlueToothV100Connection::onDeviceConnected() {
    // The flag is set before the waiter is woken, so the open loop's check after its wait sees it.
    isConnected_.store(true);
    std::shared_ptr<NVRunLoopWaiter> waiter;
    {
        std::lock_guard lock(mutex_);
        waiter = connWaiter_;
    }
    if (waiter) waiter->invoke();
}

void NVBlueToothV100Connection::onDeviceDisconnected() {
    // exchange lets only the first notification for a connected instance close it; while opening,
    // the flag is still false, so a disconnection then neither closes nor raises an event.
    if (!isConnected_.exchange(false)) return;  // still opening, or already lost
    std::shared_ptr<NVRunLoopWaiter> waiter;
    {
        std::lock_guard lock(mutex_);
        waiter = connWaiter_;
    }
    if (waiter) waiter->invoke();
    close(nullptr);
    const std::string name = std::string(NVEventConst::EVENT_DEVICE_CONN_CLOSE_) + connectionId();
    NVDeviceEventDispatcher::sharedInstance().dispatchEvent(
        std::make_shared<NVConnectionCloseEvent>(name, makeError(name, -1)));
}

std::optional<Bytes> NVBlueToothV100Connection::read(std::uint32_t count, std::uint32_t offset, int timeoutSeconds,
                                                     ErrorPtr* error) {
    // The queue is the shared one, not per connection, so bytes that arrived for another BLE
    // connection can be read here.
    return pollRead(NVDataQueue::sharedQueue(), count, offset, timeoutSeconds, error);
}

// The error pointer is never set; false only reports that the socket refused the frame.
bool NVBlueToothV100Connection::write(ByteView frame, ErrorPtr*) { return socket_->write(frame); }

// count is ignored: the whole shared queue is emptied, for every BLE connection at once.
void NVBlueToothV100Connection::clearBuffer(std::uint32_t, ErrorPtr*) { NVDataQueue::sharedQueue().clear(); }

void NVBlueToothV100Connection::implClose() {
    stopService();
    socket_->close();
    connectedToken_.reset();
    disconnectedToken_.reset();
}

// --- Connector

NVBlueToothConnector::NVBlueToothConnector(std::shared_ptr<const NVDeviceTouchController> touchController,
                                           std::shared_ptr<const NVCommandSerializer> serializer,
                                           std::shared_ptr<NVCentralManager> central)
    : touchController_(std::move(touchController)), serializer_(std::move(serializer)), central_(std::move(central)) {}

ConnectionPtr NVBlueToothConnector::createWithParams(const NVDeviceConnParams& params, long connectId,
                                                     ErrorPtr* error) {
    if (params.connectType() != 1) {
        if (error)
            *error = makeError("NotSupportedConnTypeException not support:" + std::to_string(params.connectType()), -1);
        return nullptr;
    }
    return createV100WithParams(params, connectId, error);
}

ConnectionPtr NVBlueToothConnector::createV100WithParams(const NVDeviceConnParams& params, long connectId,
                                                         ErrorPtr* error) {
    const auto uuid = params.paramForKey("uuid");
    // A uuid of only spaces or tabs counts as missing: " \t " trims to empty and is rejected,
    // while " AB " passes.
    if (!uuid || trimmed(*uuid).empty()) {
        if (error) *error = makeError("Connect to ble device failed for uuid is empty!!!", -1);
        return nullptr;
    }
    // The search uses the text as it came; the trimming only decides emptiness.
    auto socket = std::make_shared<NVBluetoothSocket>(*uuid, central_);
    auto connection =
        NVBlueToothV100Connection::initWithTouchController(touchController_, serializer_, std::move(socket), connectId);
    // The error is filled only when the caller gave a pointer; every failed open gives the same
    // message whatever the cause.
    if (!connection && error) *error = makeError("Connect to ble device failed", -1);
    return connection;
}

}  // namespace mx
