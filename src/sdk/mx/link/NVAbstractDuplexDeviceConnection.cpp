#include "sdk/mx/link/NVAbstractDuplexDeviceConnection.h"

#include <algorithm>

#include "platform/core/Clock.h"
#include "platform/core/Queue.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/log/Log.h"
#include "sdk/mx/link/LinkFrame.h"
#include "sdk/mx/link/NVCmdCancelAndReset.h"
#include "sdk/mx/link/NVFrameScanner.h"
#include "sdk/mx/model/NVExceptionError.h"
#include "sdk/mx/model/NVISOUtils.h"

namespace mx {

namespace {

constexpr const char* kLog = "mx.link";

// The reader's pause before every frame: it takes at most about ten frames a second.
constexpr auto kReaderPause = std::chrono::milliseconds(100);
// The sweep interval is the single-precision 0.3 (0.30000001192092896 s).
const platform::Duration kSweepInterval =
    std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(static_cast<double>(0.3f)));
// The time-out of the cancel-and-reset request cancelAllRequest sends.
constexpr double kCancelTimeout = 0.5;
// clearBuffer's count: a whole frame's worth.
constexpr std::uint32_t kClearCount = MAX_RESP_LENTH;

std::mutex& keyMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<const NVSerialKey>& keySlot() {
    static auto* key = new std::shared_ptr<const NVSerialKey>(std::make_shared<NVSerialKey>());
    return *key;
}

std::string codeText(const Bytes& cmd) { return NVISOUtils::hexStringWithData(cmd); }

}  // namespace

NVAbstractDuplexDeviceConnection::NVAbstractDuplexDeviceConnection(
    std::shared_ptr<const NVDeviceTouchController> touchController,
    std::shared_ptr<const NVCommandSerializer> cmdSerializer, long connectId)
    : NVAbstractDeviceConnection(std::move(touchController), std::move(cmdSerializer), connectId) {}

NVAbstractDuplexDeviceConnection::~NVAbstractDuplexDeviceConnection() {
    // The service's threads hold the connection while they run, so it only goes away stopped;
    // the time-out thread may still need ending.
    std::unique_ptr<platform::SerialQueue> queue;
    {
        std::lock_guard lock(serviceMutex_);
        if (timeoutCheckTimer_) timeoutCheckTimer_->invalidate();
        queue = std::move(timeoutCheckQueue_);
    }
}

std::optional<Bytes> NVAbstractDuplexDeviceConnection::makeupPayload(ByteView serial, ByteView cmdcode, ByteView body) {
    return makeupLinkPayload(serial, cmdcode, body);
}

std::shared_ptr<const NVSerialKey> NVAbstractDuplexDeviceConnection::idGenSync() {
    std::lock_guard lock(keyMutex());
    return keySlot();
}

void NVAbstractDuplexDeviceConnection::renewIdGenSync() {
    std::lock_guard lock(keyMutex());
    keySlot() = std::make_shared<NVSerialKey>();
}

// --- Sending

FramePackagePtr NVAbstractDuplexDeviceConnection::enterRequest(
    const CommandPtr& cmd, double timeout, const std::shared_ptr<NVInvokeStateNotifyListener>& eventListener) {
    auto request = std::make_shared<NVDataFramePackage>(cmd, shared_from_this());
    request->setTimeout(timeout);
    request->setEventListener(eventListener);
    std::lock_guard lock(tableMutex_);
    requestDataFrameMapping_[request->serialId()] = request;
    return request;
}

bool NVAbstractDuplexDeviceConnection::writeRequest(const FramePackagePtr& request, ByteView frame) {
    if (request->requestFinished()) return false;
    {
        // The request becomes the last one written before its sender's wait is set up, in one
        // step: a reset's late answer or time-out ends a request that is no longer the last, and
        // so never lets this sender go without its own answer.
        std::lock_guard lock(releaseMutex_);
        lastCmdSerial_.store(request->serialId());
        lastWritten_ = request;
        isOnceReqOk_ = false;
    }
    if (writeObserver_) writeObserver_(request->serialId());
    platform::log::debug(kLog) << "request " << codeText(Bytes(frame.begin() + 3, frame.begin() + 5)) << " serial "
                               << request->serialId() << ", " << frame.size() << " bytes";
    write(frame, nullptr);
    request->refreshedTime();
    return true;
}

void NVAbstractDuplexDeviceConnection::setWriteObserver(WriteObserver observer) {
    std::lock_guard write(writeMutex_);
    writeObserver_ = std::move(observer);
}

