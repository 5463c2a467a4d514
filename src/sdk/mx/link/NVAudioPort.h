// The audio link layer: the half-duplex sound path to an MX-series reader in the headset jack
// as a byte pipe with acknowledgement. A process-wide link.
//
// Link frame (offsets from the frame start):
//
//     0      A5
//     1      flags (high nibble) | bits 11..8 of L
//     2      bits 7..0 of L         L = n + 1: the kind byte and the payload
//     3      kind: 11 a link frame; 3A or 3B the reader's launch frame
//     4      payload, n = 0 to 250 bytes
//     4 + n  CRC-8/MAXIM over offsets 1 to 3 + n
//     5 + n  5A
//
// Flags: 80 more segments follow; 40 first segment of a request (with 20); 20 acknowledgement
// (and first segment); 10 the sequence bit. The host sends 60 (a request of up to 250 bytes),
// E0 then 80/90 then 00/10 (a longer one in 250-byte segments), 20/30 (acknowledgements:
// A5 20 01 11 93 5A for bit 0, A5 30 01 11 D9 5A for bit 1). One sequence bit serves both
// directions; every request starts at bit 0. A frame that awaits an answer is played again,
// once, when nothing comes 0.8 s after it finished playing.
//
// While the last segment of a request still waits for its acknowledgement, a data frame with the
// other bit is the reader's answer (a reader answers only a request it has whole), so it stands
// for the lost acknowledgement and is taken. Taken as a repeat, it would be acknowledged and not
// delivered, and the reader, its frame acknowledged, would never send it again: the read would end
// only at the request's time-out.
//
// Unless the reader may be playing that frame again from before the request. A reader plays a
// frame again only when it missed the phone's acknowledgement, and it does so until it hears the
// next request: the frame is then the last one the link took from it, or, when that one said more
// follows, the next one, which carries the other bit. Such a frame, coming while a request frame
// waits for its acknowledgement, is a repeat whatever its bit: acknowledged twice, not delivered.
// A first answer frame byte for byte the same as the last frame taken cannot be told from a
// repeat and is read as one: the request goes unanswered until its time-out. (Through the link
// engine it does not come to that in practice: each answer carries its request's serial.)
//
// Opening powers the reader from the output (the power-on waveform carrying F2 00) and waits
// for its launch frame. A 0.01 s annunciator checks the audio route for plugging and
// unplugging and runs the link's time-outs.
//
// Threads: callers (send, open, stop), the output thread (send completions), the input thread
// (received frames), the annunciator's thread (time-outs, plug check) and the main thread
// (headset listeners). The link state is guarded by one lock that is never held while a
// listener or callback runs or a thread is ended.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sdk/mx/link/NVAudioCore.h"
#include "sdk/mx/link/NVDeviceCommunicator.h"
#include "sdk/mx/link/NVMutableDataQueue.h"
#include "sdk/mx/link/NVTimeoutAnnunciator.h"

namespace platform {
class RunLoop;
class SerialQueue;
}  // namespace platform

