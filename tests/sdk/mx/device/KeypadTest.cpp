// The keypad module against the emulated reader's keypad: amount, number, text and password inputs
// with their events on the caller's thread, failures that end as failures, cancels that reach the
// reader, key reads, the host's waits, and a password that never reaches the log.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/log/Capture.h"
#include "sdk/mx/device/NVMXKeyBoard.h"
#include "sdk/mx/device/RunningInput.h"
#include "sim/readers/mx/MxKeypadReader.h"
#include "tests/sdk/mx/HexBytes.h"
#include "tests/sdk/mx/device/DeviceFixtures.h"
#include "tests/sdk/mx/device/DrivenWaits.h"
#include "tests/sdk/mx/event/LoopThread.h"

using namespace mx;
using namespace mx::test;

namespace {

struct KeypadRig : DeviceRig {
    explicit KeypadRig(RigTime time = RigTime::followed) : DeviceRig(time) {
        display = sim::MxDisplayReader::install(reader);
        keypad = sim::MxKeypadReader::install(reader, tags, display);
        keyboard = module<NVMXKeyBoard>(kModuleKeyBoard);
        EXPECT_TRUE(keyboard);
    }
    // The event of the n-th input (from 1), waited for.
    template <class E>
    std::shared_ptr<E> event(std::size_t n) {
        EXPECT_TRUE(recorded(*events, n)) << "input " << n << " ended in no event";
        if (events->events().size() < n) return nullptr;
        auto e = std::dynamic_pointer_cast<E>(events->events()[n - 1]);
        EXPECT_TRUE(e);
        return e;
    }

    std::shared_ptr<sim::MxTagStore> tags = std::make_shared<sim::MxTagStore>();
    std::shared_ptr<sim::MxDisplayReader> display;
    std::shared_ptr<sim::MxKeypadReader> keypad;
    std::shared_ptr<NVMXKeyBoard> keyboard;
    LoopThread thread;
    std::shared_ptr<EventRecorder> events = std::make_shared<EventRecorder>(thread.handle());
};

}  // namespace

TEST(Keypad, InputsEndInTheirEvents) {
    KeypadRig rig;
    auto& keyboard = *rig.keyboard;

    rig.keypad->type("1234", sim::MxKeyEnd::enter);
    keyboard.readAmtWithDispType(0, "ABC", "", 1, 12, 60, rig.events);
    auto amount = rig.event<NVKeyBoardInputAmountDecimalEvent>(1);
    ASSERT_TRUE(amount);
    EXPECT_TRUE(amount->isSuccess());
    EXPECT_EQ(amount->amount(), Decimal::parse("12.34"));
    EXPECT_EQ(amount->eventName(), "EVENT_KEYBOARD_READING_FINISH");
    EXPECT_EQ(requestBodies(*rig.reader, "B103").at(0), hexBytes("00 00 00 3C 01 01 0C 00 00 03 41 42 43 00 00"));
    EXPECT_FALSE(keyboard.lastCmd());  // an input that ended is forgotten

    // Typed after the input started: the reader answers when the keys come. The prompt shows.
    keyboard.readNumberWithDispType(0, "请输入", "数量", 1, 6, 60, rig.events);
    ASSERT_TRUE(driveUntil([&] { return rig.keypad->isWaiting(); })) << "the input never reached the reader";
    rig.keypad->type("5678", sim::MxKeyEnd::enter);
    auto number = rig.event<NVKeyBoardInputNumberEvent>(2);
    ASSERT_TRUE(number);
    EXPECT_EQ(number->number(), Decimal::parse("5678"));

    // One input at a time: each starts once the one before has ended.
    rig.keypad->type("abc", sim::MxKeyEnd::enter);
    keyboard.readStringWithDispType(1, "T", "", 0, 20, 60, rig.events);
    auto text = rig.event<NVKeyBoardInputStringEvent>(3);
    rig.keypad->type("", sim::MxKeyEnd::enter);
    keyboard.readStringWithDispType(1, "T", "", 0, 20, 60, rig.events);
    auto empty = rig.event<NVKeyBoardInputStringEvent>(4);
    rig.keypad->type("12", sim::MxKeyEnd::cancel);
    keyboard.readAmtWithDispType(0, "T", "", 1, 12, 60, rig.events);
    auto cancelled = rig.event<NVKeyBoardInputAmountDecimalEvent>(5);
    ASSERT_TRUE(text && empty && cancelled);
    EXPECT_EQ(text->string(), "abc");
    EXPECT_TRUE(empty->isSuccess());
    EXPECT_EQ(empty->string(), std::nullopt);
    EXPECT_TRUE(cancelled->isUserCanceled());
    EXPECT_EQ(cancelled->amount(), std::nullopt);

    // A reader refusal and the reader's own time-out are failures carrying their errors.
    rig.reader->on("B103").once().code("05");
    keyboard.readNumberWithDispType(0, "T", "", 1, 6, 60, rig.events);
    auto refused = rig.event<NVKeyBoardInputNumberEvent>(6);
    keyboard.readNumberWithDispType(0, "T", "", 1, 6, 1, rig.events);  // nothing typed: "07" after 1 s
    auto timedOut = rig.event<NVKeyBoardInputNumberEvent>(7);
    ASSERT_TRUE(refused && timedOut);
    ASSERT_TRUE(refused->isFailed());
    EXPECT_EQ(refused->error()->code(), 5);
    ASSERT_TRUE(timedOut->isFailed());
    EXPECT_TRUE(isKindOf<NVProcessTimeoutError>(timedOut->error()));

    // Every event came on the listener's own thread.
    EXPECT_EQ(rig.events->events().size(), 7u);
}

