// The audio link layer over an engine that plays nothing: segmenting, acknowledgements, the
// sequence bit, repeats, the single resend, queued frames, opening with its launch frame and
// time-outs, plug detection, and closing in the middle of a request.
#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>

#include "platform/core/Clock.h"
#include "sdk/mx/link/AudioInputDecoder.h"
#include "sdk/mx/link/Crc8.h"
#include "sdk/mx/link/NVAudioPortV100Connection.h"
#include "tests/sdk/mx/HexBytes.h"
#include "tests/sdk/mx/link/AudioLinkFixtures.h"
#include "tests/sdk/mx/link/LinkFixtures.h"

namespace mx::test {
namespace {

using namespace std::chrono_literals;

Bytes ramp(std::size_t n) {
    Bytes b(n);
    std::iota(b.begin(), b.end(), 0);
    return b;
}

Bytes frameOf(std::uint8_t flags, const Bytes& payload, std::uint8_t kind = 0x11) {
    Bytes f{0xA5, static_cast<std::uint8_t>(flags | ((payload.size() + 1) >> 8)),
            static_cast<std::uint8_t>(payload.size() + 1), kind};
    f.insert(f.end(), payload.begin(), payload.end());
    f.push_back(crc8Maxim(ByteView(f).subspan(1)));
    f.push_back(0x5A);
    return f;
}

const Bytes kAck0 = hexBytes("A5 20 01 11 93 5A");
const Bytes kAck1 = hexBytes("A5 30 01 11 D9 5A");

class AudioLink : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::RunLoop::bindMainThread();
        port_->initialized();
        port_->setListener(listener_);
        port_->start();
        settle();
        core_->clear();
    }
    void TearDown() override {
        port_->stop();
        port_.reset();
        platform::runMainFor(50ms);
        platform::RunLoop::main().clear();
    }
    // Lets the link's threads and ticks catch up.
    void settle() { platform::runMainFor(20ms); }
    // The frames played so far, after they have arrived.
    std::vector<Bytes> played(std::size_t atLeast) {
        platform::runMainUntil([&] { return core_->frames().size() >= atLeast; });
        settle();
        return core_->frames();
    }
    // The waveform under way has been queued to its end.
    void complete() {
        port_->onAudioSendCompleted();
        settle();
    }
    // Every waveform the link plays completes, one after the other, until it plays no more.
    void playOut() {
        settle();
        for (int before = -1; core_->waveforms() != before;) {
            before = core_->waveforms();
            complete();
        }
    }
    // The reader's frame arrives (as the input thread hands it up).
    void receive(const Bytes& frame) {
        port_->onReceivedMessage(frame);
        settle();
    }
    std::vector<Bytes> flagsOf(const std::vector<Bytes>& frames) {
        std::vector<Bytes> out;
        for (const auto& f : frames) out.push_back({static_cast<std::uint8_t>(f[1] & 0xF0)});
        return out;
    }

    std::shared_ptr<platform::VirtualClock> clock_ = std::make_shared<platform::VirtualClock>();
    platform::ScopedClock scoped_{clock_};
    std::shared_ptr<SilentCore> core_ = std::make_shared<SilentCore>();
    std::shared_ptr<NVAudioPort> port_ = std::make_shared<NVAudioPort>(core_);
    std::shared_ptr<LinkListener> listener_ = std::make_shared<LinkListener>();
};