FramePackagePtr NVAbstractDuplexDeviceConnection::writeReset() {
    if (isClosed()) return nullptr;
    auto request = enterRequest(std::make_shared<NVCmdCancelAndReset>(), kCancelTimeout, nullptr);
    auto frame = request->pack();
    if (!frame || !writeRequest(request, frame.value())) {
        removePending({request->serialId()});
        return nullptr;
    }
    return request;
}

ResponsePtr NVAbstractDuplexDeviceConnection::send(const CommandPtr& cmd, double timeout,
                                                   const std::shared_ptr<NVInvokeStateNotifyListener>& eventListener,
                                                   ErrorPtr* error) {
    if (!cmd) return nullptr;
    if (isClosed()) {
        return NVErrorResponse::initWithError(NVDeviceOutofLineError::errorWithReason("device disconnet"));
    }
    auto request = enterRequest(cmd, timeout, eventListener);
    const long serial = request->serialId();

    auto frame = request->pack();
    if (!frame) {
        // Never written, so nothing can answer it: it leaves the table at once.
        removePending({serial});
        if (error) *error = frame.error();
        return NVErrorResponse::initWithError(frame.error());
    }
    auto abortable = std::dynamic_pointer_cast<NVAbortableDeviceCommand>(cmd);
    std::optional<ResponsePtr> unsent;
    {
        std::lock_guard write(writeMutex_);
        if (abortable && !abortable->beginExchange()) {
            // An input cancelled before it went out is never sent: its caller gets the cancel
            // answer at once. Checked after the request entered the table, so a cancel from now
            // on finds it there.
            unsent = std::make_shared<NVCancelResponse>();
        } else if (!cmd->stillWanted()) {
            if (abortable) abortable->endExchange();
            request->notifyResultForDoCancel();
            unsent = request->waitResult();
        } else if (!writeRequest(request, frame.value())) {
            // A reset or a close ended it before it went out.
            if (abortable) abortable->endExchange();
            unsent = request->waitResult();
        }
    }
    if (cmd->carriesSecret()) wipeBytes(frame.value());
    if (unsent) {
        removePending({serial});
        return *unsent;
    }

    takeTurn();
    struct Turn {
        NVAbstractDuplexDeviceConnection& connection;
        ~Turn() { connection.giveTurn(); }
    } turn{*this};
    waitForRelease(*request);
    if (isClosed() && !request->requestFinished()) {
        // Closed between the check above and the wait: nobody else will end this request.
        request->notifyResultForDeviceDisconnet();
        removePending({serial});
    }
    ResponsePtr response = request->waitResult();
    if (abortable) abortable->endExchange();
    return response;
}

void NVAbstractDuplexDeviceConnection::reportResponseOk() {
    std::lock_guard lock(releaseMutex_);
    isOnceReqOk_ = true;
    releaseCv_.notify_all();
}

void NVAbstractDuplexDeviceConnection::takeTurn() {
    platform::Clock& clock = platform::Clock::get();
    const auto self = std::this_thread::get_id();
    std::unique_lock lock(turnMutex_);
    auto free = [this, self] { return turnDepth_ == 0 || turnHolder_ == self; };
    while (!free()) clock.waitUntil(lock, turnCv_, clock.now() + std::chrono::hours(1), free);
    turnHolder_ = self;
    ++turnDepth_;
}

void NVAbstractDuplexDeviceConnection::giveTurn() {
    std::lock_guard lock(turnMutex_);
    if (--turnDepth_ > 0) return;
    turnHolder_ = {};
    turnCv_.notify_all();
}

void NVAbstractDuplexDeviceConnection::waitForRelease(const NVDataFramePackage& request) {
    platform::Clock& clock = platform::Clock::get();
    std::unique_lock lock(releaseMutex_);
    // A request that ended also leaves the table before its sender is let go by it. Whoever
    // takes a request out of the table sets the release in the same hold of releaseMutex_: a
    // sender let go by its ended request goes on to its next one, whose wait a release set later
    // would end before that request's answer came.
    auto ended = [this, &request] {
        return request.requestFinished() && pending(request.serialId()).get() != &request;
    };
    auto released = [this, &ended] { return isOnceReqOk_ || isClosed_.load() || ended(); };
    while (!released()) clock.waitUntil(lock, releaseCv_, clock.now() + std::chrono::hours(1), released);
}

