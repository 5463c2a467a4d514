/*
 * Drives output and input audio queues through the simulated jack on a virtual clock, and checks
 * what crosses the jack sample by sample and at which instant. Output tests prime buffers, start
 * the queue and run the main loop until the device model has heard them. Input tests use a
 * Recorder that keeps re-enqueueing three buffers while the jack plays known samples into it.
 * Timing checks compare exact virtual instants, so each buffer's duration follows from its byte
 * size, format and rate. Further cases cover line models that shape the signal, failures injected
 * with chosen status codes, and resampling across rates and channel counts.
 */
#include "platform/audio/AudioQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>
#include <thread>

#include "platform/core/TestLoop.h"
#include "tests/platform/audio/AudioTestSupport.h"

namespace platform::audio::test {
namespace {

using namespace std::chrono_literals;

// Plays `total` samples of a ramp in 735-sample buffers, as a player does: three buffers
// primed, each refilled by the callback, "stop after the queued buffers" at the end.
struct RampPlayer {
    explicit RampPlayer(std::size_t samples) : total(samples) {}
    std::size_t total;
    std::size_t position = 0;
    std::unique_ptr<OutputQueue> queue;
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    std::vector<Instant> times;
    std::atomic<int> callbacks{0};

    // Fills the buffer with the next ramp chunk of up to 735 samples, each sample equal to its
    // index in the ramp, and enqueues it. Once the ramp is used up it asks for a stop after the
    // queued buffers instead, so a callback that comes after the end enqueues nothing.
    void fill(OutputQueue& q, AudioBuffer& b) {
        if (position >= total) {
            (void)q.stop(false);
            return;
        }
        // With a total of 1570 the three fills take 735, 735 and 100 samples.
        const std::size_t n = std::min<std::size_t>(735, total - position);
        for (std::size_t i = 0; i < n; ++i) b.samples16()[i] = static_cast<std::int16_t>(position + i);
        // Two bytes per signed 16-bit sample: a full chunk is 1470 bytes.
        b.byteSize = n * 2;
        position += n;
        ASSERT_TRUE(q.enqueueBuffer(&b).isOk());
        // The fill that takes the tail also asks for the stop, so the queue ends once the buffers
        // already queued have played.
        if (position >= total) (void)q.stop(false);
    }
};

TEST_F(JackFixture, OutputSoundsEachBufferForItsDurationThenHandsItBackOnItsOwnThread) {
    auto device = std::make_shared<ListeningDevice>();
    jack_->plug(device);
    // 1570 samples: two full buffers and a 100-sample tail. All three primed buffers carry ramp,
    // and every callback finds the ramp exhausted.
    RampPlayer player(2 * 735 + 100);
    ASSERT_TRUE(OutputQueue::create(
                    AudioFormat::signed16(16000),
                    [&](OutputQueue& q, AudioBuffer& b) {
                        {
                            // Callbacks run on the queue's own thread, so the thread and the time
                            // are recorded under the mutex.
                            std::lock_guard lock(player.mutex);
                            player.threads.push_back(std::this_thread::get_id());
                            player.times.push_back(Clock::get().now());
                        }
                        player.fill(q, b);
                        ++player.callbacks;
                    },
                    player.queue)
                    .isOk());
    // No virtual time passes before start, so the first buffer must sound from exactly this
    // instant.
    const Instant start = clock_->now();
    for (int i = 0; i < 3; ++i) {
        AudioBuffer* buffer = nullptr;
        // 1470 bytes hold 735 signed 16-bit samples, which is one ramp chunk.
        ASSERT_TRUE(player.queue->allocateBuffer(1470, buffer).isOk());
        player.fill(*player.queue, *buffer);  // priming: the third finds the ramp played out
    }
    ASSERT_TRUE(player.queue->start().isOk());
    // The queue stops running just before its thread quiets the line: wait for both.
    ASSERT_TRUE(runMainUntil([&] { return !player.queue->isRunning() && !device->silences().empty(); }));

    // The device heard the ramp whole, in order, each buffer starting where the last ended.
    const auto heard = device->heardSoFar();
    // One hand-off to the device for each enqueued buffer.
    ASSERT_EQ(heard.size(), 3u);
    std::vector<std::int16_t> expected(player.total);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(device->allSamples(), expected);
    EXPECT_EQ(heard[0].at, start);
    // 735 / 16000 s = 0.0459375 s, so consecutive buffers start exactly 45,937,500 ns apart.
    EXPECT_EQ(heard[1].at - heard[0].at, std::chrono::nanoseconds(45937500));  // 735 samples at 16 kHz
    EXPECT_EQ(heard[2].at - heard[1].at, std::chrono::nanoseconds(45937500));
    // Each buffer came back once it had sounded, on the queue's thread, and the line went
    // quiet when the last one ended.
    ASSERT_EQ(player.times.size(), 3u);
    // Buffer 0 comes back at the same instant buffer 1 starts, which is when buffer 0 stopped
    // sounding.
    EXPECT_EQ(player.times[0], heard[1].at);
    EXPECT_EQ(player.times[1], heard[2].at);
    EXPECT_EQ(player.threads[0], player.threads[2]);
    // No run loop was given at creation, so callbacks run on the queue's thread and not on the
    // test's.
    EXPECT_NE(player.threads[0], std::this_thread::get_id());
    ASSERT_EQ(device->silences().size(), 1u);
    // The last buffer holds 100 samples: 100 / 16000 s = 6.25 ms after it starts, the line goes
    // silent, once.
    EXPECT_EQ(device->silences()[0], heard[2].at + std::chrono::nanoseconds(6250000));  // 100 samples
    EXPECT_EQ(player.queue->buffersPlayed(), 3u);
}

TEST_F(JackFixture, ImmediateStopCutsThePlayingBufferAndDropsTheQueuedOnes) {
    auto device = std::make_shared<ListeningDevice>();
    jack_->plug(device);
    std::atomic<int> callbacks{0};
    std::unique_ptr<OutputQueue> queue;
    // The callback never re-enqueues, so it only counts hand-backs.
    ASSERT_TRUE(OutputQueue::create(
                    AudioFormat::signed16(32000), [&](OutputQueue&, AudioBuffer&) { ++callbacks; }, queue)
                    .isOk());
    for (int i = 0; i < 3; ++i) {
        AudioBuffer* buffer = nullptr;
        ASSERT_TRUE(queue->allocateBuffer(1470, buffer).isOk());
        // 1470 bytes at 16-bit mono and 32 kHz are 735 samples, 22.96875 ms a buffer.
        buffer->byteSize = 1470;
        ASSERT_TRUE(queue->enqueueBuffer(buffer).isOk());
    }
    ASSERT_TRUE(queue->start().isOk());
    // The first callback means buffer 0 has ended and buffer 1 is sounding.
    ASSERT_TRUE(runMainUntil([&] { return callbacks == 1; }));
    // An immediate stop cuts buffer 1 mid-play and drops buffer 2; neither is handed back, so the
    // count stays at 1.
    ASSERT_TRUE(queue->stop(true).isOk());
    // A virtual second is far longer than the two remaining buffers, so any late callback or play
    // would show.
    runMainFor(1s);
    EXPECT_EQ(callbacks, 1);
    EXPECT_FALSE(queue->isRunning());
    // The device received buffer 0 and the cut buffer 1; buffer 2 never reached it.
    EXPECT_EQ(device->heardSoFar().size(), 2u);
    EXPECT_EQ(device->silences().size(), 1u);
}

TEST_F(JackFixture, CallbacksGoToTheRunLoopGivenAtCreation) {
    jack_->plug(std::make_shared<ListeningDevice>());
    std::vector<bool> onMain;
    std::unique_ptr<OutputQueue> queue;
    // Unsigned 8-bit stereo at 48 kHz: 9600 bytes are 4800 frames, 0.1 s a pass.
    ASSERT_TRUE(OutputQueue::create(
                    AudioFormat::unsigned8(48000, 2),
                    [&](OutputQueue& q, AudioBuffer& b) {
                        onMain.push_back(RunLoop::isMainThread());
                        // The same buffer is re-enqueued only on the first three callbacks, so
                        // exactly four callbacks happen before the queue runs dry.
                        if (onMain.size() < 4) (void)q.enqueueBuffer(&b);
                    },
                    queue, RunLoop::currentHandle())
                    .isOk());
    AudioBuffer* buffer = nullptr;
    ASSERT_TRUE(queue->allocateBuffer(9600, buffer).isOk());
    // 0x80 is the unsigned 8-bit midpoint, that is, silence.
    std::fill_n(buffer->data(), 9600, 0x80);
    buffer->byteSize = 9600;
    ASSERT_TRUE(queue->enqueueBuffer(buffer).isOk());
    ASSERT_TRUE(queue->start().isOk());
    ASSERT_TRUE(runMainUntil([&] { return onMain.size() == 4; }));
    EXPECT_EQ(onMain, std::vector<bool>(4, true));
    queue.reset();  // disposing drops any callback still on its way
    runMainFor(1s);
    EXPECT_EQ(onMain.size(), 4u);
}

TEST_F(JackFixture, EightBitStereoOutputReachesTheDeviceAsSixteenBitFrames) {
    auto device = std::make_shared<ListeningDevice>();
    jack_->plug(device);
    std::unique_ptr<OutputQueue> queue;
    ASSERT_TRUE(OutputQueue::create(
                    AudioFormat::unsigned8(48000, 2, true), [](OutputQueue&, AudioBuffer&) {}, queue)
                    .isOk());
    AudioBuffer* buffer = nullptr;
    ASSERT_TRUE(queue->allocateBuffer(9600, buffer).isOk());
    for (int i = 0; i < 9600; i += 2) {  // left 00, right FF: a rising-edge frame
        buffer->data()[i] = 0x00;
        buffer->data()[i + 1] = 0xFF;
    }
    buffer->byteSize = 9600;
    ASSERT_TRUE(queue->enqueueBuffer(buffer).isOk());
    ASSERT_TRUE(queue->start().isOk());
    ASSERT_TRUE(runMainUntil([&] { return !device->heardSoFar().empty(); }));
    const auto heard = device->heardSoFar().front();
    EXPECT_EQ(heard.format, AudioFormat::unsigned8(48000, 2, true));
    ASSERT_EQ(heard.samples.size(), 9600u);
    // Unsigned 8-bit samples are centred and widened: 0x00 gives (0 - 128) × 256 = -32768, and
    // 0xFF gives 127 × 256 = 32512.
    EXPECT_EQ(heard.samples[0], -32768);
    EXPECT_EQ(heard.samples[1], 32512);
    // The difference mix halves left minus right, one mono sample per frame: (-32768 - 32512) / 2
    // = -32640, and 9600 samples become 4800.
    const auto mono = toMono(heard.samples, 2, ChannelMix::difference);
    ASSERT_EQ(mono.size(), 4800u);
    EXPECT_EQ(mono[0], -32640);
}

// Records with three buffers of `bytes`, re-enqueueing each, and keeps every sample.
struct Recorder {
    std::unique_ptr<InputQueue> queue;
    std::mutex mutex;
    std::vector<std::int16_t> samples;
    std::vector<std::uint32_t> packets;
    std::vector<Instant> starts;
    std::thread::id thread;

