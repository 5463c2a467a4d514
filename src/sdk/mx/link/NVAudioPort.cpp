/*
 * Runs a half-duplex framed link to the reader over NVAudioCore. pack builds each frame.
 * sendAudioCommandData turns a frame into a waveform and plays it on the output serial queue, one
 * at a time; others wait in sendDataQueue_ until onAudioSendCompleted pulls them. Received frames
 * go through an alternating bit, bFrameFlag_, with acknowledgements, segmenting of long requests,
 * and one resend per time-out. Their payloads pass through revDataQueue_ to the listener. An open
 * starts both audio threads, and then either reports the launch frame to a callback or, in the
 * blocking form, serves the caller's run loop until invokeSync releases it. A repeating
 * annunciator polls for plugging and holds the named time-outs. Shared state lives under lock_.
 */
#include "sdk/mx/link/NVAudioPort.h"

#include <chrono>

#include "platform/core/Queue.h"
#include "platform/core/RunLoop.h"
#include "platform/log/Log.h"
#include "sdk/mx/link/Crc8.h"
#include "sdk/mx/link/NVWaveData.h"
#include "sdk/mx/model/Wipe.h"

namespace mx {

namespace {

constexpr const char* kLog = "mx.audio";
// The open time-out below also reports code 1000.
constexpr int kNoHeadsetCode = 1000;
constexpr int kSendTimeoutCode = 1001;
constexpr std::size_t kLaunchMinimum = 15;  // a launch frame of 15 bytes or fewer counts as none
constexpr int kPowerOnFillSize = 19200;

ErrorPtr noHeadset() { return makeError("尚未插入设备", kNoHeadsetCode); }

// Kind 0 names the open time-out and every other kind names the send time-out. observeEvent and
// removeObserveEvent both go through here, so they reach the same slot.
const char* kindName(int kind) { return kind == 0 ? NVAudioPort::kTimeoutOpen : NVAudioPort::kTimeoutSend; }

// The receive path's trace of the branch it took, by source line (debug level only).
void branchAt(int line) { platform::log::debug(kLog) << "log ------ onReceivedMessage:(" << line << ") >> "; }
// Each use logs the line of its own call site, which shows which receive branch ran.
#define TRACE_BRANCH() branchAt(__LINE__)

// Writes the low byte as two uppercase hex digits, so 0xE0 prints as E0.
std::string hex2(int v) {
    static const char* digits = "0123456789ABCDEF";
    return {digits[(v >> 4) & 15], digits[v & 15]};
}

}  // namespace

std::shared_ptr<NVAudioPort> NVAudioPort::sharedInstance() {
    // The heap-held pointer is never deleted, so the port is not destroyed at exit. initialized()
    // runs once, inside the static's first initialization.
    static std::shared_ptr<NVAudioPort>* port = [] {
        auto* p = new std::shared_ptr<NVAudioPort>(std::make_shared<NVAudioPort>(NVAudioCore::sharedInstance()));
        (*p)->initialized();
        return p;
    }();
    return *port;
}

NVAudioPort::NVAudioPort(std::shared_ptr<NVAudioCore> core) : core_(std::move(core)) {}

NVAudioPort::~NVAudioPort() {
    // Stopping the annunciator ends the polling and any pending time-outs.
    if (timer_) timer_->stop();
}

// --- Set-up

void NVAudioPort::initialized() {
    {
        std::lock_guard lock(lock_);
        // The flag is set before any work, so a second call, even one that overlaps the first,
        // returns at once.
        if (initializedFlag_) return;
        initializedFlag_ = true;
    }
    initializeAudioSession();
    {
        std::lock_guard lock(headsetMutex_);
        headsetListeners_.clear();
    }
    // Presence is sampled before the timer exists, so the first tick compares against a real
    // value.
    const bool present = isDetectedDevice();
    std::weak_ptr<NVAudioPort> weak = weak_from_this();
    // The tick captures a weak pointer, so the repeating timer does not keep the port alive.
    auto timer = NVThreadAnnunciator::scheduledAnnunciatorWithTimeInterval(kTickSeconds, true, [weak] {
        if (auto self = weak.lock()) self->detectDevice();
    });
    std::lock_guard lock(lock_);
    isReaderPresent_ = present;
    timer_ = std::move(timer);
    revDataQueue_ = &NVMutableDataQueue::sharedQueue();
    sendDataQueue_ = std::make_unique<NVObjectQueue<Bytes>>();
}

void NVAudioPort::initializeAudioSession() {
    // The core reports errors, frames and completions back to this port through a weak pointer.
    core_->setDelegate(weak_from_this());
    core_->setInBufferSize(8000);
    core_->setOutBufferSize(kNVOutputBufferBytes);
    // The power-on waveform carries the prepared command F2 00 in place of the builder's 3D 00.
    NVFSKCmdData prepared(Bytes{0xF2, 0x00});
    NVFSKPowerOnData powerOn(kPowerOnFillSize);
    powerOn.setPreCmdData(prepared.fill()->waveData());
    Bytes waveform = powerOn.fill()->waveData();
    {
        std::lock_guard lock(lock_);
        // A copy is kept for innerStart, which replays it when the link is opened again.
        powerOnData_ = waveform;
    }
    core_->setPowerOnData(std::move(waveform));
    // With no idle data, the output plays silence between waveforms.
    core_->setBufferData({});
    core_->initAudioSession();
    core_->initOutgoingState();
    core_->initIncomingState();
}

void NVAudioPort::registerHeadsetListener(std::weak_ptr<NVAudioHeadsetListener> listener) {
    std::lock_guard lock(headsetMutex_);
    headsetListeners_.push_back(std::move(listener));
}

void NVAudioPort::unregisterHeadsetListener(const std::shared_ptr<NVAudioHeadsetListener>& listener) {
    std::lock_guard lock(headsetMutex_);
    // Entries whose listener has expired are dropped along with the one being removed.
    std::erase_if(headsetListeners_, [&](const auto& weak) {
        auto held = weak.lock();
        return !held || held == listener;
    });
}

bool NVAudioPort::isDetectedDevice() { return core_->isDetectedDevice(); }

ErrorPtr NVAudioPort::lastError() const {
    std::lock_guard lock(lock_);
    return error_;
}

Bytes NVAudioPort::respData() const {
    std::lock_guard lock(lock_);
    return respData_;
}

bool NVAudioPort::isReaderPresent() const {
    std::lock_guard lock(lock_);
    return isReaderPresent_;
}

bool NVAudioPort::frameFlag() const {
    std::lock_guard lock(lock_);
    return bFrameFlag_;
}

// --- Frames

Bytes NVAudioPort::pack(std::optional<ByteView> payload, std::uint8_t flags) {
    // Layout: 0xA5, flags high nibble with the high 4 bits of n+1, low byte of n+1, 0x11, payload,
    // a CRC-8 over every byte after 0xA5, then 0x5A. For example, 3 payload bytes with flags 0x60
    // give A5 60 04 11 p p p crc 5A, 9 bytes in all. Because the length field is 12 bits, n+1 must
    // stay at or below 4095.
    const std::size_t n = payload ? payload->size() : 0;
    Bytes frame;
    frame.reserve(n + 6);
    frame.push_back(0xA5);
    frame.push_back(static_cast<std::uint8_t>((flags & 0xF0) | (((n + 1) >> 8) & 0x0F)));
    frame.push_back(static_cast<std::uint8_t>((n + 1) & 0xFF));
    frame.push_back(0x11);
    if (payload) frame.insert(frame.end(), payload->begin(), payload->end());
    frame.push_back(crc8Maxim(ByteView(frame).subspan(1)));
    frame.push_back(0x5A);
    platform::log::debug(kLog) << "send flag : " << hex2(flags & 0xF0);
    return frame;
}

void NVAudioPort::sendCommand(const Bytes& request) {
    // sendAudioCommandData takes lock_ again on this same thread, so lock_ must allow re-entry.
    std::lock_guard lock(lock_);
    // The link is half-duplex: a new request abandons what is left of an answer cut off before its
    // last segment, so those bytes cannot run into the next answer.
    if (revDataQueue_) revDataQueue_->clear();
    Bytes frame;
    if (request.size() > kSegmentBytes) {
        assignWiping(packageCmd_, request);
        iSendIndex_ = 0;
        // This is a ceiling division. A request of two segments plus one byte gives nSendIndex_ 3.
        // Each request restarts with bit 0 and waits for an acknowledgement.
        nSendIndex_ = static_cast<int>((request.size() + kSegmentBytes - 1) / kSegmentBytes);
        bFrameFlag_ = false;
        awaitingAck_ = true;
        // The first segment goes with flags 0xE0. Single-frame requests use 0x60; both carry bit
        // 0, and 0xE0 also has the 0x80 more-follows bit.
        frame = pack(ByteView(request).first(kSegmentBytes), 0xE0);
    } else {
        clearWiping(packageCmd_);
        iSendIndex_ = 0;
        nSendIndex_ = 0;
        bFrameFlag_ = false;
        awaitingAck_ = true;
        frame = pack(ByteView(request), 0x60);
    }
    // The frame is kept for a resend. The local copy is wiped after use, since the queue or
    // playingFrame_ holds its own copy.
    assignWiping(resendCmd_, frame);
    sendAudioCommandData(frame);
    wipeBytes(frame);
}

// An acknowledgement has no payload, so it is 6 bytes. Its bit sets 0x10 in the flags.
void NVAudioPort::sendAck(bool bit) { sendAudioCommandData(pack(std::nullopt, bit ? 0x30 : 0x20)); }

void NVAudioPort::sendAudioCommandData(const Bytes& frame) {
    std::lock_guard lock(lock_);
    // Only one frame plays at a time. A frame arriving while another plays waits in the queue
    // until onAudioSendCompleted pulls it.
    if (isSending_) {
        if (sendDataQueue_) sendDataQueue_->push(frame);
        return;
    }
    platform::log::debug(kLog) << "audio ready to send : " << frame.size() << " bytes, flag "
                               << hex2(frame.size() > 1 ? frame[1] & 0xF0 : 0);
    isAsyncOperate_ = true;
    NVFSKSendCmdData wave(frame);
    Bytes waveform = wave.fill()->waveData();
    isSending_ = true;
    assignWiping(playingFrame_, frame);
    // Its completion comes when its last buffer is queued, one buffer's time after the one before:
    // the wait grows with every buffer beyond the three the output keeps queued, so a long
    // waveform still being played is no time-out.
    const std::size_t buffers = (waveform.size() + kNVOutputBufferBytes - 1) / kNVOutputBufferBytes;
    const std::size_t beyond = buffers > kQueuedOutputBuffers ? buffers - kQueuedOutputBuffers : 0;
    observeEvent(kSend, kSendTimeoutSeconds + kOutputBufferSeconds * static_cast<double>(beyond));
    // Before the output thread exists, the waveform is not played, but the frame still counts as
    // sending.
    if (outAudioThread_)
        outAudioThread_->async(
            [core = core_, waveform = std::move(waveform)]() mutable { core->sendCommand(std::move(waveform)); });
}

void NVAudioPort::onAudioSendCompleted() {
    std::lock_guard lock(lock_);
    // The send time-out ends here, not at the reader's answer.
    isSending_ = false;
    removeObserveEvent(kSend);
    platform::log::debug(kLog) << "指令发送结束";
    // The wait for an answer starts when the frame that awaits it has been played, not when an
    // acknowledgement queued before it has.
    if (!resendCmd_.empty() && playingFrame_ == resendCmd_) {
        platform::log::debug(kLog) << "待重发指令：" << resendCmd_.size() << " bytes";
        armResend();
    }
    clearWiping(playingFrame_);
    // Queued frames go out one per completion. That frame's own completion pulls the next one.
    if (sendDataQueue_ && sendDataQueue_->size() > 0) {
        if (auto next = sendDataQueue_->pull()) {
            sendAudioCommandData(*next);
            wipeBytes(*next);
        }
    }
}

void NVAudioPort::armResend() {
    if (!timer_) return;
    // Any earlier resend time-out is dropped, so only the latest frame is waited on.
    timer_->disposeTimeoutType(kTimeoutResend);
    std::weak_ptr<NVAudioPort> weak = weak_from_this();
    timer_->setType(kTimeoutResend, NVTimeout::init(kResendSeconds, [weak] {
                        auto self = weak.lock();
                        if (!self) return;
                        platform::log::debug(kLog) << "发送超时，进入重发...";
                        // Holding lock_ keeps onAudioSendCompleted out until resendCmd_ is
                        // cleared. The resent frame's completion then arms no further resend, so
                        // this path retries a frame once.
                        std::lock_guard lock(self->lock_);
                        if (self->resendCmd_.empty()) return;
                        Bytes frame = self->resendCmd_;
                        self->sendAudioCommandData(frame);
                        wipeBytes(frame);
                        clearWiping(self->resendCmd_);
                    }));
}

// --- Receiving (the input thread)

void NVAudioPort::onReceivedMessage(const Bytes& frame) {
    // Handles a frame from the input thread. Any frame of 6 bytes or more cancels the pending
    // resend. frame[3] picks the handling: 0x11 frames go through the alternating-bit protocol,
    // and 0x3A or 0x3B frames are kept in respData_ as the launch answer. Bits in frame[1]: 0x10
    // is the toggle bit, 0x20 marks an acknowledgement, 0x80 means more segments follow, and a
    // frame with neither 0x20 nor 0x40 is data. The listener and launch callback are called after
    // lock_ is released.
    platform::log::debug(kLog) << "com bcd : " << frame.size() << " bytes";
    std::optional<Bytes> delivery;
    bool launch = false;
    {
        std::lock_guard lock(lock_);
        error_.reset();
        if (frame.size() < 6) {
            TRACE_BRANCH();
            return;
        }
        if (timer_) timer_->disposeTimeoutType(kTimeoutResend);
        clearWiping(resendCmd_);
        const std::uint8_t kind = frame[3];
        if (kind == 0x11) {
            const std::uint8_t a = frame[1];
            const bool s = (a & 0x10) != 0;
            platform::log::debug(kLog) << "rev flag : " << hex2(a & 0xF0) << " (" << hex2(bFrameFlag_ ? 1 : 0) << ")";
            // matches is true when the frame carries the bit this side expects next.
            bool matches = s == bFrameFlag_;
            const bool isData = !(a & 0x60);
            // lastSegment holds for an unsegmented request or for the final segment of one.
            const bool lastSegment = nSendIndex_ == 0 || iSendIndex_ == nSendIndex_ - 1;
            // While a request frame waits for its acknowledgement, a data frame the reader may be
            // playing again from before that request answers nothing: a repeat, whatever its bit.
            const bool playedAgain = isData && awaitingAck_ && mayBePlayedAgain(frame);
            if (isData && !matches && awaitingAck_ && lastSegment && !playedAgain) {
                // The reader answers the request whose acknowledgement was lost on the line: the
                // answer acknowledges it (as the acknowledgement would have, the bit turns and the
                // segments are done) and is taken as the data frame it is.
                TRACE_BRANCH();
                bFrameFlag_ = !bFrameFlag_;
                nSendIndex_ = 0;
                iSendIndex_ = 0;
                clearWiping(packageCmd_);
                awaitingAck_ = false;
                matches = true;
            }
            // An acknowledgement with the expected bit either sends the next segment or closes the
            // request.
            if (a & 0x20) {
                if (!matches) {
                    TRACE_BRANCH();
                    return;  // an acknowledgement of another frame
                }
                // The reader has heard the request: it plays nothing from before it again.
                if (awaitingAck_) clearWiping(lastTaken_);
                // Example: with nSendIndex_ 3, the first acknowledgement sends segment 1 with 0x80
                // set. The second sends segment 2, the last, which takes every remaining byte with
                // 0x80 clear. The third closes the request in the branch below.
                if (nSendIndex_ != 0 && iSendIndex_ != nSendIndex_ - 1 && !packageCmd_.empty()) {
                    TRACE_BRANCH();
                    ++iSendIndex_;
                    bFrameFlag_ = !bFrameFlag_;
                    const std::size_t from = static_cast<std::size_t>(iSendIndex_) * kSegmentBytes;
                    const bool last = iSendIndex_ == nSendIndex_ - 1;
                    const ByteView rest = ByteView(packageCmd_).subspan(std::min(from, packageCmd_.size()));
                    const ByteView segment =
                        last ? rest : rest.first(std::min<std::size_t>(kSegmentBytes, rest.size()));
                    const std::uint8_t flags =
                        static_cast<std::uint8_t>((last ? 0x00 : 0x80) | (bFrameFlag_ ? 0x10 : 0));
                    Bytes next = pack(segment, flags);
                    awaitingAck_ = true;
                    assignWiping(resendCmd_, next);
                    sendAudioCommandData(next);
                    wipeBytes(next);
                } else {
                    TRACE_BRANCH();
                    bFrameFlag_ = !bFrameFlag_;
                    awaitingAck_ = false;
                    if (nSendIndex_ != 0) {
                        nSendIndex_ = 0;
                        iSendIndex_ = 0;
                        clearWiping(packageCmd_);
                    }
                }
            } else if (a & 0x40) {
                TRACE_BRANCH();
                bFrameFlag_ = !bFrameFlag_;
                sendAck(bFrameFlag_);
            } else if (matches && !playedAgain) {
                TRACE_BRANCH();
                // A new data frame flips the bit and is acknowledged with its own bit. It is then
                // kept for repeat detection.
                bFrameFlag_ = !bFrameFlag_;
                sendAck(s);
                assignWiping(lastTaken_, frame);
                // The payload is bytes 4 to size-3, without the 4-byte header or the CRC and end
                // byte. A 9-byte frame gives 3 bytes.
                if (revDataQueue_) revDataQueue_->push(ByteView(frame).subspan(4, frame.size() - 6));
                // Payload is pulled for delivery only when 0x80 is clear, meaning the answer's
                // last segment, and a listener exists.
                if (!(a & 0x80) && listener() && revDataQueue_) delivery = revDataQueue_->pull();
            } else {
                // A repeat of a data frame: acknowledged again, twice, not delivered.
                TRACE_BRANCH();
                sendAck(s);
                platform::log::debug(kLog) << "data ack : " << hex2((s ? 0x10 : 0) | 0x20);
                sendAudioCommandData(pack(std::nullopt, static_cast<std::uint8_t>((s ? 0x10 : 0) | 0x20)));
            }
        } else if (kind == 0x3A || kind == 0x3B) {
            TRACE_BRANCH();
            respData_ = frame;
            launch = true;
        }
    }
    // Delivery runs outside lock_, so the listener can call back into the port.
    if (delivery) {
        if (auto l = listener()) l->onReceivedMessage(*delivery);
        wipeBytes(*delivery);  // the answer may carry a typed password; the listener has its copy
    }
    if (launch) deliverLaunch();
}

bool NVAudioPort::mayBePlayedAgain(const Bytes& frame) const {
    // A frame counts as played again if it equals the last data frame taken. It also counts if the
    // last one had 0x80 set and this one carries the other bit. Example: last taken with flags
    // 0x90 and an arriving frame with bit 0.
    if (lastTaken_.size() < 2) return false;
    if (frame == lastTaken_) return true;
    const bool moreFollowed = (lastTaken_[1] & 0x80) != 0;
    const bool otherBit = ((frame[1] ^ lastTaken_[1]) & 0x10) != 0;
    return moreFollowed && otherBit;
}

void NVAudioPort::deliverLaunch() {
    // A blocking open is released first. Only an async open with a live callback receives the
    // launch data.
    invokeSync();
    std::shared_ptr<NVAudioOpenCallback> callback;
    Bytes data;
    {
        std::lock_guard lock(lock_);
        if (!isAsyncOperate_) return;
        callback = openCallback_.lock();
        if (!callback) return;
        // The open time-out is cancelled before the callback, so a late tick cannot report a
        // time-out as well.
        removeObserveEvent(kOpen);
        data = respData_;
    }
    callback->onOpenCallback(NVAudioOpenCallback::Info{{NVAudioOpenInfoData, data}}, nullptr);
}

// --- Opening and closing

void NVAudioPort::startWithDuration(double seconds, std::weak_ptr<NVAudioOpenCallback> callback) {
    // Without a headset the callback hears at once and nothing starts.
    if (!isDetectedDevice()) {
        if (auto c = callback.lock()) c->onOpenCallback(std::nullopt, noHeadset());
        return;
    }
    // Any earlier open is torn down first, which also releases a blocked caller.
    stop();
    {
        std::lock_guard lock(lock_);
        respData_.clear();
        isAsyncOperate_ = true;
        openCallback_ = callback;
        if (timer_) {
            std::weak_ptr<NVAudioPort> weak = weak_from_this();
            timer_->setType(kTimeoutOpen, NVTimeout::init(seconds, [weak, callback] {
                                auto self = weak.lock();
                                if (!self) return;
                                std::size_t got = 0;
                                {
                                    std::lock_guard lock(self->lock_);
                                    got = self->respData_.size();
                                }
                                // A launch answer longer than kLaunchMinimum bytes counts as an
                                // open, and the tick reports nothing.
                                if (got > kLaunchMinimum) return;
                                if (auto c = callback.lock())
                                    c->onOpenCallback(std::nullopt, makeError("打开音频超时", 1000));
                            }));
        }
    }
    start();
}

std::optional<Bytes> NVAudioPort::startWithDuration(double seconds, ErrorPtr* error) {
    // The blocking form of the open. It returns the launch answer, or nullopt with the error when
    // none came.
    if (!isDetectedDevice()) {
        if (error) *error = noHeadset();
        return std::nullopt;
    }
    stop();
    platform::RunLoop& loop = platform::RunLoop::current();
    {
        std::lock_guard lock(lock_);
        respData_.clear();
        isAsyncOperate_ = false;
        // invokeSync stops this loop and sets syncReleased_, whether the release comes from a
        // launch frame, the open time-out, a send time-out, a core error or stop.
        currentRunLoop_ = &loop;
        syncReleased_ = false;
        if (timer_) {
            std::weak_ptr<NVAudioPort> weak = weak_from_this();
            timer_->setType(kTimeoutOpen, NVTimeout::init(seconds, [weak] {
                                if (auto self = weak.lock()) self->invokeSync();
                            }));
        }
    }
    start();
    // Serves the caller's loop until invokeSync releases it. The release is kept even when it
    // comes before the loop runs, and its stop ends a wait for work whenever it comes (a run of
    // the loop would clear a stop made just before it and wait on for nothing).
    auto released = [this] {
        std::lock_guard lock(lock_);
        return syncReleased_;
    };
    while (!released()) {
        loop.drain();
        if (released()) break;
        loop.waitForWork(platform::now() + std::chrono::milliseconds(50));
    }
    loop.runUntil(platform::now());  // clears the stop; what is due runs
    std::lock_guard lock(lock_);
    // Only a caller that gave a slot hears of a missing launch frame; one without gets what came.
    if (error && respData_.size() <= kLaunchMinimum) {
        *error = error_;
        return std::nullopt;
    }
    return respData_;
}

bool NVAudioPort::invokeSync() {
    platform::RunLoop* loop = nullptr;
    {
        std::lock_guard lock(lock_);
        // With no blocked open, this returns false and changes nothing. Clearing currentRunLoop_
        // makes only the first caller stop the loop.
        if (!currentRunLoop_) return false;
        removeObserveEvent(kOpen);
        loop = currentRunLoop_;
        currentRunLoop_ = nullptr;
        syncReleased_ = true;
    }
    // The stop runs outside lock_.
    loop->stop();
    return true;
}

void NVAudioPort::start() {
    // Without a headset, the error is stored for lastError and reported to the listener.
    if (!isDetectedDevice()) {
        const ErrorPtr error = noHeadset();
        {
            std::lock_guard lock(lock_);
            error_ = error;
        }
        if (auto l = listener()) l->onReceivedError(error);
        return;
    }
    {
        std::lock_guard lock(lock_);
        isAsyncOperate_ = true;
    }
    innerStart();
}

void NVAudioPort::innerStart() {
    std::lock_guard lock(lock_);
    // The output queue is created on its serial thread, so its callbacks run on that thread's run
    // loop. A second open only replays the power-on waveform.
    if (isStart_ && outAudioThread_) {
        // A second open powers the reader again on the running output.
        outAudioThread_->async([core = core_, wave = powerOnData_]() mutable { core->sendCommand(std::move(wave)); });
    } else {
        isStart_ = true;
        core_->setPowerOnData(powerOnData_);
        outAudioThread_ = std::make_shared<platform::SerialQueue>("mx.audio.out");
        outAudioThread_->async([core = core_] {
            core->initOutgoingState();
            core->startOutgoingAudio();
        });
    }
    // The input thread is created once per open cycle. stop clears it.
    if (!inAudioThread_) {
        inAudioThread_ = std::make_shared<platform::SerialQueue>("mx.audio.in");
        inAudioThread_->async([core = core_] {
            core->initIncomingState();
            core->startIncomingAudio();
        });
    }
}

void NVAudioPort::stop() {
    invokeSync();
    std::shared_ptr<platform::SerialQueue> out, in;
    {
        std::lock_guard lock(lock_);
        isStart_ = false;
        openCallback_.reset();
        // Both threads are taken out under the lock, then stopped outside it.
        out.swap(outAudioThread_);
        in.swap(inAudioThread_);
        // The request goes with all its sending state: a late acknowledgement finds no segment
        // to send, and the next open's power-on does not arm a resend of the old frame.
        clearWiping(packageCmd_);
        nSendIndex_ = 0;
        iSendIndex_ = 0;
        awaitingAck_ = false;
        clearWiping(resendCmd_);
        clearWiping(playingFrame_);
        clearWiping(lastTaken_);
        removeAllObserveEvent();
        if (sendDataQueue_) sendDataQueue_->clear();
        if (revDataQueue_) revDataQueue_->clear();
    }
    if (out) {
        // Each stop is queued behind work already on that thread. Dropping the reference lets the
        // thread finish and end.
        out->async([core = core_] { core->stopOutgoingAudio(); });
        out.reset();  // runs what is queued, then ends the thread
    }
    if (in) {
        in->async([core = core_] { core->stopIncomingAudio(); });
        in.reset();
    }
    // The decoder's start context is reset, so the next open looks for a fresh burst.
    NLAudioDecoder::shared().resetStartContext();
}

void NVAudioPort::remove() {
    // The listener is cleared before stop, so teardown reaches no one.
    setListener({});
    stop();
    std::shared_ptr<NVThreadAnnunciator> timer;
    {
        std::lock_guard lock(lock_);
        powerOnData_.clear();
        timer.swap(timer_);
        sendDataQueue_.reset();
        revDataQueue_ = nullptr;
        openCallback_.reset();
        initializedFlag_ = false;
    }
    // The timer is stopped outside lock_.
    if (timer) timer->stop();
    {
        std::lock_guard lock(headsetMutex_);
        headsetListeners_.clear();
    }
    // The shared engine is released last, after both audio threads have been given their stops.
    NVAudioCore::removeInstance();
}

// --- Time-outs

void NVAudioPort::observeEvent(int kind, double seconds) {
    // Without a timer nothing is armed. The kind picks both the slot name and the expiry action:
    // kOpen runs openExpired, any other kind runs sendExpired.
    if (!timer_) return;
    std::weak_ptr<NVAudioPort> weak = weak_from_this();
    NVTimeout::Callback action = [weak, kind] {
        auto self = weak.lock();
        if (!self) return;
        if (kind == kOpen)
            self->openExpired();
        else
            self->sendExpired();
    };
    timer_->setType(kindName(kind), NVTimeout::init(seconds, std::move(action)));
}

void NVAudioPort::removeObserveEvent(int kind) {
    if (timer_) timer_->disposeTimeoutType(kindName(kind));
}

void NVAudioPort::removeAllObserveEvent() {
    if (!timer_) return;
    timer_->disposeTimeoutType(kTimeoutOpen);
    timer_->disposeTimeoutType(kTimeoutSend);
    timer_->disposeTimeoutType(kTimeoutResend);
}

void NVAudioPort::openExpired() { invokeSync(); }

void NVAudioPort::sendExpired() {
    // A blocked open is released, and the error is stored and told to the listener.
    invokeSync();
    const ErrorPtr error = makeError("发送指令超时", kSendTimeoutCode);
    {
        std::lock_guard lock(lock_);
        error_ = error;
    }
    if (auto l = listener()) l->onReceivedError(error);
}

void NVAudioPort::onAudioCoreError(const ErrorPtr& error) {
    {
        std::lock_guard lock(lock_);
        // Pending frames and partial answers are dropped.
        if (sendDataQueue_) sendDataQueue_->clear();
        if (revDataQueue_) revDataQueue_->clear();
        error_ = error;
    }
    // If a blocked open was waiting, its caller reads error_ and the listener is not told.
    if (!invokeSync())
        if (auto l = listener()) l->onReceivedError(error);
}

// --- Plug detection (the annunciator's thread, every tick)

void NVAudioPort::detectDevice() {
    // The atomic flag gates polling without taking lock_.
    if (!detectDeviceChange_.load()) return;
    const bool present = isDetectedDevice();
    {
        std::lock_guard lock(lock_);
        // Only a change of presence goes on.
        if (present == isReaderPresent_) return;
        isReaderPresent_ = present;
    }
    // Unplugging tears down any open link before listeners hear of it.
    if (!present) stop();
    // The walk works on a copy taken under the list's lock, in registration order.
    std::vector<std::weak_ptr<NVAudioHeadsetListener>> listeners;
    {
        std::lock_guard lock(headsetMutex_);
        listeners = headsetListeners_;
    }
    for (const auto& weak : listeners) {
        // Each listener is told on the main thread and skipped if it has expired.
        platform::postMain([weak, present] {
            auto l = weak.lock();
            if (!l) return;
            if (present)
                l->onHeadsetPlugged();
            else
                l->onHeadsetUnPlugged();
        });
    }
}

}  // namespace mx
