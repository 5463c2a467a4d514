// A session that records what the builders play and the parser stops, and a listener that
// records every call, for the command and parser tests; parse codes print by name. The call
// log under the listener serves the session tests' recorders too.
#pragma once

#include "platform/core/RunLoop.h"
#include "sdk/itavo/ParseCode.h"
#include "sdk/itavo/SessionHooks.h"
#include "sdk/itavo/SwiperStateChangedListener.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace itavo {

// Test failures name the code ("deliveredOnMain (-8)").
inline void PrintTo(ParseCode code, std::ostream* os) { *os << toText(code) << " (" << static_cast<int>(code) << ")"; }

}  // namespace itavo

namespace itavo::test {

// The calls a recording listener heard, from any thread: each with its name, its arguments as
// text, the thread it came on and whether that was the main one.
class CallLog {
  public:
    // One entry per listener call, in arrival order; raw stays empty when the call came through
    // add(), which always passes an empty frame.
    struct Call {
        std::string name;
        std::vector<std::string> args;
        bool onMain = false;
        std::thread::id thread;
        std::vector<std::uint8_t> raw;  // dataArrive's frame, where the recorder keeps it
    };

    // Copies the log under the lock, so the helpers below walk a snapshot while other threads go
    // on adding calls.
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& c : calls()) out.push_back(c.name);
        return out;
    }
    // The earliest call with that name, returned by value; nullopt if none arrived.
    std::optional<Call> first(const std::string& name) const {
        for (const auto& c : calls())
            if (c.name == name) return c;
        return std::nullopt;
    }
    // Each match adds the bool as 1, so three "dataArrive" calls give 3.
    int count(const std::string& name) const {
        int n = 0;
        for (const auto& c : calls()) n += c.name == name;
        return n;
    }
    bool has(const std::string& name) const { return count(name) > 0; }
    void clear() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

  protected:
    // The main-thread flag and thread id are taken here, on whatever thread invoked the callback,
    // so they record where the listener was called from.
    void add(std::string name, std::vector<std::string> args = {}) {
        record({std::move(name), std::move(args), platform::RunLoop::isMainThread(), std::this_thread::get_id(), {}});
    }
    // For recorders that build the Call themselves, for instance to fill raw before it is logged.
    void record(Call call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }

  private:
    // Mutable so the const readers above can lock it.
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

class RecordingListener : public SwiperStateChangedListener, public CallLog {
  public:
    // While false, didfinishICUpdate answers false and logs nothing.
    bool implementsFinish = false;
    int dataArriveStatus = 1;  // last status of dataArrive (1: never called)
    // Whether the last dataArrive carried a non-null result; the result itself is not kept.
    bool dataArriveRecord = false;

    void initComplete() override { add("initComplete"); }
    void desEncComplete(const std::string& r) override { add("desEncComplete", {r}); }
    void desDecComplete(const std::string& r) override { add("desDecComplete", {r}); }
    void tranPinComplete(const std::string& r) override { add("tranPinComplete", {r}); }
    void onGetKsnCompleted(const std::string& ksn) override { add("onGetKsnCompleted", {ksn}); }
    void onGetKsnAndVersionCompleted(const std::vector<std::string>& v) override {
        add("onGetKsnAndVersionCompleted", v);
    }
    void onDecodeCompleted(const std::string& formatID, const std::string& ksn, const std::string& encTracks, int t1,
                           int t2, int t3, const std::string& random, const std::string& cardNumber,
                           const std::string& pan, const std::string& expiry, const std::string& holder,
                           const std::string& mac, const std::string& raw, int cardType, const std::string& serial,
                           const std::string& emv, const std::string& cvm) override {
        // All 17 arguments in parameter order, numbers as decimal text: args[3..5] are t1..t3,
        // args[12] raw and args[13] cardType.
        add("onDecodeCompleted",
            {formatID, ksn, encTracks, std::to_string(t1), std::to_string(t2), std::to_string(t3), random, cardNumber,
             pan, expiry, holder, mac, raw, std::to_string(cardType), serial, emv, cvm});
    }
    // The two fields are set before the call is logged, and each later call overwrites them.
    void dataArrive(SwiperResult* result, int status) override {
        dataArriveStatus = status;
        dataArriveRecord = result != nullptr;
        add("dataArrive", {std::to_string(status)});
    }
    void EmvOperationWaitiing() override { add("EmvOperationWaitiing"); }
    void onDeviceKind(int kind) override { add("onDeviceKind", {std::to_string(kind)}); }
    void onLoadParam(const std::string& p) override { add("onLoadParam", {p}); }
    void onICResponse(int result, const std::string& script, const std::string& data) override {
        add("onICResponse", {std::to_string(result), script, data});
    }
    // Returning false without a log entry lets a test drive a listener that does not finish the IC
    // update.
    bool didfinishICUpdate() override {
        if (!implementsFinish) return false;
        add("didfinishICUpdate");
        return true;
    }
};

// Stands in for the session: nothing is sent or recorded, it only keeps each payload played and
// counts StopRec calls.
class RecordingSession : public SessionHooks {
  public:
    // Both getters return these fields unchanged, so a test sets them before running the code
    // under test.
    int sendMode = 0;
    int communicationMode = 2;
    // eventListener hands out this same pointer, so the test reads the calls made through the
    // session's hooks.
    std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>();

    // Accepts every payload with 0 and keeps the hex text in the order it was played.
    int playCmd(const std::string& payloadHex) override {
        std::lock_guard lock(mutex_);
        played_.push_back(payloadHex);
        return 0;
    }
    void StopRec() override {
        std::lock_guard lock(mutex_);
        ++stops_;
    }
    int getSendMode() const override { return sendMode; }
    int getCommunicationMode() const override { return communicationMode; }
    std::shared_ptr<SwiperStateChangedListener> eventListener() const override { return listener; }

    // A copy taken under the lock, so it can be compared while other threads still play.
    std::vector<std::string> played() const {
        std::lock_guard lock(mutex_);
        return played_;
    }
    int stops() const {
        std::lock_guard lock(mutex_);
        return stops_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> played_;
    int stops_ = 0;
};

}  // namespace itavo::test