    // Creates the queue, primes three buffers of `bytes` each and starts it, returning the first
    // status that fails. The callback copies the samples, the packet count and the start instant
    // under the mutex, then hands the buffer straight back, so the recording never runs out of
    // buffers.
    AudioStatus start(const AudioFormat& format, std::size_t bytes) {
        auto created = InputQueue::create(
            format,
            [this](InputQueue& q, AudioBuffer& b, Instant at, std::uint32_t n) {
                {
                    std::lock_guard lock(mutex);
                    const auto* s = b.samples16();
                    // samples16 reads signed 16-bit samples, hence byteSize / 2: a 3200-byte
                    // buffer yields 1600.
                    samples.insert(samples.end(), s, s + b.byteSize / 2);
                    packets.push_back(n);
                    starts.push_back(at);
                    thread = std::this_thread::get_id();
                }
                (void)q.enqueueBuffer(&b);
            },
            queue);
        if (!created.isOk()) return created;
        for (int i = 0; i < 3; ++i) {
            AudioBuffer* buffer = nullptr;
            if (auto allocated = queue->allocateBuffer(bytes, buffer); !allocated.isOk()) return allocated;
            (void)queue->enqueueBuffer(buffer);
        }
        return queue->start();
    }
    std::size_t count() {
        // Locked, because runMainUntil polls this while the queue's thread appends.
        std::lock_guard lock(mutex);
        return samples.size();
    }
};

TEST_F(JackFixture, InputRecordsWhatTheDevicePlaysSampleForSampleAtItsRate) {
    jack_->plug(std::make_shared<ListeningDevice>());
    Recorder recorder;
    // 3200 bytes at 16-bit mono and 8 kHz are 1600 samples, 200 ms a buffer.
    ASSERT_TRUE(recorder.start(AudioFormat::signed16(8000), 3200).isOk());
    // The jack's input takes the format the input queue asked for.
    ASSERT_EQ(jack_->inputFormat(), AudioFormat::signed16(8000));
    // 1,000 samples from 0.1 s after the recording started: sample 800 of the recording.
    std::vector<std::int16_t> answer(1000);
    // Values start at 1, so every played sample differs from the 0 of silence.
    std::iota(answer.begin(), answer.end(), 1);
    jack_->play(answer, 8000, clock_->now() + 100ms);
    // Three buffers, 4800 samples, 0.6 s: enough for the 800-sample lead plus the 1000 played
    // samples.
    ASSERT_TRUE(runMainUntil([&] { return recorder.count() >= 3 * 1600; }));
    (void)recorder.queue->stop();
    std::lock_guard lock(recorder.mutex);
    EXPECT_EQ(recorder.packets, (std::vector<std::uint32_t>{1600, 1600, 1600}));
    // 1600 samples / 8000 Hz = 200 ms between buffer starts.
    EXPECT_EQ(recorder.starts[1] - recorder.starts[0], 200ms);
    EXPECT_NE(recorder.thread, std::this_thread::get_id());
    for (std::size_t i = 0; i < 800; ++i) ASSERT_EQ(recorder.samples[i], 0) << i;
    for (std::size_t i = 0; i < 1000; ++i) ASSERT_EQ(recorder.samples[800 + i], answer[i]) << i;
    // One past the played samples, the input is silent again.
    EXPECT_EQ(recorder.samples[1800], 0);
}

// A recording that goes on while another clock is installed (the next test's, or a walk's part
// on a clock of its own) takes up that clock's time: an hour ahead of the first, it neither
// races through the hour between nor dates its buffers from the first clock.
TEST_F(JackFixture, ARecordingGoesOnFromTheNowOfAClockInstalledMeanwhile) {
    jack_->plug(std::make_shared<ListeningDevice>());
    Recorder recorder;
    ASSERT_TRUE(recorder.start(AudioFormat::signed16(8000), 3200).isOk());
    ASSERT_TRUE(runMainUntil([&] { return recorder.count() >= 2 * 1600; }));
    // A second clock one hour ahead of the fixture's; once installed, the recording must carry on
    // from its now.
    auto later = std::make_shared<VirtualClock>();
    later->advance(1h);
    const Instant switched = later->now();
    std::vector<Instant> starts;
    {
        ScopedClock installed(later);
        ASSERT_TRUE(runMainUntil([&] { return recorder.count() >= 6 * 1600; }));
        // Four more buffers are 0.8 s of audio. Staying under 2 s on the new clock shows the
        // recording did not run through the hour between.
        EXPECT_LT(later->now() - switched, 2s) << "the recording waited for time of the first clock";
        (void)recorder.queue->stop();
        std::lock_guard lock(recorder.mutex);
        starts = recorder.starts;
    }
    // The buffers on the first clock, then the new clock's, one after the other from its now.
    std::size_t onLater = 0;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        if (starts[i] < switched) continue;
        // After the first buffer dated on the new clock, each follows the one before it by 200 ms.
        if (onLater++ > 0) EXPECT_EQ(starts[i] - starts[i - 1], 200ms) << i;
    }
    EXPECT_GE(onLater, 3u);
}

// A callback that waits on the clock (a reader's session pausing between two print packages)
// lets virtual time move on to what it waits for, and the recording goes on after it.
TEST_F(JackFixture, AnInputCallbackThatSleepsOnTheClockDoesNotStopVirtualTime) {
    jack_->plug(std::make_shared<ListeningDevice>());
    std::atomic<int> callbacks{0};
    std::unique_ptr<InputQueue> queue;
    ASSERT_TRUE(InputQueue::create(
                    AudioFormat::signed16(8000),
                    [&](InputQueue& q, AudioBuffer& b, Instant, std::uint32_t) {
                        // The callback thread sleeps on the virtual clock; virtual time has to
                        // advance during the sleep, or no further buffer would come.
                        Clock::get().sleepFor(200us);
                        ++callbacks;
                        (void)q.enqueueBuffer(&b);
                    },
                    queue)
                    .isOk());
    AudioBuffer* buffer = nullptr;
    ASSERT_TRUE(queue->allocateBuffer(3200, buffer).isOk());
    (void)queue->enqueueBuffer(buffer);
    ASSERT_TRUE(queue->start().isOk());
    RunLimits limits;
    // A real-time limit of 60 s makes a stalled clock fail the wait instead of hanging it.
    limits.realLimit = std::chrono::seconds(60);
    // Three callbacks show the recording went on after two sleeps.
    EXPECT_TRUE(runMainUntil([&] { return callbacks >= 3; }, limits)) << callbacks << " callbacks";
    (void)queue->stop();
}

// Whatever fraction of a frame the device's audio starts off the input's grid, the buffers of
// one recording take it sample after sample: none is dropped or repeated at a buffer border.
TEST_F(JackFixture, InputBuffersTakeTheDeviceAudioWithoutASampleLostOrRepeatedAtTheirBorders) {
    jack_->plug(std::make_shared<ListeningDevice>());
    std::vector<std::int16_t> ramp(8000);
    std::iota(ramp.begin(), ramp.end(), 1);
    // Nanoseconds of a frame of 125,000 at 8 kHz; half a frame is where a rounding may flip.
    for (int offset : {0, 31250, 62499, 62500, 62501, 93750}) {
        SCOPED_TRACE(offset);
        Recorder recorder;
        ASSERT_TRUE(recorder.start(AudioFormat::signed16(8000), 3200).isOk());
        // The ramp starts 100 ms plus the offset in, a fraction of a frame past sample 800 of the
        // recording.
        jack_->play(ramp, 8000, clock_->now() + 100ms + std::chrono::nanoseconds(offset));
        // Seven buffers are 11,200 samples, 1.4 s, which covers the 0.1 s lead and the 1 s ramp.
        ASSERT_TRUE(runMainUntil([&] { return recorder.count() >= 7 * 1600; }));
        (void)recorder.queue->stop();
        std::lock_guard lock(recorder.mutex);
        // Starting from the first 1 keeps the check independent of which frame the ramp landed on;
        // the next 8000 samples must then be exactly 1 to 8000.
        const auto first = std::find(recorder.samples.begin(), recorder.samples.end(), 1);
        ASSERT_NE(first, recorder.samples.end());
        const std::vector<std::int16_t> heard(first, first + static_cast<long>(ramp.size()));
        ASSERT_EQ(heard, ramp);
    }
}

TEST_F(JackFixture, InputOfAnotherRateAndChannelCountHearsTheDeviceResampled) {
    jack_->plug(std::make_shared<ListeningDevice>());
    // The jack's input gets two channels, and the session must report that count.
    jack_->setInputChannels(2);
    int channels = 0;
    ASSERT_TRUE(AudioSession::shared().inputChannelCount(channels).isOk());
    ASSERT_EQ(channels, 2);
    Recorder recorder;
    // 48 kHz stereo: 8000 bytes are 4000 samples, 2000 frames a buffer.
    ASSERT_TRUE(recorder.start(AudioFormat::signed16(48000, channels), 8000).isOk());
    // A ramp at 8 kHz: 6 recorded frames per device sample, each interpolated.
    std::vector<std::int16_t> ramp{0, 600, 1200, 1800};
    jack_->play(ramp, 8000, clock_->now());
    // Two buffers; only the first 18 frames, 36 samples, are checked.
    ASSERT_TRUE(runMainUntil([&] { return recorder.count() >= 8000; }));
    std::lock_guard lock(recorder.mutex);
    for (int frame = 0; frame < 18; ++frame) {
        // 600 per device sample over 6 frames is 100 a frame: frame 7 lies one frame past 600, so
        // it holds 700, on both channels.
        EXPECT_EQ(recorder.samples[2 * frame], 100 * frame) << frame;
        EXPECT_EQ(recorder.samples[2 * frame + 1], 100 * frame) << frame;
    }
}

TEST_F(JackFixture, LineModelsShapeWhatCrossesTheJack) {
    struct Case {
        const char* name;
        LineModel line;
        std::int16_t in;
        std::int16_t out;
        std::size_t shift;  // samples of delay at 8 kHz
    };
    // Worked cases: gain 8 on 1000 gives 8000, clipped to 4000; gain 100 on -1000 gives -100000,
    // which ends at -32767; 25 ms at 8 kHz is 200 samples of delay.
    const Case cases[] = {
        {"plain", {}, 1000, 1000, 0},
        {"gain", {.gain = 0.25}, 1000, 250, 0},
        {"dc offset", {.dcOffset = -300}, 1000, 700, 0},
        {"clipping", {.gain = 8.0, .clip = 4000}, 1000, 4000, 0},
        {"saturation", {.gain = 100.0}, -1000, -32767, 0},
        {"delay", {.delay = 25ms}, 1000, 1000, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The jack is reset between cases, so no case's line model carries into the next.
        jack_->reset();
        jack_->plug(std::make_shared<ListeningDevice>());
        jack_->setLine(Direction::toPhone, c.line);
        Recorder recorder;
        ASSERT_TRUE(recorder.start(AudioFormat::signed16(8000), 3200).isOk());
        // 400 samples of one value, 50 ms, played from the current instant.
        jack_->play(std::vector<std::int16_t>(400, c.in), 8000, clock_->now());
        ASSERT_TRUE(runMainUntil([&] { return recorder.count() >= 1600; }));
        // Destroying the queue ends its callbacks, so the samples are read without the mutex.
        recorder.queue.reset();
        EXPECT_EQ(recorder.samples[c.shift], c.out);
        EXPECT_EQ(recorder.samples[c.shift + 399], c.out);
        // After the tone only the line's DC offset is left: -300 in the dc offset case, 0 in every
        // other.
        EXPECT_EQ(recorder.samples[c.shift + 400], c.line.dcOffset);
    }
}

TEST_F(JackFixture, LineNoiseHasTheAskedSpreadAndTheDeviceHearsItsOwnLine) {
    auto device = std::make_shared<ListeningDevice>();
    jack_->plug(device);
    // Each direction has its own line model: noise on what the phone records, half gain on what
    // the device hears.
    jack_->setLine(Direction::toPhone, {.noise = 500});
    jack_->setLine(Direction::toDevice, {.gain = 0.5});
    auto tap = jack_->tap();
    Recorder recorder;
    ASSERT_TRUE(recorder.start(AudioFormat::signed16(8000), 3200).isOk());
    std::unique_ptr<OutputQueue> out;
    ASSERT_TRUE(OutputQueue::create(
                    AudioFormat::signed16(16000), [](OutputQueue&, AudioBuffer&) {}, out)
                    .isOk());
    AudioBuffer* buffer = nullptr;
    // 200 bytes at 16-bit and 16 kHz are 100 samples.
    ASSERT_TRUE(out->allocateBuffer(200, buffer).isOk());
    std::fill_n(buffer->samples16(), 100, 8000);
    buffer->byteSize = 200;
    ASSERT_TRUE(out->enqueueBuffer(buffer).isOk());
    ASSERT_TRUE(out->start().isOk());
    // Two recorder buffers, 3200 samples, and the output buffer has reached the device.
    ASSERT_TRUE(runMainUntil([&] { return recorder.count() >= 3200 && !device->heardSoFar().empty(); }));
    recorder.queue.reset();

    double sum = 0, squares = 0;
    for (auto s : recorder.samples) {
        sum += s;
        squares += double(s) * s;
    }
    const double n = static_cast<double>(recorder.samples.size());
    // Standard deviation as the square root of the mean square minus the squared mean; the input
    // is silent, so it measures the noise alone.
    const double spread = std::sqrt(squares / n - (sum / n) * (sum / n));
    EXPECT_NEAR(spread, 500, 25);
    // 8000 through the toDevice gain of 0.5 gives 4000.
    EXPECT_EQ(device->heardSoFar()[0].samples[0], 4000);
    // The tap keeps both sides: what the phone played (before its line) and what it recorded.
    EXPECT_EQ(tap->played().samples, std::vector<std::int16_t>(100, 8000));
    EXPECT_EQ(tap->recorded().samples.size(), recorder.samples.size());
    // The recorded side has the input queue's format, not the output's 16 kHz.
    EXPECT_EQ(tap->recorded().format, AudioFormat::signed16(8000));
}

TEST_F(JackFixture, OperationsFailOnDemandWithTheGivenStatus) {
    std::unique_ptr<OutputQueue> queue;
    // Only the next newOutputQueue fails, with this status.
    jack_->failNext(AudioOperation::newOutputQueue, -66680);
    auto refused = OutputQueue::create(
        AudioFormat::signed16(16000), [](OutputQueue&, AudioBuffer&) {}, queue);
    EXPECT_EQ(refused.code(), -66680);
    // A refused create leaves the out pointer empty.
    EXPECT_FALSE(queue);
    ASSERT_TRUE(OutputQueue::create(
                    AudioFormat::signed16(16000), [](OutputQueue&, AudioBuffer&) {}, queue)
                    .isOk());
    // A count of 2: the next two allocations fail and the third succeeds.
    jack_->failNext(AudioOperation::allocateBuffer, -108, 2);
    AudioBuffer* buffer = nullptr;
    EXPECT_EQ(queue->allocateBuffer(1470, buffer).code(), -108);
    EXPECT_EQ(queue->allocateBuffer(1470, buffer).code(), -108);
    EXPECT_TRUE(queue->allocateBuffer(1470, buffer).isOk());
    // A count of -1 keeps failing until clearFailures.
    jack_->failNext(AudioOperation::startQueue, -66681, -1);
    EXPECT_EQ(queue->start().code(), -66681);
    EXPECT_EQ(queue->start().code(), -66681);
    jack_->clearFailures();
    EXPECT_TRUE(queue->start().isOk());
    // An empty format is refused with kAudioBadArgument; no failure is armed at this point.
    EXPECT_EQ(OutputQueue::create(
                  {}, [](OutputQueue&, AudioBuffer&) {}, queue)
                  .code(),
              kAudioBadArgument);
}

}  // namespace
}  // namespace platform::audio::test
