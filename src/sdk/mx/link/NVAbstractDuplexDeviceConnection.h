// The link engine over a byte transport. It frames each command, writes it, and blocks the
// sender until its answer; a reader thread cuts the reader's bytes into frames and matches
// answers to pending requests by serial; a time-out thread sweeps the pending requests every
// 0.3 s. Transports (audio jack, BLE, the emulator's loopback) subclass it and supply the five
// byte operations, then start the service once their transport is up.
//
// Threads: senders (any thread), the reader thread and the time-out thread of the running
// service, global-queue workers for the notice fan-out. One sender waits at a time: the
// connection lock is held from after the write until the sender has taken its response.
// The release of the waiting sender belongs to the connection, not to a request, so a sender
// released by a bad frame, or by the time-out of another request, returns whatever its own
// request holds at that moment (often none) while that request stays pending. An answer releases
// that way only when it answers the request written last; a sender is also let go when its own
// request has ended.
//
// Writes take turns with the cancels' decisions: a request is the last one written from its write
// on, a request a cancel or close has ended is never written, and a cancel-and-reset goes out
// before anything written after the cancel's decision, so it stops only what it was meant to.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "sdk/mx/link/NVAbstractDeviceConnection.h"
#include "sdk/mx/link/NVDataFramePackage.h"
#include "sdk/mx/link/NVSimIdGenerator.h"

namespace platform {
class SerialQueue;
class Timer;
}  // namespace platform

