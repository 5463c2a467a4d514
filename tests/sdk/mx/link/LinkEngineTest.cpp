// The link engine over the loopback to the emulated reader: answers and their codes, processing
// answers, bad frames, serial matching, notices, cancel, close and the time-out sweep. Time is
// virtual and follows the threads (the main thread moves it while it waits on the clock), so
// time-outs cost nothing and come out the same however busy the machine is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "platform/log/Capture.h"
#include "platform/text/Hex.h"
#include "sdk/mx/link/NVCmdCancelAndReset.h"
#include "sdk/mx/model/NVExceptionError.h"
#include "tests/sdk/mx/link/LinkFixtures.h"

using namespace mx;
using namespace mx::test;
using sim::MxTraceEntry;

namespace {

template <class T>
std::shared_ptr<T> as(const ResponsePtr& response) {
    return std::dynamic_pointer_cast<T>(response);
}

ErrorPtr errorOf(const ResponsePtr& response) { return response ? response->exceptionError() : nullptr; }

class LinkEngine : public ::testing::Test {
  protected:
    LinkEngine() { platform::RunLoop::bindMainThread(); }

    VirtualTime time;
    Loopback link;
    sim::MxReaderEmulator& reader = *link.reader;
    std::shared_ptr<sim::MxLoopbackConnection>& connection = link.connection;
};

}  // namespace

TEST_F(LinkEngine, SuccessAnswerBecomesTheAnswerObject) {
    auto response = connection->send(exampleCommand(5), 5.0, nullptr);
    auto answer = as<ExampleResponse>(response);
    ASSERT_TRUE(answer) << (errorOf(response) ? errorOf(response)->domain() : "no response");
    EXPECT_EQ(answer->count, 5);
    EXPECT_EQ(answer->data, (Bytes{0xAA, 0xBB}));
    EXPECT_EQ(answer->label, "AB");
    EXPECT_TRUE(connection->pendingSerials().empty());
}

TEST_F(LinkEngine, AnswerCodesBecomeResponsesOrErrors) {
    const Bytes payload = hexBytes("05 | 00 02 AA BB | 41 42 20 20");  // count, data, label
    struct Case {
        const char* name;
        const char* code;
        Bytes payload;
        int errorCode;  // 0: an answer object
        const char* reason;
    } cases[] = {
        {"success", "00", payload, 0, ""},
        {"AB counts as 00", "AB", payload, 0, ""},
        // The answer declares fields, so an empty payload cannot be read.
        {"unparseable", "00", {}, -106, "serialize response failed![3030]"},
        {"reader-side time-out", "07", {}, 7, "device invoke timeout!"},
        {"other code", "12", {}, 12, "device invoke failed! 12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reader.on("E1F0").once().answer(c.payload).code(c.code);
        auto response = connection->send(exampleCommand(1), 5.0, nullptr);
        ASSERT_TRUE(response);
        if (c.errorCode == 0) {
            auto answer = as<ExampleResponse>(response);
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->count, 5);
            continue;
        }
        ASSERT_TRUE(as<NVErrorResponse>(response));
        ErrorPtr error = errorOf(response);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), c.errorCode);
        EXPECT_EQ(static_cast<const NVExceptionError&>(*error).reason(), c.reason);
        if (c.errorCode == -106) EXPECT_TRUE(isKindOf<NVDeviceRTError>(error));
        if (c.errorCode == 7) EXPECT_TRUE(isKindOf<NVProcessTimeoutError>(error));
        if (c.errorCode == 12) EXPECT_TRUE(isKindOf<NVDeviceInvokeError>(error));
    }
    // An answer that carries a secret (card data, a typed password) is named by its size only.
    class SecretAnswer : public ExampleCommand {
      public:
        bool answerCarriesSecret() const override { return true; }
    };
    reader.on("E1F0").once().answer({});
    ErrorPtr error = errorOf(connection->send(std::make_shared<SecretAnswer>(), 5.0, nullptr));
    ASSERT_TRUE(error);
    EXPECT_EQ(static_cast<const NVExceptionError&>(*error).reason(), "serialize response failed![2 bytes]");
}