TEST(Keypad, PasswordsStayOutOfTheLog) {
    KeypadRig rig;
    platform::log::Capture capture;
    platform::log::setMinimumLevel(platform::log::Level::debug);
    rig.keypad->type("9527", sim::MxKeyEnd::enter);
    rig.keyboard->readPwdWithDispType(0, "密码", "", 4, 6, 60, rig.events);
    auto password = rig.event<NVKeyBoardInputStringEvent>(1);
    platform::log::setMinimumLevel(platform::log::Level::info);
    ASSERT_TRUE(password);
    EXPECT_EQ(password->string(), "9527");
    EXPECT_EQ(requestBodies(*rig.reader, "B103").at(0)[4], INPUTDATA_FORMAT_PWD);
    for (const auto& line : capture.lines()) {
        EXPECT_EQ(line.find("9527"), std::string::npos) << line;
        EXPECT_EQ(line.find("39 35 32 37"), std::string::npos) << line;
        EXPECT_EQ(line.find("39353237"), std::string::npos) << line;
    }
}

TEST(Keypad, CancelReachesTheReader) {
    KeypadRig rig;
    rig.keyboard->cancelLastReading();  // nothing runs: nothing goes to the reader
    rig.keyboard->readAmtWithDispType(0, "T", "", 1, 12, 60, rig.events);
    ASSERT_TRUE(driveUntil([&] { return rig.keypad->isWaiting(); })) << "the input never reached the reader";
    ASSERT_TRUE(
        runBeside([&] { rig.keyboard->cancelLastReading(); }, [&] { return rig.reader->requestCount("1D08") == 1; }));
    auto cancelled = rig.event<NVKeyBoardInputAmountDecimalEvent>(1);
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(cancelled->isUserCanceled());
    EXPECT_TRUE(driveUntil([&] { return rig.reader->requestCount("1D08") == 1; }))
        << "the cancel never reached the reader";
    // The reader dropped the input it held.
    EXPECT_TRUE(driveUntil([&] { return !rig.keypad->isWaiting(); })) << "the reader kept the cancelled input";
    rig.keyboard->cancelLastReading();  // twice: the second finds nothing
    EXPECT_EQ(rig.reader->requestCount("1D08"), 1u);

    // The keypad works on: the next input takes the next keys.
    rig.keyboard->readNumberWithDispType(0, "T", "", 1, 6, 60, rig.events);
    ASSERT_TRUE(driveUntil([&] { return rig.keypad->isWaiting(); })) << "the input never reached the reader";
    rig.keypad->type("42", sim::MxKeyEnd::enter);
    auto number = rig.event<NVKeyBoardInputNumberEvent>(2);
    ASSERT_TRUE(number);
    EXPECT_EQ(number->number(), Decimal::parse("42"));
    // An input that ended leaves nothing for a later cancel to stop.
    rig.keyboard->cancelLastReading();
    EXPECT_EQ(rig.reader->requestCount("1D08"), 1u);

    // A cancel that found its input running just before the answer came, and reaches the link
    // after it, stops that input alone: the next input still waits for its keys.
    rig.keyboard->readNumberWithDispType(0, "T", "", 1, 6, 60, rig.events);
    ASSERT_TRUE(driveUntil([&] { return rig.keypad->isWaiting(); })) << "the input never reached the reader";
    auto answered = rig.keyboard->lastCmd();
    ASSERT_TRUE(answered);
    rig.keypad->type("5", sim::MxKeyEnd::enter);
    ASSERT_TRUE(rig.event<NVKeyBoardInputNumberEvent>(3));
    rig.keyboard->readNumberWithDispType(0, "T", "", 1, 6, 60, rig.events);
    ASSERT_TRUE(driveUntil([&] { return rig.keypad->isWaiting(); })) << "the input never reached the reader";
    NVDeviceAbortController(rig.device, answered).abort();
    settle();
    EXPECT_EQ(rig.reader->requestCount("1D08"), 1u);
    EXPECT_TRUE(rig.keypad->isWaiting()) << "the late cancel dropped the next input at the reader";
    rig.keypad->type("6", sim::MxKeyEnd::enter);
    auto next = rig.event<NVKeyBoardInputNumberEvent>(4);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->number(), Decimal::parse("6"));
}