TEST_F(AudioLink, RequestsUpTo250BytesGoInOneFrameLongerOnesInSegments) {
    // The 1D08 request of the link engine as one frame.
    port_->sendCommand(hexBytes("02 00 04 1D 08 2F 01 03 3C"));
    EXPECT_EQ(played(1).back(), hexBytes("A5 60 0A 11 02 00 04 1D 08 2F 01 03 3C 8A 5A"));
    complete();
    receive(kAck0);
    EXPECT_TRUE(port_->frameFlag());  // the answer is expected with bit 1

    struct Case {
        std::size_t size;
        std::vector<std::uint8_t> flags;  // of the frames, in order
        std::vector<Bytes> acks;          // the reader's acknowledgement after each
        bool answerBit;
    };
    const std::vector<Case> cases = {
        {250, {0x60}, {kAck0}, true},
        {251, {0xE0, 0x10}, {kAck0, kAck1}, false},
        {750, {0xE0, 0x90, 0x00}, {kAck0, kAck1, kAck0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        core_->clear();
        const Bytes request = ramp(c.size);
        port_->sendCommand(request);
        Bytes sent;
        for (std::size_t i = 0; i < c.flags.size(); ++i) {
            const auto frames = played(i + 1);
            ASSERT_EQ(frames.size(), i + 1);
            const Bytes& f = frames.back();
            EXPECT_EQ(f[1] & 0xF0, c.flags[i]);
            const std::size_t n = ((f[1] & 0x0F) << 8 | f[2]) - 1;
            EXPECT_EQ(n, std::min<std::size_t>(250, c.size - i * 250));
            sent.insert(sent.end(), f.begin() + 4, f.end() - 2);
            complete();
            receive(c.acks[i]);
        }
        EXPECT_EQ(sent, request);
        EXPECT_EQ(port_->frameFlag(), c.answerBit);
        EXPECT_EQ(core_->frames().size(), c.flags.size());  // nothing more after the last ack
    }
}

TEST_F(AudioLink, AnswersInSegmentsRepeatsAndFramesThatChangeNothing) {
    port_->sendCommand(ramp(10));
    played(1);
    complete();
    receive(kAck0);  // the answer is expected with bit 1
    core_->clear();

    receive(frameOf(0x90, ramp(250)));  // more to come
    receive(frameOf(0x00, hexBytes("AA BB")));
    played(1);
    platform::runMainFor(100ms);
    EXPECT_EQ(core_->frames(), (std::vector<Bytes>{kAck1}));  // the second ack waits for the first to play
    complete();
    EXPECT_EQ(played(2), (std::vector<Bytes>{kAck1, kAck0}));
    {
        std::lock_guard lock(listener_->mutex);
        ASSERT_EQ(listener_->messages.size(), 1u);
        Bytes expected = ramp(250);
        expected.insert(expected.end(), {0xAA, 0xBB});
        EXPECT_EQ(listener_->messages[0], expected);
    }
    complete();

    // The last frame again: acknowledged twice with its own bit, not delivered.
    core_->clear();
    receive(frameOf(0x00, hexBytes("AA BB")));
    played(1);
    complete();
    EXPECT_EQ(played(2), (std::vector<Bytes>{kAck0, kAck0}));
    complete();
    {
        std::lock_guard lock(listener_->mutex);
        EXPECT_EQ(listener_->messages.size(), 1u);
    }

    // A 5-byte frame changes nothing, not even the wait for an answer: the request is played again.
    core_->clear();
    port_->sendCommand(ramp(3));
    played(1);
    complete();
    receive(hexBytes("A5 20 00 11 5A"));
    EXPECT_FALSE(port_->frameFlag());
    EXPECT_EQ(played(2), (std::vector<Bytes>{frameOf(0x60, ramp(3)), frameOf(0x60, ramp(3))}));
    complete();

    // An acknowledgement with the other bit changes no bit but still ends the wait for an answer
    // (no resend).
    core_->clear();
    port_->sendCommand(ramp(3));
    played(1);
    complete();
    receive(kAck1);
    EXPECT_FALSE(port_->frameFlag());
    platform::runMainFor(2s);
    EXPECT_EQ(core_->frames().size(), 1u);
}

// The reader's acknowledgement of the request is lost, and its answer comes before the request
// would be played again: the answer (the other bit) stands for the acknowledgement. It is
// delivered and acknowledged once with its bit, and the request is not played again. Once the
// answer is in, the same frame again is a repeat, as before. A data frame while a middle segment
// waits for its acknowledgement answers nothing and changes nothing.
TEST_F(AudioLink, AnAnswerStandsForTheLostAcknowledgementOfItsRequest) {
    port_->sendCommand(ramp(10));
    played(1);
    complete();
    core_->clear();
    receive(frameOf(0x10, hexBytes("CC DD")));
    EXPECT_EQ(played(1), (std::vector<Bytes>{kAck1}));
    complete();
    {
        std::lock_guard lock(listener_->mutex);
        ASSERT_EQ(listener_->messages.size(), 1u);
        EXPECT_EQ(listener_->messages[0], hexBytes("CC DD"));
    }
    EXPECT_FALSE(port_->frameFlag());
    platform::runMainFor(2s);
    EXPECT_EQ(core_->frames().size(), 1u);  // no resend, no second acknowledgement

    core_->clear();
    receive(frameOf(0x10, hexBytes("CC DD")));
    played(1);
    complete();
    EXPECT_EQ(played(2), (std::vector<Bytes>{kAck1, kAck1}));
    complete();
    {
        std::lock_guard lock(listener_->mutex);
        EXPECT_EQ(listener_->messages.size(), 1u);
    }

    // A request of three segments whose first waits for its acknowledgement.
    core_->clear();
    port_->sendCommand(ramp(600));
    played(1);
    complete();
    receive(frameOf(0x10, hexBytes("EE")));
    platform::runMainFor(100ms);
    {
        std::lock_guard lock(listener_->mutex);
        EXPECT_EQ(listener_->messages.size(), 1u);
    }
    EXPECT_FALSE(port_->frameFlag());
}

// Request A is answered; then request B goes out. The reader plays a frame again when it missed
// the phone's acknowledgement, until it hears the next request: a frame of A's answer may come
// while B waits for its acknowledgement. It answers nothing: it is acknowledged twice and not
// delivered, and B's own answer is, even when B's acknowledgement is lost and that answer stands
// for it. An answer the same as A's, byte for byte, before B's acknowledgement cannot be told from
// A's played again and is read as a repeat; after B's acknowledgement it is B's answer.
TEST_F(AudioLink, AnEarlierAnswerPlayedAgainIsNeverTheNextRequestsAnswer) {
    struct Step {
        bool request;  // the phone sends a request, else the reader's frame arrives
        Bytes frame;
    };
    const Step ask{true, ramp(10)};
    auto hear = [](Bytes frame) { return Step{false, std::move(frame)}; };
    const Step ack = hear(kAck0);
    const Step a = hear(frameOf(0x10, hexBytes("A1 A1")));   // A's answer in one frame
    const Step aHead = hear(frameOf(0x90, hexBytes("A2")));  // A's answer in two or three frames
    const Step aMiddle = hear(frameOf(0x80, hexBytes("A3")));
    const Step aTail = hear(frameOf(0x00, hexBytes("A4")));
    const Step aLast = hear(frameOf(0x10, hexBytes("A5")));
    const Step b = hear(frameOf(0x10, hexBytes("B1")));  // B's answer
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<Bytes> delivered;
        std::vector<int> played;  // the flags of the frames the phone plays
    };
    const Bytes A = hexBytes("A1 A1"), B = hexBytes("B1");
    const std::vector<Case> cases = {
        {"B's answer before B's acknowledgement", {ask, ack, a, ask, b}, {A, B}, {0x60, 0x30, 0x60, 0x30}},
        {"A's answer again after B went out, then B's acknowledgement and answer",
         {ask, ack, a, ask, a, ack, b},
         {A, B},
         {0x60, 0x30, 0x60, 0x30, 0x30, 0x30}},
        {"A's answer again before B goes out",
         {ask, ack, a, a, ask, ack, b},
         {A, B},
         {0x60, 0x30, 0x30, 0x30, 0x60, 0x30}},
        {"A's answer again after B went out, then B's answer before B's acknowledgement",
         {ask, ack, a, ask, a, b},
         {A, B},
         {0x60, 0x30, 0x60, 0x30, 0x30, 0x30}},
        {"the last of A's two frames again after B went out",
         {ask, ack, aHead, aTail, ask, aTail, ack, b},
         {hexBytes("A2 A4"), B},
         {0x60, 0x30, 0x20, 0x60, 0x20, 0x20, 0x30}},
        {"B's answer the same as A's, after B's acknowledgement",
         {ask, ack, a, ask, ack, a},
         {A, A},
         {0x60, 0x30, 0x60, 0x30}},
        {"B's answer the same as A's, before B's acknowledgement",
         {ask, ack, a, ask, a},
         {A},
         {0x60, 0x30, 0x60, 0x30, 0x30}},
        {"A's answer cut off after its first frame, its second after B went out",
         {ask, ack, aHead, ask, aTail, ack, b},
         {B},
         {0x60, 0x30, 0x60, 0x20, 0x20, 0x30}},
        {"A's answer cut off after its second frame, its third after B went out",
         {ask, ack, aHead, aMiddle, ask, aLast, ack, b},
         {B},
         {0x60, 0x30, 0x20, 0x60, 0x30, 0x30, 0x30}},
        {"A's answer cut off, then B's answer before B's acknowledgement",
         {ask, ack, aHead, ask, b},
         {B},
         {0x60, 0x30, 0x60, 0x30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        port_->stop();
        port_->start();
        settle();
        core_->clear();
        {
            std::lock_guard lock(listener_->mutex);
            listener_->messages.clear();
        }
        for (const auto& step : c.steps) {
            if (step.request)
                port_->sendCommand(step.frame);
            else
                port_->onReceivedMessage(step.frame);
            playOut();
        }
        {
            std::lock_guard lock(listener_->mutex);
            EXPECT_EQ(listener_->messages, c.delivered);
        }
        std::vector<int> played;
        for (const auto& f : core_->frames()) played.push_back(f[1] & 0xF0);
        EXPECT_EQ(played, c.played);
    }
}

TEST_F(AudioLink, AnUnansweredFrameIsPlayedTwiceNeverThreeTimes) {
    const Bytes request = ramp(20);
    port_->sendCommand(request);
    played(1);
    const auto finished = platform::now();
    complete();
    const auto frames = played(2);
    const double after = std::chrono::duration<double>(platform::now() - finished).count();
    EXPECT_NEAR(after, 0.8, 0.05);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], frames[1]);
    complete();
    platform::runMainFor(3s);
    EXPECT_EQ(core_->frames().size(), 2u);
}

TEST_F(AudioLink, ARequestQueuedBehindAnAcknowledgementWaitsFromItsOwnEnd) {
    receive(frameOf(0x00, {7}));  // a frame from the reader: the phone's ack 20 plays
    played(1);
    port_->sendCommand(ramp(200));  // the next request waits for the output
    complete();                     // the acknowledgement has been played
    played(2);
    platform::runMainFor(1s);  // the request's own waveform takes this long
    complete();
    platform::runMainFor(500ms);
    receive(kAck0);  // answered within 0.8 s of its end
    platform::runMainFor(2s);
    const auto frames = core_->frames();
    ASSERT_EQ(frames.size(), 2u);  // the request was played once
    EXPECT_EQ(frames[1], frameOf(0x60, ramp(200)));
}

TEST_F(AudioLink, FramesQueuedWhilePlayingGoOutInOrderIdenticalOnesOnce) {
    port_->sendCommand(ramp(4));
    played(1);
    receive(frameOf(0x10, {1}));  // the reader answers at once: ack 30 waits
    receive(frameOf(0x10, {1}));  // again: two more acks 30 (one of them identical to the first)
    receive(frameOf(0x00, {2}));  // the next answer frame: ack 20
    complete();
    auto frames = played(2);
    complete();
    frames = played(3);
    complete();
    platform::runMainFor(200ms);
    EXPECT_EQ(core_->frames(), (std::vector<Bytes>{frameOf(0x60, ramp(4)), kAck1, kAck0}));
}

TEST_F(AudioLink, SendTimeOutReportsToTheListener) {
    port_->sendCommand(ramp(4));
    played(1);
    platform::runMainFor(1s);  // the waveform never completes
    std::lock_guard lock(listener_->mutex);
    ASSERT_EQ(listener_->errors.size(), 1u);
    EXPECT_EQ(listener_->errors[0]->domain(), "发送指令超时");
    EXPECT_EQ(listener_->errors[0]->code(), 1001);
}

// The longest frame's waveform (11 buffers) completes about a second after it was posted: still
// playing, it is no time-out.
TEST_F(AudioLink, ALongFrameStillPlayingIsNoSendTimeOut) {
    port_->sendCommand(Bytes(250, 0x00));
    played(1);
    platform::runMainFor(1100ms);
    complete();
    platform::runMainFor(1s);
    std::lock_guard lock(listener_->mutex);
    EXPECT_TRUE(listener_->errors.empty());
}

// What is left of an answer cut off before its last segment does not run into the next answer.
TEST_F(AudioLink, AnAnswerCutOffLeavesNothingForTheNext) {
    port_->sendCommand(ramp(4));
    played(1);
    complete();
    receive(frameOf(0x80, hexBytes("01 02 03")));  // more would follow, but never comes
    port_->sendCommand(ramp(5));
    complete();
    receive(frameOf(0x00, hexBytes("AA BB")));
    std::lock_guard lock(listener_->mutex);
    EXPECT_EQ(listener_->messages, std::vector<Bytes>{hexBytes("AA BB")});
}

TEST_F(AudioLink, OpeningWithAndWithoutALaunchFrame) {
    auto open = std::make_shared<OpenRecord>();
    core_->plugged = false;
    port_->startWithDuration(3.0, open);
    {
        std::lock_guard lock(open->mutex);
        ASSERT_EQ(open->calls.size(), 1u);  // at once, on the caller's thread
        EXPECT_EQ(open->calls[0].error->domain(), "尚未插入设备");
        EXPECT_EQ(open->calls[0].error->code(), 1000);
    }
    core_->plugged = true;

    // A launch frame of 12 bytes before the time-out: success, and no error after.
    auto launched = std::make_shared<OpenRecord>();
    port_->startWithDuration(3.0, launched);
    const Bytes launch = frameOf(0x00, ramp(6), 0x3A);
    receive(launch);
    platform::runMainFor(4s);
    {
        std::lock_guard lock(launched->mutex);
        ASSERT_EQ(launched->calls.size(), 1u);
        EXPECT_FALSE(launched->calls[0].error);
        ASSERT_TRUE(launched->calls[0].info);
        EXPECT_EQ(launched->calls[0].info->at(NVAudioOpenInfoData), launch);
    }

    // No launch frame: the time-out's error after 3 s.
    auto silent = std::make_shared<OpenRecord>();
    const auto start = platform::now();
    port_->startWithDuration(3.0, silent);
    platform::runMainUntil([&] {
        std::lock_guard lock(silent->mutex);
        return !silent->calls.empty();
    });
    EXPECT_NEAR(std::chrono::duration<double>(platform::now() - start).count(), 3.0, 0.05);
    std::lock_guard lock(silent->mutex);
    EXPECT_EQ(silent->calls[0].error->domain(), "打开音频超时");
}

TEST_F(AudioLink, ASynchronousOpenAnswersTheLaunchFrame) {
    const Bytes launch = frameOf(0x00, ramp(20), 0x3B);
    // The reader answers once the open has started the output again, and again until the open
    // returns: an answer that comes before the open listens is lost, as on the line.
    const int starts = core_->outputStarts.load();
    std::atomic<bool> opened{false};
    std::thread reader([&] {
        while (!opened.load()) {
            if (core_->outputStarts.load() != starts) port_->onReceivedMessage(launch);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    ErrorPtr error;
    EXPECT_EQ(port_->startWithDuration(3.0, &error), launch);
    opened = true;
    reader.join();
    EXPECT_FALSE(error);

    // Without an error slot the open answers what came, even a launch frame of 15 bytes or fewer
    // (with a slot, that one is none).
    const Bytes shortLaunch = frameOf(0x00, ramp(5), 0x3A);
    for (ErrorPtr* slot : {static_cast<ErrorPtr*>(nullptr), &error}) {
        const int before = core_->outputStarts.load();
        std::atomic<bool> done{false};
        std::thread shortReader([&] {
            while (!done.load()) {
                if (core_->outputStarts.load() != before) port_->onReceivedMessage(shortLaunch);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const auto answer = port_->startWithDuration(3.0, slot);
        done = true;
        shortReader.join();
        EXPECT_EQ(answer, slot ? std::nullopt : std::optional<Bytes>(shortLaunch));
    }
}

// The audio-jack connection waits for the launch frame in steps of 0.8 s, up to five: a frame
// that comes at 2.5 s, late in the link's 3.0 s open, still makes the connection.
TEST_F(AudioLink, AConnectionTakesALateLaunchFrame) {
    const Bytes launch = frameOf(0x00, ramp(20), 0x3A);
    const auto start = platform::now();
    std::atomic<bool> done{false};
    std::thread clockHand([&] {  // moves the clock 10 ms at a time; the reader answers at 2.5 s
        bool answered = false;
        while (!done) {
            clock_->advance(10ms);
            if (!answered && platform::now() - start >= 2500ms) {
                port_->onReceivedMessage(launch);
                answered = true;
            }
            std::this_thread::sleep_for(1ms);
        }
    });
    auto connection =
        NVAudioPortV100Connection::initWithCommandSerializer(std::make_shared<NVMXPayloadSerializer>(), 7, port_);
    const double took = std::chrono::duration<double>(platform::now() - start).count();
    if (connection) connection->close(nullptr);
    done = true;
    clockHand.join();
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->launchData(), launch);
    EXPECT_GE(took, 2.5);
}

TEST_F(AudioLink, StoppingInTheMiddleOfARequestLeavesNothingToResend) {
    port_->sendCommand(ramp(600));
    played(1);
    port_->stop();
    port_->start();  // the new open plays its power-on waveform, which completes
    settle();
    complete();
    platform::runMainFor(2s);
    EXPECT_EQ(core_->frames().size(), 1u);  // no resend of the old frame
    receive(kAck0);                         // late, for the old first segment
    platform::runMainFor(2s);
    EXPECT_EQ(core_->frames().size(), 1u);  // no second segment
}

struct HeadsetRecord : NVAudioHeadsetListener {
    void onHeadsetPlugged() override { record("plugged"); }
    void onHeadsetUnPlugged() override { record("unplugged"); }
    void record(const char* what) {
        std::lock_guard lock(mutex);
        calls.push_back(what);
        onMain.push_back(platform::RunLoop::isMainThread());
    }
    std::mutex mutex;
    std::vector<std::string> calls;
    std::vector<bool> onMain;
};

TEST_F(AudioLink, PlugChangesReachHeadsetListenersOnMainAndUnpluggingCloses) {
    auto a = std::make_shared<HeadsetRecord>();
    auto b = std::make_shared<HeadsetRecord>();
    port_->registerHeadsetListener(a);
    port_->registerHeadsetListener(b);
    port_->registerHeadsetListener(b);
    port_->setDetectDeviceChange(true);
    core_->plugged = false;
    platform::runMainUntil([&] {
        std::lock_guard lock(b->mutex);
        return b->calls.size() == 2;
    });
    port_->sendCommand(ramp(4));  // the link is closed: nothing plays
    platform::runMainFor(100ms);
    EXPECT_TRUE(core_->frames().empty());
    port_->unregisterHeadsetListener(b);
    core_->plugged = true;
    platform::runMainUntil([&] {
        std::lock_guard lock(a->mutex);
        return a->calls.size() == 2;
    });
    platform::runMainFor(50ms);
    std::lock_guard lockA(a->mutex);
    std::lock_guard lockB(b->mutex);
    EXPECT_EQ(a->calls, (std::vector<std::string>{"unplugged", "plugged"}));
    EXPECT_EQ(b->calls, (std::vector<std::string>{"unplugged", "unplugged"}));
    EXPECT_EQ(a->onMain, (std::vector<bool>{true, true}));
}

TEST(AudioLinkThreads, ListenersComeAndGoWhileThePlugCheckWalksThem) {
    platform::RunLoop::bindMainThread();
    VirtualTime time;
    auto core = std::make_shared<SilentCore>();
    auto port = std::make_shared<NVAudioPort>(core);
    port->initialized();
    port->setDetectDeviceChange(true);
    std::atomic<bool> done{false};
    std::thread toggler([&] {
        for (int i = 0; i < 40; ++i) {
            core->plugged = !core->plugged;
            platform::Clock::get().sleepFor(20ms);
        }
        done = true;
    });
    std::vector<std::thread> registrars;
    for (int t = 0; t < 3; ++t)
        registrars.emplace_back([&] {
            while (!done) {
                auto l = std::make_shared<HeadsetRecord>();
                port->registerHeadsetListener(l);
                std::this_thread::yield();
                port->unregisterHeadsetListener(l);
            }
        });
    EXPECT_TRUE(driveUntil([&] { return done.load(); })) << "the plug was not toggled 40 times";
    toggler.join();
    for (auto& t : registrars) t.join();
    port->stop();
    port.reset();
    platform::runMainFor(50ms);
    platform::RunLoop::main().clear();
}

}  // namespace
}  // namespace mx::test
