// Waiters: a thread blocks while serving its own run loop until invoked, timed out or given
// its event; an end that comes before the wait still ends it.
#include <gtest/gtest.h>

#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "sdk/mx/event/DeviceEvents.h"
#include "sdk/mx/event/NVDeviceEventDispatcher.h"
#include "sdk/mx/link/NVEventHolder.h"
#include "sdk/mx/link/NVRunLoopWaiter.h"
#include "sdk/mx/model/NVExceptionError.h"
#include "tests/sdk/mx/link/LinkFixtures.h"

using namespace mx;
using namespace mx::test;

// On a virtual clock: time moves only once the waiter waits, and stops as soon as it no longer
// does, so the wait ends exactly at its time-out or at the invoke.
TEST(Waiters, TimedWaitEndsAtItsTimeOutOrAtInvoke) {
    platform::ScopedClock virtualTime(std::make_shared<platform::VirtualClock>());
    struct Case {
        double invokeAfter;  // seconds; negative: never
        double ended;        // seconds after the wait began
    } cases[] = {{-1, 3.0}, {1.0, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.invokeAfter);
        auto waiter = std::make_shared<NVRunLoopWaiter>();
        Bounded<double> waited([c, waiter] {
            const platform::Instant start = platform::now();
            if (c.invokeAfter >= 0) {
                auto delay =
                    std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(c.invokeAfter));
                // From another thread, as callbacks usually come.
                platform::GlobalQueue::asyncAfter(delay, [waiter] { waiter->invoke(); });
            }
            waiter->wait(3.0);
            const double elapsed = secondsSince(start);
            // No timer and no task is left behind on the waiting thread's loop.
            EXPECT_FALSE(platform::RunLoop::current().nextTimerDeadline());
            EXPECT_FALSE(platform::RunLoop::current().hasReadyWork());
            EXPECT_FALSE(waiter->isWaiting());
            return elapsed;
        });
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (!waiter->isWaiting() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
        ASSERT_TRUE(platform::runMainUntil([&] { return !waiter->isWaiting(); }));
        ASSERT_TRUE(waited.finished());
        EXPECT_DOUBLE_EQ(waited.result(), c.ended);
    }
}

// An invoke that comes before the wait has begun still ends it.
TEST(Waiters, InvokeBeforeTheWaitEndsIt) {
    Bounded<bool> runLoopWaiter([] {
        NVRunLoopWaiter waiter;
        waiter.invoke();
        waiter.wait();
        return true;
    });
    Bounded<bool> waiterObject([] {
        NVWaiterObject waiter;
        waiter.invoke();
        waiter.wait();
        return waiter.isShouldExit() && !waiter.isWaiting();
    });
    ASSERT_TRUE(runLoopWaiter.finished()) << "NVRunLoopWaiter kept waiting";
    ASSERT_TRUE(waiterObject.finished()) << "NVWaiterObject kept waiting";
    EXPECT_TRUE(waiterObject.result());

    // And an invoke from another thread during the wait ends it too.
    auto waiter = std::make_shared<NVWaiterObject>();
    Bounded<bool> waiting([waiter] {
        waiter->wait();
        return true;
    });
    while (!waiter->isWaiting()) std::this_thread::yield();
    waiter->invoke();
    EXPECT_TRUE(waiting.finished());
}

// The holder is registered on the waiting thread, so the bus delivers its event inside the wait
// (the wait's lock admits the same thread again).
TEST(Waiters, EventHolderReturnsTheEventsError) {
    auto failure = NVDeviceRTError::errorWithReason("launch failed");
    struct Case {
        const char* name;
        EventPtr event;
        int code;  // 0: no error
    } cases[] = {
        {"failed process event", std::make_shared<NVDeviceLaunchEvent>("EVENT_HOLDER_TEST", failure), -100},
        {"successful process event",
         std::make_shared<NVDeviceLaunchEvent>("EVENT_HOLDER_TEST", NVDeviceLaunchEvent::UserInfo{}), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bounded<ErrorPtr> waited([event = c.event] {
            auto holder = std::make_shared<NVEventHolder>();
            NVDeviceEventDispatcher::sharedInstance().registerOnceEvent("EVENT_HOLDER_TEST", holder);
            platform::GlobalQueue::async([event] { NVDeviceEventDispatcher::sharedInstance().dispatchEvent(event); });
            ErrorPtr err;
            holder->startWait(&err);
            EXPECT_TRUE(holder->isClosed());
            return err;
        });
        ASSERT_TRUE(waited.finished());
        ErrorPtr err = waited.result();
        EXPECT_EQ(err ? err->code() : 0, c.code);
    }

    // No event at all is the code-1 error with an empty domain.
    NVEventHolder holder;
    holder.onEvent(nullptr);
    ErrorPtr err;
    holder.startWait(&err);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code(), 1);
    EXPECT_EQ(err->domain(), "");
}