void NVAbstractDuplexDeviceConnection::awaitEnd(const NVDataFramePackage& request) {
    platform::Clock& clock = platform::Clock::get();
    std::unique_lock lock(releaseMutex_);
    auto ended = [this, &request] {
        return isClosed_.load() || (request.requestFinished() && pending(request.serialId()).get() != &request);
    };
    while (!ended()) clock.waitUntil(lock, releaseCv_, clock.now() + std::chrono::hours(1), ended);
}

// --- The request table

FramePackagePtr NVAbstractDuplexDeviceConnection::pending(long serial) const {
    std::lock_guard lock(tableMutex_);
    auto it = requestDataFrameMapping_.find(serial);
    return it == requestDataFrameMapping_.end() ? nullptr : it->second;
}

void NVAbstractDuplexDeviceConnection::removePending(const std::vector<long>& serials) {
    std::lock_guard lock(tableMutex_);
    for (long serial : serials) requestDataFrameMapping_.erase(serial);
}

std::map<long, FramePackagePtr> NVAbstractDuplexDeviceConnection::takeAllPending() {
    std::map<long, FramePackagePtr> all;
    std::lock_guard lock(tableMutex_);
    all.swap(requestDataFrameMapping_);
    return all;
}

std::vector<long> NVAbstractDuplexDeviceConnection::pendingSerials() const {
    std::vector<long> serials;
    std::lock_guard lock(tableMutex_);
    for (const auto& [serial, request] : requestDataFrameMapping_) serials.push_back(serial);
    return serials;
}

// --- Cancel and close

void NVAbstractDuplexDeviceConnection::cancelAllRequest() {
    std::map<long, FramePackagePtr> snapshot;
    FramePackagePtr reset;
    {
        // No write comes between the decision and the reset: the reset stops what was written
        // last when the cancel came, never a request written after it.
        std::lock_guard write(writeMutex_);
        {
            std::lock_guard lock(tableMutex_);
            snapshot = requestDataFrameMapping_;
        }
        const FramePackagePtr last = lastWritten_.lock();
        for (const auto& [serial, request] : snapshot) {
            if (!request) continue;
            // Tells the reader to stop the request it runs, once, unless its answer came first.
            if (request->notifyResultForDoCancel() && request == last && !reset) {
                platform::log::debug(kLog) << "cancel: reset sent for serial " << serial;
                reset = writeReset();
            }
        }
    }
    // The reset's answer (or its time-out) releases the cancelled sender, which can then send
    // again at once: after the reset, which the reader has taken by then.
    if (reset) awaitEnd(*reset);
    // Only what this cancel ended leaves the table. A request sent meanwhile (once the cancelled
    // sender returned, its caller may start the next one at once) stays pending, so its answer or
    // its time-out still ends it. The entries go and their senders are let go in one step (see
    // waitForRelease).
    std::lock_guard release(releaseMutex_);
    {
        std::lock_guard lock(tableMutex_);
        std::erase_if(requestDataFrameMapping_, [&](const auto& entry) {
            auto cancelled = snapshot.find(entry.first);
            return cancelled != snapshot.end() && cancelled->second == entry.second;
        });
    }
    releaseCv_.notify_all();
}

void NVAbstractDuplexDeviceConnection::cancelRequest(const CommandPtr& cmd) {
    if (!cmd) return;
    FramePackagePtr cancelled;
    FramePackagePtr reset;
    {
        std::lock_guard write(writeMutex_);
        {
            std::lock_guard lock(tableMutex_);
            for (const auto& [serial, request] : requestDataFrameMapping_) {
                if (request && request->cmd() == cmd) cancelled = request;
            }
        }
        // Answered already (or not pending): there is nothing of it left to stop.
        if (!cancelled || !cancelled->notifyResultForDoCancel()) return;
        // The reader runs it only while it is the last request written; one not yet written now
        // never goes out.
        if (cancelled == lastWritten_.lock()) {
            platform::log::debug(kLog) << "cancel: reset sent for serial " << cancelled->serialId();
            reset = writeReset();
        }
    }
    if (reset) awaitEnd(*reset);
    std::lock_guard release(releaseMutex_);
    {
        std::lock_guard lock(tableMutex_);
        auto it = requestDataFrameMapping_.find(cancelled->serialId());
        if (it != requestDataFrameMapping_.end() && it->second == cancelled) requestDataFrameMapping_.erase(it);
    }
    releaseCv_.notify_all();
}

