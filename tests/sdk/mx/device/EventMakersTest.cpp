// Event makers and the invoke-event adapter between an asynchronous command and its caller.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "sdk/mx/device/CardReaderCommands.h"
#include "sdk/mx/device/EventMakers.h"
#include "sdk/mx/device/KeyboardCommands.h"
#include "sdk/mx/device/PinInputCommands.h"
#include "sdk/mx/event/NVDeviceEventDispatcher.h"
#include "sdk/mx/event/NVEventConst.h"
#include "sdk/mx/event/NVInvokeEvent.h"
#include "sdk/mx/model/NVExceptionError.h"
#include "tests/sdk/mx/event/LoopThread.h"

using namespace mx;
using platform::RunLoop;

namespace {

// Builds an error response that wraps a process-timeout error, so a maker must turn it into a
// failed event that keeps this error rather than a user's cancel.
ResponsePtr errorResponse() {
    return NVErrorResponse::initWithError(NVProcessTimeoutError::errorWithReason("device invoke timeout!"));
}

// A PIN-input answer: return key 0 reads as success and KEYCODE_CANCEL as a cancel, while the
// length 6, eight 0xAB bytes and ten 0x01 bytes are what a successful event must echo as inputLen,
// encrypPin and ksn.
std::shared_ptr<NVCmdStartStandardPinInputResponse> pinAnswer(std::int32_t returnKey) {
    auto r = std::make_shared<NVCmdStartStandardPinInputResponse>();
    r->returnKey = returnKey;
    r->cypherLength = 6;
    r->encryptPinBlock = Bytes(8, 0xAB);
    r->ksn = Bytes(10, 0x01);
    return r;
}

// A keypad answer whose data is the typed characters' bytes; key code 0 stands for no special key,
// as the success cases show.
std::shared_ptr<NVCmdInputDataResponse> inputAnswer(std::uint8_t keyCode, const std::string& typed) {
    auto r = std::make_shared<NVCmdInputDataResponse>();
    r->keyCode = keyCode;
    r->data = Bytes(typed.begin(), typed.end());
    return r;
}

}  // namespace

TEST(EventMakers, PinEntry) {
    NVPinInputEventMaker maker;
    auto success = std::dynamic_pointer_cast<NVPinInputFinishedEvent>(maker.makeEvent(pinAnswer(0)));
    ASSERT_TRUE(success);
    EXPECT_TRUE(success->isSuccess());
    EXPECT_EQ(success->inputLen(), 6);
    EXPECT_EQ(success->encrypPin(), Bytes(8, 0xAB));
    EXPECT_EQ(success->ksn(), Bytes(10, 0x01));

    // A cancel key, a null response, a cancel response and a bare notification each end as a
    // user's cancel with no PIN block, all under the same PIN-finish event name.
    for (const ResponsePtr& r :
         {ResponsePtr(pinAnswer(KEYCODE_CANCEL)), ResponsePtr(), ResponsePtr(std::make_shared<NVCancelResponse>()),
          ResponsePtr(std::make_shared<NVAbstractNotificationResponse>())}) {
        auto e = std::dynamic_pointer_cast<NVPinInputFinishedEvent>(maker.makeEvent(r));
        ASSERT_TRUE(e);
        EXPECT_TRUE(e->isUserCanceled());
        EXPECT_EQ(e->encrypPin(), std::nullopt);
        EXPECT_EQ(e->eventName(), NVEventConst::EVENT_PININPUT_FINISH);
    }

    // A time-out or reader error is a failure with its error, not a user's cancel.
    auto failed = std::dynamic_pointer_cast<NVPinInputFinishedEvent>(maker.makeEvent(errorResponse()));
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->isFailed());
    EXPECT_TRUE(isKindOf<NVProcessTimeoutError>(failed->error()));
}

