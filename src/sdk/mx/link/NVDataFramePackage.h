// One request in flight: its serial, time stamp, time-out, progress listener and final
// response. It builds the request frame and turns answer bodies into the response, which is
// decided once: later answers, time-outs, cancels and closes leave it as it is.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "sdk/mx/link/NVDeviceConnection.h"
#include "sdk/mx/model/Result.h"

namespace mx {

class NVAbstractDuplexDeviceConnection;

class NVDataFramePackage {
  public:
    // initWithDeviceCmd:duplexConn: draws the serial (step 2 under the connection class's key)
    // and stamps the time.
    NVDataFramePackage(CommandPtr cmd, std::shared_ptr<NVAbstractDuplexDeviceConnection> duplexConn);
    NVDataFramePackage(const NVDataFramePackage&) = delete;
    NVDataFramePackage& operator=(const NVDataFramePackage&) = delete;

    long serialId() const { return serialId_; }
    // Whole seconds since 1970 at creation, after the write and at each processing answer.
    std::int64_t timestamp() const { return timestamp_.load(); }
    bool requestFinished() const { return requestFinished_.load(); }
    double timeout() const { return timeout_.load(); }
    void setTimeout(double seconds) { timeout_.store(seconds); }
    bool isProcessTimeout() const { return isProcessTimeout_.load(); }
    void setIsProcessTimeout(bool value) { isProcessTimeout_.store(value); }
    const std::shared_ptr<NVInvokeStateNotifyListener>& eventListener() const { return eventListener_; }
    // Set before the request is entered in its connection's table.
    void setEventListener(std::shared_ptr<NVInvokeStateNotifyListener> listener) {
        eventListener_ = std::move(listener);
    }
    const CommandPtr& cmd() const { return cmd_; }

    // The frame STX..LRC. Fails with the pack error (code kPackErrorCode) when the command
    // declares no code or its body cannot be packed: such a request is never written.
    Result<Bytes> pack() const;
    // The response decided so far (none while pending).
    ResponsePtr waitResult() const;
    // Yes when the request is finished after this answer body; a processing answer (08)
    // refreshes the time stamp, goes to the progress listener and leaves it pending.
    bool notifyResult(ByteView body);
    // Yes when this cancel decided the response (the request was still unanswered).
    bool notifyResultForDoCancel();
    void notifyResultForTimeout();
    void notifyResultForDeviceDisconnet();
    // timestamp + timeout, in seconds.
    double expectedTimeoutInterval() const { return static_cast<double>(timestamp()) + timeout(); }
    void refreshedTime();

    // The XOR of every byte.
    static std::uint8_t caculateLRC(ByteView bytes);
    // The answer code of an answer body: its first two bytes read as a decimal number the way a
    // text's integer value is read (leading white space and a sign accepted, reading stops at the
    // first other character, no digit gives 0: "AB" is 0).
    static int answerCode(ByteView body);

  private:
    // Decides the response unless one is decided already; yes when this call decided it.
    bool finish(const ResponsePtr& response);

    CommandPtr cmd_;
    std::shared_ptr<NVAbstractDuplexDeviceConnection> duplexConn_;
    long serialId_;
    std::atomic<std::int64_t> timestamp_;
    std::atomic<bool> requestFinished_{false};
    std::atomic<double> timeout_{0};
    std::atomic<bool> isProcessTimeout_{false};
    std::shared_ptr<NVInvokeStateNotifyListener> eventListener_;
    mutable std::mutex mutex_;
    ResponsePtr response_;
};

using FramePackagePtr = std::shared_ptr<NVDataFramePackage>;

// Whole seconds since 1970 on the platform clock (the fraction dropped).
std::int64_t wholeSecondsNow();

}  // namespace mx