void NVAbstractDuplexDeviceConnection::executeClose(bool fromReaderThread) {
    for (const auto& [serial, request] : takeAllPending()) {
        if (request) request->notifyResultForDeviceDisconnet();
    }
    reportResponseOk();
    bool wasOpen = false;
    {
        std::lock_guard lock(releaseMutex_);
        wasOpen = !isClosed_.exchange(true);
        releaseCv_.notify_all();
    }
    if (!wasOpen) return;
    platform::log::debug(kLog) << "connection " << connectionId() << " closed";
    if (!fromReaderThread && !readerCancelled_.exchange(true)) {
        cancelAllRequest();
        implClose();
    }
}

// --- Service

void NVAbstractDuplexDeviceConnection::startService() {
    if (!isClosed()) stopService();
    takeAllPending();
    removeAllListeners();
    const std::uint64_t generation = serviceGeneration_.fetch_add(1) + 1;
    readerCancelled_.store(false);
    {
        std::lock_guard lock(releaseMutex_);
        isClosed_.store(false);
    }
    std::weak_ptr<NVAbstractDuplexDeviceConnection> weak = shared_from_this();
    {
        std::lock_guard lock(serviceMutex_);
        timeoutCheckQueue_ = std::make_unique<platform::SerialQueue>("mx-link-timeout");
        timeoutCheckTimer_ =
            platform::Timer::scheduled(timeoutCheckQueue_->loop(), kSweepInterval, true, [weak](platform::Timer&) {
                if (auto self = weak.lock()) self->checkTimeoutFrame();
            });
    }
    auto self = shared_from_this();
    platform::startThread("mx-link-reader", [self, generation] { self->readerRun(generation); }).detach();
}

void NVAbstractDuplexDeviceConnection::stopService() {
    std::unique_ptr<platform::SerialQueue> queue;
    {
        std::lock_guard lock(serviceMutex_);
        if (timeoutCheckTimer_) timeoutCheckTimer_->invalidate();
        timeoutCheckTimer_.reset();
        queue = std::move(timeoutCheckQueue_);
    }
    readerCancelled_.store(true);
    {
        std::lock_guard lock(releaseMutex_);
        isClosed_.store(true);
        releaseCv_.notify_all();
    }
    // Ends the time-out thread (after a sweep in progress).
    queue.reset();
}

// --- The reader thread

void NVAbstractDuplexDeviceConnection::readerRun(std::uint64_t generation) {
    platform::Clock& clock = platform::Clock::get();
    auto running = [this, generation] { return serviceGeneration_.load() == generation && !isClosed(); };
    auto read = [this](std::uint32_t count) { return this->read(count, nullptr); };
    auto stopped = [&running] { return !running(); };
    clock.sleepFor(kReaderPause);
    while (running()) {
        clock.sleepFor(kReaderPause);
        ScannedFrame frame = NVFrameScanner::scan(read, stopped);
        switch (frame.kind) {
            case ScannedFrame::Kind::ReadFailed:
            case ScannedFrame::Kind::Closed:
                break;
            case ScannedFrame::Kind::BadLength:
            case ScannedFrame::Kind::BadMarker:
            case ScannedFrame::Kind::BadEtx:
                platform::log::info(kLog) << "frame refused (LEN " << frame.length << "): receive buffer cleared";
                clearBuffer(kClearCount, nullptr);
                reportResponseOk();
                break;
            case ScannedFrame::Kind::BadLrc:
                platform::log::info(kLog) << "answer " << codeText(frame.cmd) << " serial " << int(frame.serial)
                                          << " refused: LRC does not match";
                reportResponseOk();
                break;
            case ScannedFrame::Kind::Notice:
                notifyCmd(frame.cmd, frame.body);
                break;
            case ScannedFrame::Kind::Answer:
                processRslt(frame.serial, frame.body);
                break;
        }
        // The answer was made from it (a typed password may be in it); a notice took its copy.
        wipeBytes(frame.body);
    }
    // A service started again meanwhile has its own reader and its own requests.
    if (serviceGeneration_.load() == generation) executeClose(true);
}