TEST_F(LinkEngine, ProcessingAnswersKeepTheRequestAliveAndReachTheListener) {
    // Five "08" answers 1.5 s apart outlast the 4 s time-out: each one restarts it.
    reader.on("E1F0").processing(5).spacing(std::chrono::milliseconds(1500)).answer(hexBytes("07 00 00 41 42 43 44"));
    auto progress = std::make_shared<ProgressRecorder>();
    const platform::Instant start = platform::now();
    auto response = connection->send(exampleCommand(1), 4.0, progress, nullptr);
    auto answer = as<ExampleResponse>(response);
    ASSERT_TRUE(answer) << "no answer after " << progress->count() << " processing answers and " << secondsSince(start)
                        << " s: " << (errorOf(response) ? errorOf(response)->domain() : "no response");
    EXPECT_EQ(answer->count, 7);
    EXPECT_EQ(progress->count(), 5u);
    EXPECT_GT(secondsSince(start), 7.0);
}

TEST_F(LinkEngine, CancelSendsOneResetAndTheSenderGetsACancelResponse) {
    reader.on("E1F0").silent();
    Bounded<ResponsePtr> sender([this] { return connection->send(exampleCommand(1), -1, nullptr); });
    ASSERT_TRUE(reader.waitForRequests("E1F0", 1));
    // The cancel waits for the sender to let go of the link, which takes the reset's answer: it
    // runs beside the main thread, which moves virtual time.
    Beside<bool> cancel([&] {
        connection->cancelAllRequest();
        return true;
    });
    ASSERT_TRUE(cancel.finish()) << "the cancel never returned";
    ASSERT_TRUE(sender.finished());
    EXPECT_TRUE(as<NVCancelResponse>(sender.result()));
    EXPECT_EQ(reader.requestCount("1D08"), 1u);
    EXPECT_TRUE(connection->pendingSerials().empty());

    // With nothing pending a cancel sends nothing.
    connection->cancelAllRequest();
    EXPECT_EQ(reader.requestCount("1D08"), 1u);
}

