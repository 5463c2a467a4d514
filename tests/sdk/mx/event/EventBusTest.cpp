// The event bus: registrations, delivery threads, once and lasting listeners; the events.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/Queue.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "sdk/mx/event/DeviceEvents.h"
#include "sdk/mx/event/NVDeviceEventDispatcher.h"
#include "sdk/mx/event/NVEventConst.h"
#include "sdk/mx/event/NVInvokeEvent.h"
#include "sdk/mx/model/NVExceptionError.h"
#include "tests/sdk/mx/event/LoopThread.h"

using namespace mx;
using mx::test::LoopThread;
using platform::RunLoop;

namespace {

// Records the events it receives and the threads it receives them on.
class Recorder : public NVDeviceEventListener {
  public:
    // With the default empty handler, events arrive on the main thread, as
    // ListenersReceiveOnTheirThread checks.
    explicit Recorder(PerformHandler handler = {}) : handler_(std::move(handler)) {}
    // Delivery may run on any loop thread, so the vectors are guarded by the mutex. count_ is
    // updated under the same lock so that count() can be read without it.
    void onEvent(const EventPtr& event) override {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
        threads_.push_back(std::this_thread::get_id());
        count_ = static_cast<int>(events_.size());
    }
    // In these tests the returned handler decides which thread's loop receives the listener's
    // events: an empty handler means main, a worker's handle means that worker.
    PerformHandler performHandler() const override { return handler_; }

    // Lock-free so runMainUntil predicates can poll it while another thread delivers.
    int count() const { return count_; }
    std::vector<EventPtr> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<std::thread::id> threads() const {
        std::lock_guard lock(mutex_);
        return threads_;
    }

  private:
    PerformHandler handler_;
    mutable std::mutex mutex_;
    std::vector<EventPtr> events_;
    std::vector<std::thread::id> threads_;
    std::atomic<int> count_{0};
};

// The event's name alone selects the registration that receives it.
EventPtr closeEvent(const std::string& name) { return std::make_shared<NVConnectionCloseEvent>(name); }

class EventBus : public ::testing::Test {
  protected:
    // Binds the main loop to the test thread so that drain and runMainUntil serve deliveries here.
    void SetUp() override { RunLoop::bindMainThread(); }
    // Drops tasks still queued so that they cannot run during a later test.
    void TearDown() override { RunLoop::main().clear(); }
    // Each test gets its own dispatcher rather than the shared instance.
    NVDeviceEventDispatcher bus;
};

}  // namespace

// A name holds at most one registration, whether lasting or once. The empty name and a null
// listener are refused.
TEST_F(EventBus, OneRegistrationPerName) {
    auto first = std::make_shared<Recorder>();
    auto second = std::make_shared<Recorder>();
    EXPECT_TRUE(bus.registerEvent("E", first));
    EXPECT_FALSE(bus.registerEvent("E", second));
    EXPECT_FALSE(bus.registerOnceEvent("E", second));
    EXPECT_FALSE(bus.registerEvent("", second));
    EXPECT_FALSE(bus.registerEvent("F", nullptr));

    bus.dispatchEvent(closeEvent("E"));
    // An event with no registration for its name is dropped without effect.
    bus.dispatchEvent(closeEvent("nobody"));
    ASSERT_TRUE(platform::runMainUntil([&] { return first->count() == 1; }));
    EXPECT_EQ(second->count(), 0);

    // removeEvent hands back the removed listener, and nullptr once the name is free.
    EXPECT_EQ(bus.removeEvent("E"), first);
    EXPECT_EQ(bus.removeEvent("E"), nullptr);
    bus.dispatchEvent(closeEvent("E"));
    // drain runs what is queued, and nothing was queued for the removed listener.
    RunLoop::main().drain();
    EXPECT_EQ(first->count(), 1);
}