void NVAbstractDuplexDeviceConnection::processRslt(std::uint8_t serial, const Bytes& body) {
    // An answer carries its request's serial plus one.
    const long key = (static_cast<long>(serial) + 255) % 256;
    FramePackagePtr request = pending(key);
    if (!request) {
        platform::log::debug(kLog) << "answer serial " << int(serial) << " matches no request: dropped";
        return;
    }
    platform::log::debug(kLog) << "answer serial " << int(serial) << " code " << NVDataFramePackage::answerCode(body)
                               << ", " << body.size() << " bytes";
    if (request->notifyResult(body)) {
        // The request leaves the table and its sender is released in one step (see
        // waitForRelease).
        // Only the answer to the request written last lets go of whichever sender waits: an
        // earlier request's late answer (one a cancel ended, say) lets go of its own sender only.
        std::lock_guard release(releaseMutex_);
        {
            std::lock_guard lock(tableMutex_);
            auto it = requestDataFrameMapping_.find(key);
            if (it != requestDataFrameMapping_.end() && it->second == request) requestDataFrameMapping_.erase(it);
        }
        if (key == lastCmdSerial()) isOnceReqOk_ = true;
        releaseCv_.notify_all();
    }
}

void NVAbstractDuplexDeviceConnection::notifyCmd(const Bytes& cmd, const Bytes& body) {
    platform::log::debug(kLog) << "notice " << codeText(cmd) << ", " << body.size() << " bytes";
    // One task at a time hands the notices on, so listeners hear them in the order they came
    // (a task per notice could run the second before the first).
    {
        std::lock_guard lock(noticesMutex_);
        notices_.emplace_back(cmd, body);
        if (noticesDraining_) return;
        noticesDraining_ = true;
    }
    auto self = shared_from_this();
    platform::GlobalQueue::async([self] {
        while (true) {
            std::pair<Bytes, Bytes> notice;
            {
                std::lock_guard lock(self->noticesMutex_);
                if (self->notices_.empty()) {
                    self->noticesDraining_ = false;
                    return;
                }
                notice = std::move(self->notices_.front());
                self->notices_.pop_front();
            }
            const auto& [cmd, body] = notice;
            std::vector<DirectMessageListenerPtr> listeners;
            {
                std::lock_guard lock(self->listenersMutex_);
                for (const auto& [id, listener] : self->dmListenerMaps_) listeners.push_back(listener);
            }
            for (const auto& listener : listeners) {
                if (CommandPtr command = listener->ListenerCommandClass()) {
                    ByteView payload = body.size() > static_cast<std::size_t>(LEN_RESPCODE)
                                           ? ByteView(body).subspan(LEN_RESPCODE)
                                           : ByteView();
                    listener->notify(self->loadDeviceResponseWithCmd(*command, payload));
                } else {
                    listener->notifyCmd(cmd, body);
                }
            }
        }
    });
}

// --- The time-out thread

void NVAbstractDuplexDeviceConnection::checkTimeoutFrame() {
    std::map<long, FramePackagePtr> snapshot;
    {
        std::lock_guard lock(tableMutex_);
        snapshot = requestDataFrameMapping_;
    }
    if (snapshot.empty()) return;
    const std::int64_t now = wholeSecondsNow();
    const std::int64_t horizon = now - MAX_SEND_WAITING;
    std::vector<long> timedOut;
    for (const auto& [serial, request] : snapshot) {
        const bool expired = !request || request->timestamp() < horizon ||
                             (request->timeout() > 0 && static_cast<double>(now) >= request->expectedTimeoutInterval());
        if (!expired) continue;
        if (request) {
            request->setIsProcessTimeout(true);
            request->notifyResultForTimeout();
        }
        timedOut.push_back(serial);
    }
    if (timedOut.empty()) return;
    platform::log::debug(kLog) << timedOut.size() << " request(s) timed out";
    // The requests leave the table and their sender is released in one step (see waitForRelease);
    // a sender of another request looks again whether its own has ended.
    std::lock_guard release(releaseMutex_);
    removePending(timedOut);
    if (std::find(timedOut.begin(), timedOut.end(), lastCmdSerial()) != timedOut.end()) isOnceReqOk_ = true;
    releaseCv_.notify_all();
}

// --- Direct-message listeners

void NVAbstractDuplexDeviceConnection::registerDirectMessageListener(const DirectMessageListenerPtr& listener) {
    if (!listener) return;
    std::lock_guard lock(listenersMutex_);
    dmListenerMaps_[listener->ListenerId()] = listener;
}

void NVAbstractDuplexDeviceConnection::removeDirectMessageListener(const DirectMessageListenerPtr& listener) {
    if (!listener) return;
    std::lock_guard lock(listenersMutex_);
    dmListenerMaps_.erase(listener->ListenerId());
}

void NVAbstractDuplexDeviceConnection::removeAllListeners() {
    std::lock_guard lock(listenersMutex_);
    dmListenerMaps_.clear();
}

}  // namespace mx
