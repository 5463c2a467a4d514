/*
 * Turns the link's headset events into plug and unplug calls on one weakly held listener. Creating
 * a facade switches on the port's plug polling. Registering subscribes the facade itself to the
 * port, so headset callbacks reach onHeadsetPlugged and onHeadsetUnPlugged, which fetch the
 * listener under the mutex and forward to it.
 */
#include "sdk/mx/link/NVAudioPortHelper.h"

#include "sdk/mx/link/NVAudioPort.h"

namespace mx {

std::shared_ptr<NVAudioPortHelper> NVAudioPortHelper::sharedInstance() {
    // The heap-held pointer is never freed, so the shared facade is never destroyed. The
    // function-local static creates it on the first call only.
    static std::shared_ptr<NVAudioPortHelper>* helper =
        new std::shared_ptr<NVAudioPortHelper>(create(NVAudioPort::sharedInstance()));
    return *helper;
}

std::shared_ptr<NVAudioPortHelper> NVAudioPortHelper::create(std::shared_ptr<NVAudioPort> port) {
    // Plain new is used because make_shared cannot reach the private constructor.
    std::shared_ptr<NVAudioPortHelper> helper(new NVAudioPortHelper(std::move(port)));
    helper->port_->setDetectDeviceChange(true);
    return helper;
}

bool NVAudioPortHelper::devicePresent() const { return port_->isDetectedDevice(); }

void NVAudioPortHelper::registerListener(std::weak_ptr<NVAudioPortListener> listener) {
    {
        std::lock_guard lock(mutex_);
        listener_ = std::move(listener);
    }
    port_->registerHeadsetListener(weak_from_this());
}

void NVAudioPortHelper::unregisterListener() {
    {
        std::lock_guard lock(mutex_);
        listener_.reset();
    }
    port_->unregisterHeadsetListener(shared_from_this());
}

std::shared_ptr<NVAudioPortListener> NVAudioPortHelper::listener() const {
    std::lock_guard lock(mutex_);
    return listener_.lock();
}

void NVAudioPortHelper::onHeadsetPlugged() {
    // The listener is fetched under the mutex but called outside it, so a listener that registers
    // or unregisters from its callback does not lock mutex_ again.
    if (auto l = listener()) l->onDevicePlugged();
}

void NVAudioPortHelper::onHeadsetUnPlugged() {
    if (auto l = listener()) l->onDeviceUnplugged();
}

}  // namespace mx