// The two events for each name are dispatched twice in turn. The lasting listener receives both,
// and the once listener only the first.
TEST_F(EventBus, OnceAndLastingRegistrations) {
    auto once = std::make_shared<Recorder>();
    auto lasting = std::make_shared<Recorder>();
    ASSERT_TRUE(bus.registerOnceEvent("once", once));
    ASSERT_TRUE(bus.registerEvent("lasting", lasting));
    for (int i = 0; i < 2; ++i) {
        bus.dispatchEvent(closeEvent("once"));
        bus.dispatchEvent(closeEvent("lasting"));
    }
    ASSERT_TRUE(platform::runMainUntil([&] { return lasting->count() == 2; }));
    // Waiting for the lasting listener alone does not cover a late second delivery to the once
    // listener; draining does.
    RunLoop::main().drain();
    EXPECT_EQ(once->count(), 1);
    // The once-registration is gone: the name is free again.
    EXPECT_EQ(bus.removeEvent("once"), nullptr);
    EXPECT_TRUE(bus.registerOnceEvent("once", once));
}

TEST_F(EventBus, DeliveryIsQueuedNeverInline) {
    auto listener = std::make_shared<Recorder>();
    ASSERT_TRUE(bus.registerEvent("E", listener));
    bus.dispatchEvent(closeEvent("E"));
    EXPECT_EQ(listener->count(), 0);  // dispatched from the main thread, it still waits for the loop
    // The delivery runs only when the main loop is served.
    RunLoop::main().drain();
    EXPECT_EQ(listener->count(), 1);
}

// The listeners sit on two threads, the main thread and a worker, and are fed from a third.
TEST_F(EventBus, ListenersReceiveOnTheirThread) {
    LoopThread worker;
    auto onMain = std::make_shared<Recorder>();
    auto onWorker = std::make_shared<Recorder>(worker.handle());
    ASSERT_TRUE(bus.registerEvent("main", onMain));
    ASSERT_TRUE(bus.registerEvent("worker", onWorker));

    // Dispatched from a third thread; events from one thread arrive in dispatch order.
    platform::Thread sender = platform::startThread("sender", [&] {
        for (int i = 0; i < 20; ++i) {
            bus.dispatchEvent(std::make_shared<NVDeviceKeyboardAwareEvent>("main", i));
            bus.dispatchEvent(std::make_shared<NVDeviceKeyboardAwareEvent>("worker", i));
        }
    });
    // Joined first, so all 40 dispatches are queued before the wait.
    sender.join();
    ASSERT_TRUE(platform::runMainUntil([&] { return onMain->count() == 20 && onWorker->count() == 20; }));
    for (auto id : onMain->threads()) EXPECT_EQ(id, std::this_thread::get_id());
    for (auto id : onWorker->threads()) EXPECT_EQ(id, worker.id());
    auto events = onWorker->events();
    // lastInput carries the loop counter, so index i must hold event i.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(std::static_pointer_cast<NVDeviceKeyboardAwareEvent>(events[i])->lastInput(), i);
}

// The loop exists but is not yet served.
TEST_F(EventBus, AThreadReceivesOnlyWhileItServesItsLoop) {
    LoopThread held(/*holdUntilStart=*/true);
    auto listener = std::make_shared<Recorder>(held.handle());
    ASSERT_TRUE(bus.registerEvent("E", listener));
    bus.dispatchEvent(closeEvent("E"));
    RunLoop::main().drain();
    // Draining main does not reach a listener bound to another loop.
    EXPECT_EQ(listener->count(), 0);
    held.start();
    // The event queued before start() is kept and delivered once the loop runs.
    ASSERT_TRUE(platform::runMainUntil([&] { return listener->count() == 1; }));

    held.stop();  // the thread has ended: its events go nowhere
    bus.dispatchEvent(closeEvent("E"));
    RunLoop::main().drain();
    EXPECT_EQ(listener->count(), 1);
}

// Four threads race on one once-registration. Twenty rounds give the interleavings more chances to
// collide.
TEST_F(EventBus, RacingDispatchesDeliverAOnceRegistrationOnce) {
    for (int round = 0; round < 20; ++round) {
        auto listener = std::make_shared<Recorder>();
        // Succeeds only if the previous round's once-registration was consumed and freed the name.
        ASSERT_TRUE(bus.registerOnceEvent("race", listener));
        std::vector<platform::Thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.push_back(platform::startThread("dispatcher", [&] { bus.dispatchEvent(closeEvent("race")); }));
        for (auto& t : threads) t.join();
        RunLoop::main().drain();
        EXPECT_EQ(listener->count(), 1);
    }
}

