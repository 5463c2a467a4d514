/*
 * Runs the reader's audio link through the platform audio session, one output queue and one input
 * queue. startOutgoingAudio fills the output buffers through handleOutputBuffer. That method plays
 * the power-on waveform first, then each waveform handed to sendCommand, and bufferData_ or
 * silence between them, and tells the delegate once when each waveform is fully queued.
 * startIncomingAudio sends recorded buffers to handleInputBuffer, which uses the shared decoder to
 * find where a burst starts and ends, gathers its samples in the store, and passes the burst to
 * loadDecoder. Waveforms and decoded frames are wiped once used.
 */
#include "sdk/mx/link/NVAudioCore.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/audio/AudioQueue.h"
#include "platform/audio/AudioSession.h"
#include "platform/core/RunLoop.h"
#include "sdk/mx/link/NVPhoneController.h"
#include "sdk/mx/model/Wipe.h"

namespace mx {

namespace audio = platform::audio;

namespace {

constexpr double kRate = 48000.0;
constexpr double kQueueVolume = 5.0;
constexpr std::uint8_t kSilence = 0x80;
// One burst holds at most this many samples, about 1.04 s of 48 kHz mono. A 4000-sample input
// buffer fits about twelve and a half times.
constexpr int kStoreLimit = kNLBurstSamples - 1;  // 49999 samples

// gCore is created and reset only under this mutex. Callers keep their own shared_ptr, so an
// engine they still hold lives on after removeInstance.
std::mutex gCoreMutex;
std::shared_ptr<NVAudioCore> gCore;

}  // namespace

std::shared_ptr<NVAudioCore> NVAudioCore::sharedInstance() {
    std::lock_guard lock(gCoreMutex);
    if (!gCore) gCore = std::make_shared<NVAudioCore>();
    return gCore;
}

void NVAudioCore::removeInstance() {
    // The controller is removed before gCoreMutex is taken, not under it.
    NVPhoneController::removeController();
    std::lock_guard lock(gCoreMutex);
    gCore.reset();
}

NVAudioCore::NVAudioCore() = default;

NVAudioCore::~NVAudioCore() = default;

void NVAudioCore::dispatchErrorCode(int code, std::string domain) {
    // With no live delegate the error is dropped. The domain text and code go into one error
    // object.
    if (auto delegate = delegate_.lock()) delegate->onAudioCoreError(makeError(std::move(domain), code));
}

void NVAudioCore::onReceivedMessage(const Bytes& frame) {
    if (auto delegate = delegate_.lock()) delegate->onReceivedMessage(frame);
}

void NVAudioCore::onAudioSendCompleted() {
    if (auto delegate = delegate_.lock()) delegate->onAudioSendCompleted();
}

bool NVAudioCore::isDetectedDevice() const {
    // rfind from position 0 can only match at the start, so this is a prefix test.
    return audio::AudioSession::shared().routeName().rfind("HeadsetInOut", 0) == 0;
}

// --- Session and formats

void NVAudioCore::initAudioSession() {
    auto& session = audio::AudioSession::shared();
    if (auto status = session.setCategory(audio::AudioCategory::playAndRecord); !status.isOk()) {
        dispatchErrorCode(1, status.message());
        return;
    }
    // The category once more through the property call, and its mix-with-others override.
    if (!session.setCategory(audio::AudioCategory::playAndRecord).isOk() || !session.setMixWithOthers(1).isOk()) {
        dispatchErrorCode(1, "audio session set property failed!!!");
        return;
    }
    // An activation failure is reported, but it ends the method like success does.
    if (auto status = session.setActive(true); !status.isOk()) dispatchErrorCode(1, status.message());
}

void NVAudioCore::initOutgoingState() {
    output_.format = audio::AudioFormat::unsigned8(kRate, 2, true);
    output_.running = false;
}

void NVAudioCore::initIncomingState() {
    int channels = 1;
    // If the count cannot be read, code 0 is reported and the input falls back to one channel.
    if (auto status = audio::AudioSession::shared().inputChannelCount(channels); !status.isOk()) {
        dispatchErrorCode(0, "");
        channels = 1;
    }
    input_.format = audio::AudioFormat::signed16(kRate, channels);
    input_.running = false;
}

// --- Output

void NVAudioCore::startOutgoingAudio() {
    // The volume is raised on every call, including when the output is already running.
    NVPhoneController::sharedController()->setMobileVolumeMax();
    if (output_.running) return;
    if (!output_.format.valid()) initOutgoingState();
    std::unique_ptr<audio::OutputQueue> queue;
    auto status = audio::OutputQueue::create(
        output_.format, [this](audio::OutputQueue& q, audio::AudioBuffer& b) { handleOutputBuffer(q, b); }, queue,
        platform::RunLoop::currentHandle());
    if (!status.isOk()) {
        dispatchErrorCode(2, "");
        return;
    }
    output_.queue = std::move(queue);
    output_.running = true;
    // kPowerOnPending makes the first fill load the power-on waveform. That fill also overwrites
    // the -1 count.
    output_.type = kPowerOnPending;
    output_.index = 0;
    output_.count = -1;
    for (auto& buffer : output_.buffers) {
        if (!output_.queue->allocateBuffer(static_cast<std::size_t>(outBufferSize_), buffer).isOk()) {
            dispatchErrorCode(2, "");
            return;
        }
        // Each buffer is filled and queued at once, so the output starts already holding the
        // power-on waveform's opening buffers.
        handleOutputBuffer(*output_.queue, *buffer);
    }
    // Volume, prime and start run in that order. The first failure skips the rest and reports code
    // 2.
    if (!output_.queue->setVolume(kQueueVolume).isOk() || !output_.queue->prime().isOk() ||
        !output_.queue->start().isOk())
        dispatchErrorCode(2, "");
}

void NVAudioCore::stopOutgoingAudio() {
    // The reader no longer draws power from the output: the user's volume goes back (also after a
    // start that raised it but could not run the output).
    NVPhoneController::sharedController()->restorationMobileVolume();
    if (!output_.running) return;
    // kStopped is set before the queue stops. A late callback then finds no command type to load.
    output_.type = kStopped;
    (void)output_.queue->stop(true);
    output_.running = false;
    output_.queue.reset();
    output_.buffers = {};
    output_.loaded.reset();
    dropLoadedCommand();
    // A waveform that was never loaded is wiped here and replaced by an empty one, so the next
    // start cannot play it.
    wipeBytes(*sendCmdData_);
    sendCmdData_ = std::make_shared<Bytes>();
    output_.count = 0;
    output_.index = 0;
}

void NVAudioCore::sendCommand(Bytes waveform) {
    // One that was never loaded goes unplayed; one being played is wiped when it has been.
    if (sendCmdData_ != output_.loadedCommand) wipeBytes(*sendCmdData_);
    sendCmdData_ = std::make_shared<Bytes>(std::move(waveform));
    output_.type = kCommand;
    // The next callback that finds the output idle (count 0) loads this waveform from index 0.
    output_.index = 0;
}

void NVAudioCore::dropLoadedCommand() {
    if (!output_.loadedCommand) return;
    wipeBytes(*output_.loadedCommand);
    // If the played waveform is also the pending one, it is replaced, so the wiped bytes are not
    // loaded again.
    if (sendCmdData_ == output_.loadedCommand) sendCmdData_ = std::make_shared<Bytes>();
    output_.loadedCommand.reset();
}

// Called once per buffer to fill it. A waveform is loaded by type, then copied one capacity at a
// time. For example, 20000 bytes into 9600-byte buffers go as 9600, 9600, then 800 bytes with
// byteSize 800. After that the output turns kIdle and completion is reported.
void NVAudioCore::handleOutputBuffer(audio::OutputQueue& queue, audio::AudioBuffer& buffer) {
    auto& out = output_;
    if (out.type == kPowerOnPending) {
        out.completionReported = false;
        out.loaded = powerOnData_;
        out.index = 0;
        out.count = static_cast<long>(out.loaded->size());
        out.type = kCommand;
    } else if (out.type == kCommand && out.count == 0) {
        out.completionReported = false;
        dropLoadedCommand();
        out.loaded = sendCmdData_;
        out.loadedCommand = sendCmdData_;
        out.index = 0;
        out.count = static_cast<long>(out.loaded->size());
    }
    if (out.count != 0) {
        if (out.loaded && out.index < static_cast<std::size_t>(out.count)) {
            // n is clamped to what the buffer holds and to what is left of the waveform.
            const std::size_t n = std::min(buffer.capacity(), static_cast<std::size_t>(out.count) - out.index);
            std::memcpy(buffer.data(), out.loaded->data() + out.index, n);
            out.index += n;
            buffer.byteSize = n;
        }
        // Once the last byte is copied, the waveform is released and wiped, and the output turns
        // idle.
        if (out.index >= static_cast<std::size_t>(out.count)) {
            out.index = 0;
            out.count = 0;
            out.type = kIdle;
            out.loaded.reset();
            dropLoadedCommand();
        }
    } else {
        // Idle output replays bufferData_ only if it fills a whole buffer. Otherwise it plays
        // 0x80, the midpoint of unsigned 8-bit samples.
        if (bufferData_.size() >= buffer.capacity())
            std::memcpy(buffer.data(), bufferData_.data(), buffer.capacity());
        else
            std::memset(buffer.data(), kSilence, buffer.capacity());
        buffer.byteSize = buffer.capacity();
    }
    (void)queue.enqueueBuffer(&buffer);
    // completionReported makes each waveform report completion only once, however many idle
    // buffers follow.
    if (out.type == kIdle && !out.completionReported) {
        out.completionReported = true;
        onAudioSendCompleted();
    }
}

// --- Input

void NVAudioCore::startIncomingAudio() {
    // A second start while running does nothing.
    if (input_.running) return;
    if (!input_.format.valid()) initIncomingState();
    std::unique_ptr<audio::InputQueue> queue;
    auto status = audio::InputQueue::create(
        input_.format,
        [this](audio::InputQueue& q, audio::AudioBuffer& b, platform::Instant, std::uint32_t packets) {
            handleInputBuffer(q, b, packets);
        },
        queue, platform::RunLoop::currentHandle());
    if (!status.isOk()) {
        dispatchErrorCode(2, "");
        return;
    }
    input_.queue = std::move(queue);
    // Three buffers are allocated and queued empty, for the device to record into.
    for (int i = 0; i < 3; ++i) {
        audio::AudioBuffer* buffer = nullptr;
        if (!input_.queue->allocateBuffer(static_cast<std::size_t>(inBufferSize_), buffer).isOk() ||
            !input_.queue->enqueueBuffer(buffer).isOk()) {
            dispatchErrorCode(2, "");
            return;
        }
    }
    // running is set before start, so the first callbacks hand their buffers back to the queue.
    input_.running = true;
    if (!input_.queue->start().isOk()) dispatchErrorCode(2, "");
}

void NVAudioCore::stopIncomingAudio() {
    if (!input_.running) return;
    // Burst state is cleared so the next start waits for a new burst. The store keeps its samples
    // until they are overwritten.
    input_.burstState = 0;
    input_.collected = 0;
    input_.overflow = false;
    (void)input_.queue->stop(true);
    input_.running = false;
    input_.queue.reset();
}

void NVAudioCore::handleInputBuffer(audio::InputQueue& queue, audio::AudioBuffer& buffer, std::uint32_t packets) {
    auto& in = input_;
    // Every buffer is a run of 16-bit samples, whatever the channel count.
    const int n = packets == 0 ? 0 : static_cast<int>(buffer.byteSize / 2);
    const Samples samples(buffer.samples16(), static_cast<std::size_t>(n));
    if (in.burstState == 0) {
        // When the start block is found, the state turns to 1. The same buffer is then appended
        // after the quiet buffer kept before it.
        if (decoder_.detectStartBlock(samples, 0, n) >= 0) {
            in.burstState = 1;
        } else {
            // The last quiet buffer becomes the head of the next burst.
            const int kept = std::min(n, kStoreLimit);
            std::copy_n(samples.begin(), kept, in.store.begin());
            in.collected = kept;
        }
    }
    if (in.burstState == 1) {
        // A buffer that would pass kStoreLimit is not stored. Instead it marks the burst as
        // overflowed, which ends it.
        if (in.collected + n <= kStoreLimit) {
            std::copy(samples.begin(), samples.end(), in.store.begin() + in.collected);
            in.collected += n;
        } else {
            in.overflow = true;
        }
    }
    // After a stop, the buffer is not handed back to the queue and nothing is decoded.
    if (!in.running) return;
    // The end test reads the buffer before it goes back to the queue, which records into it.
    const bool ended = in.burstState == 1 &&
                       (decoder_.detectEndBlock(samples, 0, n) >= 0 || in.collected > kStoreLimit || in.overflow);
    (void)queue.enqueueBuffer(&buffer);
    if (ended) {
        loadDecoder(Samples(in.store.data(), static_cast<std::size_t>(in.collected)), in.collected);
        in.burstState = 0;
        // Only the used part of the store is zeroed, then the state waits for the next burst.
        std::fill_n(in.store.begin(), in.collected, std::int16_t{0});
        in.collected = 0;
        in.overflow = false;
    }
}

void NVAudioCore::loadDecoder(Samples samples, int count) {
    NLDecodeResult result;
    // Frames are read only when decode returns one or more. result.data is wiped on every path.
    if (decoder_.decode(samples, count, result) >= 1) {
        for (int i = 0; i < result.frames; ++i) {
            const ByteView frame = result.frame(i);
            if (frame.size() < 6) break;
            Bytes copy(frame.begin(), frame.end());
            onReceivedMessage(copy);
            wipeBytes(copy);  // an answer may carry a typed password
        }
    }
    wipeMemory(result.data.data(), result.data.size());
}

}  // namespace mx
