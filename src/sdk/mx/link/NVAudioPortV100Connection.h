// The link engine's duplex connection over the audio jack (connection type 0). Opening powers
// the reader through the audio link and waits for its launch frame in steps of 0.8 s (at most
// five, against the link's 3.0 s open time-out), then raises the launch event
// EVENT_DEVICE_LAUNCH_FINISH_<id>: with the launch frame under "NVDeviceLaunchDataInfo", or with
// an error when the reader did not answer. Unplugging closes the connection and raises its close
// event EVENT_DEVICE_CONN_CLOSE_<id> with an error.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "sdk/mx/link/NVAbstractDuplexDeviceConnection.h"
#include "sdk/mx/link/NVDataQueue.h"
#include "sdk/mx/link/NVDeviceCommunicator.h"

namespace mx {

class NVAudioPort;
class NVRunLoopWaiter;

class NVAudioPortV100Connection final : public NVAbstractDuplexDeviceConnection,
                                        public NVDeviceCommunicatorListener,
                                        public NVAudioHeadsetListener,
                                        public NVAudioOpenCallback {
  public:
    static constexpr double kOpenSeconds = 3.0;
    static constexpr double kWaitStep = 0.8;
    static constexpr int kWaitSteps = 5;
    static constexpr int kReadTimeoutSeconds = 1;

    // Opens over `port` on the calling thread (running its run loop while it waits); none when
    // the reader did not answer the power-on.
    static std::shared_ptr<NVAudioPortV100Connection> initWithCommandSerializer(
        std::shared_ptr<const NVCommandSerializer> serializer, long connectId, std::shared_ptr<NVAudioPort> port);

    NVAudioPortV100Connection(std::shared_ptr<const NVCommandSerializer> serializer, long connectId,
                              std::shared_ptr<NVAudioPort> port);

    // The transport: reads poll the connection's queue (see PolledRead.h).
    std::optional<Bytes> read(std::uint32_t count, ErrorPtr* error) override { return read(count, 0, error); }
    std::optional<Bytes> read(std::uint32_t count, std::uint32_t offset, ErrorPtr* error) override {
        return read(count, offset, kReadTimeoutSeconds, error);
    }
    std::optional<Bytes> read(std::uint32_t count, std::uint32_t offset, int timeoutSeconds, ErrorPtr* error);
    bool write(ByteView frame, ErrorPtr* error) override;
    void clearBuffer(std::uint32_t count, ErrorPtr* error) override { dataQueue_.clear(); }
    void implClose() override;

    // From the audio link.
    void onOpenCallback(const std::optional<Info>& info, const ErrorPtr& error) override;
    void onReceivedMessage(const Bytes& message) override { dataQueue_.push(message); }
    void onReceivedError(const ErrorPtr&) override {}
    void onHeadsetPlugged() override;
    void onHeadsetUnPlugged() override;

    bool isConnected() const { return isConnected_.load(); }
    Bytes launchData() const;

  private:
    bool open();
    void endWait();

    std::shared_ptr<NVAudioPort> audioPort_;
    NVDataQueue dataQueue_;
    std::atomic<bool> isConnected_{false};
    std::atomic<bool> isOpenFinish_{false};
    mutable std::mutex mutex_;
    std::shared_ptr<NVRunLoopWaiter> connWaiter_;  // under mutex_
    Bytes launchData_;                             // under mutex_
};

}  // namespace mx
