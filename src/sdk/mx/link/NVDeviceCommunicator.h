// What the audio link offers the connection above it and the callbacks it gives: the
// communicator protocol and its listener, headset listeners and the open callback.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "sdk/mx/model/Bytes.h"
#include "sdk/mx/model/Error.h"

namespace mx {

class NVDeviceCommunicatorListener {
  public:
    virtual ~NVDeviceCommunicatorListener() = default;
    virtual void onReceivedError(const ErrorPtr& error) {}
    virtual void onReceivedMessage(const Bytes& message) {}
    virtual void onDevicePlugged() {}
    virtual void onDeviceUnplugged() {}
};

class NVDeviceCommunicator {
  public:
    virtual ~NVDeviceCommunicator() = default;
    virtual void initialized() = 0;
    virtual void setListener(std::weak_ptr<NVDeviceCommunicatorListener> listener) = 0;
    virtual bool isDetectedDevice() = 0;
    virtual void sendCommand(const Bytes& command) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void remove() = 0;
};

// Empty bodies; the listener is held without ownership.
class NVAbstractDeviceCommunicator : public NVDeviceCommunicator {
  public:
    void initialized() override {}
    void setListener(std::weak_ptr<NVDeviceCommunicatorListener> listener) override {
        std::lock_guard lock(listenerMutex_);
        listener_ = std::move(listener);
    }
    std::shared_ptr<NVDeviceCommunicatorListener> listener() const {
        std::lock_guard lock(listenerMutex_);
        return listener_.lock();
    }
    bool isDetectedDevice() override { return false; }
    void sendCommand(const Bytes& command) override {}
    void start() override {}
    void stop() override {}
    void remove() override {}

  private:
    mutable std::mutex listenerMutex_;  // set by the connection, read on the link's threads
    std::weak_ptr<NVDeviceCommunicatorListener> listener_;
};

class NVAudioHeadsetListener {
  public:
    virtual ~NVAudioHeadsetListener() = default;
    virtual void onHeadsetPlugged() {}
    virtual void onHeadsetUnPlugged() {}
};

// The launch frame comes under this key of the open callback's information.
inline constexpr const char* NVAudioOpenInfoData = "com.nolvar.audio.open.info_data";

class NVAudioOpenCallback {
  public:
    using Info = std::map<std::string, Bytes>;
    virtual ~NVAudioOpenCallback() = default;
    // Success: information with the launch frame and no error; failure: none and the error.
    virtual void onOpenCallback(const std::optional<Info>& info, const ErrorPtr& error) {}
};

}  // namespace mx
