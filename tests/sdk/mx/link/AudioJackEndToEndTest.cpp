// The device executor over connection type 0 on the simulated jack, against the emulated
// reader's audio front-end: power-on and launch, a one-frame request, a request in three
// segments with an answer in two, a lost frame played again, unplugging, and the presence
// facade.
#include <gtest/gtest.h>

#include <numeric>

#include "platform/audio/AudioBackend.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/SimulatedJack.h"
#include "platform/core/TestLoop.h"
#include "platform/log/Capture.h"
#include "platform/store/Sandbox.h"
#include "platform/text/Hex.h"
#include "sdk/mx/event/DeviceEvents.h"
#include "sdk/mx/event/NVDeviceEventDispatcher.h"
#include "sdk/mx/link/NVAudioPort.h"
#include "sdk/mx/link/NVAudioPortConnector.h"
#include "sdk/mx/link/NVAudioPortHelper.h"
#include "sdk/mx/link/NVAudioPortV100Connection.h"
#include "sdk/mx/link/NVCmdCancelAndReset.h"
#include "sdk/mx/link/NVDefaultDeviceExecutor.h"
#include "sdk/mx/link/NVPhoneController.h"
#include "sim/readers/mx/MxAudioReader.h"
#include "sim/readers/mx/MxBody.h"
#include "tests/sdk/mx/event/LoopThread.h"
#include "tests/sdk/mx/link/LinkFixtures.h"

namespace mx::test {

// A command with one long byte field, and its answer.
#define MX_BULK_FIELDS fieldTable(MX_FIELD(data, NVByteArrSerializer, "数据", 0, maxLen(1024)))

template <class Base>
class BulkValues : public Base {
  public:
    std::optional<Bytes> data;
};

class BulkResponse : public BulkValues<Answer<BulkResponse>> {
  public:
    static constexpr auto instructionFields() { return MX_BULK_FIELDS; }
};

class BulkCommand : public BulkValues<Command<BulkCommand>> {
  public:
    static constexpr CommandCode kCode{"E2F0"};
    using Response = BulkResponse;
    static constexpr auto instructionFields() { return MX_BULK_FIELDS; }
};

namespace {

using namespace std::chrono_literals;
using sim::MxAudioReader;

Bytes ramp(std::size_t n, std::uint8_t from = 0) {
    Bytes b(n);
    std::iota(b.begin(), b.end(), from);
    return b;
}

// Runs the main loop (and virtual time) until `done` holds, within 10 min of clock time; the
// wall-clock limit only ends a hang. A failure names what did not happen.
::testing::AssertionResult within(const char* what, const std::function<bool()>& done) {
    platform::RunLimits limits;
    limits.realLimit = 3min;
    const auto start = platform::now();
    if (platform::runMainUntil(done, limits)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << ": not so after " << secondsSince(start) << " s of clock time";
}

std::vector<Bytes> framesOf(const std::vector<MxAudioReader::TraceEntry>& trace,
                            MxAudioReader::TraceEntry::Direction d) {
    std::vector<Bytes> out;
    for (const auto& e : trace)
        if (e.direction == d) out.push_back(e.frame);
    return out;
}

std::vector<int> flagsOf(const std::vector<Bytes>& frames, bool data) {
    std::vector<int> out;
    for (const auto& f : frames)
        if (f.size() > 6 == data && f[3] == 0x11) out.push_back(f[1] & 0xF0);
    return out;
}

class AudioJack : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::RunLoop::bindMainThread();
        platform::audio::installBackend(jack_);
        jack_->reset();
        platform::audio::AudioSession::shared().reset();
        freshSerials();
        // The bulk command's one variable field, walked by the reader; the answer's field counts on
        // from its length.
        reader_->route("E2F0", [](const sim::MxRequest& request) {
            sim::MxBody body(request.body);
            const auto data = body.variable();
            if (!body.atEnd()) return sim::MxReply::withCode("01");
            return sim::MxReply::answer(sim::mxVariable(ramp(290, static_cast<std::uint8_t>(data->size()))));
        });
        jack_->plug(audio_);
        port_->initialized();
    }
    void TearDown() override {
        if (executor_) executor_->destroy();
        port_->stop();
        jack_->reset();
        platform::runMainFor(100ms, std::chrono::minutes(1));
        platform::RunLoop::main().clear();
    }