namespace mx {

class NVAbstractDuplexDeviceConnection : public NVAbstractDeviceConnection,
                                         public std::enable_shared_from_this<NVAbstractDuplexDeviceConnection> {
  public:
    ~NVAbstractDuplexDeviceConnection() override;

    // See NVDeviceConnection::send. A send on a connection whose service is not running returns
    // at once with the device-offline error response (code -102), as no reader thread and no
    // sweep could end its wait.
    ResponsePtr send(const CommandPtr& cmd, double timeout,
                     const std::shared_ptr<NVInvokeStateNotifyListener>& eventListener, ErrorPtr* error) override;
    using NVDeviceConnection::send;
    void cancelAllRequest() override;
    void cancelRequest(const CommandPtr& cmd) override;
    void close(ErrorPtr* error) override { executeClose(false); }
    // Finishes the pending requests with the device-offline error and releases the sender; the
    // call that closes the connection also stops the reader and, unless it comes from the reader
    // thread, cancels and closes the transport (implClose).
    void executeClose(bool fromReaderThread);
    bool isClosed() const override { return isClosed_.load(); }

    void registerDirectMessageListener(const DirectMessageListenerPtr& listener) override;
    void removeDirectMessageListener(const DirectMessageListenerPtr& listener) override;
    void removeAllListeners() override;

    // The serial of the request written last (one refused before its write never counts).
    long lastCmdSerial() const { return lastCmdSerial_.load(); }
    // The serials of the pending requests, ascending.
    std::vector<long> pendingSerials() const;
    // Hears each request's serial on the writing thread once it is the last one written and its
    // sender's wait is set up, just before its frame goes out (for diagnostics and tests; it
    // runs holding the write lock and must not send); none by default.
    using WriteObserver = std::function<void(long serial)>;
    void setWriteObserver(WriteObserver observer);

    // The frame bytes LEN..ETX (see makeupLinkPayload).
    static std::optional<Bytes> makeupPayload(ByteView serial, ByteView cmdcode, ByteView body);
    // The key under which every connection draws its request serials.
    static std::shared_ptr<const NVSerialKey> idGenSync();

  protected:
    NVAbstractDuplexDeviceConnection(std::shared_ptr<const NVDeviceTouchController> touchController,
                                     std::shared_ptr<const NVCommandSerializer> cmdSerializer, long connectId);

    // --- The transport: each subclass supplies these five operations. ---
    // Exactly `count` bytes in arrival order, or nothing (and `error` when given) when they did
    // not arrive within the transport's read time-out. Called only on the reader thread.
    virtual std::optional<Bytes> read(std::uint32_t count, ErrorPtr* error) { return std::nullopt; }
    virtual std::optional<Bytes> read(std::uint32_t count, std::uint32_t offset, ErrorPtr* error) {
        return std::nullopt;
    }
    // Sends a whole frame; the engine does not look at the outcome (a lost frame ends by time-out).
    virtual bool write(ByteView frame, ErrorPtr* error) { return false; }
    // Discards received bytes not yet read.
    virtual void clearBuffer(std::uint32_t count, ErrorPtr* error) {}
    // Releases the transport; must call stopService().
    virtual void implClose() {}

    // Starts the reader and time-out threads with empty request and listener tables (stopping a
    // running service first) and marks the connection open.
    void startService();
    // Stops both threads and marks the connection closed; the reader ends at its next check.
    void stopService();
    // Gives the connection class a new serial key: a transport kind calls it once, on its first
    // use in the process, so its serials start at 1.
    static void renewIdGenSync();

  private:
    friend class NVDataFramePackage;

    // A new request for `cmd`, entered in the table.
    FramePackagePtr enterRequest(const CommandPtr& cmd, double timeout,
                                 const std::shared_ptr<NVInvokeStateNotifyListener>& eventListener);
    // Writes the request's frame, which makes it the last request written; no when a cancel or a
    // close ended the request first (it then never goes out). Called holding writeMutex_.
    bool writeRequest(const FramePackagePtr& request, ByteView frame);
    // Writes a cancel-and-reset request (holding writeMutex_); none on a closed connection.
    FramePackagePtr writeReset();
    // Blocks until the request a cancel wrote has ended (answered, timed out or closed). It does
    // not take the senders' turn: the sender it cancels holds that until the request's answer.
    void awaitEnd(const NVDataFramePackage& request);
    void readerRun(std::uint64_t generation);
    void processRslt(std::uint8_t serial, const Bytes& body);
    void notifyCmd(const Bytes& cmd, const Bytes& body);
    void checkTimeoutFrame();
    // Ends the wait of the sender (sets the wait flag).
    void reportResponseOk();
    // Blocks until the wait flag is set, the connection closes or `request` has ended (its own
    // time-out releases only the sender of the last request started; an earlier sender whose
    // request timed out would otherwise wait for a release that no answer is left to give).
    void waitForRelease(const NVDataFramePackage& request);
    FramePackagePtr pending(long serial) const;
    void removePending(const std::vector<long>& serials);
    std::map<long, FramePackagePtr> takeAllPending();
    const NVSimIdGenerator& simIdGenerator() const { return simIdGenerator_; }

    const NVSimIdGenerator simIdGenerator_{254};
    std::atomic<bool> isClosed_{true};
    std::atomic<bool> readerCancelled_{true};
    std::atomic<std::uint64_t> serviceGeneration_{0};
    std::atomic<long> lastCmdSerial_{0};

    // Held across a write, and across a cancel's decision and the reset it writes.
    std::mutex writeMutex_;
    std::weak_ptr<NVDataFramePackage> lastWritten_;  // guarded by writeMutex_
    WriteObserver writeObserver_;                    // guarded by writeMutex_

    mutable std::mutex tableMutex_;
    std::map<long, FramePackagePtr> requestDataFrameMapping_;
    mutable std::mutex listenersMutex_;
    std::map<std::string, DirectMessageListenerPtr> dmListenerMaps_;
    // Notices wait here for the one global-queue task that hands them on, in arrival order.
    std::mutex noticesMutex_;
    std::deque<std::pair<Bytes, Bytes>> notices_;
    bool noticesDraining_ = false;

    // The senders' turn, held by a sender from after its write until it has taken its response.
    // A sender waits for it on the platform clock, as for its release: the holder may be waiting
    // for an answer that only comes once time has moved (the reader thread polls on the clock),
    // and a clock that follows the threads moves only while the other senders count as waiting.
    void takeTurn();
    void giveTurn();
    std::mutex turnMutex_;
    std::condition_variable turnCv_;
    std::thread::id turnHolder_;  // guarded by turnMutex_
    int turnDepth_ = 0;           // guarded by turnMutex_; the holder may send again inside its turn
    std::mutex releaseMutex_;
    std::condition_variable releaseCv_;
    bool isOnceReqOk_ = false;  // guarded by releaseMutex_

    std::mutex serviceMutex_;
    std::unique_ptr<platform::SerialQueue> timeoutCheckQueue_;  // the time-out thread
    std::shared_ptr<platform::Timer> timeoutCheckTimer_;
};

}  // namespace mx
