// Audio queues: buffers paced on the platform clock by one thread per queue.
#include "platform/audio/AudioQueue.h"

#include <algorithm>
#include <optional>
#include <span>

#include "platform/core/Activity.h"
#include "platform/core/Queue.h"
#include "platform/core/RunLoop.h"
#include "platform/log/Log.h"

namespace platform::audio {

namespace {

Duration nanos(std::int64_t n) { return std::chrono::nanoseconds(n); }

// Runs `callback` on its queue's thread, or posts it to the queue's run loop. `owner` is
// read under `callbackMutex`, which disposal takes, so a callback never outlives its queue.
template <typename State, typename Invoke>
void deliver(const std::shared_ptr<State>& state, Invoke invoke) {
    auto call = [weak = std::weak_ptr<State>(state), invoke] {
        auto s = weak.lock();
        if (!s) return;
        std::lock_guard guard(s->callbackMutex);
        if (s->owner) invoke(*s);
    };
    if (state->useLoop) {
        if (auto loop = state->loop.lock()) loop->post(std::move(call));
        return;
    }
    call();
}

}  // namespace

// What both queues share between the caller's thread, the queue's own thread and the callbacks.
template <typename Queue, typename Stream>
struct QueueState {
    std::mutex mutex;
    std::condition_variable cv;
    std::recursive_mutex callbackMutex;
    Queue* owner = nullptr;  // none once disposed
    typename Queue::Callback callback;
    bool useLoop = false;
    std::weak_ptr<RunLoop> loop;
    AudioFormat format;
    std::shared_ptr<AudioBackend> backend;
    std::unique_ptr<Stream> stream;

    std::vector<std::unique_ptr<AudioBuffer>> buffers;
    std::deque<AudioBuffer*> queued;
    bool running = false;
    bool disposed = false;
    std::uint64_t generation = 0;  // bumped by an immediate stop: the buffer on the line is cut
    // The play or record head is epoch + the frames since; each queue says when it restarts.
    bool timeline = false;
    Instant epoch{};
    std::shared_ptr<Clock> timelineClock;  // the input's: the clock its epoch was read from
    std::size_t frames = 0;
    // Work handed to the queue's thread while it waits for some counts as in flight until the
    // thread has put the work's deadline on the clock: a virtual clock must not jump past the
    // moment the work was handed over (a recording would start late and miss what came first).
    bool idle = false;
    std::optional<Activity::Token> waking;

    void kick() {
        if (idle && !waking) waking.emplace();
        cv.notify_all();
    }
    // Waits (with `lock` held) until `ready()`; no work is in flight while it waits.
    template <typename Ready>
    void waitForWork(std::unique_lock<std::mutex>& lock, Ready ready) {
        while (!ready()) {
            waking.reset();
            idle = true;
            cv.wait(lock);
            idle = false;
        }
    }
};

// How a queue of either kind comes to be and goes.
struct QueueLifecycle {
    // What sets the two kinds apart when one is made.
    struct Kind {
        const char* name;          // in messages
        AudioOperation operation;  // the backend may refuse it
        const char* thread;        // the queue's thread
    };

    // Checks the format and callback, has the backend open the stream, then starts the queue's
    // thread on `run`. On failure `out` stays empty.
    template <typename Queue, typename Stream>
    static AudioStatus create(const Kind& kind,
                              AudioStatus (AudioBackend::*open)(const AudioFormat&, std::unique_ptr<Stream>&),
                              void (*run)(std::shared_ptr<typename Queue::State>), const AudioFormat& format,
                              typename Queue::Callback callback, std::unique_ptr<Queue>& out,
                              std::weak_ptr<RunLoop> callbackLoop) {
        out.reset();
        if (!format.valid() || !callback)
            return {kAudioBadArgument, std::string(kind.name) + ": unusable format " + format.describe()};
        auto backend = currentBackend();
        if (auto refused = backend->failure(kind.operation); !refused.isOk()) return refused;
        std::unique_ptr<Stream> stream;
        if (auto opened = ((*backend).*open)(format, stream); !opened.isOk()) return opened;
        std::unique_ptr<Queue> queue(new Queue(format, backend));
        auto& st = *queue->state_;
        st.owner = queue.get();
        st.callback = std::move(callback);
        st.useLoop = !callbackLoop.expired();
        st.loop = std::move(callbackLoop);
        st.format = format;
        st.backend = backend;
        st.stream = std::move(stream);
        st.waking.emplace();  // until the thread waits for work or has put its first deadline on the clock
        auto state = queue->state_;
        queue->thread_ = startThread(kind.thread, [state, run] { run(state); });
        out = std::move(queue);
        return {};
    }

