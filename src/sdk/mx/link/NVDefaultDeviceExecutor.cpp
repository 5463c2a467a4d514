/*
 * Runs device commands over one connection that it creates from a connector and ties to the
 * process-wide event bus. Initialization draws a serial under a process-wide key and uses it in
 * the close event name, the launch or keyboard-aware event name and the connection's creation,
 * then marks the executor connected. Commands run either synchronously through the connection or,
 * given a listener, on the global queue with the result dispatched as a finish event. destroy
 * closes the connection, dispatches the close event once (with the kernel's close reason when one
 * is set) and marks the executor destroyed.
 */
#include "sdk/mx/link/NVDefaultDeviceExecutor.h"

#include "platform/core/Queue.h"
#include "sdk/mx/event/DeviceEvents.h"
#include "sdk/mx/event/NVDeviceEventDispatcher.h"
#include "sdk/mx/event/NVEventConst.h"
#include "sdk/mx/event/NVInvokeEvent.h"
#include "sdk/mx/link/NVNotifyListener.h"
#include "sdk/mx/link/NVTransferKernel.h"
#include "sdk/mx/model/NVExceptionErrorStack.h"

namespace mx {

namespace {

constexpr const char* kNotAlive = "throw new DeviceOutofLineException:connection is closed or not inited!";

std::string eventName(const char* prefix, long serial) { return prefix + std::to_string(serial); }

double seconds(int timeout) { return static_cast<double>(timeout); }

}  // namespace

const NVSerialKey& NVDefaultDeviceExecutor::idGenSync() {
    // Allocated once and never freed, so every executor draws from the same key for the whole
    // process.
    static const NVSerialKey* key = new NVSerialKey();
    return *key;
}

NVDefaultDeviceExecutor::NVDefaultDeviceExecutor() = default;

NVDefaultDeviceExecutor::~NVDefaultDeviceExecutor() {
    // An executor dropped without destroy still closes its connection, but no close event is
    // dispatched.
    if (state_.load() != kStateDestroyed && connection_) connection_->close(nullptr);
}

std::shared_ptr<NVDefaultDeviceExecutor> NVDefaultDeviceExecutor::initWithConnector(
    const std::shared_ptr<NVDeviceConnector>& connector, const NVDeviceConnParams& params,
    const ListenerPtr& closedListener) {
    auto executor = std::make_shared<NVDefaultDeviceExecutor>();
    // The plain variant registers only the close listener.
    if (!executor->initialized(connector, params, closedListener, nullptr, Variant::plain)) return nullptr;
    return executor;
}

std::shared_ptr<NVDefaultDeviceExecutor> NVDefaultDeviceExecutor::initWithConnector(
    const std::shared_ptr<NVDeviceConnector>& connector, const NVDeviceConnParams& params,
    const ListenerPtr& closedListener, const ListenerPtr& launchListener) {
    auto executor = std::make_shared<NVDefaultDeviceExecutor>();
    if (!executor->initialized(connector, params, closedListener, launchListener, Variant::launch)) return nullptr;
    return executor;
}

std::shared_ptr<NVDefaultDeviceExecutor> NVDefaultDeviceExecutor::initWithConnectorAndAwareListener(
    const std::shared_ptr<NVDeviceConnector>& connector, const NVDeviceConnParams& params,
    const ListenerPtr& closedListener, const ListenerPtr& awareListener) {
    auto executor = std::make_shared<NVDefaultDeviceExecutor>();
    if (!executor->initialized(connector, params, closedListener, awareListener, Variant::aware)) return nullptr;
    return executor;
}

bool NVDefaultDeviceExecutor::initialized(const std::shared_ptr<NVDeviceConnector>& connector,
                                          const NVDeviceConnParams& params, const ListenerPtr& closedListener,
                                          const ListenerPtr& extraListener, Variant variant) {
    auto& bus = NVDeviceEventDispatcher::sharedInstance();
    const long n = simIdGenerator_.serialId(idGenSync());
    closeEventName_ = eventName(NVEventConst::EVENT_DEVICE_CONN_CLOSE_, n);
    bus.registerOnceEvent(closeEventName_, closedListener);
    // Before the connection exists: the connection raises its launch event while it opens.
    if (variant == Variant::launch) {
        bus.registerOnceEvent(eventName(NVEventConst::EVENT_DEVICE_LAUNCH_FINISH_, n), extraListener);
    }
    ErrorPtr error;
    if (connector) connection_ = connector->createWithParams(params, n, &error);
    // A null connector leaves no connection and no error, which fails only the launch variant; the
    // other variants go on with no connection.
    const bool failed = error != nullptr || (variant == Variant::launch && !connection_);
    if (failed) return false;
    if (variant == Variant::aware) {
        awareEventName_ = eventName(NVEventConst::EVENT_KEYBOARD_AWARE_, n);
        // The aware listener is registered only after creation has succeeded.
        bus.registerOnceEvent(awareEventName_, extraListener);
    }
    state_.store(kStateConnected);
    return true;
}

void NVDefaultDeviceExecutor::invoke(const CommandPtr& cmd, const ListenerPtr& listener) {
    // -1 is passed on as -1.0 seconds; what that means is left to the connection's send.
    executeWithDeviceCmd(cmd, -1, listener);
}

ResponsePtr NVDefaultDeviceExecutor::invoke(const CommandPtr& cmd, int timeout, const ListenerPtr& listener) {
    return executeWithDeviceCmd(cmd, timeout, listener);
}

ResponsePtr NVDefaultDeviceExecutor::invoke(const CommandPtr& cmd, int timeout) {
    return executeWithDeviceCmd(cmd, timeout, nullptr);
}

ResponsePtr NVDefaultDeviceExecutor::invoke(const CommandPtr& cmd) { return executeWithDeviceCmd(cmd, -1, nullptr); }

ResponsePtr NVDefaultDeviceExecutor::executeWithDeviceCmd(const CommandPtr& cmd, int timeout,
                                                          const ListenerPtr& listener) {
    if (!isAlive()) {
        NVExceptionErrorStack::sharedInstance().pushReason(kNotAlive);
        return nullptr;
    }
    // Without a listener the call blocks in send and answers its response; with no connection it
    // answers none.
    if (!listener) return connection_ ? connection_->send(cmd, seconds(timeout), nullptr) : nullptr;

    auto& bus = NVDeviceEventDispatcher::sharedInstance();
    // The finish event is named from a new serial drawn under the shared key.
    const std::string name = eventName(NVEventConst::EVENT_EXECUTE_FINISH_, simIdGenerator_.serialId(idGenSync()));
    bus.registerEvent(name, listener);
    auto self = shared_from_this();
    // The lambda holds the executor, so it stays alive until send returns and the event is
    // dispatched; the caller gets none at once and receives the response only through the
    // listener.
    platform::GlobalQueue::async([self, cmd, name, timeout] {
        auto progress = std::make_shared<NVNotifyListener>(name);
        ResponsePtr response =
            self->connection_ ? self->connection_->send(cmd, seconds(timeout), progress, nullptr) : nullptr;
        auto& bus = NVDeviceEventDispatcher::sharedInstance();
        bus.dispatchEvent(std::make_shared<NVInvokeEvent>(name, response));
        // Removing the event after dispatch drops the listener's registration.
        bus.removeEvent(name);
    });
    return nullptr;
}

void NVDefaultDeviceExecutor::cancelCurrentExecCmd() {
    if (connection_) connection_->cancelAllRequest();
}

void NVDefaultDeviceExecutor::cancelExecCmd(const CommandPtr& cmd) {
    if (connection_ && cmd) connection_->cancelRequest(cmd);
}

void NVDefaultDeviceExecutor::setKernel(std::shared_ptr<NVTransferKernel> kernel) {
    // Shares destroy's mutex, so the kernel cannot change while destroy reads its close reason.
    std::lock_guard lock(destroyMutex_);
    kernel_ = std::move(kernel);
}

void NVDefaultDeviceExecutor::destroy() {
    std::lock_guard lock(destroyMutex_);
    // A second destroy returns here, so the close event goes out once.
    if (state_.load() == kStateDestroyed) return;
    if (connection_) connection_->close(nullptr);
    const ErrorPtr reason = kernel_ ? kernel_->closeReason() : nullptr;
    NVDeviceEventDispatcher::sharedInstance().dispatchEvent(
        reason ? std::make_shared<NVConnectionCloseEvent>(closeEventName_, reason)
               : std::make_shared<NVConnectionCloseEvent>(closeEventName_));
    state_.store(kStateDestroyed);
    // The kernel is dropped only after its reason has been read for the event.
    kernel_.reset();
}

bool NVDefaultDeviceExecutor::isAlive() const {
    const int state = state_.load();
    // Created and destroyed states are not alive; in any other state, only a closed connection
    // makes the executor not alive.
    if (state == kStateCreated || state == kStateDestroyed) return false;
    return !connection_ || !connection_->isClosed();
}

}  // namespace mx
