// The device executor: connection numbers and event names, synchronous and asynchronous invokes,
// cancel, destroy, transport loss, and many threads at once.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/core/Queue.h"
#include "platform/core/RunLoop.h"
#include "sdk/mx/event/DeviceEvents.h"
#include "sdk/mx/event/NVDeviceEventDispatcher.h"
#include "sdk/mx/link/NVCmdCancelAndReset.h"
#include "sdk/mx/link/NVDefaultDeviceExecutor.h"
#include "sdk/mx/model/NVExceptionError.h"
#include "sdk/mx/model/NVExceptionErrorStack.h"
#include "tests/sdk/mx/event/LoopThread.h"
#include "tests/sdk/mx/link/LinkFixtures.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr const char* kNotAlive = "throw new DeviceOutofLineException:connection is closed or not inited!";

// A connection that records what the executor hands it and answers with a success response.
class RecordingConnection : public NVDeviceConnection {
  public:
    std::string connectionId() const override { return "7"; }
    bool isTouch() const override { return false; }
    ResponsePtr send(const CommandPtr&, double timeout, const std::shared_ptr<NVInvokeStateNotifyListener>&,
                     ErrorPtr*) override {
        timeouts.push_back(timeout);
        return std::make_shared<NVAbstractSuccessResponse>();
    }
    using NVDeviceConnection::send;
    void cancelAllRequest() override {}
    void close(ErrorPtr*) override { closed = true; }
    bool isClosed() const override { return closed; }
    void registerDirectMessageListener(const DirectMessageListenerPtr&) override {}
    void removeDirectMessageListener(const DirectMessageListenerPtr&) override {}
    void removeAllListeners() override {}

    std::vector<double> timeouts;
    std::atomic<bool> closed{false};
};

// Hands out a given connection (or none) and error (or none).
class FixedConnector : public NVDeviceConnector {
  public:
    FixedConnector(ConnectionPtr connection, ErrorPtr error) : connection_(std::move(connection)), error_(error) {}
    std::vector<int> supportConnType() const override { return {0}; }
    ConnectionPtr createWithParams(const NVDeviceConnParams&, long connectId, ErrorPtr* error) override {
        ids.push_back(connectId);
        if (error_ && error) *error = error_;
        return connection_;
    }
    std::vector<long> ids;

  private:
    ConnectionPtr connection_;
    ErrorPtr error_;
};

std::string lastPushedReason() {
    auto errors = NVExceptionErrorStack::sharedInstance().errors();
    if (errors.empty()) return "";
    return static_cast<const NVExceptionError&>(*errors.back()).reason();
}

std::shared_ptr<NVInvokeEvent> invokeEvent(const EventPtr& event) {
    return std::dynamic_pointer_cast<NVInvokeEvent>(event);
}

}  // namespace