// The bus must accept calls made from inside a delivery. Here the listener removes its own
// registration and dispatches to another name.
TEST_F(EventBus, ListenersMayUseTheBusFromOnEvent) {
    class Relay : public Recorder {
      public:
        explicit Relay(NVDeviceEventDispatcher& bus) : bus_(bus) {}
        void onEvent(const EventPtr& event) override {
            Recorder::onEvent(event);
            bus_.removeEvent("first");
            bus_.dispatchEvent(closeEvent("second"));
        }

      private:
        NVDeviceEventDispatcher& bus_;
    };
    auto relay = std::make_shared<Relay>(bus);
    auto end = std::make_shared<Recorder>();
    ASSERT_TRUE(bus.registerEvent("first", relay));
    ASSERT_TRUE(bus.registerEvent("second", end));
    bus.dispatchEvent(closeEvent("first"));
    ASSERT_TRUE(platform::runMainUntil([&] { return end->count() == 1; }));
    // Already removed by the relay inside onEvent.
    EXPECT_EQ(bus.removeEvent("first"), nullptr);
}

TEST_F(EventBus, TheSharedBusIsOne) {
    EXPECT_EQ(&NVDeviceEventDispatcher::sharedInstance(), &NVDeviceEventDispatcher::sharedInstance());
}

TEST(DeviceEvents, StatesAndNames) {
    // This error object is shared by the failed connection and PIN events below.
    auto err = NVDeviceOutofLineError::errorWithReason("device disconnet");
    NVConnectionCloseEvent closed("EVENT_DEVICE_CONN_CLOSE_1");
    EXPECT_TRUE(closed.isSuccess());
    EXPECT_EQ(closed.eventName(), "EVENT_DEVICE_CONN_CLOSE_1");
    NVConnectionCloseEvent lost("EVENT_DEVICE_CONN_CLOSE_1", err);
    EXPECT_TRUE(lost.isFailed());
    EXPECT_EQ(lost.error(), err);

    // Without arguments, a PIN result counts as cancelled by the user.
    NVPinInputFinishedEvent cancelled;
    EXPECT_TRUE(cancelled.isUserCanceled());
    EXPECT_EQ(cancelled.eventName(), "EVENT_PININPUT_FINISH");
    NVPinInputFinishedEvent entered(6, Bytes(8, 0xAB), Bytes(10, 0x01));
    EXPECT_TRUE(entered.isSuccess());
    EXPECT_EQ(entered.inputLen(), 6);
    EXPECT_EQ(entered.encrypPin(), Bytes(8, 0xAB));
    NVPinInputFinishedEvent blockOnly(Bytes(8, 0xCD));
    EXPECT_TRUE(blockOnly.isSuccess());
    EXPECT_EQ(blockOnly.encrypPin(), Bytes(8, 0xCD));
    NVPinInputFinishedEvent failed{ErrorPtr(err)};
    EXPECT_TRUE(failed.isFailed());
    // Each of the four construction forms leaves notifyStep at 0.
    for (const auto* e : {&cancelled, &entered, &blockOnly, &failed}) EXPECT_EQ(e->notifyStep(), 0);

    NVDeviceLaunchEvent launched("EVENT_DEVICE_LAUNCH_FINISH_1", {{kNVDeviceLaunchDataInfo, Bytes{0x3A}}});
    EXPECT_TRUE(launched.isSuccess());
    // The launch data is read back under the plain name "NVDeviceLaunchDataInfo".
    EXPECT_EQ(launched.userInfo().at("NVDeviceLaunchDataInfo"), Bytes{0x3A});

    NVKeyBoardInputStringEvent text(KeyboardResult(std::string("12")));
    EXPECT_EQ(text.string(), "12");
    EXPECT_EQ(text.eventName(), NVEventConst::EVENT_KEYBOARD_READING_FINISH);
    NVKeyBoardInputAmountDecimalEvent amount(KeyboardResult(Decimal::parse("0.05")));
    EXPECT_EQ(amount.amount(), Decimal::parse("0.05"));
    EXPECT_EQ(NVKeyBoardInputNumberEvent().number(), std::nullopt);

    NVScannerFinishedEvent scanned;
    EXPECT_EQ(scanned.eventName(), "EVENT_SCANNER_FINISH");
    EXPECT_TRUE(NVScannerFinishedEvent::initWithResult(std::string("qr"))->isSuccess());

    // Constructed with false, a process event is failed.
    NVAbstractProcessDeviceEvent processing("P", kNVProcessing, nullptr);
    EXPECT_TRUE(processing.isProcessing());
    EXPECT_TRUE(NVAbstractProcessDeviceEvent("P", false, nullptr).isFailed());
}

