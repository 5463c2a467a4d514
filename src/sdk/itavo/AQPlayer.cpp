/*
 * StartQueue wraps the samples in a new Playback (samples plus a read position), creates an output
 * queue whose callback shares that Playback, fills each of the three buffers by calling the
 * callback itself, and starts the queue. The callback copies up to 735 samples per buffer, pads
 * the rest with zeros and enqueues it again; when a fill reaches the end it stops the queue, and a
 * callback that finds nothing left sets done. mutex_ guards queue_ and playback_, which the other
 * methods read, stop or release.
 */
#include "sdk/itavo/AQPlayer.h"

#include <algorithm>

#include "platform/log/Log.h"

namespace itavo {

using platform::audio::AudioBuffer;
using platform::audio::AudioFormat;
using platform::audio::OutputQueue;

struct AQPlayer::Playback {
    std::shared_ptr<const Samples> samples;  // owned for as long as the queue may read them
    std::size_t total = 0;                   // samples of the waveform
    std::size_t position = 0;                // next sample to copy (the queue's thread only)
    std::atomic<bool> done{false};
};

AQPlayer::~AQPlayer() { DisposeQueue(); }

void AQPlayer::AQBufferCallback(Playback& p, OutputQueue& queue, AudioBuffer& buffer) {
    // This runs for the priming fills and from the queue's thread; with nothing left it sets done,
    // issues the non-immediate stop (StopQueue uses stop(true)) and leaves the buffer out of the
    // queue.
    if (p.position >= p.total) {
        p.done = true;
        (void)queue.stop(false);
        return;  // not enqueued again
    }
    // With 1000 samples, the first priming fill takes 735, the second takes 265 plus 470 zeros and
    // stops the queue, and the third finds nothing left and sets done.
    const std::size_t n = std::min<std::size_t>(kSamplesPerBuffer, p.total - p.position);
    std::int16_t* out = buffer.samples16();
    std::copy_n(p.samples->data() + p.position, n, out);
    // The buffer goes out whole; what follows the waveform is silence, never the samples
    // an earlier fill left in it.
    std::fill(out + n, out + kSamplesPerBuffer, std::int16_t{0});
    // The byte size is always the full 735 × 2, so a short final block plays together with its
    // padding.
    buffer.byteSize = kSamplesPerBuffer * 2;
    p.position += n;
    if (auto status = queue.enqueueBuffer(&buffer); !status.isOk())
        platform::log::warning("itavo") << "AudioQueueEnqueueBuffer: " << status.text();
    if (p.position >= p.total) (void)queue.stop(false);
}

int AQPlayer::StartQueue(std::shared_ptr<const Samples> samples, bool fourK) {
    std::unique_ptr<OutputQueue> old;
    std::lock_guard lock(mutex_);
    old = std::move(queue_);
    old.reset();  // disposed at once: the old sound is cut
    auto playback = std::make_shared<Playback>();
    // A null pointer plays as an empty waveform: the first priming fill sets done at once.
    playback->samples = samples ? std::move(samples) : std::make_shared<const Samples>();
    playback->total = playback->samples->size();
    // playback_ is replaced before the queue is made, so done() refers to this playback even if a
    // step below fails.
    playback_ = playback;

    const AudioFormat format = AudioFormat::signed16(fourK ? 32000 : 16000);
    std::unique_ptr<OutputQueue> queue;
    auto created = OutputQueue::create(
        format, [playback](OutputQueue& q, AudioBuffer& b) { AQBufferCallback(*playback, q, b); }, queue);
    if (!created.isOk()) {
        platform::log::warning("itavo") << "AudioQueueNewOutput: " << created.text();
        return created.code();
    }
    for (int i = 0; i < kBuffers; ++i) {
        AudioBuffer* buffer = nullptr;
        // On a failure here, the local queue is destroyed on return and queue_ stays empty, so
        // nothing plays and isPlaying is false.
        if (auto allocated = queue->allocateBuffer(kSamplesPerBuffer * 2, buffer); !allocated.isOk()) {
            platform::log::warning("itavo") << "AudioQueueAllocateBuffer error";
            return allocated.code();
        }
        AQBufferCallback(*playback, *queue, *buffer);  // priming
    }
    (void)queue->setVolume(1.0);
    auto started = queue->start();
    // queue_ is kept even when start fails, so StopQueue and DisposeQueue can still reach it.
    queue_ = std::move(queue);
    if (!started.isOk()) return started.code();
    return 0;
}

void AQPlayer::StopQueue() {
    std::lock_guard lock(mutex_);
    if (queue_) (void)queue_->stop(true);
}

void AQPlayer::PauseQueue() {
    platform::log::debug("itavo") << "PauseQueue";
    std::lock_guard lock(mutex_);
    if (queue_) (void)queue_->pause();
}

void AQPlayer::DisposeQueue() {
    std::unique_ptr<OutputQueue> old;
    {
        std::lock_guard lock(mutex_);
        // The queue is moved out under the lock and destroyed when old goes out of scope, after
        // mutex_ is released.
        old = std::move(queue_);
    }
    if (old) platform::log::debug("itavo") << "DisposeQueue";
}

bool AQPlayer::done() const {
    std::lock_guard lock(mutex_);
    // This is false before any StartQueue.
    return playback_ && playback_->done;
}

bool AQPlayer::isPlaying() const {
    std::lock_guard lock(mutex_);
    return queue_ && queue_->isRunning();
}

}  // namespace itavo
