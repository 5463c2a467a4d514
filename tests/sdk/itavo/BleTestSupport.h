// The BLE session's tests: a listener that records every call with its thread, a parser
// session that records what the BLE parser asks of it, and a fixture with the emulated
// reader on a simulated radio under virtual time that follows the threads.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ble/SimulatedRadio.h"
#include "platform/core/FollowedClock.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "sdk/itavo/BleAnswerParser.h"
#include "sdk/itavo/CommunicationCallBack.h"
#include "sdk/itavo/ItavoCommunicationManagerBase.h"
#include "sim/readers/itavo_ble/ItavoBleReader.h"
#include "tests/sdk/itavo/SessionFixtures.h"

namespace itavo::test {

class BleRecorder : public CommunicationCallBack, public DeviceSearchListener, public CallLog {
  public:
    bool takesIcUpdate = true;
    // The first onWaitingForCardSwipe takes this long (real time) before it returns.
    std::chrono::milliseconds slowFirst{0};

    void onWaitingForCardSwipe() override {
        if (slowFirst.count() > 0 && !sloweddown_.exchange(true)) std::this_thread::sleep_for(slowFirst);
        add("onWaitingForCardSwipe");
    }
    void EmvOperationWaitiing() override { add("EmvOperationWaitiing"); }
    void onICResponse(int result, const std::string& script, const std::string& data) override {
        add("onICResponse", {std::to_string(result), script, data});
    }
    void onLoadParam(const std::string& param) override { add("onLoadParam", {param}); }
    void onDeviceKind(int kind) override { add("onDeviceKind", {std::to_string(kind)}); }
    void dataArrive(SwiperResult* result, int status) override {
        std::vector<std::string> args{std::to_string(status)};
        if (result) {
            std::lock_guard lock(resultMutex_);
            lastResult_ = *result;
        }
        if (result) {
            args.push_back(std::to_string(result->classSub[0] << 8 | result->classSub[1]));
            args.push_back(std::to_string(result->status));
        }
        add("dataArrive", args);
    }
    void onTimeout() override { add("onTimeout"); }
    void onError(int code, const std::string& msg) override { add("onError", {std::to_string(code), msg}); }
    void closeOk() override { add("closeOk"); }
    void onGetKsnCompleted(const std::string& ksn) override { add("onGetKsnCompleted", {ksn}); }
    void onGetKsnAndVersionCompleted(const std::vector<std::string>& v) override {
        add("onGetKsnAndVersionCompleted", v);
    }
    void onDecodeCompleted(const std::string& formatID, const std::string& ksn, const std::string& encTracks, int t1,
                           int t2, int t3, const std::string& random, const std::string& cardNumber,
                           const std::string& pan, const std::string& expiry, const std::string&,
                           const std::string& mac, const std::string&, int cardType, const std::string& serial,
                           const std::string& emv, const std::string& cvm) override {
        add("onDecodeCompleted", {formatID, ksn, encTracks, std::to_string(t2), cardNumber, pan, expiry, mac,
                                  std::to_string(cardType), serial, emv, cvm});
    }
    bool didfinishICUpdate() override {
        if (!takesIcUpdate) return false;
        add("didfinishICUpdate");
        return true;
    }
    void discoverOneDevice(const std::shared_ptr<platform::ble::Peripheral>&) override { add("discoverOneDevice"); }
    void discoverComplete() override { add("discoverComplete"); }
    void discoverBLeDevice(const std::map<std::string, std::string>& device) override {
        std::vector<std::string> args;
        for (const auto& [key, value] : device) args.push_back(key + "=" + value);
        add("discoverBLeDevice", args);
    }

    // The record of the last dataArrive that carried one.
    std::optional<SwiperResult> lastResult() const {
        std::lock_guard lock(resultMutex_);
        return lastResult_;
    }

