// The audio reader session and its player and recorder on the simulated jack.
#include <gtest/gtest.h>

#include <numeric>

#include "platform/audio/AudioSession.h"
#include "platform/core/Timer.h"
#include "platform/store/PropertyList.h"
#include "platform/store/Sandbox.h"
#include "sdk/itavo/HexCodec.h"
#include "sdk/itavo/Modems.h"
#include "tests/sdk/itavo/AnswerFrames.h"
#include "tests/sdk/itavo/SessionTestSupport.h"

namespace itavo::test {
namespace {

using namespace std::chrono_literals;
using platform::audio::Direction;

// Builds n consecutive samples start, start+1, …, so a sample's place in the waveform can be read
// back from its value; ramp(3) is {1, 2, 3}.
Samples ramp(std::size_t n, int start = 1) {
    Samples s(n);
    std::iota(s.begin(), s.end(), static_cast<std::int16_t>(start));
    return s;
}

// Plays `wave` and waits for the player to finish; returns what crossed the jack.
std::vector<std::int16_t> playAndCapture(vcom& session, platform::audio::SimulatedJack& jack, const Samples& wave,
                                         std::uint64_t* buffers = nullptr) {
    // The tap is taken before StartQueue so the capture holds every buffer from the first priming
    // call on.
    auto tap = jack.tap();
    EXPECT_EQ(session.player().StartQueue(std::make_shared<const Samples>(wave), false), 0);
    // runMainUntil drives the main loop, which the player's buffer callbacks need in order to
    // advance, until isPlaying turns false.
    EXPECT_TRUE(platform::runMainUntil([&] { return !session.player().isPlaying(); }));
    return tap->played().samples;
}

TEST_F(SessionFixture, PlayerFillsThreeBuffersOf735AndPadsTheLastWithSilence) {
    plugReader();
    struct Case {
        std::size_t samples;
        std::size_t played;  // whole buffers of 735 that crossed the jack
    };
    // 1,288: 735 + 553 during priming (the third priming call finds the waveform used up);
    // 2,205: three full buffers; 2,305: the fourth buffer re-fills the first, whose earlier
    // samples must not follow the waveform's end.
    for (const Case c : {Case{1288, 1470}, Case{2205, 2205}, Case{2305, 2940}}) {
        SCOPED_TRACE(c.samples);
        // Worked numbers: 1,288 samples fill buffer one and 553 of buffer two, so 2 × 735 = 1,470
        // cross and the last 182 are silence; 2,305 is 3 × 735 + 100, so a fourth buffer carries
        // 100 samples and 635 zeros, 2,940 in all.
        const Samples wave = ramp(c.samples);
        const auto played = playAndCapture(session_, *jack_, wave);
        ASSERT_EQ(played.size(), c.played);
        // The whole waveform must cross first and in order, starting at the first captured sample.
        EXPECT_TRUE(std::equal(wave.begin(), wave.end(), played.begin()));
        // Everything after the waveform's last sample must be zero, which catches samples left
        // over in a re-filled buffer.
        EXPECT_TRUE(std::all_of(played.begin() + static_cast<long>(c.samples), played.end(),
                                [](std::int16_t s) { return s == 0; }));
        EXPECT_TRUE(session_.player().done());
    }
}

TEST_F(SessionFixture, ANewWaveformCutsThePlayingOne) {
    plugReader();
    auto tap = jack_->tap();
    // The first waveform is 40 buffers of the constant 1000, far longer than the 100 ms the loop
    // runs before the second StartQueue replaces it.
    ASSERT_EQ(session_.player().StartQueue(std::make_shared<const Samples>(Samples(735 * 40, 1000)), false), 0);
    platform::runMainFor(100ms, kHang);
    ASSERT_EQ(session_.player().StartQueue(std::make_shared<const Samples>(ramp(735)), false), 0);
    ASSERT_TRUE(platform::runMainUntil([&] { return !session_.player().isPlaying(); }));
    const auto played = tap->played().samples;
    // Fewer than ten buffers in all shows the first waveform was cut off rather than played out,
    // and the last 735 samples must be exactly the new ramp.
    ASSERT_LT(played.size(), 735u * 10);
    EXPECT_EQ(std::vector<std::int16_t>(played.end() - 735, played.end()), ramp(735));
}

TEST_F(SessionFixture, EachPlaybackOwnsItsSamples) {
    plugReader();
    // playVocBuf: the caller's buffer may change or go away at once.
    auto tap = jack_->tap();
    {
        Samples mine = ramp(1000, 5);
        // playVocBuf gets only a pointer and a length; the buffer is then overwritten with −7 and
        // goes out of scope before the loop runs, so hearing the ramp shows the session kept its
        // own copy.
        session_.playVocBuf(mine.data(), static_cast<int>(mine.size()));
        std::fill(mine.begin(), mine.end(), std::int16_t{-7});
    }
    ASSERT_TRUE(platform::runMainUntil([&] { return tap->played().samples.size() >= 1000; }));
    const auto heard = tap->played().samples;
    EXPECT_TRUE(std::equal(heard.begin(), heard.begin() + 1000, ramp(1000, 5).begin()));

    // playCmd: the modulator's buffer is rendered anew by the next command while this one
    // plays; the reader still hears the first command.
    auto reader = plugReader();
    start(1);
    ASSERT_EQ(session_.playCmd("000200030000"), 0);
    (void)itavo4kModulator().GetCmdData("00091b030000");
    ASSERT_TRUE(platform::runMainUntil([&] { return !reader->commands().empty(); }));
    EXPECT_EQ(reader->commands()[0].code(), 0x0200);
}

TEST_F(SessionFixture, WithoutAHeadsetNothingIsSentAndTheCallerHearsWhy) {
    // start(1) without plugReader, so hasHeadset is false and every send below fails with -1.
    start(1);  // nothing plugged
    EXPECT_FALSE(session_.hasHeadset());
    ASSERT_EQ(session_.playCmd("00091b030000"), -1);
    // In mode 1 a missing headset gives two calls, both on the calling thread: dataArrive with
    // "-2", then onError with "-2" and a message.
    const auto mode1 = listener_->calls();
    ASSERT_EQ(mode1.size(), 2u);
    EXPECT_EQ(mode1[0].name, "dataArrive");
    EXPECT_EQ(mode1[0].args, std::vector<std::string>{"-2"});
    EXPECT_EQ(mode1[1].name, "onError");
    EXPECT_EQ(mode1[1].args, (std::vector<std::string>{"-2", "耳机未插入"}));
    EXPECT_EQ(mode1[0].thread, std::this_thread::get_id());
    listener_->clear();
    // Mode 2 sends only onError, and StartRec refuses the same way without starting the recorder.
    session_.setCommmunicatinMode(2);
    EXPECT_EQ(session_.playCmd("00091b030000"), -1);
    EXPECT_EQ(listener_->names(), std::vector<std::string>{"onError"});
    listener_->clear();
    session_.StartRec();
    EXPECT_EQ(listener_->names(), std::vector<std::string>{"onError"});
    EXPECT_FALSE(session_.recorder().IsRunning());
}

TEST_F(SessionFixture, HeadsetIsARouteNamedHeadsetInOut) {
    // The empty route and routes without "HeadsetInOut" do not count; the plain name and the
    // "LineOut"-prefixed one both do.
    const std::pair<const char*, bool> routes[] = {{"", false},
                                                   {"HeadphonesAndMicrophone", false},
                                                   {"ReceiverAndMicrophone", false},
                                                   {"HeadsetInOut", true},
                                                   {"LineOutHeadsetInOut", true}};
    for (auto [route, headset] : routes) {
        // setRouteOverride replaces the route the jack reports, so no reader needs plugging for
        // this check.
        jack_->setRouteOverride(route);
        EXPECT_EQ(session_.hasHeadset(), headset) << route;
    }
}

TEST_F(SessionFixture, RouteChangesPlugAndUnplugTheReaderOnMain) {
    start(1);
    // plugReader must bring onDevicePlugged; unplugging must bring onDeviceUnPlugged on main,
    // after which playCmd fails with -1 and onError, as with no headset.
    auto reader = plugReader();
    ASSERT_TRUE(waitFor("onDevicePlugged"));
    jack_->unplug();
    ASSERT_TRUE(waitFor("onDeviceUnPlugged"));
    EXPECT_TRUE(listener_->first("onDeviceUnPlugged")->onMain);
    listener_->clear();
    EXPECT_EQ(session_.playCmd("00091b030000"), -1);
    EXPECT_TRUE(listener_->has("onError"));
}

TEST_F(SessionFixture, AnUnknownModeIsStoredAndLeavesTheModems) {
    // Mode 3 is set first, so the checks show what mode 7 leaves after a known mode: the stored
    // number 7, send and receive modes of 1, and no f2f4k.
    session_.setCommmunicatinMode(3);
    session_.setCommmunicatinMode(7);
    EXPECT_EQ(session_.getCommunicationMode(), 7);
    EXPECT_EQ(session_.getSendMode(), 1);
    EXPECT_EQ(session_.getRecvMode(), 1);
    EXPECT_FALSE(session_.f2f4k());
}

TEST_F(SessionFixture, TimeOutsAreReportedByModeOnTheirThreads) {
    auto reader = plugReader();
    // A silent reader never answers, so each command below ends by its time-out.
    reader->setFaults({.silent = true});
    struct Case {
        int mode;
        const char* expected;
        bool onMain;
    };
    // Modes 1 and 3 report the time-out as dataArrive with "-3" off the main thread; mode 2
    // reports onTimeout on main, and its arguments go unchecked.
    for (const Case c : {Case{1, "dataArrive", false}, Case{2, "onTimeout", true}, Case{3, "dataArrive", false}}) {
        SCOPED_TRACE(c.mode);
        start(c.mode);
        session_.getTerminalType();  // time-out byte 3
        ASSERT_TRUE(waitFor(c.expected));
        const auto call = *listener_->first(c.expected);
        EXPECT_EQ(call.onMain, c.onMain);
        if (c.mode != 2) EXPECT_EQ(call.args, std::vector<std::string>{"-3"});
    }
    // An unanswered KSN request is an error on main, in every mode.
    for (int mode : {0, 1, 2, 3}) {
        SCOPED_TRACE(mode);
        // start(mode) restarts the session for each mode, mode 0 included; the error carries "-3"
        // and a message, and no dataArrive goes out beside it.
        start(mode);
        session_.Request_GetKsn();
        ASSERT_TRUE(waitFor("onError"));
        EXPECT_EQ(listener_->first("onError")->args, (std::vector<std::string>{"-3", "命令获取失败"}));
        EXPECT_TRUE(listener_->first("onError")->onMain);
        EXPECT_FALSE(listener_->has("dataArrive"));
    }
}

TEST_F(SessionFixture, AnAnswerWithinTheTimeOutCancelsIt) {
    auto reader = plugReader();
    // The answer comes 10 s after the command, inside the 30 s time-out set below.
    reader->setFaults({.delay = 10s});
    start(1);
    session_.StopRec();
    // 0x1E is 30, the time-out in seconds; the timer must then fire between 28 and 30 s from now,
    // allowing for loop time already spent.
    session_.startDetector(0, {}, {}, 0x1E);  // 30 s
    const auto timer = session_.itTimer();
    session_.StartRec();
    platform::runMainUntil([&] { return session_.itTimer() != nullptr; });
    ASSERT_TRUE(session_.itTimer());
    const auto left = session_.itTimer()->fireDate() - platform::now();
    EXPECT_GT(left, 28s);
    EXPECT_LE(left, 30s);
    ASSERT_TRUE(waitFor("onWaitingForCardSwipe"));
    ASSERT_TRUE(waitFor("onDecodeCompleted"));
    // 10 s to the answer plus 25 s more passes the 30 s deadline, so a time-out left running would
    // have fired by now.
    platform::runMainFor(25s, kHang);  // past the 30 s
    EXPECT_FALSE(listener_->has("dataArrive"));
    EXPECT_FALSE(listener_->has("onTimeout"));
}

// The worker that times a command out ends with the command: at its answer, when a newer
// command replaces its time-out, or when the time-out has been reported.
TEST_F(SessionFixture, NoTimeOutWorkerOutlivesItsCommand) {
    // Five virtual seconds bound each wait below, so a lingering worker makes a check fail rather
    // than hang the run.
    platform::RunLimits soon;
    soon.virtualLimit = 5s;
    soon.realLimit = kHang;
    auto reader = plugReader();
    start(1);
    session_.StopRec();
    session_.startDetector(0, {}, {}, 0x1E);  // 30 s
    session_.StartRec();
    ASSERT_TRUE(waitFor("onDecodeCompleted"));
    // After the answer the count of time-out workers must fall to zero.
    EXPECT_TRUE(platform::runMainUntil([&] { return session_.timeoutWorkers() == 0; }, soon));

    reader->setFaults({.silent = true});
    // Two detectors in a row: the second replaces the first one's time-out, so exactly one worker
    // may remain.
    session_.startDetector(0, {}, {}, 0x1E);
    session_.startDetector(0, {}, {}, 0x1E);
    ASSERT_TRUE(platform::runMainUntil([&] { return session_.itTimer() != nullptr; }, soon));
    EXPECT_TRUE(platform::runMainUntil([&] { return session_.timeoutWorkers() == 1; }, soon));
    session_.cancelTimer();
    EXPECT_TRUE(platform::runMainUntil([&] { return session_.timeoutWorkers() == 0; }, soon));

    listener_->clear();
    // With the reader silent, the 3 s time-out of getTerminalType fires inside the 5 s limit; its
    // worker ends once it has reported, and dataArrive arrives exactly once.
    session_.getTerminalType();  // 3 s
    ASSERT_TRUE(waitFor("dataArrive"));
    EXPECT_TRUE(platform::runMainUntil([&] { return session_.timeoutWorkers() == 0; }, soon));
    EXPECT_EQ(listener_->count("dataArrive"), 1);
}

TEST_F(SessionFixture, CancellingTheTimeOutFromManyThreadsIsSafe) {
    auto reader = plugReader();
    reader->setFaults({.silent = true});
    start(2);
    std::atomic<bool> stop{false};
    std::vector<std::thread> cancellers;
    // Three threads call cancelTimer in a tight loop while the main thread issues commands, so
    // cancels race with timers being armed and fired.
    for (int i = 0; i < 3; ++i)
        cancellers.emplace_back([&] {
            while (!stop) session_.cancelTimer();
        });
    for (int i = 0; i < 10; ++i) {
        // Each of the ten commands arms a timer that fires at once, while the cancellers run.
        session_.f2f_getksn();  // time-out byte 0: fires at once
        platform::runMainFor(200ms, kHang);
    }
    stop = true;
    for (auto& t : cancellers) t.join();
    // A last cancel after the threads stop; 5 s more of main loop must add no listener call, and
    // at most ten calls in all, one per command, may have arrived.
    session_.cancelTimer();
    const auto timeouts = listener_->names().size();
    platform::runMainFor(5s, kHang);
    EXPECT_EQ(listener_->names().size(), timeouts);  // nothing fires after the last cancel
    EXPECT_LE(timeouts, 10u);
}

TEST_F(SessionFixture, RecorderBlocksFollowTheModemRate) {
    using platform::audio::AudioFormat;
    // With the same two other arguments, the buffer for SetupAudioFormat(true) is four times that
    // for false: 12,800 against 3,200.
    EXPECT_EQ(AQRecorder::ComputeRecordBufferSize(AQRecorder::SetupAudioFormat(false), 2, 0.2), 3200u);
    EXPECT_EQ(AQRecorder::ComputeRecordBufferSize(AQRecorder::SetupAudioFormat(true), 2, 0.2), 12800u);
    plugReader();
    start(1);
    session_.StartRec();
    ASSERT_TRUE(platform::runMainUntil([&] { return session_.recorder().packetCount() > 0; }));
    // Mode 1 counts packets in blocks of 6,400 and mode 3 in blocks of 1,600, so each count is a
    // whole multiple of its block.
    EXPECT_EQ(session_.recorder().packetCount() % 6400, 0);
    session_.setCommmunicatinMode(3);
    session_.StartRec();
    ASSERT_TRUE(platform::runMainUntil([&] { return session_.recorder().packetCount() > 0; }));
    EXPECT_EQ(session_.recorder().packetCount() % 1600, 0);
    // A callback with no packets decodes nothing.
    const auto before = session_.recorder().packetCount();
    // A direct call with a null buffer and zero packets must leave packetCount unchanged.
    session_.recorder().MyInputBufferHandler(nullptr, 0, false);
    EXPECT_EQ(session_.recorder().packetCount(), before);
}

TEST_F(SessionFixture, F2fStatusesOneAndTenBypassTheParser) {
    plugReader();
    start(0);
    session_.getTerminalType();
    // The command's own time-out must be armed before the fake answers come; the || skips the wait
    // when the timer already exists.
    ASSERT_TRUE(session_.itTimer() || platform::runMainUntil([&] { return session_.itTimer() != nullptr; }));
    // Byte 6 is the status, after 6D, two length bytes, a zero byte and the class and sub-command
    // 09 1B; status 01 is reported as onTimeout.
    const Bytes timeout = {0x6D, 0x00, 0x06, 0x00, 0x09, 0x1B, 0x01, 0x00, 0x00, 0x00};
    session_.answerArrived(timeout, ReceivePath::f2f);
    // Status 0x0A is delivered as dataArrive with "0" and "10", the status in decimal, without
    // going through the parser.
    const Bytes ten = {0x6D, 0x00, 0x06, 0x00, 0x09, 0x1B, 0x0A, 0x00, 0x00, 0x00};
    session_.answerArrived(ten, ReceivePath::f2f);
    const auto calls = listener_->calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "onTimeout");
    EXPECT_EQ(calls[1].name, "dataArrive");
    EXPECT_EQ(calls[1].args, (std::vector<std::string>{"0", "10"}));
    // Neither status answer cancels the command's own time-out.
    EXPECT_TRUE(session_.itTimer());  // the command's own time-out still runs
}

// With logging on, the MAC of a MAC answer is kept in "mac.plist" in the documents folder,
// over the bundle's copy of that file.
TEST_F(SessionFixture, LoggingKeepsTheLastMacInAPropertyList) {
    // ScopedSandbox gives the test its own documents folder, so the file starts absent.
    platform::store::ScopedSandbox sandbox;
    const auto file = sandbox.sandbox().documents() / "mac.plist";
    start(1);
    // With logging off, a MAC answer writes no file.
    session_.answerArrived(answerFrame(Command::k0206GetMac, 0x00, Bytes{1, 2, 3, 4}), ReceivePath::fourK);
    EXPECT_FALSE(std::filesystem::exists(file));
    session_.setDebug(1);
    for (const char* mac : {"1122334455667788", "a1a2a3a4a5a6a7a8"}) {
        // Each MAC answer overwrites the file with a one-key dictionary holding the MAC as hex
        // text.
        session_.answerArrived(answerFrame(Command::k0206GetMac, 0x00, hexToBytes(mac)), ReceivePath::fourK);
        const auto plist = platform::store::readPropertyList(file);
        ASSERT_TRUE(plist);
        EXPECT_EQ(*plist, (nlohmann::ordered_json{{"mac_Value", mac}}));
    }
    // An answer to another command leaves the last MAC in place.
    session_.answerArrived(answerFrame(Command::k091BTerminalType, 0x00, Bytes(16, 0)), ReceivePath::fourK);
    EXPECT_EQ(platform::store::readPropertyList(file)->at("mac_Value"), "a1a2a3a4a5a6a7a8");
}

// What reaches the listener for one parse result depends on the demodulator that delivered
// the answer: the F2F column's own rows, in communication modes 1 and 2.
TEST_F(SessionFixture, TheReceivePathPicksHowAResultIsDelivered) {
    plugReader();
    using Path = ReceivePath;
    struct Case {
        const char* name;
        int mode;
        Command command;
        std::uint8_t status;
        Path path;
        std::vector<std::string> calls;
    };
    // Each row: the mode set by start, the answer's command and status, the demodulator it came
    // by, and the listener calls expected, in order.
    const Case cases[] = {
        {"waiting, 4 kbaud", 1, Command::k02A0EmvSwiper, 0x80, Path::fourK, {"onWaitingForCardSwipe"}},
        {"waiting, F2F", 1, Command::k02A0EmvSwiper, 0x80, Path::f2f, {"onWaitingForCardSwipeForZuDore"}},
        {"waiting for 02 93, F2F", 1, Command::k0293ExtCtrlConOper, 0x80, Path::f2f, {"onWaitingForCardSwipe"}},
        {"EMV waits for the user, 4 kbaud", 1, Command::k02A0EmvSwiper, 0x84, Path::fourK, {"EmvOperationWaitiing"}},
        {"EMV waits for the user, F2F", 1, Command::k02A0EmvSwiper, 0x84, Path::f2f, {}},
        {"card read delivered, 4 kbaud", 2, Command::k02A0EmvSwiper, 0x00, Path::fourK, {}},
        {"card read delivered, F2F", 2, Command::k02A0EmvSwiper, 0x00, Path::f2f, {"secondReturnDataFromZuDore"}},
        {"command failed, 4 kbaud", 2, Command::k091BTerminalType, 0xFC, Path::fourK, {"onError"}},
        {"command failed, F2F", 2, Command::k091BTerminalType, 0xFC, Path::f2f, {}},
    };
    // The same 24 zero bytes serve as data for every row, so only mode, command, status and path
    // vary.
    const Bytes data(24, 0x00);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.mode);
        session_.answerArrived(answerFrame(c.command, c.status, data), c.path);
        std::vector<std::string> calls;
        for (const auto& name : listener_->names())
            if (name != "onDecodeCompleted") calls.push_back(name);  // the parser's own report of a card read
        EXPECT_EQ(calls, c.calls);
        // onError carries the status 0xFC as "252", with the message.
        if (c.calls == std::vector<std::string>{"onError"})
            EXPECT_EQ(listener_->first("onError")->args, (std::vector<std::string>{"252", "命令失败"}));
    }
}

}  // namespace
}  // namespace itavo::test