    void connect() {
        executor_ =
            NVDefaultDeviceExecutor::initWithConnector(connector_, NVAudioPortV100ConnParams(), closed_, launched_);
    }
    std::vector<MxAudioReader::TraceEntry> trace() const { return audio_->trace(); }
    // Until the reader has heard the phone acknowledge its last data frame.
    void settle() {
        EXPECT_TRUE(within("the reader heard the phone acknowledge its last data frame", [&] {
            const auto t = trace();
            for (auto it = t.rbegin(); it != t.rend(); ++it) {
                if (it->frame.size() < 4 || it->frame[3] != 0x11) continue;
                if (it->direction == MxAudioReader::TraceEntry::Direction::heard && it->frame.size() == 6) return true;
                if (it->direction == MxAudioReader::TraceEntry::Direction::sent && it->frame.size() > 6) return false;
            }
            return false;
        }));
    }

    platform::store::ScopedSandbox sandbox_;
    VirtualTime time_;
    std::shared_ptr<platform::audio::SimulatedJack> jack_ = platform::audio::SimulatedJack::shared();
    std::shared_ptr<sim::MxReaderEmulator> reader_ = sim::MxReaderEmulator::create();
    std::shared_ptr<MxAudioReader> audio_ = MxAudioReader::create(reader_);
    std::shared_ptr<NVAudioCore> core_ = std::make_shared<NVAudioCore>();
    std::shared_ptr<NVAudioPort> port_ = std::make_shared<NVAudioPort>(core_);
    std::shared_ptr<NVAudioPortConnector> connector_ =
        std::make_shared<NVAudioPortConnector>(std::make_shared<NVMXPayloadSerializer>(), port_);
    LoopThread listenerThread_;
    std::shared_ptr<EventRecorder> closed_ = std::make_shared<EventRecorder>(listenerThread_.handle());
    std::shared_ptr<EventRecorder> launched_ = std::make_shared<EventRecorder>(listenerThread_.handle());
    std::shared_ptr<NVDefaultDeviceExecutor> executor_;
};

TEST_F(AudioJack, PowersOnLaunchesAndRunsRequestsOfOneAndOfThreeSegments) {
    connect();
    ASSERT_TRUE(executor_);
    ASSERT_TRUE(launched_->waitFor(1)) << "no launch event";
    auto launch = std::dynamic_pointer_cast<NVDeviceLaunchEvent>(launched_->events()[0]);
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->eventName(), "EVENT_DEVICE_LAUNCH_FINISH_1");
    const Bytes& data = launch->userInfo().at(kNVDeviceLaunchDataInfo);
    ASSERT_GT(data.size(), 15u);
    EXPECT_EQ(data[0], 0xA5);
    EXPECT_EQ(data[3], 0x3A);
    EXPECT_EQ(framesOf(trace(), MxAudioReader::TraceEntry::Direction::heard)[0], hexBytes("A5 00 02 F2 00 47 5A"));

    audio_->clearTrace();
    auto answer = executor_->invoke(std::make_shared<NVCmdCancelAndReset>(), 10);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->isSuccess());
    auto heard = framesOf(trace(), MxAudioReader::TraceEntry::Direction::heard);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard[0], hexBytes("A5 60 0A 11 02 00 04 1D 08 2F 01 03 3C 8A 5A"));
    settle();

    audio_->clearTrace();
    auto bulk = std::make_shared<BulkCommand>();
    bulk->data = ramp(590);
    platform::log::Capture capture;
    auto bulkAnswer = executor_->invoke(bulk, 20);
    // No frame body reaches the log: not from the audio link at any level, not from any module at
    // the default level.
    const std::string body = platform::text::toHex(ByteView(*bulk->data).subspan(100, 8));
    for (const auto& record : capture.records()) {
        if (record.level < platform::log::minimumLevel() && record.module != "mx.audio") continue;
        EXPECT_EQ(record.message.find(body), std::string::npos) << record.message;
    }
    auto typed = std::dynamic_pointer_cast<BulkResponse>(bulkAnswer);
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->data, ramp(290, static_cast<std::uint8_t>(590 % 256)));
    settle();
    const auto t = trace();
    // The request in three segments (bits 0, 1, 0), each acknowledged with its bit; the answer in
    // two (80 then the last, bits 1 and 0), each acknowledged by the phone.
    EXPECT_EQ(flagsOf(framesOf(t, MxAudioReader::TraceEntry::Direction::heard), true),
              (std::vector<int>{0xE0, 0x90, 0x00}));
    EXPECT_EQ(flagsOf(framesOf(t, MxAudioReader::TraceEntry::Direction::sent), false),
              (std::vector<int>{0x20, 0x30, 0x20}));
    EXPECT_EQ(flagsOf(framesOf(t, MxAudioReader::TraceEntry::Direction::sent), true), (std::vector<int>{0x90, 0x00}));
    EXPECT_EQ(flagsOf(framesOf(t, MxAudioReader::TraceEntry::Direction::heard), false), (std::vector<int>{0x30, 0x20}));
}