TEST(DeviceEvents, TimestampsAreWholeSecondsOfTheClock) {
    // The virtual clock is 900 ms past a whole second; both timestamps drop the fraction.
    auto clock = std::make_shared<platform::VirtualClock>(platform::WallTime(std::chrono::milliseconds(1798761600900)));
    platform::ScopedClock scoped(clock);
    NVConnectionCloseEvent event("E");
    NVInvokeEvent invoke("EVENT_EXECUTE_FINISH_3", nullptr);
    static_assert(std::is_same_v<decltype(event.timestamp()), std::int64_t>);
    // The invoke event's 32-bit timestamp still holds this value, which is below 2147483647.
    static_assert(std::is_same_v<decltype(invoke.timestamp()), std::int32_t>);
    EXPECT_EQ(event.timestamp(), 1798761600);
    EXPECT_EQ(invoke.timestamp(), 1798761600);
}

namespace {

// Turns a response into a success event, anything else into a cancelled one.
class TestMaker : public NVEventMaker {
  public:
    // A null or unsuccessful response turns into a user-cancelled event.
    EventPtr makeEvent(const ResponsePtr& response) override {
        bool success = response && response->isSuccess();
        return std::make_shared<NVAbstractProcessDeviceEvent>("typed", success ? kNVSuccess : kNVUserCanceled, nullptr);
    }
};

}  // namespace

// The adapter wraps the caller and the maker. It is registered in place of the caller, so invoke
// events from any thread reach the caller on the worker as the maker's typed events.
TEST_F(EventBus, InvokeEventsReachTheCallerOnItsThreadAsTypedEvents) {
    LoopThread worker;
    auto caller = std::make_shared<Recorder>(worker.handle());
    auto adapter = std::make_shared<NVDeviceInvokeEventListener>(caller, std::make_shared<TestMaker>());
    ASSERT_TRUE(bus.registerEvent("EVENT_EXECUTE_FINISH_9", adapter));
    platform::Thread executor = platform::startThread("executor", [&] {
        bus.dispatchEvent(std::make_shared<NVInvokeEvent>("EVENT_EXECUTE_FINISH_9",
                                                          std::make_shared<NVAbstractNotificationResponse>()));
        bus.dispatchEvent(
            std::make_shared<NVInvokeEvent>("EVENT_EXECUTE_FINISH_9", std::make_shared<NVAbstractSuccessResponse>()));
    });
    executor.join();
    ASSERT_TRUE(platform::runMainUntil([&] { return caller->count() == 2; }));
    auto events = caller->events();
    // The first event came from a notification response, which the maker did not treat as success.
    EXPECT_TRUE(std::static_pointer_cast<NVAbstractProcessDeviceEvent>(events[0])->isUserCanceled());
    EXPECT_TRUE(std::static_pointer_cast<NVAbstractProcessDeviceEvent>(events[1])->isSuccess());
    for (auto id : caller->threads()) EXPECT_EQ(id, worker.id());
    // The bus holds the adapter, not the caller.
    EXPECT_EQ(bus.removeEvent("EVENT_EXECUTE_FINISH_9"), adapter);
}