TEST(EventMakers, KeypadInput) {
    auto text = std::dynamic_pointer_cast<NVKeyBoardInputStringEvent>(
        NVKeyBoardInputStringEventMaker().makeEvent(inputAnswer(0, "abc")));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->isSuccess());
    EXPECT_EQ(text->string(), "abc");

    // Empty typed data still counts as success, but the string is nullopt rather than an empty
    // string.
    auto empty = std::dynamic_pointer_cast<NVKeyBoardInputStringEvent>(
        NVKeyBoardInputStringEventMaker().makeEvent(inputAnswer(0, "")));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isSuccess());
    EXPECT_EQ(empty->string(), std::nullopt);

    // The amount maker reads the digits with two decimals, so "1234" becomes 12.34, while the
    // number maker below keeps the same digits as 1234.
    auto amount = std::dynamic_pointer_cast<NVKeyBoardInputAmountDecimalEvent>(
        NVKeyBoardInputAmountDecimalEventMaker().makeEvent(inputAnswer(0, "1234")));
    ASSERT_TRUE(amount);
    EXPECT_EQ(amount->amount(), Decimal::parse("12.34"));
    auto number = std::dynamic_pointer_cast<NVKeyBoardInputNumberEvent>(
        NVKeyBoardInputNumberEventMaker().makeEvent(inputAnswer(0, "1234")));
    ASSERT_TRUE(number);
    EXPECT_EQ(number->number(), Decimal::parse("1234"));

    // The cancel key wins over typed characters; the event keeps the maker's own class.
    auto cancelled = std::dynamic_pointer_cast<NVKeyBoardInputAmountDecimalEvent>(
        NVKeyBoardInputAmountDecimalEventMaker().makeEvent(inputAnswer(KEYCODE_CANCEL, "12")));
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(cancelled->isUserCanceled());
    EXPECT_EQ(cancelled->eventName(), "EVENT_KEYBOARD_READING_FINISH");
    EXPECT_EQ(cancelled->amount(), std::nullopt);

    auto failed = std::dynamic_pointer_cast<NVKeyBoardInputNumberEvent>(
        NVKeyBoardInputNumberEventMaker().makeEvent(errorResponse()));
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->isFailed());
}

TEST(EventMakers, OpenCardReaderRecordsTheKindsFirst) {
    auto reader = std::make_shared<NVMXCardReader>(nullptr);
    NVOpenCardReaderEventMaker maker(reader);

    // A failed open must not touch the card reader, so its last reader kinds stay unset.
    auto failed = std::dynamic_pointer_cast<NVOpenCardReaderEvent>(maker.makeEvent(errorResponse()));
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->isFailed());
    EXPECT_EQ(reader->lastReaderTypes(), std::nullopt);

    auto cancelled = std::dynamic_pointer_cast<NVOpenCardReaderEvent>(maker.makeEvent(nullptr));
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(cancelled->isUserCanceled());

    auto open = std::make_shared<NVCmdOpenCardReaderResponse>();
    // The maker maps modelMask 0x02 to the reader kind 5 and stores that same list on the card
    // reader it was built with, as the check two lines down shows.
    open->modelMask = 0x02;
    auto opened = std::dynamic_pointer_cast<NVOpenCardReaderEvent>(maker.makeEvent(open));
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->isSuccess());
    EXPECT_EQ(opened->openedCardReaders(), std::vector<std::int32_t>{5});
    EXPECT_EQ(reader->lastReaderTypes(), std::vector<std::int32_t>{5});
    EXPECT_EQ(opened->eventName(), "EVENT_OPEN_CARDREADER_FINISH");
}

namespace {

// Records each delivered event, cast to a PIN-finished event, together with the thread it ran on;
// the mutex guards both vectors and count is set after they grow, so the test can poll count
// alone.
class Caller : public NVDeviceEventListener {
  public:
    explicit Caller(PerformHandler handler = {}) : handler_(std::move(handler)) {}
    void onEvent(const EventPtr& event) override {
        std::lock_guard lock(mutex_);
        events.push_back(std::dynamic_pointer_cast<NVPinInputFinishedEvent>(event));
        threads.push_back(std::this_thread::get_id());
        count = static_cast<int>(events.size());
    }
    // Hands the adapter the handler given at construction, which decides the thread the caller
    // hears on.
    PerformHandler performHandler() const override { return handler_; }

