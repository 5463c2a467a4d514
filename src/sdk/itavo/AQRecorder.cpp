/*
 * StartRecord creates an input queue whose callback passes each filled buffer to
 * MyInputBufferHandler and enqueues it again. It allocates and enqueues three buffers sized by
 * ComputeRecordBufferSize, starts the queue, and only then swaps it into queue_ and retires the
 * previous one. MyInputBufferHandler runs the samples, under demodulation_, through the 4 kbaud,
 * F2F or Bell-202 demodulator chosen by fourK and recvMode, and hands a decoded frame with its
 * path to the session. StopRecord and the destructor clear running_ and retire the queue, which is
 * stopped immediately and destroyed on a global worker.
 */
#include "sdk/itavo/AQRecorder.h"

#include <cmath>

#include "platform/core/Queue.h"
#include "platform/log/Log.h"
#include "sdk/itavo/Modems.h"
#include "sdk/itavo/vcom.h"

namespace itavo {

using platform::audio::AudioBuffer;
using platform::audio::AudioFormat;
using platform::audio::InputQueue;

namespace {
std::mutex sStateLock;
int sState = 0;  // 1 once an interruption began; guarded by sStateLock
}  // namespace

void ThreadStateBeginInterruption() {
    std::lock_guard lock(sStateLock);
    if (sState == 0) sState = 1;
}

int interruptionState() {
    std::lock_guard lock(sStateLock);
    return sState;
}

AQRecorder::~AQRecorder() { StopRecord(); }

AudioFormat AQRecorder::SetupAudioFormat(bool fourK) { return AudioFormat::signed16(fourK ? 32000 : 8000); }

std::size_t AQRecorder::ComputeRecordBufferSize(const AudioFormat& format, std::size_t maxPacketSize, double seconds) {
    if (!format.valid()) {
        platform::log::warning("itavo") << "Error: ComputeRecordBufferSize (unusable format)";
        return 0;
    }
    // At 8000 Hz and 0.2 s this gives 1600 frames; at 2 bytes per frame that is 3200 bytes. At 32
    // kHz it gives 6400 frames, or 12800 bytes.
    const auto frames = static_cast<std::size_t>(std::ceil(seconds * format.sampleRate));
    if (format.bytesPerFrame() > 0) return frames * static_cast<std::size_t>(format.bytesPerFrame());
    // This applies only to formats without a fixed frame size; it uses at least one packet even
    // when seconds × rate rounds to 0.
    return maxPacketSize * std::max<std::size_t>(1, frames);
}

// The method takes ownership of the queue and stops it immediately on the calling thread; the
// final release happens on a global worker.
void AQRecorder::retire(std::unique_ptr<InputQueue> queue) {
    if (!queue) return;
    (void)queue->stop(true);
    // Let go on a worker: a callback still running may be waiting for the main thread,
    // which may be the thread that started this recording.
    platform::GlobalQueue::async([q = std::shared_ptr<InputQueue>(std::move(queue))]() mutable { q.reset(); });
}

void AQRecorder::setSession(vcom* session) { session_ = session; }

void AQRecorder::StartRecord(vcom* session, bool fourK) {
    // session_ is set even when the queue below cannot be created, so an earlier recording that is
    // still running answers to the new session.
    session_ = session;
    const AudioFormat format = SetupAudioFormat(fourK);
    std::unique_ptr<InputQueue> queue;
    auto created = InputQueue::create(
        format,
        [this, fourK](InputQueue& q, AudioBuffer& b, platform::Instant, std::uint32_t packets) {
            MyInputBufferHandler(b.samples16(), packets, fourK);
            (void)q.enqueueBuffer(&b);  // every buffer goes back, whatever happened to it
        },
        queue);
    if (!created.isOk()) {
        platform::log::warning("itavo") << "Error: AudioQueueNewInput (" << created.text() << ")";
        return;
    }
    // The count is reset only once the new queue exists, so a failed create keeps the earlier
    // count.
    packetCount_ = 0;
    const std::size_t bytes = ComputeRecordBufferSize(queue->format(), queue->maximumPacketSize(), kBufferSeconds);
    for (int i = 0; i < kBuffers; ++i) {
        AudioBuffer* buffer = nullptr;
        if (auto allocated = queue->allocateBuffer(bytes, buffer); !allocated.isOk()) {
            platform::log::warning("itavo") << "Error: AudioQueueAllocateBuffer (" << allocated.text() << ")";
            // Any early return from here on destroys the new queue, while queue_ and running_
            // still belong to the previous recording, which goes on.
            return;
        }
        if (auto enqueued = queue->enqueueBuffer(buffer); !enqueued.isOk()) {
            platform::log::warning("itavo") << "Error: AudioQueueEnqueueBuffer (" << enqueued.text() << ")";
            return;
        }
    }
    running_ = true;
    if (auto started = queue->start(); !started.isOk()) {
        running_ = false;
        platform::log::warning("itavo") << "Error: AudioQueueStart (" << started.text() << ")";
        return;
    }
    std::unique_ptr<InputQueue> old;
    {
        // The new queue is installed under mutex_, and the old one is retired after the lock is
        // released.
        std::lock_guard lock(mutex_);
        old = std::move(queue_);
        queue_ = std::move(queue);
    }
    retire(std::move(old));
}

void AQRecorder::StopRecord() {
    // running_ is cleared first; a callback already inside MyInputBufferHandler may still finish,
    // and callbacksInFlight shows it.
    running_ = false;
    std::unique_ptr<InputQueue> old;
    {
        std::lock_guard lock(mutex_);
        old = std::move(queue_);
    }
    retire(std::move(old));
}

void AQRecorder::MyInputBufferHandler(const std::int16_t* samples, std::uint32_t packets, bool fourK) {
    if (packets == 0) return;  // nothing recorded: the buffer only goes back
    // Only non-empty blocks are counted; the Leave guard decrements on every return path below,
    // including blocks that fail to decode.
    ++inFlight_;
    struct Leave {
        std::atomic<int>& count;
        ~Leave() { --count; }
    } leave{inFlight_};
    // This counts every packet handed in, including those that decode to nothing.
    packetCount_ += packets;
    const int n = static_cast<int>(packets);
    Bytes frame;
    ReceivePath path;
    {
        // One lock covers all three demodulators, so blocks from overlapping queues are
        // demodulated one after another.
        std::lock_guard lock(demodulation_);
        if (fourK) {
            path = ReceivePath::fourK;
            FourKDemodulator& d = itavo4kDemodulator();
            if (!d.inputsample(samples, n)) return;  // longer than the staging buffer
            d.getsamples();
            // The 4 kbaud path checks GetFskData after getsamples, while the F2F and Bell-202
            // paths check the value getsamples returns; any other outcome drops the block
            // silently.
            if (d.GetFskData() != FourKDemodulator::DECODEOK) return;
            auto r = d.result();
            frame.assign(r.begin(), r.end());
        } else if (recvMode == 0) {
            path = ReceivePath::f2f;
            F2fDemodulator& d = f2fDemodulator();
            if (!d.inputsample(samples, n)) return;
            if (d.getsamples() != F2fDemodulator::DECODEOK) return;
            auto r = d.result();
            frame.assign(r.begin(), r.end());
        } else {
            path = ReceivePath::bell202;
            Bell202Demodulator& d = bell202Demodulator();
            if (!d.inputsample(samples, n)) return;
            if (d.getsamples() != 2) return;
            auto r = d.GetFskData();
            frame.assign(r.begin(), r.end());
        }
    }
    // session_ is read once; with no session set the frame is dropped. The call runs after
    // demodulation_ is released, so the session's parsing does not hold up the next block.
    if (vcom* session = session_) session->answerArrived(frame, path);
}

}  // namespace itavo
