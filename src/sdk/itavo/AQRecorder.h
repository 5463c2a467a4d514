// Records the reader's answers: an input audio queue of three 0.2 s buffers, 8 kHz (32 kHz
// with the 4 kbaud switch on), signed 16-bit mono. Each filled buffer runs through the
// demodulator of the receive path; a frame that passes its check goes to the session,
// which parses it and reports to its listener.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/audio/AudioQueue.h"
#include "sdk/itavo/Bytes.h"

namespace itavo {

class vcom;

class AQRecorder {
  public:
    static constexpr int kBuffers = 3;
    static constexpr double kBufferSeconds = 0.2;

    AQRecorder() = default;
    ~AQRecorder();
    AQRecorder(const AQRecorder&) = delete;
    AQRecorder& operator=(const AQRecorder&) = delete;

    // 0 = F2F demodulator, otherwise Bell-202; ignored while the 4 kbaud switch is on.
    std::atomic<int> recvMode{0};

    // The input format for the 4 kbaud switch (the format id is not consulted).
    static platform::audio::AudioFormat SetupAudioFormat(bool fourK);
    // ceil(seconds × rate) frames in bytes; with no bytes per frame, the queue's largest
    // packet times the frames (at least one). 0 for an unusable format.
    static std::size_t ComputeRecordBufferSize(const platform::audio::AudioFormat& format, std::size_t maxPacketSize,
                                               double seconds);

    // Starts a new input queue for `session` (an earlier one is stopped and let go). Audio
    // errors are logged; recording is then simply not running.
    void StartRecord(vcom* session, bool fourK);
    void StopRecord();
    bool IsRunning() const { return running_; }
    std::int64_t packetCount() const { return packetCount_; }
    // Input callbacks running right now (a stopped recorder may still finish one).
    int callbacksInFlight() const { return inFlight_; }

    // The session that gets the answers (StartRecord sets it too).
    void setSession(vcom* session);
    // The input callback's work on one recorded block (tests call it directly).
    void MyInputBufferHandler(const std::int16_t* samples, std::uint32_t packets, bool fourK);

  private:
    void retire(std::unique_ptr<platform::audio::InputQueue> queue);

    std::mutex mutex_;  // the queue
    std::unique_ptr<platform::audio::InputQueue> queue_;
    std::atomic<vcom*> session_{nullptr};
    std::atomic<bool> running_{false};
    std::atomic<std::int64_t> packetCount_{0};
    std::atomic<int> inFlight_{0};
    std::mutex demodulation_;  // the process-wide demodulators serve one block at a time
};

// Records that an audio interruption began (the process-wide state goes from 0 to 1 once).
void ThreadStateBeginInterruption();
int interruptionState();

}  // namespace itavo