    PerformHandler handler_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<NVPinInputFinishedEvent>> events;
    std::vector<std::thread::id> threads;
    std::atomic<int> count{0};
};

// Binds the test thread as the main run loop before each test and clears its queued work after, so
// tasks left by one test cannot run in the next.
class InvokeEvents : public ::testing::Test {
  protected:
    void SetUp() override { RunLoop::bindMainThread(); }
    void TearDown() override { RunLoop::main().clear(); }
    NVDeviceEventDispatcher bus;
    // The invoke-event name is the execute-finish prefix plus a suffix; registration and dispatch
    // must use the same string.
    const std::string name = std::string(NVEventConst::EVENT_EXECUTE_FINISH_) + "5";
};

}  // namespace

TEST_F(InvokeEvents, OnlyTheResultReachesTheCallerAsATypedEvent) {
    auto caller = std::make_shared<Caller>();
    auto adapter = std::make_shared<NVDeviceInvokeEventListener>(caller, std::make_shared<NVPinInputEventMaker>());
    ASSERT_TRUE(bus.registerEvent(name, adapter));

    // Processing notices say the reader still works: the caller hears nothing of them.
    for (int i = 0; i < 2; ++i) {
        bus.dispatchEvent(
            std::make_shared<NVInvokeEvent>(name, std::make_shared<NVAbstractNotificationResponse>(), true));
    }
    bus.dispatchEvent(std::make_shared<NVInvokeEvent>(name, pinAnswer(0)));
    RunLoop::main().drain();
    EXPECT_EQ(caller->count, 0);  // the caller runs on a later turn, not inside the adapter
    // Running the main loop lets the queued delivery happen; the drain and count check after it
    // prove the two notices added no second event.
    ASSERT_TRUE(platform::runMainUntil([&] { return caller->count == 1; }));
    RunLoop::main().drain();
    ASSERT_EQ(caller->count, 1);
    EXPECT_TRUE(caller->events[0]->isSuccess());
    // removeEvent returns the adapter itself, so a plain registration stays in place after a
    // result is delivered.
    EXPECT_EQ(bus.removeEvent(name), adapter);

    // An event that is no invoke event carries no response.
    adapter->onEvent(std::make_shared<NVConnectionCloseEvent>("x"));
    // A non-invoke event gives the maker no response, so, like the null response in the PIN test,
    // it becomes a user's cancel.
    ASSERT_TRUE(platform::runMainUntil([&] { return caller->count == 2; }));
    EXPECT_TRUE(caller->events[1]->isUserCanceled());
}

TEST_F(InvokeEvents, TheCallerHearsOnItsOwnThread) {
    mx::test::LoopThread worker;
    auto caller = std::make_shared<Caller>(worker.handle());
    auto adapter = std::make_shared<NVDeviceInvokeEventListener>(caller, std::make_shared<NVPinInputEventMaker>());
    // The adapter takes over the caller's handler, so with the worker's handle it does not report
    // the main thread.
    EXPECT_FALSE(adapter->performHandler().isMainThread());
    // A once-registration suffices because only one result is dispatched.
    ASSERT_TRUE(bus.registerOnceEvent(name, adapter));
    bus.dispatchEvent(std::make_shared<NVInvokeEvent>(name, pinAnswer(0)));
    ASSERT_TRUE(platform::runMainUntil([&] { return caller->count == 1; }));
    // The worker thread wrote threads, so it is read under the caller's lock.
    std::lock_guard lock(caller->mutex_);
    // The caller ran on the worker's thread, not on the main thread that drove the dispatch.
    EXPECT_EQ(caller->threads[0], worker.id());
}