  private:
    std::atomic<bool> sloweddown_{false};
    mutable std::mutex resultMutex_;
    std::optional<SwiperResult> lastResult_;
};

// What the BLE parser asks of its session, recorded.
class RecordingBleSession : public BleSessionHooks {
  public:
    int deviceKind = BleAnswerParser::kOwnReader;
    bool logs = false;
    std::shared_ptr<BleRecorder> listener = std::make_shared<BleRecorder>();
    // The parser's main-thread re-posts.
    std::shared_ptr<RecordingListener> reposts = std::make_shared<RecordingListener>();

    int playCmd(const std::string& payloadHex) override {
        std::lock_guard lock(mutex_);
        played_.push_back(payloadHex);
        return 0;
    }
    void StopRec() override {}
    int getSendMode() const override { return 1; }
    int getCommunicationMode() const override { return 0; }
    std::shared_ptr<SwiperStateChangedListener> eventListener() const override { return reposts; }
    int getDeviceKind() const override { return deviceKind; }
    bool logging() const override { return logs; }
    std::shared_ptr<CommunicationCallBack> communication() const override { return listener; }
    void answerArrived(ByteView frame) override {
        std::lock_guard lock(mutex_);
        ++answers_;
    }

    std::vector<std::string> played() const {
        std::lock_guard lock(mutex_);
        return played_;
    }
    int answers() const {
        std::lock_guard lock(mutex_);
        return answers_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> played_;
    int answers_ = 0;
};

// A BLE session and the emulated "KT…" reader on a fresh radio. The blocking opens and closes
// sleep and spin their run loop on the main thread: virtual time follows the threads, so it
// moves only while no work is in flight, and every time-out comes out the same however busy
// the machine is.
class BleSessionFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::RunLoop::bindMainThread();
        session_ = ItavoCommunicationManagerBase::create();
        session_->setDeviceKind(BleAnswerParser::kOwnReader);
        session_->setCommunication(listener_);
    }
    void TearDown() override {
        if (session_->isConnected()) session_->closeDevice();
        platform::runMainFor(std::chrono::milliseconds(500), std::chrono::minutes(3));
        platform::RunLoop::main().clear();
    }

    std::shared_ptr<sim::itavo::ItavoBleReader> addReader(sim::itavo::ItavoBleReader::Options options = {}) {
        auto reader = sim::itavo::ItavoBleReader::create(std::move(options));
        radio_->add(reader);
        return reader;
    }
    // Opens the link to `reader` by its identifier, as the adapter does.
    int open(const sim::itavo::ItavoBleReader& reader, long timeoutMs = 15000) {
        return session_->openDevice(reader.identifier().UUIDString(), listener_, timeoutMs);
    }
    // Whether the listener heard `name` `times` times within `clock` of clock time; a failure
    // names the call that did not come and what the listener heard instead.
    ::testing::AssertionResult waitFor(const std::string& name, int times = 1,
                                       std::chrono::seconds clock = std::chrono::seconds(120)) {
        platform::RunLimits limits;
        limits.virtualLimit = clock;
        limits.realLimit = std::chrono::seconds(120);
        if (platform::runMainUntil([&] { return listener_->count(name) >= times; }, limits))
            return ::testing::AssertionSuccess();
        auto failure = ::testing::AssertionFailure() << name << " heard " << listener_->count(name) << " of " << times
                                                     << " times; the listener heard:";
        for (const auto& heard : listener_->names()) failure << " " << heard;
        return failure;
    }

    std::shared_ptr<platform::VirtualClock> clock_ = std::make_shared<platform::VirtualClock>();
    platform::ScopedClock scoped_{clock_};
    platform::FollowingThreads follows_{*clock_};
    platform::ble::ScopedRadio radio_;
    std::shared_ptr<BleRecorder> listener_ = std::make_shared<BleRecorder>();
    std::shared_ptr<ItavoCommunicationManagerBase> session_;
};

}  // namespace itavo::test
