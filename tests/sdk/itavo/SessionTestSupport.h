// The audio session's tests: a listener that records every call with its thread, and a
// fixture with the emulated reader on the simulated jack under the virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/SimulatedJack.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "sdk/itavo/CommandMac.h"
#include "sdk/itavo/SwiperStateChangedListener.h"
#include "sdk/itavo/vcom.h"
#include "sim/readers/itavo_audio/ItavoAudioReader.h"
#include "tests/sdk/itavo/SessionFixtures.h"

namespace itavo::test {

class CallRecorder : public SwiperStateChangedListener, public CallLog {
  public:
    bool finishIcUpdate = true;

    void onDevicePlugged() override { add("onDevicePlugged"); }
    void onDeviceUnPlugged() override { add("onDeviceUnPlugged"); }
    void onWaitingForCardSwipe() override { add("onWaitingForCardSwipe"); }
    void onWaitingForCardSwipeForZuDore() override { add("onWaitingForCardSwipeForZuDore"); }
    void secondReturnDataFromZuDore() override { add("secondReturnDataFromZuDore"); }
    void onError(int code, const std::string& message) override { add("onError", {std::to_string(code), message}); }
    void onTimeout() override { add("onTimeout"); }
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
    void dataArrive(SwiperResult* result, int status) override {
        Call c{
            "dataArrive", {std::to_string(status)}, platform::RunLoop::isMainThread(), std::this_thread::get_id(), {}};
        if (result) c.raw.assign(result->raw, result->raw + result->rawLen);
        if (result) c.args.push_back(std::to_string(result->status));
        record(std::move(c));
    }
    void EmvOperationWaitiing() override { add("EmvOperationWaitiing"); }
    void onDeviceKind(int kind) override { add("onDeviceKind", {std::to_string(kind)}); }
    void onLoadParam(const std::string& p) override { add("onLoadParam", {p}); }
    void onICResponse(int result, const std::string& script, const std::string& data) override {
        add("onICResponse", {std::to_string(result), script, data});
    }
    bool didfinishICUpdate() override {
        if (!finishIcUpdate) return false;
        add("didfinishICUpdate");
        return true;
    }
};

inline sim::itavo::MacKey readerMacKey() {
    sim::itavo::MacKey key;
    const DesKey k = f2f_mackey8();
    std::copy(k.begin(), k.end(), key.begin());
    return key;
}

class SessionFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::RunLoop::bindMainThread();
        platform::audio::installBackend(jack_);
        quiesce();
        session_.setEventListener(listener_);
    }
    void TearDown() override {
        quiesce();
        platform::RunLoop::main().clear();
    }
    // No reader, no recording, no answer still being handled: the next test starts clean.
    void quiesce() {
        jack_->reset();
        session_.StopRec();
        session_.cancelTimer();
        platform::runMainUntil([&] { return session_.recorder().callbacksInFlight() == 0; });
        platform::runMainFor(std::chrono::milliseconds(100), kHang);
        session_.resetForTests();
    }

    std::shared_ptr<sim::itavo::ItavoAudioReader> plugReader(sim::itavo::ItavoAudioReader::Options options = {}) {
        options.macKey = readerMacKey();
        auto reader = std::make_shared<sim::itavo::ItavoAudioReader>(options);
        jack_->plug(reader);
        platform::runMainFor(std::chrono::milliseconds(50), kHang);  // the route change
        return reader;
    }
    // open() and the communication mode, as an adapter starts.
    void start(int mode) {
        session_.open();
        session_.setCommmunicatinMode(mode);
        listener_->clear();
    }
    // Runs until the listener has heard `name`, within `clock` of clock time. The wall-clock
    // limit only ends a hang.
    ::testing::AssertionResult waitFor(const std::string& name,
                                       std::chrono::seconds clock = std::chrono::seconds(120)) {
        platform::RunLimits limits;
        limits.virtualLimit = clock;
        limits.realLimit = kHang;
        if (platform::runMainUntil([&] { return listener_->has(name); }, limits)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the listener did not hear " << name << " within " << clock.count() << " s of clock time; it heard "
               << ::testing::PrintToString(listener_->names());
    }

    // A wall-clock limit that only a hang reaches.
    static constexpr std::chrono::milliseconds kHang = std::chrono::minutes(3);
    // Virtual time: it moves only when every thread is idle or waits on the clock, so the
    // reader's and the session's time-outs hold however slowly the machine runs the audio.
    std::shared_ptr<platform::VirtualClock> clock_ = std::make_shared<platform::VirtualClock>();
    platform::ScopedClock scoped_{clock_};
    std::shared_ptr<platform::audio::SimulatedJack> jack_ = platform::audio::SimulatedJack::shared();
    vcom& session_ = vcom::getInstance();
    std::shared_ptr<CallRecorder> listener_ = std::make_shared<CallRecorder>();
};

}  // namespace itavo::test