TEST_F(AudioJack, ALostFrameIsPlayedOnceMore) {
    connect();
    ASSERT_TRUE(executor_);
    audio_->clearTrace();
    audio_->dropNextFrames(1);
    auto answer = executor_->invoke(std::make_shared<NVCmdCancelAndReset>(), 10);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->isSuccess());
    const auto t = trace();
    const auto dropped = framesOf(t, MxAudioReader::TraceEntry::Direction::dropped);
    const auto heard = framesOf(t, MxAudioReader::TraceEntry::Direction::heard);
    ASSERT_EQ(dropped.size(), 1u);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard[0], dropped[0]);
    EXPECT_EQ(flagsOf(heard, true), (std::vector<int>{0x60}));  // played twice in all
}

// The reader's acknowledgement is lost and its answer is slow: the phone plays the request again,
// and the reader, which has it already, acknowledges it again and runs it once.
TEST_F(AudioJack, ARequestPlayedAgainRunsOnce) {
    reader_->route("E2F0", [](const sim::MxRequest&) {
        auto reply = sim::MxReply::answer(sim::mxVariable(Bytes(4, 0x11)));
        reply.delay = 2s;
        return reply;
    });
    connect();
    ASSERT_TRUE(executor_);
    audio_->clearTrace();
    audio_->dropNextAcknowledgements(1);
    auto bulk = std::make_shared<BulkCommand>();
    bulk->data = ramp(4);
    auto typed = std::dynamic_pointer_cast<BulkResponse>(executor_->invoke(bulk, 20));
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->data, Bytes(4, 0x11));
    EXPECT_EQ(reader_->requestCount("E2F0"), 1u);
    const auto t = trace();
    EXPECT_EQ(flagsOf(framesOf(t, MxAudioReader::TraceEntry::Direction::heard), true), (std::vector<int>{0x60, 0x60}));
    EXPECT_EQ(flagsOf(framesOf(t, MxAudioReader::TraceEntry::Direction::dropped), false), (std::vector<int>{0x20}));
    EXPECT_EQ(flagsOf(framesOf(t, MxAudioReader::TraceEntry::Direction::sent), false), (std::vector<int>{0x20}));
}

// The reader's acknowledgement is lost and its answer is quick (a card inserted the moment the
// reader waits for one): the answer comes before the phone would play the request again, and it
// stands for the lost acknowledgement. Taken for a repeat, it was acknowledged and never delivered,
// and the reader, its answer acknowledged, never sent it again: the request waited for its time-out.
TEST_F(AudioJack, AQuickAnswerStandsForALostAcknowledgement) {
    reader_->route("E2F0", [](const sim::MxRequest&) { return sim::MxReply::answer(sim::mxVariable(Bytes(4, 0x22))); });
    connect();
    ASSERT_TRUE(executor_);
    audio_->clearTrace();
    audio_->dropNextAcknowledgements(1);
    auto bulk = std::make_shared<BulkCommand>();
    bulk->data = ramp(4);
    const auto asked = platform::now();
    auto typed = std::dynamic_pointer_cast<BulkResponse>(executor_->invoke(bulk, 20));
    ASSERT_TRUE(typed) << "the answer was lost";
    EXPECT_EQ(typed->data, Bytes(4, 0x22));
    EXPECT_LT(platform::now() - asked, 5s);
    EXPECT_EQ(reader_->requestCount("E2F0"), 1u);
    settle();
    const auto t = trace();
    // The request went once, its acknowledgement was lost, and the answer was acknowledged once
    // with the answer's bit.
    EXPECT_EQ(flagsOf(framesOf(t, MxAudioReader::TraceEntry::Direction::heard), true), (std::vector<int>{0x60}));
    EXPECT_EQ(flagsOf(framesOf(t, MxAudioReader::TraceEntry::Direction::dropped), false), (std::vector<int>{0x20}));
    EXPECT_EQ(flagsOf(framesOf(t, MxAudioReader::TraceEntry::Direction::sent), true), (std::vector<int>{0x10}));
    EXPECT_EQ(flagsOf(framesOf(t, MxAudioReader::TraceEntry::Direction::heard), false), (std::vector<int>{0x30}));
}

