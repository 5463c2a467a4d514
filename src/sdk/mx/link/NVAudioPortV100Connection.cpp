/*
 * An audio-jack connection that powers the reader, waits for its launch frame, then passes frames
 * to the link. open() subscribes as communicator listener, headset listener and open callback,
 * starts the power-on and waits in slices on run-loop waiters. onOpenCallback stores the launch
 * bytes and sets isOpenFinish_, while a plug event cuts the current slice short. The outcome goes
 * out as a launch-finish event, and an unplug closes the connection and dispatches a close event.
 */
#include "sdk/mx/link/NVAudioPortV100Connection.h"

#include "platform/log/Log.h"
#include "sdk/mx/event/DeviceEvents.h"
#include "sdk/mx/event/NVDeviceEventDispatcher.h"
#include "sdk/mx/event/NVEventConst.h"
#include "sdk/mx/link/NVAudioPort.h"
#include "sdk/mx/link/NVRunLoopWaiter.h"
#include "sdk/mx/link/PolledRead.h"

namespace mx {

std::shared_ptr<NVAudioPortV100Connection> NVAudioPortV100Connection::initWithCommandSerializer(
    std::shared_ptr<const NVCommandSerializer> serializer, long connectId, std::shared_ptr<NVAudioPort> port) {
    // The audio jack is a transport kind of its own: its serials start at 1 in a fresh process.
    static std::once_flag firstUse;
    // call_once runs renewIdGenSync for the first connection only, even when several threads
    // create connections at once.
    std::call_once(firstUse, [] { renewIdGenSync(); });
    // open() needs shared_from_this, so it runs only after make_shared owns the object.
    auto connection = std::make_shared<NVAudioPortV100Connection>(std::move(serializer), connectId, std::move(port));
    if (!connection->open()) return nullptr;
    return connection;
}

NVAudioPortV100Connection::NVAudioPortV100Connection(std::shared_ptr<const NVCommandSerializer> serializer,
                                                     long connectId, std::shared_ptr<NVAudioPort> port)
    : NVAbstractDuplexDeviceConnection(nullptr, std::move(serializer), connectId), audioPort_(std::move(port)) {}

bool NVAudioPortV100Connection::open() {
    auto self = std::static_pointer_cast<NVAudioPortV100Connection>(shared_from_this());
    audioPort_->setDetectDeviceChange(true);
    audioPort_->setListener(std::weak_ptr<NVDeviceCommunicatorListener>(self));
    audioPort_->registerHeadsetListener(std::weak_ptr<NVAudioHeadsetListener>(self));
    audioPort_->startWithDuration(kOpenSeconds, std::weak_ptr<NVAudioOpenCallback>(self));
    // Each slice gets a fresh waiter published in connWaiter_ for endWait to cut short.
    // onOpenCallback does not wake the waiter, so a finished open is noticed only when its slice
    // ends or is cut.
    for (int step = 0; step < kWaitSteps; ++step) {
        auto waiter = std::make_shared<NVRunLoopWaiter>();
        {
            std::lock_guard lock(mutex_);
            connWaiter_ = waiter;
        }
        waiter->wait(kWaitStep);
        if (isOpenFinish_.load()) break;
    }
    {
        std::lock_guard lock(mutex_);
        connWaiter_.reset();
        // A missing callback, an error, or info without the data key all leave launchData_ empty,
        // which counts as not connected.
        isConnected_.store(!launchData_.empty());
    }
    const std::string name = std::string(NVEventConst::EVENT_DEVICE_LAUNCH_FINISH_) + connectionId();
    auto& dispatcher = NVDeviceEventDispatcher::sharedInstance();
    if (isConnected_.load()) {
        dispatcher.dispatchEvent(std::make_shared<NVDeviceLaunchEvent>(
            name, NVDeviceLaunchEvent::UserInfo{{kNVDeviceLaunchDataInfo, launchData()}}));
        startService();
        return true;
    }
    platform::log::info("mx.audio") << "connection " << connectionId() << ": the reader did not answer the power-on";
    dispatcher.dispatchEvent(std::make_shared<NVDeviceLaunchEvent>(name, makeError(name, -1)));
    // Removes the headset subscription and stops the link, so a failed open leaves the link idle.
    implClose();
    return false;
}

Bytes NVAudioPortV100Connection::launchData() const {
    std::lock_guard lock(mutex_);
    return launchData_;
}

void NVAudioPortV100Connection::onOpenCallback(const std::optional<Info>& info, const ErrorPtr& error) {
    {
        std::lock_guard lock(mutex_);
        // Cleared first, so an error callback leaves no launch bytes from before.
        launchData_.clear();
        if (info && !error)
            if (auto it = info->find(NVAudioOpenInfoData); it != info->end()) launchData_ = it->second;
    }
    isOpenFinish_.store(true);
}

void NVAudioPortV100Connection::endWait() {
    std::shared_ptr<NVRunLoopWaiter> waiter;
    {
        std::lock_guard lock(mutex_);
        // Copied under the mutex and invoked outside it.
        waiter = connWaiter_;
    }
    if (waiter) waiter->invoke();
}

void NVAudioPortV100Connection::onHeadsetPlugged() { endWait(); }

void NVAudioPortV100Connection::onHeadsetUnPlugged() {
    // An unplug during open only cuts the current slice: isOpenFinish_ stays false, so open keeps
    // waiting through the remaining slices.
    isConnected_.store(false);
    endWait();
    close(nullptr);
    const std::string name = std::string(NVEventConst::EVENT_DEVICE_CONN_CLOSE_) + connectionId();
    NVDeviceEventDispatcher::sharedInstance().dispatchEvent(
        std::make_shared<NVConnectionCloseEvent>(name, makeError(name, -1)));
}

std::optional<Bytes> NVAudioPortV100Connection::read(std::uint32_t count, std::uint32_t offset, int timeoutSeconds,
                                                     ErrorPtr* error) {
    return pollRead(dataQueue_, count, offset, timeoutSeconds, error);
}

bool NVAudioPortV100Connection::write(ByteView frame, ErrorPtr*) {
    Bytes copy(frame.begin(), frame.end());
    // sendCommand reports no status, so write always answers true.
    audioPort_->sendCommand(copy);
    wipeBytes(copy);  // the frame may carry a PIN; the link keeps what it still needs
    return true;
}

void NVAudioPortV100Connection::implClose() {
    // The service stops, then the headset subscription goes, then the link stops, and queued
    // received bytes are dropped.
    stopService();
    audioPort_->unregisterHeadsetListener(std::static_pointer_cast<NVAudioPortV100Connection>(shared_from_this()));
    audioPort_->stop();
    dataQueue_.clear();
}

}  // namespace mx
