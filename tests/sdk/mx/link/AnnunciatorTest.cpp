// Time-outs on a ticking annunciator: when one-shot and repeating entries fire, replacement,
// a single tick, the listener, and arming from other threads while a tick runs.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "sdk/mx/link/NVTimeoutAnnunciator.h"

namespace mx {
namespace {

using namespace std::chrono_literals;

class Annunciator : public ::testing::Test {
  protected:
    void SetUp() override { platform::RunLoop::bindMainThread(); }
    double elapsed() const { return std::chrono::duration<double>(platform::now() - start_).count(); }

    std::shared_ptr<platform::VirtualClock> clock_ = std::make_shared<platform::VirtualClock>();
    platform::ScopedClock scoped_{clock_};
    platform::Instant start_ = platform::now();
};

TEST_F(Annunciator, OneShotFiresOnceAfterItsDurationAndDisposingPreventsIt) {
    auto annunciator = NVThreadAnnunciator::scheduledAnnunciatorWithTimeInterval(0.01, {}, true);
    std::mutex mutex;
    std::vector<double> fired;
    annunciator->setType("send", NVTimeout::init(0.8, [&] {
                             std::lock_guard lock(mutex);
                             fired.push_back(elapsed());
                         }));
    std::atomic<bool> disposedFired{false};
    annunciator->setType("resend", NVTimeout::init(0.8, [&] { disposedFired = true; }));
    platform::runMainFor(300ms);
    annunciator->disposeTimeoutType("resend");
    platform::runMainFor(1200ms);
    std::lock_guard lock(mutex);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_NEAR(fired[0], 0.8, 0.02);
    EXPECT_FALSE(annunciator->isArmed("send"));
    EXPECT_FALSE(disposedFired);
    annunciator->stop();
}

TEST_F(Annunciator, RepeatingEveryTickAndReplacementRestartsTheCount) {
    std::atomic<int> ticks{0};
    auto annunciator = NVThreadAnnunciator::scheduledAnnunciatorWithTimeInterval(0.01, true, [&] { ++ticks; });
    std::atomic<int> fired{0};
    annunciator->setType("open", NVTimeout::init(0.5, [&] { ++fired; }));
    platform::runMainFor(400ms);
    annunciator->setType("open", NVTimeout::init(0.5, [&] { ++fired; }));  // again from 0.5 s
    platform::runMainFor(400ms);
    EXPECT_EQ(fired.load(), 0);
    platform::runMainFor(200ms);
    EXPECT_EQ(fired.load(), 1);
    EXPECT_NEAR(ticks.load(), 100, 2);  // the base entry runs its block on every 0.01 s tick
    annunciator->stop();
    EXPECT_FALSE(annunciator->isRunning());
    const int stopped = ticks.load();
    platform::runMainFor(100ms);
    EXPECT_EQ(ticks.load(), stopped);
}

struct ListenerRecord : NVTimeoutListener {
    std::mutex mutex;
    std::vector<std::string> types;
    void onTimeout(NVAbstractTimeoutAnnunciator&, const std::string& type) override {
        std::lock_guard lock(mutex);
        types.push_back(type);
    }
};

TEST_F(Annunciator, ASingleTickAndTheListener) {
    auto listener = std::make_shared<ListenerRecord>();
    auto once = NVTimerAnnunciator::scheduledAnnunciatorWithTimeInterval(0.01, listener, false);
    once->setTimeoutType("quick", 0.005, false);
    platform::runMainFor(100ms);
    EXPECT_FALSE(once->isRunning());
    std::lock_guard lock(listener->mutex);
    // The one tick: the annunciator's own entry and the expired one, by name.
    EXPECT_EQ(listener->types, (std::vector<std::string>{NVAbstractTimeoutAnnunciator::kBaseType, "quick"}));
}

TEST_F(Annunciator, ArmingDuringATickFromAnotherThreadIsKeptFromTheActionItselfIsLost) {
    auto annunciator = NVThreadAnnunciator::scheduledAnnunciatorWithTimeInterval(0.01, {}, true);
    std::atomic<int> aFired{0}, selfFired{0};
    // "a" and "b" expire on the same tick, in that order. While the tick runs b's action,
    // another thread arms "a" again: that new entry must survive the end of the tick.
    annunciator->setType("a", NVTimeout::init(0.05, [&] { ++aFired; }));
    annunciator->setType(
        "b", NVTimeout::init(0.05, [&] {
            std::thread other([&] { annunciator->setType("a", NVTimeout::init(0.05, [&] { ++aFired; })); });
            other.join();
        }));
    // An action that arms its own kind again loses that entry with the expired one.
    std::function<void()> rearm;
    rearm = [&] {
        ++selfFired;
        annunciator->setType("self", NVTimeout::init(0.05, rearm));
    };
    annunciator->setType("self", NVTimeout::init(0.05, rearm));
    platform::runMainFor(300ms);
    EXPECT_EQ(aFired.load(), 2);
    EXPECT_EQ(selfFired.load(), 1);
    EXPECT_FALSE(annunciator->isArmed("self"));
    annunciator->stop();
}

TEST(AnnunciatorThreads, ArmAndDisposeFromManyThreadsWhileTicking) {
    auto clock = std::make_shared<platform::ScaledClock>(20);
    platform::ScopedClock scoped(clock);
    std::atomic<int> fired{0};
    auto annunciator = NVThreadAnnunciator::scheduledAnnunciatorWithTimeInterval(0.01, true, [] {});
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 400; ++i) {
                const std::string kind = "kind" + std::to_string((t + i) % 6);
                if (i % 3 == 2)
                    annunciator->disposeTimeoutType(kind);
                else
                    annunciator->setType(kind, NVTimeout::init(
                                                   0.02, [&] { ++fired; }, i % 2 == 0));
                if (i % 50 == 0) std::this_thread::yield();
            }
        });
    for (auto& t : threads) t.join();
    // Time-outs still armed fire on the ticking thread; wait for the first (real time, generous).
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (fired.load() == 0 && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(1ms);
    annunciator->stop();
    EXPECT_GT(fired.load(), 0) << "no armed time-out fired within a minute";
}

}  // namespace
}  // namespace mx
