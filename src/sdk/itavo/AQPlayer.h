// Plays one rendered command waveform through an output audio queue: three buffers of
// 735 samples, 16 kHz (32 kHz with the 4 kbaud switch on), signed 16-bit mono. Each
// playback owns its samples, so a new command rendered meanwhile cannot change what an
// earlier playback still reads; the last, partly filled buffer is padded with silence.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/AudioQueue.h"

namespace itavo {

using Samples = std::vector<std::int16_t>;

class AQPlayer {
  public:
    static constexpr unsigned kSamplesPerBuffer = 735;
    static constexpr int kBuffers = 3;

    AQPlayer() = default;
    ~AQPlayer();
    AQPlayer(const AQPlayer&) = delete;
    AQPlayer& operator=(const AQPlayer&) = delete;

    // 0 = F2F modulator, otherwise Bell-202 with MAC; ignored while the 4 kbaud switch is on.
    std::atomic<int> sendMode{0};

    // Plays `samples` at 32 kHz (`fourK`) or 16 kHz, cutting any playback in progress.
    // Returns 0 when playing, otherwise the failed audio status (nothing plays).
    int StartQueue(std::shared_ptr<const Samples> samples, bool fourK);
    // Stops at once (when there is a queue).
    void StopQueue();
    void PauseQueue();
    void DisposeQueue();

    // The current waveform was used up (its last buffer was queued).
    bool done() const;
    bool isPlaying() const;

  private:
    struct Playback;
    static void AQBufferCallback(Playback& playback, platform::audio::OutputQueue& queue,
                                 platform::audio::AudioBuffer& buffer);

    mutable std::mutex mutex_;  // the queue and the playback it plays
    std::unique_ptr<platform::audio::OutputQueue> queue_;
    std::shared_ptr<Playback> playback_;
};

}  // namespace itavo