// Inputs started on one thread while another cancels and the card-holder types on a third: every
// input ends in exactly one event, typed or cancelled (the thread-sanitizer run checks the module's
// shared state). A cancel that races an input's answer stops that input alone: its reset reaches
// the reader before the next input, so no input is dropped there to end at its time-out. The
// canceller and the typist are threads of their own that keep work in flight nearly all the time,
// so virtual time would hardly move: the test runs on the fast clock, with a time-out long enough
// that only a dropped input reaches it, and waits for each event with a generous guard.
TEST(Keypad, InputsAndCancelsFromSeveralThreads) {
    KeypadRig rig(RigTime::fast);
    constexpr int kInputs = 12;
    constexpr int kTimeout = 30;
    std::atomic<bool> done{false};
    std::thread canceller([&] {
        for (int n = 0; !done; ++n) {
            if (n % 64 == 0) rig.keyboard->cancelLastReading();
            std::this_thread::yield();
        }
    });
    std::thread typist([&] {
        while (!done) {
            if (rig.keypad->waitForInput(true, std::chrono::milliseconds(20))) {
                rig.keypad->type("7", sim::MxKeyEnd::enter);
            }
        }
    });
    int started = 0;
    for (; started < kInputs; ++started) {
        rig.keyboard->readNumberWithDispType(0, "T", "", 1, 6, kTimeout, rig.events);
        if (!rig.events->waitFor(static_cast<std::size_t>(started + 1), std::chrono::seconds(60))) {
            ADD_FAILURE() << "input " << started + 1 << " ended in no event";
            break;
        }
    }
    done = true;
    canceller.join();
    typist.join();
    ASSERT_EQ(started, kInputs);
    letTimePass(std::chrono::seconds(kTimeout + 5));               // past every input's time-out
    EXPECT_EQ(rig.events->events().size(), std::size_t{kInputs});  // none twice
    for (const auto& e : rig.events->events()) {
        auto number = std::dynamic_pointer_cast<NVKeyBoardInputNumberEvent>(e);
        ASSERT_TRUE(number);
        EXPECT_TRUE(number->isSuccess() || number->isUserCanceled())
            << (number->error() ? number->error()->domain() : "failed without an error");
    }
}

// An input's event maker forgets only its own input: the late end of an input that was replaced
// must not drop the new one, or a cancel would no longer reach it.
TEST(Keypad, AnEndedInputForgetsOnlyItself) {
    struct NoEvent : NVEventMaker {
        EventPtr makeEvent(const ResponsePtr&) override { return std::make_shared<NVDeviceEvent>(); }
    };
    auto running = std::make_shared<RunningInput<NVCmdInputData>>();
    auto first = std::make_shared<NVCmdInputData>();
    auto second = std::make_shared<NVCmdInputData>();
    EndingInputMaker<NVCmdInputData> firstEnds(running, first, std::make_shared<NoEvent>());
    running->start(first);
    running->start(second);
    EXPECT_TRUE(firstEnds.makeEvent(nullptr));
    EXPECT_EQ(running->get(), second);
    running->cancel();
    EXPECT_TRUE(second->isAbort());
    EXPECT_FALSE(first->isAbort());
    EXPECT_FALSE(running->get());
}

TEST(Keypad, KeyReadsAndWaits) {
    KeypadRig rig;
    EXPECT_EQ(rig.keyboard->read(), 0);
    EXPECT_EQ(rig.reader->trace().size(), 0u);
    rig.keypad->type("5", sim::MxKeyEnd::enter);
    EXPECT_EQ(rig.keyboard->readWithTimeout(30), '5');
    EXPECT_EQ(requestBodies(*rig.reader, "B102").at(0), hexBytes("00 00 00 1E"));
    rig.keypad->type("", sim::MxKeyEnd::cancel);
    EXPECT_EQ(rig.keyboard->readWithTimeout(30), KEYCODE_CANCEL);
    EXPECT_EQ(rig.keyboard->readWithTimeout(1), 0);  // nothing pressed: the reader's time-out

    // The host waits the input's time-out plus 3 seconds; a dead device sends nothing.
    auto executor = std::make_shared<RecordingExecutor>();
    auto device = std::make_shared<NVAbstractDevice>(executor);
    auto keyboard = std::make_shared<NVMXKeyBoard>(device);
    keyboard->readAmtWithDispType(0, "ABC", "", 1, 12, 60, std::make_shared<SilentListener>());
    ASSERT_EQ(executor->calls().size(), 1u);
    EXPECT_EQ(executor->calls()[0].timeout, 63);
    device->destroy();
    keyboard->readAmtWithDispType(0, "ABC", "", 1, 12, 60, std::make_shared<SilentListener>());
    EXPECT_EQ(executor->calls().size(), 1u);
}