// A request sent while a cancel is still under way (its reset not yet answered) is not the
// cancel's to end: it stays pending once the cancel returns, and its own time-out still finds it.
// The clock is virtual and moves in small steps, so neither reset nor request times out early.
TEST(LinkCancel, ARequestSentDuringACancelOutlivesIt) {
    auto clock = std::make_shared<platform::VirtualClock>();
    platform::ScopedClock virtualTime(clock);
    Loopback link;
    link.reader->on("E1F0").silent();
    link.reader->on("1D08").silent();
    auto connection = link.connection;
    Bounded<ResponsePtr> cancelled([connection] { return connection->send(exampleCommand(1), -1, nullptr); });
    ASSERT_TRUE(link.reader->waitForRequests("E1F0", 1));
    Bounded<bool> cancel([connection] {
        connection->cancelAllRequest();
        return true;
    });
    ASSERT_TRUE(link.reader->waitForRequests("1D08", 1));
    Bounded<ResponsePtr> next([connection] { return connection->send(exampleCommand(2), 30.0, nullptr); });
    ASSERT_TRUE(link.reader->waitForRequests("E1F0", 2));
    long nextSerial = -1;
    for (const auto& entry : link.reader->trace()) {
        if (entry.direction == MxTraceEntry::Direction::toReader && entry.code == "E1F0") nextSerial = entry.serial;
    }

    // A frame with a bad LRC releases the waiting sender: the cancelled one takes its cancel
    // response, and the cancel ends.
    Bytes bad = sim::buildMxFrame({hexBytes("E1 F0"), sim::kMxRequestMarker, 0, hexBytes("30 30")});
    bad.back() ^= 0xFF;
    link.reader->sendRaw(bad);
    for (int step = 0; step < 200 && !cancel.finished(std::chrono::milliseconds(10)); ++step) {
        clock->advance(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(cancel.finished());
    ASSERT_TRUE(cancelled.finished());
    EXPECT_TRUE(as<NVCancelResponse>(cancelled.result()));
    EXPECT_EQ(connection->pendingSerials(), std::vector<long>{nextSerial});

    // Its sender was released by the same frame, without a response; the sweep still ends it.
    ASSERT_TRUE(next.finished());
    EXPECT_FALSE(next.result());
    EXPECT_TRUE(platform::runMainUntil([&] { return connection->pendingSerials().empty(); }));
}

// A cancel of one command ends that command's request alone, and tells the reader only while the
// reader still runs it: a command already answered, or never sent, stops nothing, and a request of
// another command goes on.
TEST_F(LinkEngine, ACancelOfOneCommandEndsItsOwnRequestAlone) {
    auto answered = exampleCommand(1);
    ASSERT_TRUE(as<ExampleResponse>(connection->send(answered, 5.0, nullptr)));
    reader.on("E1F0").once().silent();
    auto waiting = exampleCommand(2);
    Bounded<ResponsePtr> sender([this, waiting] { return connection->send(waiting, -1, nullptr); });
    ASSERT_TRUE(reader.waitForRequests("E1F0", 2));
    connection->cancelRequest(answered);
    connection->cancelRequest(exampleCommand(3));
    platform::runMainFor(std::chrono::seconds(2), std::chrono::seconds(60));  // whatever they sent arrives
    EXPECT_FALSE(sender.finished(std::chrono::milliseconds(0)));
    EXPECT_EQ(reader.requestCount("1D08"), 0u);
    EXPECT_EQ(connection->pendingSerials().size(), 1u);

    Beside<bool> cancel([&] {
        connection->cancelRequest(waiting);
        return true;
    });
    ASSERT_TRUE(cancel.finish()) << "the cancel never returned";
    ASSERT_TRUE(sender.finished());
    EXPECT_TRUE(as<NVCancelResponse>(sender.result()));
    EXPECT_EQ(reader.requestCount("1D08"), 1u);
    EXPECT_TRUE(connection->pendingSerials().empty());
    connection->cancelRequest(waiting);  // once
    EXPECT_EQ(reader.requestCount("1D08"), 1u);
}

// The request a reset stops is the one written last: a later request refused before its write
// (it could not be packed, or was no longer wanted) does not take its place, so the reader still
// hears the reset.
TEST_F(LinkEngine, ARequestNeverWrittenIsNotTheLastOne) {
    class Unwanted : public ExampleCommand {
      public:
        bool stillWanted() const override { return false; }
    };
    reader.on("E1F0").once().silent();
    Bounded<ResponsePtr> sender([this] { return connection->send(exampleCommand(1), -1, nullptr); });
    ASSERT_TRUE(reader.waitForRequests("E1F0", 1));
    const long written = connection->lastCmdSerial();
    auto unpackable = exampleCommand(2);
    unpackable->data = Bytes(17, 0x00);  // one byte more than its field holds
    EXPECT_TRUE(errorOf(connection->send(unpackable, 2.0, nullptr)));
    EXPECT_TRUE(as<NVCancelResponse>(connection->send(std::make_shared<Unwanted>(), 2.0, nullptr)));
    EXPECT_EQ(connection->lastCmdSerial(), written);
    EXPECT_EQ(reader.requestCount("E1F0"), 1u);
    EXPECT_EQ(connection->pendingSerials().size(), 1u);

    Beside<bool> cancel([&] {
        connection->cancelAllRequest();
        return true;
    });
    ASSERT_TRUE(cancel.finish()) << "the cancel never returned";
    ASSERT_TRUE(sender.finished());
    EXPECT_TRUE(as<NVCancelResponse>(sender.result()));
    EXPECT_EQ(reader.requestCount("1D08"), 1u);
}

// A request sent while a reset is still on its way waits for its own answer: the reset's answer,
// which comes first, lets go of the cancelled sender only.
TEST(LinkCancel, AResetsAnswerLetsGoOfNoLaterSender) {
    auto clock = std::make_shared<platform::VirtualClock>();
    platform::ScopedClock virtualTime(clock);
    Loopback link;
    link.reader->on("E1F0").once().silent();
    link.reader->on("E1F0").once().delay(std::chrono::seconds(4)).answer(hexBytes("09 00 00 41 42 43 44"));
    link.reader->on("1D08").once().delay(std::chrono::seconds(2)).answer({});
    auto connection = link.connection;
    Bounded<ResponsePtr> cancelled([connection] { return connection->send(exampleCommand(1), -1, nullptr); });
    ASSERT_TRUE(link.reader->waitForRequests("E1F0", 1));
    Bounded<bool> cancel([connection] {
        connection->cancelAllRequest();
        return true;
    });
    ASSERT_TRUE(link.reader->waitForRequests("1D08", 1));
    Bounded<ResponsePtr> next([connection] { return connection->send(exampleCommand(2), 30.0, nullptr); });
    ASSERT_TRUE(link.reader->waitForRequests("E1F0", 2));
    for (int step = 0; step < 400 && !next.finished(std::chrono::milliseconds(10)); ++step) {
        clock->advance(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(next.finished());
    auto answer = as<ExampleResponse>(next.result());
    ASSERT_TRUE(answer) << "the later sender was let go without its answer";
    EXPECT_EQ(answer->count, 9);
    ASSERT_TRUE(cancel.finished());
    ASSERT_TRUE(cancelled.finished());
    EXPECT_TRUE(as<NVCancelResponse>(cancelled.result()));
    EXPECT_TRUE(connection->pendingSerials().empty());
}

// A cancel's reset that ends while the next request is being written, by its late answer or by
// its time-out, finds that request already the last one written: the next sender is let go by
// its own answer only. The reset's end is made to land right after the next sender's wait was
// set up, just before its frame goes out. The clock starts just past a whole second, so the
// reset's time-out lies most of a second ahead of its answer.
TEST_F(LinkEngine, AResetEndingDuringTheNextWriteLetsGoOfNoSender) {
    for (bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "the reset's answer" : "the reset's time-out");
        double fraction = std::chrono::duration<double>(platform::wallNow().time_since_epoch()).count();
        fraction -= std::floor(fraction);
        time.clock->advance(
            std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(1.05 - fraction)));
        reader.clearTrace();
        reader.on("E1F0").once().silent();
        reader.on("1D08").once().silent();
        auto first = exampleCommand(1);
        Bounded<ResponsePtr> cancelled([this, first] { return connection->send(first, -1, nullptr); });
        ASSERT_TRUE(reader.waitForRequests("E1F0", 1));
        Beside<bool> cancel([this, first] {
            connection->cancelRequest(first);
            return true;
        });
        ASSERT_TRUE(reader.waitForRequests("1D08", 1));
        const long reset = connection->lastCmdSerial();
        sim::MxRequest resetRequest;
        for (const auto& e : reader.trace()) {
            if (e.direction == MxTraceEntry::Direction::toReader && e.code == "1D08") {
                resetRequest = sim::MxRequest{e.code, hexBytes("1D 08"), e.serial, e.body};
            }
        }
        auto resetPending = [this, reset] {
            const auto serials = connection->pendingSerials();
            return std::find(serials.begin(), serials.end(), reset) != serials.end();
        };
        bool held = false;
        connection->setWriteObserver([&](long) {
            if (std::exchange(held, true)) return;
            if (answered) reader.respond(resetRequest, sim::MxReply::answer({}));
            // Waits on the clock, which moves on meanwhile, until the reset has ended.
            while (resetPending()) platform::Clock::get().sleepFor(std::chrono::milliseconds(10));
        });
        Beside<ResponsePtr> next([this] { return connection->send(exampleCommand(9), 30.0, nullptr); });
        ASSERT_TRUE(next.finish()) << "the next sender never returned";
        connection->setWriteObserver({});
        EXPECT_TRUE(held);
        auto answer = as<ExampleResponse>(next.result());
        ASSERT_TRUE(answer) << "the next sender was let go without its answer";
        EXPECT_EQ(answer->count, 9);
        ASSERT_TRUE(cancel.finish()) << "the cancel never returned";
        ASSERT_TRUE(cancelled.finished());
        EXPECT_TRUE(as<NVCancelResponse>(cancelled.result()));
        EXPECT_TRUE(connection->pendingSerials().empty());
        EXPECT_EQ(reader.requestCount("E1F0"), 2u);
    }
}

// A reset that ends a request between its entry and its write (here while its body is packed)
// keeps it from going out: the reader never sees it, and its sender has the cancel answer.
TEST(LinkCancel, ARequestAResetEndedIsNeverWritten) {
    platform::RunLoop::bindMainThread();
    VirtualTime time;
    class ResettingCodec : public NVMXPayloadSerializer {
      public:
        using NVMXPayloadSerializer::toRequestPayload;
        Result<Bytes> toRequestPayload(const NVDeviceCommand& command) const override {
            if (auto reset = std::exchange(beforePack, {})) reset();
            return NVMXPayloadSerializer::toRequestPayload(command);
        }
        mutable std::function<void()> beforePack;
    };
    auto codec = std::make_shared<ResettingCodec>();
    auto reader = sim::MxReaderEmulator::create();
    routeEcho(*reader);
    auto connection = sim::MxLoopbackConnection::open(reader, codec, 1);
    codec->beforePack = [&connection] { connection->cancelAllRequest(); };
    EXPECT_TRUE(as<NVCancelResponse>(connection->send(exampleCommand(1), 5.0, nullptr)));
    EXPECT_TRUE(connection->pendingSerials().empty());
    // The link goes on; the reader saw only the next request (nothing was running to reset).
    EXPECT_TRUE(as<ExampleResponse>(connection->send(exampleCommand(2), 5.0, nullptr)));
    EXPECT_EQ(reader->requestCount("E1F0"), 1u);
    EXPECT_EQ(reader->requestCount("1D08"), 0u);
    connection->close(nullptr);
}

TEST_F(LinkEngine, CloseFailsPendingRequestsAndLaterSendsReturnAtOnce) {
    reader.on("E1F0").silent();
    Bounded<ResponsePtr> sender([this] { return connection->send(exampleCommand(1), -1, nullptr); });
    ASSERT_TRUE(reader.waitForRequests("E1F0", 1));
    connection->close(nullptr);
    ASSERT_TRUE(sender.finished());
    ErrorPtr error = errorOf(sender.result());
    ASSERT_TRUE(error);
    EXPECT_TRUE(isKindOf<NVDeviceOutofLineError>(error));
    EXPECT_EQ(error->code(), -102);
    EXPECT_EQ(static_cast<const NVExceptionError&>(*error).reason(), "device disconnet");
    EXPECT_TRUE(connection->isClosed());
    connection->close(nullptr);  // a second close only releases

    // Nothing runs the service any more: a send must not wait for an answer or a sweep.
    Bounded<ResponsePtr> late([this] { return connection->send(exampleCommand(2), -1, nullptr); });
    ASSERT_TRUE(late.finished()) << "a send on a closed connection blocked";
    EXPECT_EQ(errorOf(late.result())->code(), -102);
    EXPECT_EQ(reader.requestCount("E1F0"), 1u);  // nothing was written
}

// A sender holds the link until a release, which its own time-out gives only while its request
// is the last one started. A later request that was never written (it could not be packed)
// takes that place and ends at once: the timed-out sender must still come back, or with no
// answer left to come it would hold the link for ever (seen as a hung many-senders test).
TEST_F(LinkEngine, ATimedOutSenderComesBackWhenALaterRequestWasNeverWritten) {
    reader.on("E1F0").silent();
    Bounded<ResponsePtr> sender([this] { return connection->send(exampleCommand(1), 2.0, nullptr); });
    ASSERT_TRUE(reader.waitForRequests("E1F0", 1));
    auto unpackable = exampleCommand(2);
    unpackable->data = Bytes(17, 0x00);  // one byte more than its field holds
    ErrorPtr packError;
    EXPECT_TRUE(errorOf(connection->send(unpackable, 2.0, nullptr, &packError)));
    ASSERT_TRUE(packError);
    const auto start = platform::now();
    ASSERT_TRUE(driveUntil([&] { return sender.finished(std::chrono::milliseconds(0)); }))
        << "the sender whose request timed out never came back (" << secondsSince(start) << " s of clock time)";
    // On its own time-out, not after the link's hour-long wait for a release; the followed clock
    // may move on a few sweeps while the woken sender gets going on a loaded machine.
    EXPECT_LT(secondsSince(start), 30.0);
    const ResponsePtr response = sender.result();
    ASSERT_TRUE(errorOf(response));
    EXPECT_EQ(errorOf(response)->code(), -101);
    EXPECT_EQ(reader.requestCount("E1F0"), 1u);  // the unpackable one was never written
}

// A bad frame releases the waiting sender without a response; its request stays pending until
// a good answer (or the sweep) ends it.
TEST_F(LinkEngine, BadFramesReleaseTheSenderWithoutAResponse) {
    struct Case {
        const char* name;
        sim::MxFrameFaults faults;
    } cases[] = {
        {"LRC", {.badLrc = true}},
        {"LEN 0005", {.length = Bytes{0x00, 0x05}}},
        {"LEN 1537", {.length = Bytes{0x15, 0x37}}},
        {"marker", {.marker = 0x2E}},
        {"ETX", {.etx = 0x04}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reader.on("E1F0").once().answer(hexBytes("09 00 00 41 42 43 44")).faults(c.faults);
        auto response = connection->send(exampleCommand(1), 10.0, nullptr);
        EXPECT_FALSE(response);
        std::vector<long> pending = connection->pendingSerials();
        ASSERT_EQ(pending.size(), 1u);

        // The good answer still decides and removes the request.
        reader.sendRaw(sim::buildMxFrame({hexBytes("E1 F0"), sim::kMxRequestMarker,
                                          static_cast<std::uint8_t>(pending[0] + 1), hexBytes("30 30 09 00 00")}));
        for (int i = 0; i < 200 && !connection->pendingSerials().empty(); ++i) {
            platform::Clock::get().sleepFor(std::chrono::milliseconds(100));
        }
        EXPECT_TRUE(connection->pendingSerials().empty());
    }
}

TEST_F(LinkEngine, DeliveryQuirksTheReaderMayShow) {
    const Bytes payload = hexBytes("06 00 00 41 42 43 44");
    struct Case {
        const char* name;
        std::function<void(sim::MxScript)> script;
    } cases[] = {
        {"split writes", [](sim::MxScript s) { s.faults({.splitEvery = 3}); }},
        {"noise before STX", [](sim::MxScript s) { s.faults({.leading = hexBytes("FF 00 55")}); }},
        {"duplicate", [](sim::MxScript s) { s.duplicate(); }},
        {"delayed", [](sim::MxScript s) { s.delay(std::chrono::seconds(2)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto script = reader.on("E1F0").once();
        script.answer(payload);
        c.script(script);
        auto answer = as<ExampleResponse>(connection->send(exampleCommand(1), 5.0, nullptr));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->count, 6);
    }
}

TEST(LinkSerials, RequestsAndAnswersOnTheWire) {
    platform::RunLoop::bindMainThread();
    VirtualTime time;
    freshSerials();
    Loopback first;
    // The first request of the process: serial 1; the reader answers serial 2.
    auto response = first.connection->send(std::make_shared<NVCmdCancelAndReset>(), 5.0, nullptr);
    EXPECT_TRUE(as<NVCmdCancelAndResetResponse>(response));
    auto trace = first.reader->trace();
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0].hex(), "02 00 04 1D 08 2F 01 03 3C");
    EXPECT_EQ(trace[1].hex(), "02 00 06 1D 08 2F 02 30 30 03 3D");

    // A second connection continues the one sequence.
    Loopback second;
    EXPECT_TRUE(second.connection->send(std::make_shared<NVCmdCancelAndReset>(), 5.0, nullptr));
    EXPECT_EQ(second.reader->trace().at(0).serial, 3);

    // Request 253 is answered with 254; the next request is 1 again.
    NVSimIdGenerator link(254);
    while (link.serialId(*NVAbstractDuplexDeviceConnection::idGenSync(), 2) != 251) {
    }
    EXPECT_TRUE(as<ExampleResponse>(second.connection->send(exampleCommand(1), 5.0, nullptr)));
    trace = second.reader->trace();
    EXPECT_EQ(trace[trace.size() - 2].serial, 253);
    EXPECT_EQ(trace.back().serial, 254);

    // An answer with serial 0 is looked up under 255 and dropped: the request times out.
    second.reader->on("E1F0").once().answer(hexBytes("01 00 00 41 42 43 44")).serial(0);
    response = second.connection->send(exampleCommand(1), 1.0, nullptr);
    EXPECT_EQ(second.reader->trace().at(second.reader->trace().size() - 2).serial, 1);
    ASSERT_TRUE(errorOf(response));
    EXPECT_EQ(errorOf(response)->code(), -101);
}

TEST_F(LinkEngine, NoticesReachTheDirectMessageListeners) {
    class Listener : public NVDirectMessageListener {
      public:
        Listener(std::string id, bool parsed) : id_(std::move(id)), parsed_(parsed) {}
        std::string ListenerId() const override { return id_; }
        CommandPtr ListenerCommandClass() const override {
            return parsed_ ? std::make_shared<ExampleCommand>() : nullptr;
        }
        void notify(const ResponsePtr& response) override {
            std::lock_guard lock(mutex_);
            responses.push_back(response);
        }
        void notifyCmd(const Bytes& cmd, const Bytes& body) override {
            std::lock_guard lock(mutex_);
            raw.emplace_back(cmd, body);
        }
        std::size_t heard() const {
            std::lock_guard lock(mutex_);
            return responses.size() + raw.size();
        }
        mutable std::mutex mutex_;
        std::vector<ResponsePtr> responses;
        std::vector<std::pair<Bytes, Bytes>> raw;

      private:
        std::string id_;
        bool parsed_;
    };
    auto rawListener = std::make_shared<Listener>("raw", false);
    auto parsedListener = std::make_shared<Listener>("parsed", true);
    connection->registerDirectMessageListener(rawListener);
    connection->registerDirectMessageListener(parsedListener);

    // The second notice's LRC is wrong: notices are not checked. A burst follows: every
    // listener hears the notices in the order the reader sent them.
    constexpr std::size_t kNotices = 24;
    reader.notice("E1F0", "00", hexBytes("03 00 00 41 42 43 44"));
    reader.notice("E1F0", "00", hexBytes("04 00 00 41 42 43 44"), {.badLrc = true});
    for (std::uint8_t count = 5; count < kNotices + 3; ++count)
        reader.notice("E1F0", "00", Bytes{count, 0x00, 0x00, 0x41, 0x42, 0x43, 0x44});
    platform::RunLimits limits;
    limits.realLimit = std::chrono::seconds(60);
    platform::runMainUntil([&] { return rawListener->heard() >= kNotices && parsedListener->heard() >= kNotices; },
                           limits);
    std::lock_guard lock(parsedListener->mutex_);
    ASSERT_EQ(parsedListener->responses.size(), kNotices) << "not every notice reached the parsing listener";
    for (std::size_t i = 0; i < kNotices; ++i)
        EXPECT_EQ(as<ExampleResponse>(parsedListener->responses[i])->count, static_cast<int>(i + 3)) << i;
    std::lock_guard rawLock(rawListener->mutex_);
    ASSERT_EQ(rawListener->raw.size(), kNotices) << "not every notice reached the raw listener";
    EXPECT_EQ(rawListener->raw[0].first, hexBytes("E1 F0"));
    EXPECT_EQ(rawListener->raw[0].second, hexBytes("30 30 03 00 00 41 42 43 44"));
    for (std::size_t i = 0; i < kNotices; ++i) EXPECT_EQ(rawListener->raw[i].second[2], i + 3) << i;
}

TEST_F(LinkEngine, LogsCarryNoFrameBody) {
    // A PIN-block-like answer payload must not reach the log at the default level.
    const Bytes secret = hexBytes("8C 3A 5F 19 D2 47 E6 0B");
    Bytes payload{0x02, 0x00, 0x08};
    payload.insert(payload.end(), secret.begin(), secret.end());
    payload.insert(payload.end(), {0x41, 0x42, 0x43, 0x44});
    reader.on("E1F0").processing(1, payload).answer(payload);
    platform::log::Capture capture;
    EXPECT_TRUE(as<ExampleResponse>(connection->send(exampleCommand(1), 5.0, nullptr)));
    reader.on("E1F0").once().answer(payload).badLrc();
    EXPECT_FALSE(connection->send(exampleCommand(1), 5.0, nullptr));

    const std::string upper = platform::text::toHex(secret);
    const std::string lower = platform::text::toHex(secret, platform::text::HexCase::lower);
    for (const auto& record : capture.records()) {
        if (record.level < platform::log::minimumLevel() && record.module != "mx.link") continue;
        EXPECT_EQ(record.message.find(upper), std::string::npos) << record.message;
        EXPECT_EQ(record.message.find(lower), std::string::npos) << record.message;
    }
}

// Time-outs are counted on whole seconds by a sweep every 0.3 s: a request with time-out T ends
// between ⌈T⌉ - 1 and ⌈T⌉ + 0.3 s after its last sign of life, one without a time-out after
// 120 to 121.3 s. The sends start in the middle of a clock second. The clock is virtual: it
// moves only once the request has reached the reader, and stops as soon as the sweep has taken
// it from the table, so the bounds hold however slowly the machine runs the threads.
TEST(LinkTimeouts, ShortTimeOutAndTheLongestLife) {
    auto clock = std::make_shared<platform::VirtualClock>();
    platform::ScopedClock virtualTime(clock);
    Loopback link;
    link.reader->on("E1F0").silent();
    struct Case {
        double timeout;
        double min, max;
    } cases[] = {{0.5, 0.0, 1.3}, {-1, 120.0, 121.3}};
    std::size_t sends = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeout);
        double fraction = std::chrono::duration<double>(platform::wallNow().time_since_epoch()).count();
        fraction -= std::floor(fraction);
        clock->advance(std::chrono::duration_cast<platform::Duration>(
            std::chrono::duration<double>(fraction <= 0.5 ? 0.5 - fraction : 1.5 - fraction)));
        const platform::Instant start = platform::now();
        auto connection = link.connection;
        Bounded<ResponsePtr> sender(
            [connection, timeout = c.timeout] { return connection->send(exampleCommand(1), timeout, nullptr); });
        ASSERT_TRUE(link.reader->waitForRequests("E1F0", ++sends));
        platform::RunLimits limits;
        limits.virtualLimit = std::chrono::seconds(150);
        limits.realLimit = std::chrono::seconds(60);
        ASSERT_TRUE(platform::runMainUntil([&] { return link.connection->pendingSerials().empty(); }, limits));
        const double elapsed = secondsSince(start);
        ASSERT_TRUE(sender.finished());
        ResponsePtr response = sender.result();
        EXPECT_GE(elapsed, c.min);
        EXPECT_LE(elapsed, c.max);
        ASSERT_TRUE(errorOf(response));
        EXPECT_EQ(errorOf(response)->code(), -101);
        EXPECT_EQ(static_cast<const NVExceptionError&>(*errorOf(response)).reason(), "device invoke timeout!");
    }
}