// The reader misses the phone's acknowledgement of the last frame of its answer and plays that
// frame again just as the next request arrives. It answers nothing: the phone acknowledges it
// twice and delivers none of it, and the next request gets its own answer. Taken for that answer,
// the tail of the earlier answer ran into the byte stream ahead of it.
TEST_F(AudioJack, AnAnswerPlayedAgainAsTheNextRequestArrivesAnswersNothing) {
    connect();
    ASSERT_TRUE(executor_);
    audio_->clearTrace();
    audio_->replayAnswerAsNextRequestArrives();
    for (std::size_t n : {4, 5}) {
        SCOPED_TRACE(n);
        auto bulk = std::make_shared<BulkCommand>();
        bulk->data = ramp(n);
        auto typed = std::dynamic_pointer_cast<BulkResponse>(executor_->invoke(bulk, 20));
        ASSERT_TRUE(typed) << "no answer";
        EXPECT_EQ(typed->data, ramp(290, static_cast<std::uint8_t>(n)));
    }
    EXPECT_EQ(reader_->requestCount("E2F0"), 2u);
    settle();
    const auto t = trace();
    // Each answer in two frames (bits 1 and 0); the last of the first went again as the second
    // request came. The phone's acknowledgement of it was lost, and the phone acknowledged it
    // twice when it came again.
    EXPECT_EQ(flagsOf(framesOf(t, MxAudioReader::TraceEntry::Direction::sent), true),
              (std::vector<int>{0x90, 0x00, 0x00, 0x90, 0x00}));
    EXPECT_EQ(flagsOf(framesOf(t, MxAudioReader::TraceEntry::Direction::dropped), false), (std::vector<int>{0x20}));
    EXPECT_EQ(flagsOf(framesOf(t, MxAudioReader::TraceEntry::Direction::heard), false),
              (std::vector<int>{0x30, 0x20, 0x20, 0x30, 0x20}));
}

// An answer of zero bytes makes the longest bursts the reader sends: each of its 250-byte
// segments still fits the phone's burst store and arrives.
TEST_F(AudioJack, AnAnswerOfZeroBytesArrivesWhole) {
    reader_->route("E2F0",
                   [](const sim::MxRequest&) { return sim::MxReply::answer(sim::mxVariable(Bytes(600, 0x00))); });
    connect();
    ASSERT_TRUE(executor_);
    auto bulk = std::make_shared<BulkCommand>();
    bulk->data = ramp(4);
    auto typed = std::dynamic_pointer_cast<BulkResponse>(executor_->invoke(bulk, 20));
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->data, Bytes(600, 0x00));
}

struct PresenceRecord : NVAudioPortListener {
    void onDevicePlugged() override { record("plugged"); }
    void onDeviceUnplugged() override { record("unplugged"); }
    void record(const char* what) {
        std::lock_guard lock(mutex);
        calls.push_back(what);
        onMain.push_back(platform::RunLoop::isMainThread());
    }
    std::mutex mutex;
    std::vector<std::string> calls;
    std::vector<bool> onMain;
};