// On the real clock: nothing here is timed, and the 5 s time-out of the command is a generous
// guard for an answer that takes a few hundred milliseconds.
TEST(Executor, ConnectionNumbersNameTheEvents) {
    freshSerials();
    LoopThread listenerThread;
    auto closed = std::make_shared<EventRecorder>(listenerThread.handle());
    auto launched = std::make_shared<EventRecorder>(listenerThread.handle());
    auto results = std::make_shared<EventRecorder>(listenerThread.handle());
    auto reader = sim::MxReaderEmulator::create();
    reader->setLaunchData(hexBytes("3A 01 02"));
    auto connector = std::make_shared<sim::MxLoopbackConnector>(reader);

    auto executor =
        NVDefaultDeviceExecutor::initWithConnector(connector, sim::MxLoopbackConnParams(), closed, launched);
    ASSERT_TRUE(executor);
    EXPECT_TRUE(executor->isAlive());
    EXPECT_EQ(executor->deviceConnectionState(), NVDefaultDeviceExecutor::kStateConnected);
    EXPECT_EQ(executor->connection()->connectionId(), "1");
    ASSERT_TRUE(launched->waitFor(1));
    auto launch = std::dynamic_pointer_cast<NVDeviceLaunchEvent>(launched->events()[0]);
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->eventName(), "EVENT_DEVICE_LAUNCH_FINISH_1");
    EXPECT_EQ(launch->userInfo().at(kNVDeviceLaunchDataInfo), hexBytes("3A 01 02"));

    executor->invoke(std::make_shared<NVCmdCancelAndReset>(), 5, results);
    ASSERT_TRUE(results->waitFor(1)) << "the command never ended";
    EXPECT_EQ(results->events()[0]->eventName(), "EVENT_EXECUTE_FINISH_2");
    auto reset = invokeEvent(results->events()[0])->deviceResponse();
    EXPECT_TRUE(std::dynamic_pointer_cast<NVCmdCancelAndResetResponse>(reset))
        << "the command ended without its answer"
        << (reset && reset->exceptionError() ? ": " + reset->exceptionError()->domain() : std::string());

    executor->destroy();
    EXPECT_FALSE(executor->isAlive());
    ASSERT_TRUE(closed->waitFor(1));
    auto close = std::dynamic_pointer_cast<NVConnectionCloseEvent>(closed->events()[0]);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->eventName(), "EVENT_DEVICE_CONN_CLOSE_1");
    EXPECT_TRUE(close->isSuccess());

    // Destroyed: no second close event; invokes push the dead-executor error and give none.
    executor->destroy();
    EXPECT_FALSE(executor->invoke(std::make_shared<NVCmdCancelAndReset>()));
    EXPECT_EQ(lastPushedReason(), kNotAlive);
    executor->invoke(std::make_shared<NVCmdCancelAndReset>(), results);
    EXPECT_FALSE(closed->waitFor(2, std::chrono::milliseconds(200)));
    EXPECT_EQ(results->events().size(), 1u);
}

TEST(Executor, ConnectionNumbersWrapAfter999999) {
    freshSerials();
    NVSimIdGenerator(NVDefaultDeviceExecutor::kMaxSerial).serialId(NVDefaultDeviceExecutor::idGenSync(), 999997);
    NVSimIdGenerator(NVDefaultDeviceExecutor::kMaxSerial).serialId(NVDefaultDeviceExecutor::idGenSync(), 999997);
    auto connector = std::make_shared<FixedConnector>(std::make_shared<RecordingConnection>(), nullptr);
    auto first = NVDefaultDeviceExecutor::initWithConnector(connector, sim::MxLoopbackConnParams(), nullptr);
    auto second = NVDefaultDeviceExecutor::initWithConnector(connector, sim::MxLoopbackConnParams(), nullptr);
    EXPECT_EQ(connector->ids, (std::vector<long>{999999, 1}));
    EXPECT_EQ(first->closeEventName(), "EVENT_DEVICE_CONN_CLOSE_999999");
    EXPECT_EQ(second->closeEventName(), "EVENT_DEVICE_CONN_CLOSE_1");
}

TEST(Executor, InvokeFormsPassTheirTimeOuts) {
    auto connection = std::make_shared<RecordingConnection>();
    auto connector = std::make_shared<FixedConnector>(connection, nullptr);
    auto executor = NVDefaultDeviceExecutor::initWithConnector(connector, sim::MxLoopbackConnParams(), nullptr);
    ASSERT_TRUE(executor);
    EXPECT_TRUE(executor->invoke(std::make_shared<NVCmdCancelAndReset>()));
    EXPECT_TRUE(executor->invoke(std::make_shared<NVCmdCancelAndReset>(), 30));
    EXPECT_TRUE(executor->invoke(std::make_shared<NVCmdCancelAndReset>(), 30, nullptr));  // no listener: synchronous
    EXPECT_EQ(connection->timeouts, (std::vector<double>{-1.0, 30.0, 30.0}));
    EXPECT_EQ(executor->directMessageListenerManager(), connection);
    EXPECT_FALSE(executor->isBusy());

    // The transport went away: the executor is no longer alive although its state stays 1.
    connection->closed = true;
    EXPECT_FALSE(executor->isAlive());
    EXPECT_EQ(executor->deviceConnectionState(), NVDefaultDeviceExecutor::kStateConnected);
    EXPECT_FALSE(executor->invoke(std::make_shared<NVCmdCancelAndReset>()));
    EXPECT_EQ(lastPushedReason(), kNotAlive);
}