namespace mx {

class NVAudioPort final : public NVAbstractDeviceCommunicator,
                          public NVAudioCoreDelegate,
                          public std::enable_shared_from_this<NVAudioPort> {
  public:
    static constexpr int kSegmentBytes = 250;
    static constexpr double kResendSeconds = 0.8;
    static constexpr double kSendTimeoutSeconds = 0.8;
    // The playing time of one output buffer, and the buffers the output keeps queued.
    static constexpr double kOutputBufferSeconds = 0.1;
    static constexpr std::size_t kQueuedOutputBuffers = 3;
    static constexpr double kTickSeconds = 0.01;
    // Time-out kinds (by index: 0 Open, 1 Send; Resend by name).
    static constexpr const char* kTimeoutOpen = "com.nolvar.audio.timeout.Open";
    static constexpr const char* kTimeoutSend = "com.nolvar.audio.timeout.Send";
    static constexpr const char* kTimeoutResend = "com.nolvar.audio.timeout.Resend";

    // The process-wide link over the process-wide audio engine (created and initialised once).
    static std::shared_ptr<NVAudioPort> sharedInstance();

    // A link over `core`; initialized() sets it up.
    explicit NVAudioPort(std::shared_ptr<NVAudioCore> core);
    ~NVAudioPort() override;

    // Once per life: the modem, the power-on waveform, the present headset state, the
    // annunciator, the queues.
    void initialized() override;
    void initializeAudioSession();
    void registerHeadsetListener(std::weak_ptr<NVAudioHeadsetListener> listener);
    // Removes every registration of `listener`.
    void unregisterHeadsetListener(const std::shared_ptr<NVAudioHeadsetListener>& listener);
    // Wants plug polling (set by the connection and by the presence facade).
    void setDetectDeviceChange(bool detect) { detectDeviceChange_.store(detect); }

    bool isDetectedDevice() override;
    // Opens: powers the reader and waits up to `seconds` for its launch frame; the callback
    // hears the outcome.
    void startWithDuration(double seconds, std::weak_ptr<NVAudioOpenCallback> callback);
    // Opens and blocks the calling thread (running its run loop) until the launch frame or the
    // time-out; answers the launch frame, or none with `error` set (to the last link error,
    // none after a plain time-out). Without an error slot it answers what came (empty bytes
    // when nothing did).
    std::optional<Bytes> startWithDuration(double seconds, ErrorPtr* error);
    // Starts output and input without a time-out.
    void start() override;
    // Segments and sends one whole request.
    void sendCommand(const Bytes& request) override;
    void stop() override;
    void remove() override;
    // Releases a blocked synchronous open; false when none waits.
    bool invokeSync();
    std::string description() const { return "Zivavor AzaraReri 1.0.0 release"; }

    // A link frame around `payload` with the flags nibble of `flags`.
    static Bytes pack(std::optional<ByteView> payload, std::uint8_t flags);

    // NVAudioCoreDelegate
    void onAudioCoreError(const ErrorPtr& error) override;
    void onReceivedMessage(const Bytes& frame) override;
    void onAudioSendCompleted() override;

    // State read by tests.
    ErrorPtr lastError() const;
    Bytes respData() const;
    bool isReaderPresent() const;
    bool frameFlag() const;
    const std::shared_ptr<NVAudioCore>& core() const { return core_; }

  private:
    enum Kind { kOpen = 0, kSend = 1 };

    void sendAck(bool bit);
    void sendAudioCommandData(const Bytes& frame);
    void observeEvent(int kind, double seconds);
    void removeObserveEvent(int kind);
    void removeAllObserveEvent();
    void armResend();
    void innerStart();
    void detectDevice();
    void openExpired();
    void sendExpired();
    void reportError(const ErrorPtr& error);
    void deliverLaunch();
    // Whether `frame` (a data frame) may be the reader playing again what it sent before the
    // request under way (see the class comment).
    bool mayBePlayedAgain(const Bytes& frame) const;

    const std::shared_ptr<NVAudioCore> core_;
    mutable std::recursive_mutex lock_;  // the link state below

    bool initializedFlag_ = false;
    bool bFrameFlag_ = false;
    // A request frame of the host waits for the reader's acknowledgement (set when one is sent,
    // cleared by the acknowledgement, the answer that stands for it, or a stop).
    bool awaitingAck_ = false;
    int nSendIndex_ = 0;
    int iSendIndex_ = 0;
    Bytes packageCmd_;
    Bytes resendCmd_;
    Bytes playingFrame_;  // the frame of the waveform being played
    // The last data frame taken from the reader, until the reader acknowledges the next request
    // frame (or the link closes).
    Bytes lastTaken_;
    Bytes respData_;
    NVMutableDataQueue* revDataQueue_ = nullptr;
    std::unique_ptr<NVObjectQueue<Bytes>> sendDataQueue_;
    bool isSending_ = false;
    bool isStart_ = false;
    bool isAsyncOperate_ = false;
    bool isReaderPresent_ = false;
    std::atomic<bool> detectDeviceChange_{false};
    std::weak_ptr<NVAudioOpenCallback> openCallback_;
    std::vector<std::weak_ptr<NVAudioHeadsetListener>> headsetListeners_;  // under headsetMutex_
    std::mutex headsetMutex_;
    Bytes powerOnData_;
    platform::RunLoop* currentRunLoop_ = nullptr;
    bool syncReleased_ = false;
    std::shared_ptr<platform::SerialQueue> inAudioThread_;
    std::shared_ptr<platform::SerialQueue> outAudioThread_;
    std::shared_ptr<NVThreadAnnunciator> timer_;
    ErrorPtr error_;
};

}  // namespace mx
