// Test helpers of the device core: a connected MX-series device over the loopback to an emulated
// VA11 reader (clock time 20 times faster than real time, or virtual time), blocking calls run
// beside the main thread, and an executor that records what the modules hand it and answers from
// a script.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/core/Queue.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "sdk/mx/device/NVMXCardReader.h"
#include "sdk/mx/device/NVMXSeriesDevice.h"
#include "sdk/mx/device/NVMXSeriesDriver.h"
#include "sdk/mx/model/NVExceptionError.h"
#include "sdk/mx/model/NVExceptionErrorStack.h"
#include "sim/readers/mx/MxLoopback.h"
#include "sim/readers/mx/MxVa11Reader.h"
#include "tests/sdk/mx/device/DrivenWaits.h"
#include "tests/sdk/mx/link/LinkFixtures.h"

namespace mx::test {

// Hears the events it is registered for on the main thread (which nobody serves in these tests).
class SilentListener : public NVDeviceEventListener {};

// The bodies of the requests of `code` the reader received, in order.
inline std::vector<Bytes> requestBodies(const sim::MxReaderEmulator& reader, const std::string& code) {
    std::vector<Bytes> out;
    for (const auto& e : reader.trace()) {
        if (e.direction == sim::MxTraceEntry::Direction::toReader && e.code == code) out.push_back(e.body);
    }
    return out;
}

// The reasons on the shared error stack, oldest first.
inline std::vector<std::string> pushedReasons() {
    std::vector<std::string> out;
    for (const auto& e : NVExceptionErrorStack::sharedInstance().errors()) {
        if (const auto* reasoned = dynamic_cast<const NVExceptionError*>(e.get())) out.push_back(reasoned->reason());
    }
    return out;
}

// The rig's clock: 20 times faster than real time, or virtual time that follows the threads for
// a test whose main thread makes every blocking call itself or waits for those it runs beside it
// (it moves time while it waits), so what the test times comes out the same however busy the
// machine is; or, for a second rig in the same test, the clock the first one installed.
enum class RigTime { fast, followed, installed };
struct RigClock {
    explicit RigClock(RigTime kind) {
        if (kind == RigTime::fast) {
            fast.emplace();
        } else if (kind == RigTime::followed) {
            platform::RunLoop::bindMainThread();
            followed.emplace();
        }
    }
    std::optional<FastClock> fast;
    std::optional<VirtualTime> followed;
};

struct DeviceRig {
    explicit DeviceRig(RigTime time = RigTime::followed) : clock(time) {
        driver = std::make_shared<NVMXSeriesDriver>(
            std::vector<ConnectorPtr>{std::make_shared<sim::MxLoopbackConnector>(reader)});
        device = std::dynamic_pointer_cast<NVMXSeriesDevice>(
            driver->connectWithConnParams(sim::MxLoopbackConnParams(), std::make_shared<SilentListener>(),
                                          std::make_shared<SilentListener>(), nullptr));
        EXPECT_TRUE(device);
        if (device) cardReader = module<NVMXCardReader>(kModuleCardReader);
    }
    ~DeviceRig() {
        if (device) device->destroy();
    }
    template <class M>
    std::shared_ptr<M> module(std::int32_t type) const {
        return std::dynamic_pointer_cast<M>(device->standardModuleWithModuleType(type));
    }

    RigClock clock;
    std::shared_ptr<sim::MxReaderEmulator> reader = sim::MxReaderEmulator::create();
    std::shared_ptr<sim::MxVa11Reader> va11 = sim::MxVa11Reader::install(reader);
    std::shared_ptr<NVMXSeriesDriver> driver;
    std::shared_ptr<NVMXSeriesDevice> device;
    std::shared_ptr<NVMXCardReader> cardReader;
};

// Moves virtual time a second on, through everything in flight: a check that something did not
// happen looks after it, when whatever was on its way has come.
inline void settle() { letTimePass(std::chrono::seconds(1)); }

// An executor that records each command and time-out and answers from a script (none when the
// script is empty).
class RecordingExecutor : public NVDeviceExecutor {
  public:
    struct Call {
        CommandPtr command;
        int timeout;  // -1 for none
    };

    void answerWith(ResponsePtr response) {
        std::lock_guard lock(mutex_);
        answers_.push_back(std::move(response));
    }
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    void invoke(const CommandPtr& cmd, const ListenerPtr&) override { record(cmd, -1); }
    ResponsePtr invoke(const CommandPtr& cmd, int timeout, const ListenerPtr&) override {
        record(cmd, timeout);
        return nullptr;
    }
    ResponsePtr invoke(const CommandPtr& cmd, int timeout) override { return record(cmd, timeout); }
    ResponsePtr invoke(const CommandPtr& cmd) override { return record(cmd, -1); }
    void cancelCurrentExecCmd() override {}
    void destroy() override { alive_ = false; }
    bool isAlive() const override { return alive_; }
    bool isBusy() const override { return false; }
    int deviceConnectionState() const override { return alive_ ? 1 : 3; }
    std::shared_ptr<NVDirectMessageListenerManager> directMessageListenerManager() const override { return nullptr; }

  private:
    ResponsePtr record(const CommandPtr& cmd, int timeout) {
        std::lock_guard lock(mutex_);
        calls_.push_back({cmd, timeout});
        if (answers_.empty()) return nullptr;
        ResponsePtr next = answers_.front();
        answers_.pop_front();
        return next;
    }

    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::deque<ResponsePtr> answers_;
    std::atomic<bool> alive_{true};
};

}  // namespace mx::test
