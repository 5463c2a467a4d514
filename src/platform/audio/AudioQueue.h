// Output and input audio queues over the installed backend. A queue owns its buffers and
// one thread that paces them on the platform clock: an output buffer sounds for its
// duration, then goes back to the callback for refilling; an input buffer is handed to
// the callback once its duration has been recorded. Callbacks run on the queue's own
// thread, or on a run loop given at creation. Under a scaled clock everything runs that
// many times faster; under the virtual clock time waits for each callback to finish.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/audio/AudioBackend.h"
#include "platform/audio/AudioFormat.h"
#include "platform/audio/AudioStatus.h"
#include "platform/core/Clock.h"
#include "platform/core/Queue.h"

namespace platform {
class RunLoop;
}

namespace platform::audio {

struct QueueLifecycle;

// One buffer of a queue: `capacity()` bytes of storage, `byteSize` of them valid.
class AudioBuffer {
  public:
    explicit AudioBuffer(std::size_t capacity) : data_(capacity) {}
    std::uint8_t* data() { return data_.data(); }
    const std::uint8_t* data() const { return data_.data(); }
    std::size_t capacity() const { return data_.size(); }
    std::span<std::uint8_t> bytes() { return {data_.data(), byteSize}; }
    // The buffer's storage as signed 16-bit samples (for s16 queues).
    std::int16_t* samples16() { return reinterpret_cast<std::int16_t*>(data_.data()); }

    std::size_t byteSize = 0;

  private:
    std::vector<std::uint8_t> data_;
};

class OutputQueue {
  public:
    // Called once a buffer has sounded; the callee refills and enqueues it (or not).
    using Callback = std::function<void(OutputQueue&, AudioBuffer&)>;

    // Creates a queue of `format`. `callbackLoop` empty: callbacks run on the queue's own
    // thread; otherwise they are posted to that loop. On failure `out` stays empty.
    static AudioStatus create(const AudioFormat& format, Callback callback, std::unique_ptr<OutputQueue>& out,
                              std::weak_ptr<RunLoop> callbackLoop = {});
    // Disposes at once: stops, drops queued buffers, ends the thread. Safe from a callback.
    ~OutputQueue();
    OutputQueue(const OutputQueue&) = delete;
    OutputQueue& operator=(const OutputQueue&) = delete;

    // A buffer of `bytes` capacity owned by the queue (valid until the queue is disposed).
    AudioStatus allocateBuffer(std::size_t bytes, AudioBuffer*& out);
    // Queues a buffer of this queue to play after those already queued.
    AudioStatus enqueueBuffer(AudioBuffer* buffer);
    AudioStatus prime() { return {}; }
    // Starts (or resumes) playing the queued buffers.
    AudioStatus start();
    // immediate: silence now and drop what is queued (no callbacks); otherwise stop once the
    // buffers already queued have sounded (their callbacks still come).
    AudioStatus stop(bool immediate);
    // Holds playback; queued buffers stay and play on at the next start.
    AudioStatus pause();
    // The queue's volume parameter (recorded; the backend decides what it means).
    AudioStatus setVolume(double volume);
    double volume() const;

    const AudioFormat& format() const { return format_; }
    bool isRunning() const;
    // Buffers that have sounded so far.
    std::uint64_t buffersPlayed() const;

  private:
    friend struct QueueLifecycle;
    struct State;
    OutputQueue(const AudioFormat& format, std::shared_ptr<AudioBackend> backend);
    static void runOutput(std::shared_ptr<State> state);

    AudioFormat format_;
    std::shared_ptr<AudioBackend> backend_;
    std::shared_ptr<State> state_;
    platform::Thread thread_;
};

class InputQueue {
  public:
    // A recorded buffer: `startTime` is when its first frame was heard, `packets` the frames
    // it holds (0 when the queue hands a buffer back without audio).
    using Callback = std::function<void(InputQueue&, AudioBuffer&, Instant startTime, std::uint32_t packets)>;

    // Creates a queue. The actual format (read back with format()) may differ from the one
    // asked for in its channel count, which follows the hardware's.
    static AudioStatus create(const AudioFormat& format, Callback callback, std::unique_ptr<InputQueue>& out,
                              std::weak_ptr<RunLoop> callbackLoop = {});
    ~InputQueue();
    InputQueue(const InputQueue&) = delete;
    InputQueue& operator=(const InputQueue&) = delete;

    AudioStatus allocateBuffer(std::size_t bytes, AudioBuffer*& out);
    AudioStatus enqueueBuffer(AudioBuffer* buffer);
    AudioStatus start();
    // Ends recording; queued buffers are dropped without callbacks.
    AudioStatus stop(bool immediate = true);

    const AudioFormat& format() const { return format_; }
    // The largest packet the queue delivers (one frame).
    std::size_t maximumPacketSize() const { return static_cast<std::size_t>(format_.bytesPerFrame()); }
    bool isRunning() const;

  private:
    friend struct QueueLifecycle;
    struct State;
    InputQueue(const AudioFormat& format, std::shared_ptr<AudioBackend> backend);
    static void runInput(std::shared_ptr<State> state);

    AudioFormat format_;
    std::shared_ptr<AudioBackend> backend_;
    std::shared_ptr<State> state_;
    platform::Thread thread_;
};

}  // namespace platform::audio