    // Disposes at once: no callback runs after this (one that runs on another thread is waited
    // for), what is queued is dropped and the thread ends.
    template <typename Queue>
    static void dispose(Queue& queue) {
        auto& st = *queue.state_;
        {
            std::lock_guard guard(st.callbackMutex);
            std::lock_guard lock(st.mutex);
            st.owner = nullptr;
            st.disposed = true;
            st.running = false;
            st.queued.clear();
            ++st.generation;
            st.cv.notify_all();
        }
        if (queue.thread_.get_id() == std::this_thread::get_id())
            queue.thread_.detach();  // disposed from its own callback: the thread ends after it returns
        else if (queue.thread_.joinable())
            queue.thread_.join();
    }
};

// --- OutputQueue

// The play head restarts after the queue ran dry.
struct OutputQueue::State : QueueState<OutputQueue, OutputStream> {
    bool paused = false;
    bool stopping = false;  // stop once the queued buffers have sounded
    double volume = 1.0;
    std::uint64_t played = 0;
};

OutputQueue::OutputQueue(const AudioFormat& format, std::shared_ptr<AudioBackend> backend)
    : format_(format), backend_(std::move(backend)), state_(std::make_shared<State>()) {}

AudioStatus OutputQueue::create(const AudioFormat& format, Callback callback, std::unique_ptr<OutputQueue>& out,
                                std::weak_ptr<RunLoop> callbackLoop) {
    return QueueLifecycle::create({"output queue", AudioOperation::newOutputQueue, "audio-out"},
                                  &AudioBackend::openOutput, &OutputQueue::runOutput, format, std::move(callback), out,
                                  std::move(callbackLoop));
}

OutputQueue::~OutputQueue() { QueueLifecycle::dispose(*this); }

AudioStatus OutputQueue::allocateBuffer(std::size_t bytes, AudioBuffer*& out) {
    out = nullptr;
    if (auto refused = backend_->failure(AudioOperation::allocateBuffer); !refused.isOk()) return refused;
    if (bytes == 0 || bytes > (1u << 24))
        return {kAudioBadArgument, "output buffer of " + std::to_string(bytes) + " bytes"};
    std::lock_guard lock(state_->mutex);
    state_->buffers.push_back(std::make_unique<AudioBuffer>(bytes));
    out = state_->buffers.back().get();
    return {};
}

AudioStatus OutputQueue::enqueueBuffer(AudioBuffer* buffer) {
    if (auto refused = backend_->failure(AudioOperation::enqueueBuffer); !refused.isOk()) return refused;
    std::lock_guard lock(state_->mutex);
    if (state_->disposed) return {kAudioDisposed, "output queue disposed"};
    auto owned =
        std::find_if(state_->buffers.begin(), state_->buffers.end(), [&](const auto& b) { return b.get() == buffer; });
    if (owned == state_->buffers.end() || buffer->byteSize > buffer->capacity() ||
        state_->format.framesIn(buffer->byteSize) == 0)
        return {kAudioBadArgument, "output buffer not of this queue, or empty"};
    state_->queued.push_back(buffer);
    state_->kick();
    return {};
}

AudioStatus OutputQueue::start() {
    if (auto refused = backend_->failure(AudioOperation::startQueue); !refused.isOk()) return refused;
    std::lock_guard lock(state_->mutex);
    if (state_->disposed) return {kAudioDisposed, "output queue disposed"};
    state_->running = true;
    state_->paused = false;
    state_->stopping = false;
    state_->kick();
    return {};
}

AudioStatus OutputQueue::stop(bool immediate) {
    Instant silentFrom{};
    {
        std::lock_guard lock(state_->mutex);
        if (state_->disposed) return {kAudioDisposed, "output queue disposed"};
        if (!immediate) {
            if (state_->running) state_->stopping = true;
            state_->cv.notify_all();
            return {};
        }
        const bool wasRunning = state_->running;
        state_->running = false;
        state_->stopping = false;
        state_->queued.clear();
        state_->timeline = false;
        ++state_->generation;
        state_->cv.notify_all();
        if (!wasRunning) return {};
        silentFrom = Clock::get().now();
    }
    state_->stream->silence(silentFrom);
    return {};
}

AudioStatus OutputQueue::pause() {
    std::lock_guard lock(state_->mutex);
    if (state_->disposed) return {kAudioDisposed, "output queue disposed"};
    state_->paused = true;
    return {};
}

AudioStatus OutputQueue::setVolume(double volume) {
    std::lock_guard lock(state_->mutex);
    state_->volume = volume;
    return {};
}

double OutputQueue::volume() const {
    std::lock_guard lock(state_->mutex);
    return state_->volume;
}

bool OutputQueue::isRunning() const {
    std::lock_guard lock(state_->mutex);
    return state_->running;
}

std::uint64_t OutputQueue::buffersPlayed() const {
    std::lock_guard lock(state_->mutex);
    return state_->played;
}

void OutputQueue::runOutput(std::shared_ptr<State> st) {
    Clock& clock = Clock::get();
    // The buffer on the line: handed to the device at `begin`, given back once the clock
    // passes `end`. Its deadline stays registered until the callback is done, so a virtual
    // clock does not move on while the buffer is being handed back; it is this thread's own,
    // so a callback that waits on the clock lets the clock move on to what it waits for.
    struct Sounding {
        AudioBuffer* buffer = nullptr;
        std::size_t count = 0;
        Instant end{};
        Clock::DeadlineId deadline = 0;
        std::uint64_t generation = 0;
    };
    std::unique_lock lock(st->mutex);
    // Takes the next queued buffer onto the line where the play head stands.
    auto startNext = [&] {
        Sounding next;
        next.buffer = st->queued.front();
        st->queued.pop_front();
        if (!st->timeline) {
            st->timeline = true;
            st->epoch = clock.now();
            st->frames = 0;
        }
        next.count = st->format.framesIn(next.buffer->byteSize);
        const Instant begin = st->epoch + nanos(st->format.nanosFor(st->frames));
        next.end = st->epoch + nanos(st->format.nanosFor(st->frames + next.count));
        next.generation = st->generation;
        next.deadline = clock.addOwnDeadline(next.end);
        lock.unlock();
        const std::span<const std::uint8_t> bytes{next.buffer->data(), next.count * st->format.bytesPerFrame()};
        if (auto played = st->stream->play(bytes, begin); !played.isOk())
            log::warning("audio") << "output: " << played.text();
        lock.lock();
        return next;
    };
    auto canPlay = [&] { return st->running && !st->paused; };
    std::optional<Sounding> current;
    // The buffer last handed back while none followed it on the line: its deadline holds the
    // clock until the next buffer's does, or until the thread waits for work.
    Clock::DeadlineId held = 0;
    auto release = [&] {
        if (held) clock.removeDeadline(held);
        held = 0;
    };
    while (true) {
        if (!current) {
            st->waitForWork(lock, [&] {
                const bool ready = st->disposed || (canPlay() && (!st->queued.empty() || st->stopping));
                if (!ready) release();
                return ready;
            });
            if (st->disposed) {
                release();
                st->waking.reset();
                return;
            }
            if (st->queued.empty()) {
                // Everything queued has sounded: a stop after the queued buffers takes effect,
                // or the queue ran dry. Either way the line goes quiet at the play head.
                const Instant at = st->epoch + nanos(st->format.nanosFor(st->frames));
                if (st->stopping) st->running = false;
                st->stopping = false;
                st->timeline = false;
                lock.unlock();
                st->stream->silence(at);
                lock.lock();
                continue;
            }
            current = startNext();
            release();
            st->waking.reset();
        }
        clock.waitUntil(lock, st->cv, current->end,
                        [&] { return st->disposed || st->generation != current->generation; });
        if (st->disposed || st->generation != current->generation) {
            clock.removeDeadline(current->deadline);  // cut by an immediate stop: no callback
            current.reset();
            if (st->disposed) return;
            continue;
        }
        st->frames += current->count;
        ++st->played;
        const Sounding finished = *current;
        current.reset();
        // Gapless, as on a sound card: the next queued buffer is already on the line when the
        // finished one is handed back.
        if (canPlay() && !st->queued.empty()) current = startNext();
        const bool followed = current.has_value();
        lock.unlock();
        deliver(st, [buffer = finished.buffer](State& s) { s.callback(*s.owner, *buffer); });
        if (followed)
            clock.removeDeadline(finished.deadline);
        else
            held = finished.deadline;
        lock.lock();
    }
}

// --- InputQueue

// The record head restarts when the queue had no buffer at the moment one was due (what fell in
// the gap is lost).
struct InputQueue::State : QueueState<InputQueue, InputStream> {};

InputQueue::InputQueue(const AudioFormat& format, std::shared_ptr<AudioBackend> backend)
    : format_(format), backend_(std::move(backend)), state_(std::make_shared<State>()) {}

AudioStatus InputQueue::create(const AudioFormat& format, Callback callback, std::unique_ptr<InputQueue>& out,
                               std::weak_ptr<RunLoop> callbackLoop) {
    return QueueLifecycle::create({"input queue", AudioOperation::newInputQueue, "audio-in"}, &AudioBackend::openInput,
                                  &InputQueue::runInput, format, std::move(callback), out, std::move(callbackLoop));
}

InputQueue::~InputQueue() { QueueLifecycle::dispose(*this); }

AudioStatus InputQueue::allocateBuffer(std::size_t bytes, AudioBuffer*& out) {
    out = nullptr;
    if (auto refused = backend_->failure(AudioOperation::allocateBuffer); !refused.isOk()) return refused;
    if (format_.framesIn(bytes) == 0 || bytes > (1u << 24))
        return {kAudioBadArgument, "input buffer of " + std::to_string(bytes) + " bytes"};
    std::lock_guard lock(state_->mutex);
    state_->buffers.push_back(std::make_unique<AudioBuffer>(bytes));
    out = state_->buffers.back().get();
    return {};
}

AudioStatus InputQueue::enqueueBuffer(AudioBuffer* buffer) {
    if (auto refused = backend_->failure(AudioOperation::enqueueBuffer); !refused.isOk()) return refused;
    std::lock_guard lock(state_->mutex);
    if (state_->disposed) return {kAudioDisposed, "input queue disposed"};
    auto owned =
        std::find_if(state_->buffers.begin(), state_->buffers.end(), [&](const auto& b) { return b.get() == buffer; });
    if (owned == state_->buffers.end()) return {kAudioBadArgument, "input buffer not of this queue"};
    state_->queued.push_back(buffer);
    state_->kick();
    return {};
}

AudioStatus InputQueue::start() {
    if (auto refused = backend_->failure(AudioOperation::startQueue); !refused.isOk()) return refused;
    std::lock_guard lock(state_->mutex);
    if (state_->disposed) return {kAudioDisposed, "input queue disposed"};
    if (!state_->running) state_->timeline = false;
    state_->running = true;
    state_->kick();
    return {};
}

AudioStatus InputQueue::stop(bool) {
    std::lock_guard lock(state_->mutex);
    if (state_->disposed) return {kAudioDisposed, "input queue disposed"};
    state_->running = false;
    state_->queued.clear();
    state_->timeline = false;
    ++state_->generation;
    state_->cv.notify_all();
    return {};
}

bool InputQueue::isRunning() const {
    std::lock_guard lock(state_->mutex);
    return state_->running;
}

void InputQueue::runInput(std::shared_ptr<State> st) {
    std::unique_lock lock(st->mutex);
    // The buffer last handed back: its deadline holds the clock until the next buffer's does,
    // or until the thread waits for a buffer.
    Clock* heldOn = nullptr;
    Clock::DeadlineId held = 0;
    auto release = [&] {
        if (heldOn) heldOn->removeDeadline(held);
        heldOn = nullptr;
    };
    while (true) {
        st->waitForWork(lock, [&] {
            const bool ready = st->disposed || (st->running && !st->queued.empty());
            if (!ready) release();
            return ready;
        });
        if (st->disposed) {
            release();
            st->waking.reset();
            return;
        }
        AudioBuffer* buffer = st->queued.front();
        st->queued.pop_front();
        const std::shared_ptr<Clock> installed = Clock::shared();
        Clock& clock = *installed;
        // An epoch read from another clock means nothing on this one (a test or a walk's part
        // installed its own meanwhile): the head would lie hours behind and race to catch up,
        // or ahead and wait for hours.
        if (!st->timeline || st->timelineClock != installed) {
            st->timeline = true;
            st->timelineClock = installed;
            st->epoch = clock.now();
            st->frames = 0;
        }
        const std::size_t count = st->format.framesIn(buffer->capacity());
        const Instant begin = st->epoch + nanos(st->format.nanosFor(st->frames));
        const Instant end = st->epoch + nanos(st->format.nanosFor(st->frames + count));
        const std::uint64_t generation = st->generation;
        const auto deadline = clock.addOwnDeadline(end);
        release();
        st->waking.reset();
        clock.waitUntil(lock, st->cv, end, [&] { return st->disposed || st->generation != generation; });
        if (st->disposed || st->generation != generation) {
            clock.removeDeadline(deadline);
            continue;
        }
        if (&Clock::get() != &clock && clock.now() < end) {
            // The clock was replaced under the wait: the buffer is recorded on the new one.
            clock.removeDeadline(deadline);
            st->queued.push_front(buffer);
            continue;
        }
        st->frames += count;
        lock.unlock();
        const std::size_t bytes = count * static_cast<std::size_t>(st->format.bytesPerFrame());
        if (auto recorded = st->stream->record({buffer->data(), bytes}, begin); !recorded.isOk()) {
            log::warning("audio") << "input: " << recorded.text();
            std::fill_n(buffer->data(), bytes, st->format.encoding == SampleEncoding::unsigned8 ? 0x80 : 0);
        }
        buffer->byteSize = bytes;
        deliver(st, [buffer, begin, count](State& s) {
            s.callback(*s.owner, *buffer, begin, static_cast<std::uint32_t>(count));
        });
        heldOn = &clock;
        held = deadline;
        lock.lock();
        // A buffer that was not given back in time leaves a gap: the next one starts at the
        // clock, not where this one ended.
        if (st->queued.empty()) st->timeline = false;
    }
}

}  // namespace platform::audio
