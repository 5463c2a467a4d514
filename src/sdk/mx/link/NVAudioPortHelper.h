// Whether a reader is in the audio jack, and plug and unplug events for one listener, which
// hears them on the main thread.
#pragma once

#include <memory>
#include <mutex>

#include "sdk/mx/link/NVDeviceCommunicator.h"

namespace mx {

class NVAudioPort;

class NVAudioPortListener {
  public:
    virtual ~NVAudioPortListener() = default;
    virtual void onDevicePlugged() {}
    virtual void onDeviceUnplugged() {}
};

class NVAudioPortHelper : public NVAudioHeadsetListener, public std::enable_shared_from_this<NVAudioPortHelper> {
  public:
    // The process-wide facade over the process-wide audio link.
    static std::shared_ptr<NVAudioPortHelper> sharedInstance();
    // A facade over `port` (made once per port; it asks the link to watch the jack).
    static std::shared_ptr<NVAudioPortHelper> create(std::shared_ptr<NVAudioPort> port);

    // Class operations: forward to the shared facade.
    static bool isDevicePresent() { return sharedInstance()->devicePresent(); }
    static void registerAudioPortListener(std::weak_ptr<NVAudioPortListener> listener) {
        sharedInstance()->registerListener(std::move(listener));
    }
    static void unregisterAudioPortListener() { sharedInstance()->unregisterListener(); }

    bool devicePresent() const;
    // Keeps `listener` without owning it (replacing the one before) and subscribes to the
    // link's headset events; registering twice subscribes twice.
    void registerListener(std::weak_ptr<NVAudioPortListener> listener);
    // Forgets the listener and every subscription.
    void unregisterListener();

    void onHeadsetPlugged() override;
    void onHeadsetUnPlugged() override;

  private:
    explicit NVAudioPortHelper(std::shared_ptr<NVAudioPort> port) : port_(std::move(port)) {}
    std::shared_ptr<NVAudioPortListener> listener() const;

    std::shared_ptr<NVAudioPort> port_;
    mutable std::mutex mutex_;
    std::weak_ptr<NVAudioPortListener> listener_;
};

}  // namespace mx