TEST_F(AudioJack, UnpluggingClosesTheConnectionAndThePresenceFacadeHearsOnMain) {
    auto helper = NVAudioPortHelper::create(port_);
    auto presence = std::make_shared<PresenceRecord>();
    helper->registerListener(presence);
    EXPECT_TRUE(helper->devicePresent());
    connect();
    ASSERT_TRUE(executor_);
    jack_->unplug();
    ASSERT_TRUE(within("the close event", [&] { return closed_->events().size() == 1; }));
    auto close = std::dynamic_pointer_cast<NVConnectionCloseEvent>(closed_->events()[0]);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->eventName(), "EVENT_DEVICE_CONN_CLOSE_1");
    ASSERT_TRUE(close->error());
    EXPECT_EQ(close->error()->code(), -1);
    EXPECT_FALSE(executor_->isAlive());
    EXPECT_FALSE(helper->devicePresent());
    jack_->plug(audio_);
    EXPECT_TRUE(within("the facade heard the unplug and the plug", [&] {
        std::lock_guard lock(presence->mutex);
        return presence->calls.size() == 2;
    }));
    helper->unregisterListener();
    std::lock_guard lock(presence->mutex);
    EXPECT_EQ(presence->calls, (std::vector<std::string>{"unplugged", "plugged"}));
    EXPECT_EQ(presence->onMain, (std::vector<bool>{true, true}));
}

// The engine on the jack: the route tells whether a reader is in it; the output is 48 kHz stereo
// unsigned 8-bit, and every start raises the media volume, which the output's stop (the close of
// the connection) puts back to what the user had; the input takes the hardware's channel count.
TEST_F(AudioJack, TheEngineFollowsTheRouteAndRaisesTheVolumeWhileItsOutputRuns) {
    EXPECT_TRUE(core_->isDetectedDevice());
    jack_->setRouteOverride("Speaker");
    EXPECT_FALSE(core_->isDetectedDevice());
    jack_->setRouteOverride(std::nullopt);

    auto& session = platform::audio::AudioSession::shared();
    session.setMediaVolume(0.25);
    connect();
    ASSERT_TRUE(executor_);
    EXPECT_EQ(core_->outputFormat(), platform::audio::AudioFormat::unsigned8(48000, 2, true));
    EXPECT_EQ(session.mediaVolume(), NVPhoneController::sharedController()->targetVolume());
    executor_->destroy();
    executor_.reset();
    EXPECT_TRUE(within("the close put the volume back", [&] { return session.mediaVolume() == 0.25; }));
    session.setMediaVolume(0.5);  // changed between two connections
    connect();
    ASSERT_TRUE(executor_);
    EXPECT_EQ(session.mediaVolume(), NVPhoneController::sharedController()->targetVolume());
    executor_->destroy();
    executor_.reset();
    EXPECT_TRUE(within("the close put the volume back", [&] { return session.mediaVolume() == 0.5; }));

    jack_->setInputChannels(2);
    core_->initIncomingState();
    EXPECT_EQ(core_->inputFormat(), platform::audio::AudioFormat::signed16(48000, 2));
}

TEST_F(AudioJack, NoReaderNoConnection) {
    port_->setDetectDeviceChange(true);  // the link sees the jack empty before the open
    jack_->unplug();
    platform::runMainFor(50ms);
    // The executor: no connection, and a failed launch event after the first 0.8 s wait, not
    // after all five.
    const auto start = platform::now();
    connect();
    const double waited = std::chrono::duration<double>(platform::now() - start).count();
    EXPECT_FALSE(executor_);
    EXPECT_GE(waited, 0.79);
    EXPECT_LT(waited, 2.4);
    ASSERT_TRUE(launched_->waitFor(1)) << "no launch event";
    auto launch = std::dynamic_pointer_cast<NVDeviceLaunchEvent>(launched_->events()[0]);
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->eventName(), "EVENT_DEVICE_LAUNCH_FINISH_1");
    EXPECT_TRUE(launch->isFailed());
    EXPECT_TRUE(launch->error());
    EXPECT_TRUE(launch->userInfo().empty());
    EXPECT_FALSE(closed_->waitFor(1, 100ms));  // nothing opened, nothing to close
    // That close event never comes: its registration would hold the name for later tests.
    NVDeviceEventDispatcher::sharedInstance().removeEvent("EVENT_DEVICE_CONN_CLOSE_1");

    ErrorPtr error;
    EXPECT_FALSE(connector_->createWithParams(NVAudioPortV100ConnParams(), 9, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "Connect to audio device failed");
    struct BleParams : NVDeviceConnParams {
        int connectType() const override { return 1; }
    };
    EXPECT_FALSE(connector_->createWithParams(BleParams(), 9, &error));
    EXPECT_EQ(error->domain(), "NotSupportedConnTypeException not support:1");
    EXPECT_EQ(connector_->supportConnType(), std::vector<int>{0});
}

}  // namespace
}  // namespace mx::test