TEST(Executor, ConnectOutcomesPerVariant) {
    auto failure = makeError("Connect to audio device failed", -1);
    struct Case {
        const char* name;
        bool connection;
        bool error;
        bool plain, launch, aware;  // whether each variant yields an executor
    } cases[] = {
        {"connection", true, false, true, true, true},
        // A connector that yields nothing without an error: only the launch variant refuses it.
        {"nothing", false, false, true, false, true},
        {"error", true, true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto connector = std::make_shared<FixedConnector>(
            c.connection ? std::make_shared<RecordingConnection>() : nullptr, c.error ? failure : nullptr);
        sim::MxLoopbackConnParams params;
        auto plain = NVDefaultDeviceExecutor::initWithConnector(connector, params, nullptr);
        auto launch = NVDefaultDeviceExecutor::initWithConnector(connector, params, nullptr, nullptr);
        auto aware = NVDefaultDeviceExecutor::initWithConnectorAndAwareListener(connector, params, nullptr, nullptr);
        EXPECT_EQ(plain != nullptr, c.plain);
        EXPECT_EQ(launch != nullptr, c.launch);
        EXPECT_EQ(aware != nullptr, c.aware);
        if (aware) EXPECT_EQ(aware->awareEventName().rfind("EVENT_KEYBOARD_AWARE_", 0), 0u);
        if (plain && !c.connection) {
            EXPECT_TRUE(plain->isAlive());
            EXPECT_FALSE(plain->invoke(std::make_shared<NVCmdCancelAndReset>()));
        }
    }
}

// On virtual time that follows the threads (unless a test asks for the real clock): the main
// thread moves it while it waits for what a test checks, and whatever blocks on the link runs
// beside it.
class ExecutorOverLoopback : public ::testing::Test {
  protected:
    explicit ExecutorOverLoopback(bool virtualTime = true)
        : time(virtualTime ? std::make_unique<VirtualTime>() : nullptr) {
        if (time) platform::RunLoop::bindMainThread();
        routeEcho(*reader);
        executor = NVDefaultDeviceExecutor::initWithConnector(std::make_shared<sim::MxLoopbackConnector>(reader),
                                                              sim::MxLoopbackConnParams(), closed);
    }
    ~ExecutorOverLoopback() override {
        if (executor) executor->destroy();
    }

    // Whether `recorder` has heard `n` events, waiting on virtual time.
    static bool heard(const std::shared_ptr<EventRecorder>& recorder, std::size_t n) {
        return driveUntil([&] { return recorder->events().size() >= n; });
    }

    std::unique_ptr<VirtualTime> time;
    std::shared_ptr<sim::MxReaderEmulator> reader = sim::MxReaderEmulator::create();
    LoopThread listenerThread;
    std::shared_ptr<EventRecorder> closed = std::make_shared<EventRecorder>(listenerThread.handle());
    std::shared_ptr<EventRecorder> results = std::make_shared<EventRecorder>(listenerThread.handle());
    std::shared_ptr<NVDefaultDeviceExecutor> executor;
};

TEST_F(ExecutorOverLoopback, AsynchronousCommandReportsProgressThenOneFinalEvent) {
    reader->on("E1F0").processing(2).answer(hexBytes("03 00 00 41 42 43 44"));
    EXPECT_FALSE(executor->invoke(exampleCommand(1), 5, results));
    ASSERT_TRUE(heard(results, 3)) << "the two processing notices and the answer did not all arrive";
    auto events = results->events();
    ASSERT_EQ(events.size(), 3u);
    for (const auto& event : events) EXPECT_EQ(event->eventName(), events[0]->eventName());
    EXPECT_EQ(invokeEvent(events[0])->deviceResponse()->processRslt(), 3);  // processing notices
    EXPECT_EQ(invokeEvent(events[1])->deviceResponse()->processRslt(), 3);
    auto answer = std::dynamic_pointer_cast<ExampleResponse>(invokeEvent(events[2])->deviceResponse());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->count, 3);
    EXPECT_FALSE(results->waitFor(4, std::chrono::milliseconds(100)));
}

