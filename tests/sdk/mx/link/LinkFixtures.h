// Test helpers of the link: a clock running k times faster, a loopback to the emulated reader,
// an echo route for the example command, and recorders for progress and bus events.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/FollowedClock.h"
#include "platform/core/Queue.h"
#include "platform/core/TestLoop.h"
#include "sdk/mx/event/NVDeviceEvent.h"
#include "sdk/mx/event/NVInvokeEvent.h"
#include "sdk/mx/link/NVAbstractDuplexDeviceConnection.h"
#include "sdk/mx/link/NVSimIdGenerator.h"
#include "sim/readers/mx/MxBody.h"
#include "sim/readers/mx/MxLoopback.h"
#include "tests/sdk/mx/Bounded.h"
#include "tests/sdk/mx/HexBytes.h"
#include "tests/sdk/mx/model/TestCommands.h"

namespace mx::test {

// Every serial counter of the process back to its start, as in a fresh process.
inline void freshSerials() { NVSimIdGenerator(1).clearAll(); }

// Clock time runs `factor` times faster than real time for the test's scope.
struct FastClock {
    explicit FastClock(double factor = 20) : scoped(std::make_shared<platform::ScaledClock>(factor)) {}
    platform::ScopedClock scoped;
};

// Virtual time for the test's scope, following the threads (platform/core/FollowedClock.h): the
// main thread may block in the SDK, and time moves only when nothing is in flight, so time-outs
// and delays come out the same however busy the machine is. Work the test before left in flight
// (its last global-queue call, still ending) is let end first: counted out, its end could hide a
// request of this test that is on its way, and time would then run through that request's
// time-out.
struct VirtualTime {
    std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
    platform::ScopedClock scoped{clock};
    platform::FollowingThreads follows{*clock};
};

// Runs the main loop, which moves virtual time that follows the threads, until `done`; false
// when three minutes of real time pass first (a guard against a hang, never a budget).
inline bool driveUntil(const std::function<bool()>& done) {
    platform::RunLimits limits;
    limits.realLimit = std::chrono::minutes(3);
    return platform::runMainUntil(done, limits);
}

// A call that blocks on the link, run beside the main thread: the main thread moves virtual time
// that follows the threads while it waits for the call to return (a call the main thread made
// itself while another waits on the link would stop time for both). The call runs as a global
// queue task, as the application's SDK calls do, so it counts as work in flight from the moment it
// is made: time waits for it to begin and for whatever it does outside the clock, and moves while
// it waits on the clock. (On a plain thread, time could run through a time-out of the link before
// the call had even begun: a reset's cancel-and-reset went out seconds late and timed out before
// the reader answered it.)
template <class T>
class Beside {
  public:
    explicit Beside(std::function<T()> body) {
        auto promise = std::make_shared<std::promise<T>>();
        future_ = promise->get_future();
        platform::GlobalQueue::async([promise, body = std::move(body)] { promise->set_value(body()); });
    }
    bool returned() { return future_.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }
    // Moves time until the call has returned; false when three minutes of real time pass first.
    [[nodiscard]] bool finish() {
        return driveUntil([this] { return returned(); });
    }
    T result() { return future_.get(); }

  private:
    std::future<T> future_;
};

inline double secondsSince(platform::Instant start) {
    return std::chrono::duration<double>(platform::now() - start).count();
}

// A reader that echoes the example command: its answer carries the request's fields (a count
// byte, a variable field, a four-byte label), walked and written again as the reader does.
inline void routeEcho(sim::MxReaderEmulator& reader) {
    reader.route("E1F0", [](const sim::MxRequest& request) {
        sim::MxBody body(request.body);
        const auto count = body.byte();
        const auto data = body.variable();
        const auto label = body.fixed(4);
        if (!body.atEnd()) return sim::MxReply::withCode("01");
        Bytes answer{*count};
        const Bytes field = sim::mxVariable(*data);
        answer.insert(answer.end(), field.begin(), field.end());
        answer.insert(answer.end(), label->begin(), label->end());
        return sim::MxReply::answer(std::move(answer));
    });
}

inline std::shared_ptr<ExampleCommand> exampleCommand(std::int32_t count) {
    auto command = std::make_shared<ExampleCommand>();
    command->count = count;
    command->data = Bytes{0xAA, 0xBB};
    command->label = "AB";
    return command;
}

// A loopback connection to a fresh emulated reader.
struct Loopback {
    Loopback() : reader(sim::MxReaderEmulator::create()) {
        routeEcho(*reader);
        connection = sim::MxLoopbackConnection::open(reader, std::make_shared<NVMXPayloadSerializer>(), 1);
    }
    ~Loopback() { connection->close(nullptr); }

    std::shared_ptr<sim::MxReaderEmulator> reader;
    std::shared_ptr<sim::MxLoopbackConnection> connection;
};

// Records the responses of processing answers.
class ProgressRecorder : public NVInvokeStateNotifyListener {
  public:
    void notify(const ResponsePtr& response) override {
        std::lock_guard lock(mutex_);
        responses_.push_back(response);
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return responses_.size();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<ResponsePtr> responses_;
};

// Records bus events, delivered to the thread of `handler`.
class EventRecorder : public NVDeviceEventListener {
  public:
    explicit EventRecorder(PerformHandler handler) : handler_(std::move(handler)) {}
    void onEvent(const EventPtr& event) override {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
        changed_.notify_all();
    }
    PerformHandler performHandler() const override { return handler_; }

    std::vector<EventPtr> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // Waits (real time) until at least `n` events arrived; the default limit only ends a hang.
    bool waitFor(std::size_t n, std::chrono::milliseconds limit = std::chrono::minutes(3)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return events_.size() >= n; });
    }

  private:
    PerformHandler handler_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<EventPtr> events_;
};

}  // namespace mx::test
