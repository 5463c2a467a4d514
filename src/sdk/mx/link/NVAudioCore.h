// The audio engine of the MX-series jack: the audio session, one output queue (48 kHz stereo
// unsigned 8-bit, 3 buffers of 9600 bytes = 0.1 s) that plays waveforms and silence between
// them, and one input queue (48 kHz signed 16-bit, 3 buffers of 8000 bytes) whose buffers are
// cut into bursts and decoded into the reader's frames.
//
// Threads: the output queue and its callback run on the run loop of the thread that starts the
// output (the audio link's output thread), the input queue on the thread that starts the
// input; each side's state is touched only on its own thread. sendCommand() belongs on the
// output thread. The delegate hears of send completions on the output thread and of frames on
// the input thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioFormat.h"
#include "sdk/mx/link/AudioInputDecoder.h"
#include "sdk/mx/model/Bytes.h"
#include "sdk/mx/model/Error.h"

namespace platform::audio {
class AudioBuffer;
class InputQueue;
class OutputQueue;
}  // namespace platform::audio

namespace mx {

class NVAudioCoreDelegate {
  public:
    virtual ~NVAudioCoreDelegate() = default;
    virtual void onAudioCoreError(const ErrorPtr& error) = 0;
    virtual void onReceivedMessage(const Bytes& frame) = 0;
    // The last part of a waveform has been queued for playing (up to 0.3 s before it sounds).
    virtual void onAudioSendCompleted() {}
};

class NVAudioCore {
  public:
    // Output types.
    enum OutputType : int { kStopped = 0, kPowerOnPending = 1, kIdle = 2, kCommand = 3 };

    // The process-wide engine (created on first use).
    static std::shared_ptr<NVAudioCore> sharedInstance();
    // Restores the media volume and forgets the shared engine.
    static void removeInstance();

    NVAudioCore();
    virtual ~NVAudioCore();
    NVAudioCore(const NVAudioCore&) = delete;
    NVAudioCore& operator=(const NVAudioCore&) = delete;

    void setDelegate(std::weak_ptr<NVAudioCoreDelegate> delegate) { delegate_ = std::move(delegate); }
    void setOutBufferSize(int bytes) { outBufferSize_ = bytes; }
    void setInBufferSize(int bytes) { inBufferSize_ = bytes; }
    int outBufferSize() const { return outBufferSize_; }
    int inBufferSize() const { return inBufferSize_; }
    void setPowerOnData(Bytes waveform) { powerOnData_ = std::make_shared<const Bytes>(std::move(waveform)); }
    // What idle output plays when it holds a buffer's worth (otherwise silence).
    void setBufferData(Bytes data) { bufferData_ = std::move(data); }

    // Session category play-and-record, the mix-with-others override, activation. Failures
    // reach the delegate as code 1.
    virtual void initAudioSession();
    virtual void initOutgoingState();
    // Reads the hardware's input channel count (a failure reaches the delegate as code 0).
    virtual void initIncomingState();
    // On the calling thread's run loop; failures reach the delegate as code 2.
    virtual void startOutgoingAudio();
    virtual void stopOutgoingAudio();
    virtual void startIncomingAudio();
    virtual void stopIncomingAudio();
    // Plays `waveform` next (output thread). The engine owns it from here: it is wiped once
    // played, or when a newer waveform replaces it unplayed, or when the output stops.
    virtual void sendCommand(Bytes waveform);
    // True while the audio route's name begins with "HeadsetInOut".
    virtual bool isDetectedDevice() const;

    void dispatchErrorCode(int code, std::string domain);
    void onReceivedMessage(const Bytes& frame);
    void onAudioSendCompleted();

    // Decodes a collected burst and hands its frames to the delegate in order, stopping at the
    // first one shorter than 6 bytes.
    void loadDecoder(Samples samples, int count);

    const platform::audio::AudioFormat& outputFormat() const { return output_.format; }
    const platform::audio::AudioFormat& inputFormat() const { return input_.format; }

  private:
    void handleOutputBuffer(platform::audio::OutputQueue& queue, platform::audio::AudioBuffer& buffer);
    void handleInputBuffer(platform::audio::InputQueue& queue, platform::audio::AudioBuffer& buffer,
                           std::uint32_t packets);
    // Wipes and lets go of the command waveform played last.
    void dropLoadedCommand();

    struct Output {
        platform::audio::AudioFormat format;
        std::unique_ptr<platform::audio::OutputQueue> queue;
        std::array<platform::audio::AudioBuffer*, 3> buffers{};
        bool running = false;
        int type = kStopped;
        std::size_t index = 0;
        long count = 0;  // bytes of the loaded waveform; -1 right after a start
        std::shared_ptr<const Bytes> loaded;
        std::shared_ptr<Bytes> loadedCommand;  // `loaded` when it is a command waveform
        bool completionReported = false;
    };
    struct Input {
        platform::audio::AudioFormat format;
        std::unique_ptr<platform::audio::InputQueue> queue;
        bool running = false;
        int burstState = 0;  // 0 waiting for a burst, 1 collecting
        int collected = 0;   // samples in the store
        bool overflow = false;
        std::vector<std::int16_t> store = std::vector<std::int16_t>(kNLBurstSamples);
    };

    std::weak_ptr<NVAudioCoreDelegate> delegate_;
    int outBufferSize_ = 9600;
    int inBufferSize_ = 8000;
    std::shared_ptr<const Bytes> powerOnData_ = std::make_shared<const Bytes>();
    std::shared_ptr<Bytes> sendCmdData_ = std::make_shared<Bytes>();
    Bytes bufferData_;
    NLAudioDecoder& decoder_ = NLAudioDecoder::shared();
    Output output_;
    Input input_;
};

}  // namespace mx