TEST_F(ExecutorOverLoopback, CancelledAsynchronousCommandEndsWithOneCancelEvent) {
    reader->on("E1F0").silent();
    executor->invoke(exampleCommand(1), results);
    ASSERT_TRUE(driveUntil([&] { return reader->requestCount("E1F0") > 0; })) << "the command never reached the reader";
    // The cancel waits for the reset's answer: it runs beside the main thread.
    Beside<bool> cancel([&] {
        executor->cancelCurrentExecCmd();
        return true;
    });
    ASSERT_TRUE(cancel.finish()) << "the cancel never returned";
    ASSERT_TRUE(heard(results, 1)) << "the cancelled command sent no event";
    EXPECT_TRUE(invokeEvent(results->events()[0])->deviceResponse()->isUserCanceled());
    EXPECT_EQ(reader->requestCount("1D08"), 1u);
    EXPECT_FALSE(results->waitFor(2, std::chrono::milliseconds(100)));
}

TEST_F(ExecutorOverLoopback, LostReaderClosesTheConnection) {
    reader->on("E1F0").silent();
    std::atomic<bool> returned{false};
    Bounded<ResponsePtr> sender([&] {
        auto response = executor->invoke(exampleCommand(1));
        returned = true;
        return response;
    });
    ASSERT_TRUE(driveUntil([&] { return reader->requestCount("E1F0") > 0; })) << "the command never reached the reader";
    reader->unplug();
    ASSERT_TRUE(driveUntil([&] { return returned.load(); })) << "the sender was not released by the loss";
    ASSERT_TRUE(sender.finished());
    ResponsePtr response = sender.result();
    ASSERT_TRUE(response && response->exceptionError());
    EXPECT_EQ(response->exceptionError()->code(), -102);
    ASSERT_TRUE(heard(closed, 1)) << "no close event";
    auto close = std::dynamic_pointer_cast<NVConnectionCloseEvent>(closed->events()[0]);
    ASSERT_TRUE(close);
    EXPECT_TRUE(close->isFailed());
    EXPECT_FALSE(executor->isAlive());
    // The close listener was a once-registration: destroy's close event finds nobody.
    executor->destroy();
    EXPECT_FALSE(closed->waitFor(2, std::chrono::milliseconds(100)));
}

// Plain threads blocked on the link are no work that virtual time waits for, so this runs on the
// real clock, where a time-out only costs a sender its answer, which the test allows.
class ExecutorUnderManyThreads : public ExecutorOverLoopback {
  protected:
    ExecutorUnderManyThreads() : ExecutorOverLoopback(false) {}
};

// Eight threads send synchronously while a stream of asynchronous commands runs. Senders wait
// one at a time and the release belongs to the connection, so a sender may come back with no
// response; but none ever gets another's answer, and every asynchronous command ends with
// exactly one final event.
TEST_F(ExecutorUnderManyThreads, EightSynchronousSendersBesideAnAsynchronousStream) {
    constexpr int kThreads = 8;
    constexpr int kSends = 6;
    constexpr int kAsync = 12;
    std::atomic<int> answered{0}, crossed{0};
    std::vector<platform::Thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.push_back(platform::startThread("mx-test-sender", [&, t] {
            for (int i = 0; i < kSends; ++i) {
                const int count = t * 10 + i;
                auto answer = std::dynamic_pointer_cast<ExampleResponse>(executor->invoke(exampleCommand(count), 3));
                if (!answer) continue;
                ++answered;
                if (answer->count != count) ++crossed;
            }
        }));
    }
    std::vector<std::shared_ptr<EventRecorder>> streams;
    for (int i = 0; i < kAsync; ++i) {
        streams.push_back(std::make_shared<EventRecorder>(listenerThread.handle()));
        executor->invoke(exampleCommand(100 + i), 3, streams.back());
    }
    for (auto& sender : senders) sender.join();
    for (const auto& stream : streams) {
        ASSERT_TRUE(stream->waitFor(1, std::chrono::seconds(60))) << "an asynchronous command ended without an event";
        EXPECT_FALSE(stream->waitFor(2, std::chrono::milliseconds(1)));
    }
    EXPECT_EQ(crossed.load(), 0);
    EXPECT_GT(answered.load(), 0);
}
