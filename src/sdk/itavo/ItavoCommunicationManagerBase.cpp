/*
 * Runs a BLE card-reader session: it owns a Bluetooth controller, scans with a time-out, opens a
 * reader with up to three attempts and cancellation, and sends command payloads, each guarded by a
 * time-out. Request methods build hex payloads through commands_, myHandData_ or a fresh
 * CommandBuilder, and send them through mySendData directly or through the hooks' playCmd.
 * mySendData arms a generation-numbered timer before handing the bytes to the controller. Answers
 * come back through Hooks: answerArrived ends that timer and stores the frame in retdata_, which
 * the answer helpers read. searchMutex_ guards searches, and mutex_ guards opens, timers, messages
 * and the listener.
 */
#include "sdk/itavo/ItavoCommunicationManagerBase.h"

#include "platform/core/Queue.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/log/Log.h"
#include "sdk/itavo/CommandBuilder.h"
#include "sdk/itavo/FrameDump.h"
#include "sdk/itavo/HexCodec.h"
#include "sdk/itavo/SwiperStateChangedListener.h"
#include "sdk/itavo/Transactioninfo.h"

namespace itavo {

namespace {

// Tag for this file's log lines.
constexpr const char* kLog = "itavo.ble";

// The object behind a listener, whichever of its interfaces names it: a search is begun through
// one interface and an open through another.
template <class Listener>
const void* objectOf(const Listener* listener) {
    // A dynamic_cast to const void* yields the address of the most-derived object, so pointers
    // through two different interfaces of one object compare equal. A null listener gives null.
    return listener ? dynamic_cast<const void*>(listener) : nullptr;
}

}  // namespace

// The parser's re-posts reach the BLE listener through this: the operations the two
// listener protocols share, forwarded.
class ItavoCommunicationManagerBase::ListenerBridge final : public SwiperStateChangedListener {
  public:
    explicit ListenerBridge(std::shared_ptr<CommunicationCallBack> target) : target_(std::move(target)) {}

    void onWaitingForCardSwipe() override { target_->onWaitingForCardSwipe(); }
    void onTimeout() override { target_->onTimeout(); }
    void onError(int code, const std::string& message) override { target_->onError(code, message); }
    void onGetKsnCompleted(const std::string& ksn) override { target_->onGetKsnCompleted(ksn); }
    void onGetKsnAndVersionCompleted(const std::vector<std::string>& v) override {
        target_->onGetKsnAndVersionCompleted(v);
    }
    void onDecodeCompleted(const std::string& formatID, const std::string& ksn, const std::string& encTracks, int t1,
                           int t2, int t3, const std::string& random, const std::string& cardNumber,
                           const std::string& pan, const std::string& expiry, const std::string& holder,
                           const std::string& mac, const std::string& raw, int cardType, const std::string& serial,
                           const std::string& emv, const std::string& cvm) override {
        target_->onDecodeCompleted(formatID, ksn, encTracks, t1, t2, t3, random, cardNumber, pan, expiry, holder, mac,
                                   raw, cardType, serial, emv, cvm);
    }
    void dataArrive(SwiperResult* result, int status) override { target_->dataArrive(result, status); }
    void EmvOperationWaitiing() override { target_->EmvOperationWaitiing(); }
    void onDeviceKind(int kind) override { target_->onDeviceKind(kind); }
    void onLoadParam(const std::string& param) override { target_->onLoadParam(param); }
    void onICResponse(int result, const std::string& script, const std::string& data) override {
        target_->onICResponse(result, script, data);
    }
    // The end of a CA key update reaches only a listener that takes it: never onLoadParam.
    bool didfinishICUpdate() override {
        // Returns true after forwarding, whatever the listener does with the call.
        target_->didfinishICUpdate();
        return true;
    }

  private:
    std::shared_ptr<CommunicationCallBack> target_;
};

// The session as the command and parser objects see it: sending, mode queries, listener lookup and
// answer arrival all go through these overrides.
class ItavoCommunicationManagerBase::Hooks final : public BleSessionHooks {
  public:
    explicit Hooks(ItavoCommunicationManagerBase& session) : session_(session) {}

    int playCmd(const std::string& payloadHex) override { return session_.mySendData(payloadHex); }
    void StopRec() override {}  // the BLE session records nothing
    // Neither F2F nor 4 kbaud sending.
    int getSendMode() const override { return 1; }
    // No communication mode: the rows that depend on one are the BLE parser's own.
    int getCommunicationMode() const override { return 0; }
    // Builds a new bridge on each call, around whatever listener is current at that moment; with
    // no listener the caller gets null.
    std::shared_ptr<SwiperStateChangedListener> eventListener() const override {
        auto target = session_.communication();
        if (!target) return nullptr;
        return std::make_shared<ListenerBridge>(std::move(target));
    }
    int getDeviceKind() const override { return session_.getDeviceKind(); }
    bool logging() const override { return session_.logging(); }
    std::shared_ptr<CommunicationCallBack> communication() const override { return session_.communication(); }
    void answerArrived(ByteView frame) override {
        // Ends the running command's time-out first. invalidateCommandTimer takes mutex_ itself,
        // so it runs before this lock is taken. The new frame replaces the previous answer.
        session_.invalidateCommandTimer();
        std::lock_guard lock(session_.mutex_);
        session_.retdata_.assign(frame.begin(), frame.end());
    }

  private:
    ItavoCommunicationManagerBase& session_;
};

ItavoCommunicationManagerBase& ItavoCommunicationManagerBase::getInstance() {
    // The shared_ptr is allocated and never deleted, so the one session lives until process exit.
    // The static initializer runs create exactly once, even when first calls are concurrent.
    static auto* instance = new std::shared_ptr<ItavoCommunicationManagerBase>(create());
    return **instance;
}

std::shared_ptr<ItavoCommunicationManagerBase> ItavoCommunicationManagerBase::create() {
    // Construction and start are kept apart because weak_from_this is empty inside the
    // constructor. start and the timer callbacks need it.
    std::shared_ptr<ItavoCommunicationManagerBase> session(new ItavoCommunicationManagerBase());
    session->start();
    return session;
}

ItavoCommunicationManagerBase::ItavoCommunicationManagerBase()
    : bltc_(ITBluetoothController::create()),
      timers_(std::make_unique<platform::SerialQueue>("itavo.ble.timer")),
      hooks_(std::make_unique<Hooks>(*this)),
      commands_(*hooks_, state_),
      parser_(*hooks_, state_, commands_),
      myHandData_(state_) {}

// Both pending timers are invalidated, each under the lock that guards it.
ItavoCommunicationManagerBase::~ItavoCommunicationManagerBase() {
    {
        std::lock_guard search(searchMutex_);
        if (ttimer_) ttimer_->invalidate();
    }
    std::lock_guard lock(mutex_);
    if (itTimer_) itTimer_->invalidate();
}

void ItavoCommunicationManagerBase::start() {
    bltc_->setOwner(weak_from_this());
    // The controller gets this thread's run loop so it can wake the wait below.
    bltc_->setWaiter(platform::RunLoop::currentHandle());
    bltc_->open();
    // Wait, in 1-second steps of the caller's run loop, for the central's first state
    // report; the controller wakes the loop when it comes.
    platform::RunLoop& loop = platform::RunLoop::current();
    // The wait has no upper bound: with no state report, this loop keeps going.
    while (!bltc_->bleComplete()) {
        loop.waitForWork(platform::now() + std::chrono::seconds(1));
        loop.drain();
    }
    deviceTag_.store(-1);
}

void ItavoCommunicationManagerBase::setDebug(int flag) {
    itavoLog1_.store(flag);
    bltc_->setDebug(flag);
}

// The controller gets the listener first, then the session's own copy, which updateStatus and the
// hooks read.
void ItavoCommunicationManagerBase::setCommunication(std::weak_ptr<CommunicationCallBack> listener) {
    bltc_->setCommunication(listener);
    std::lock_guard lock(mutex_);
    communication_ = std::move(listener);
}

std::shared_ptr<CommunicationCallBack> ItavoCommunicationManagerBase::communication() const {
    std::lock_guard lock(mutex_);
    return communication_.lock();
}

void ItavoCommunicationManagerBase::setCustomer(int customer) { state_.customer = customer; }

// --- Search and link

int ItavoCommunicationManagerBase::searchDevices(std::weak_ptr<DeviceSearchListener> listener, long timeoutMs) {
    std::lock_guard search(searchMutex_);
    // The search belongs to the object behind this listener, and endSearchOf compares against that
    // object. A new search replaces the previous owner and timer.
    searcher_ = objectOf(listener.lock().get());
    bltc_->setItdeviceListener(std::move(listener));
    bltc_->startScan();
    if (ttimer_) ttimer_->invalidate();
    // The time-out is in whole seconds: 2500 ms gives 2 s, and anything under 1000 ms gives 0 s.
    // The callback ends the search only if ttimer_ is still this very timer, so a timer replaced
    // by a newer search does nothing. The method always returns 0.
    ttimer_ = platform::Timer::scheduled(std::chrono::seconds(timeoutMs / 1000), false,
                                         [weak = weak_from_this()](platform::Timer& fired) {
                                             auto self = weak.lock();
                                             if (self) self->endSearch([&] { return self->ttimer_.get() == &fired; });
                                         });
    return 0;
}

void ItavoCommunicationManagerBase::stopSearching() {
    // Ends the search unconditionally: the scan is stopped and the listener gets discoverComplete
    // even when no timer is pending.
    endSearch([] { return true; });
}

bool ItavoCommunicationManagerBase::stopSearchingFor(const DeviceSearchListener* listener) {
    return endSearchOf(objectOf(listener));
}

bool ItavoCommunicationManagerBase::endSearchOf(const void* owner) {
    // Only a running search (timer pending) whose owner is this same non-null object is ended.
    return endSearch([&] { return ttimer_ && owner && searcher_ == owner; });
}

// meant is evaluated under searchMutex_, so the check and the stop cannot interleave with a new
// search. discoverComplete runs after the lock is released, so a listener that starts a search
// from it does not take searchMutex_ twice. When meant refuses, the method returns false and
// nothing changes.
bool ItavoCommunicationManagerBase::endSearch(const std::function<bool()>& meant) {
    std::shared_ptr<DeviceSearchListener> listener;
    {
        std::lock_guard search(searchMutex_);
        if (!meant()) return false;
        if (ttimer_) ttimer_->invalidate();
        ttimer_.reset();
        bltc_->stopScan();
        listener = bltc_->itdeviceListener();
    }
    if (listener) listener->discoverComplete();
    return true;
}

int ItavoCommunicationManagerBase::openWithRetries(const std::weak_ptr<CommunicationCallBack>& listener,
                                                   const std::function<int()>& open,
                                                   const std::function<bool()>& givenUp) {
    const void* opener = nullptr;  // the object behind `listener`
    {
        // The open belongs to `listener` from here on: cancelOpen for it ends this open, one
        // for another listener leaves it alone, and one meant for an earlier open is over.
        const auto named = listener.lock();  // let go of outside the lock
        opener = objectOf(named.get());
        std::lock_guard lock(mutex_);
        // opening_ and opener_ are what cancelOpen checks. They are set under the same mutex_ that
        // cancelOpen takes.
        opening_ = true;
        opener_ = named.get();
        bltc_->resumeOpens();
    }
    // Asked after the open was registered: an open given up before that (cancelOpen then found
    // nothing to end) is heard here.
    auto abandoned = [&] {
        // givenUp is polled only while the controller has not yet been told to abandon. A true
        // answer becomes abandonOpens, and the controller's flag decides the result.
        if (givenUp && !bltc_->opensAbandoned() && givenUp()) bltc_->abandonOpens();
        return bltc_->opensAbandoned();
    };
    int result = -1;
    // The search that found the reader ends as its open begins. Only the opener's own: a search
    // another listener has begun since (the opener replaced meanwhile) goes on.
    if (!abandoned()) endSearchOf(opener);
    // Up to three attempts, stopping at the first 0 or as soon as the open is abandoned. Example:
    // -1 then 0 makes two calls and returns 0. If the open is abandoned before the first attempt,
    // open is never called and -1 comes back. After every attempt, successful or not,
    // communication_ becomes listener.
    for (int attempt = 0; attempt < 3 && result != 0 && !abandoned(); ++attempt) {
        result = open();
        std::lock_guard lock(mutex_);
        communication_ = listener;
    }
    // The open is unregistered and resumeOpens is called again before the result is returned.
    std::lock_guard lock(mutex_);
    opening_ = false;
    opener_ = nullptr;
    bltc_->resumeOpens();
    return result;
}

void ItavoCommunicationManagerBase::cancelOpen(const CommunicationCallBack* listener) {
    // Under the lock: the open it is meant for cannot end, and the next one begin, meanwhile.
    std::lock_guard lock(mutex_);
    // Ignored unless an open is under way and listener is the exact pointer that open registered;
    // null never matches.
    if (!opening_ || listener == nullptr || opener_ != listener) return;
    if (logging()) platform::log::info(kLog) << "the open under way is given up";
    bltc_->abandonOpens();
}

int ItavoCommunicationManagerBase::openDevice(const std::string& identifier,
                                              std::weak_ptr<CommunicationCallBack> listener, long timeoutMs,
                                              std::function<bool()> givenUp) {
    // The lambda captures by reference, which is valid because openWithRetries only calls it
    // before returning.
    return openWithRetries(
        listener, [&] { return bltc_->openDevice(identifier, listener, timeoutMs); }, givenUp);
}

int ItavoCommunicationManagerBase::openDevice(const std::shared_ptr<platform::ble::Peripheral>& peripheral,
                                              std::weak_ptr<CommunicationCallBack> listener, long timeoutMs,
                                              std::function<bool()> givenUp) {
    return openWithRetries(
        listener, [&] { return bltc_->openDevice(peripheral, listener, timeoutMs); }, givenUp);
}

std::string ItavoCommunicationManagerBase::cardMsg() const {
    std::lock_guard lock(mutex_);
    return cardMsg_;
}

void ItavoCommunicationManagerBase::setCardMsg(std::string text) {
    std::lock_guard lock(mutex_);
    cardMsg_ = std::move(text);
}

std::string ItavoCommunicationManagerBase::pinMsg() const {
    std::lock_guard lock(mutex_);
    return pinMsg_;
}

void ItavoCommunicationManagerBase::setPinMsg(std::string text) {
    std::lock_guard lock(mutex_);
    pinMsg_ = std::move(text);
}

void ItavoCommunicationManagerBase::closeDevice() { bltc_->closeDevice(); }

void ItavoCommunicationManagerBase::closeDeviceTelling(const std::weak_ptr<CommunicationCallBack>& listener) {
    bltc_->closeDeviceTelling(listener);
}

bool ItavoCommunicationManagerBase::isConnected() const { return bltc_->getCommState(); }

// --- Sending and time-outs

int ItavoCommunicationManagerBase::mySendData(const std::string& payloadHex) {
    // Byte 3 of the payload is the command's time in seconds, and the time-out is 5 s longer.
    // Example: "000200040000" has 04 as byte 3, giving 9 s and 9000 ms for the controller. A
    // payload of three bytes or fewer gets 5 s.
    const Bytes payload = hexToBytes(payloadHex);
    const int t = payload.size() > 3 ? payload[3] : 0;
    const auto interval = std::chrono::seconds(t + 5);
    if (logging()) platform::log::info(kLog) << "ti == " << static_cast<double>(t + 5);
    if (payload.size() > ITBluetoothController::kMaxPayload) {
        // Refused by the controller, which reports it; no time-out is armed for it.
        return bltc_->sendTransparentData(payload, (t + 5) * 1000L);
    }
    // The time-out is armed before the payload leaves, so an answer can never come before
    // the timer it ends.
    // Each time-out carries its generation: the previous command's time-out, firing now,
    // finds it replaced and reports nothing for this command.
    std::uint64_t generation;
    {
        std::lock_guard lock(mutex_);
        // Bumping the generation and dropping the old timer under the lock makes any earlier
        // time-out, even one already running, find a newer generation in updateStatus.
        generation = ++timerGeneration_;
        if (itTimer_) itTimer_->invalidate();
        itTimer_.reset();
    }
    // Armed outside the lock; the callback holds only a weak reference and its generation number.
    auto timer = timers_->asyncAfter(interval, [weak = weak_from_this(), generation] {
        if (auto self = weak.lock()) self->updateStatus(generation);
    });
    {
        std::lock_guard lock(mutex_);
        if (generation == timerGeneration_)
            itTimer_ = std::move(timer);
        else
            timer->invalidate();  // a newer command armed its own meanwhile
    }
    // Returns 0 once the payload is handed over; the controller's return value is not passed on.
    bltc_->sendTransparentData(payload, (t + 5) * 1000L);
    return 0;
}

void ItavoCommunicationManagerBase::invalidateCommandTimer() {
    std::lock_guard lock(mutex_);
    // Bumping the generation also disarms a time-out that is firing right now: it will find a
    // mismatch and report nothing.
    ++timerGeneration_;
    if (itTimer_) itTimer_->invalidate();
    itTimer_.reset();
}

void ItavoCommunicationManagerBase::updateStatus(std::uint64_t generation) {
    {
        // Only the running command's own time-out counts: one replaced or ended while it
        // fired leaves the newer command's timer in place.
        std::lock_guard lock(mutex_);
        if (generation != timerGeneration_ || !itTimer_) return;
        itTimer_.reset();
    }
    if (logging()) platform::log::info(kLog) << "定时器超时调用";
    auto listener = communication();
    if (!listener) return;
    // The session's own reader kind gets onTimeout; any other kind gets dataArrive with no result
    // and status -3.
    if (getDeviceKind() == BleAnswerParser::kOwnReader)
        listener->onTimeout();
    else
        listener->dataArrive(nullptr, -3);
}

ParseCode ItavoCommunicationManagerBase::ParseResult(const std::uint8_t* buf, int bufLen, SwiperResult* res) {
    // Parsing goes through the parser, which shares state_ and the hooks with the command objects.
    return parser_.ParseResult(buf, bufLen, res);
}

// --- Builders

void ItavoCommunicationManagerBase::sendBuilt(const std::string& payloadHex, const char* what) {
    // An empty payload means a builder could not make the command. It is always logged as a
    // warning, whatever logging() says, and nothing is sent.
    if (payloadHex.empty()) {
        platform::log::warning(kLog) << what << ": arguments too long for one command; nothing sent";
        return;
    }
    mySendData(payloadHex);
}

void ItavoCommunicationManagerBase::logPayload(const char* what, const std::string& payloadHex) const {
    // Does nothing while logging is off; otherwise the payload's bytes are dumped after the label.
    if (!logging()) return;
    auto line = platform::log::info(kLog);
    line << what << " ";
    dumpPayload(line, hexToBytes(payloadHex));
}

// A fixed frame with 04 as byte 3, so its time-out is 9 s.
void ItavoCommunicationManagerBase::Request_GetKsn() { mySendData("000200040000"); }
void ItavoCommunicationManagerBase::Request_GetRandom(int n) { commands_.Request_GetRandom(n); }
void ItavoCommunicationManagerBase::Request_DataEnc(int keyIndex, int timeout, int mode, ByteView random,
                                                    ByteView data) {
    sendBuilt(myHandData_.Request_DataEnc(keyIndex, timeout, mode, random, data), "Request_DataEnc");
}
void ItavoCommunicationManagerBase::Request_GetPin(int mode, int keyIndex, ByteView cash, ByteView random,
                                                   ByteView panData, int time) {
    sendBuilt(myHandData_.Request_GetPin(mode, keyIndex, cash, random, panData, time), "Request_GetPin");
}
void ItavoCommunicationManagerBase::Request_GetMac(int mode, int keyIndex, ByteView random, ByteView data) {
    sendBuilt(myHandData_.Request_GetMac(mode, keyIndex, random, data), "Request_GetMac");
}
void ItavoCommunicationManagerBase::Request_GetMac1(int mode, int keyIndex, ByteView random, ByteView otherData,
                                                    ByteView data) {
    sendBuilt(myHandData_.Request_GetMac1(mode, keyIndex, random, otherData, data), "Request_GetMac1");
}
void ItavoCommunicationManagerBase::Request_CheckMac(int mode, int keyIndex, ByteView random, ByteView data) {
    sendBuilt(myHandData_.Request_CheckMac(mode, keyIndex, random, data), "Request_CheckMac");
}
void ItavoCommunicationManagerBase::Request_CheckMac2(int mode, int keyIndex, ByteView random, ByteView data,
                                                      ByteView mac) {
    sendBuilt(myHandData_.Request_CheckMac2(mode, keyIndex, random, data, mac), "Request_CheckMac2");
}
void ItavoCommunicationManagerBase::Request_CheckMacEx(int mode, int keyIndex, ByteView random, ByteView data,
                                                       ByteView mac) {
    sendBuilt(myHandData_.Request_CheckMacEx(mode, keyIndex, random, data, mac), "Request_CheckMacEx");
}
void ItavoCommunicationManagerBase::Request_GetDes(int mode, int keyIndex, ByteView random, int time) {
    sendBuilt(myHandData_.Request_GetDes(mode, keyIndex, random, time), "Request_GetDes");
}
void ItavoCommunicationManagerBase::Request_ConOper(int ctrl, ByteView random, ByteView cash, ByteView appendData,
                                                    int time) {
    sendBuilt(myHandData_.Request_ConOper(ctrl, random, cash, appendData, time), "Request_ConOper");
}
void ItavoCommunicationManagerBase::Request_ReNewKey(int mode, ByteView pinKey, ByteView macKey, ByteView desKey) {
    sendBuilt(myHandData_.Request_ReNewKey(mode, pinKey, macKey, desKey), "Request_ReNewKey");
}
void ItavoCommunicationManagerBase::Request_ReNewVT(ByteView vendor, ByteView terid) {
    sendBuilt(myHandData_.Request_ReNewVT(vendor, terid), "Request_ReNewVT");
}
void ItavoCommunicationManagerBase::Request_VT() { commands_.Request_VT(); }
void ItavoCommunicationManagerBase::TransPinEnc(ByteView pin, ByteView random, int timeout) {
    // A fresh CommandBuilder over the shared state_ for each call. A builder that returns nothing
    // becomes an empty hex string, which sendBuilt refuses.
    CommandBuilder builder(state_);
    auto payload = builder.TransPinEnc(pin, random, timeout);
    const std::string hex = payload ? bytesToHex(*payload) : std::string();
    logPayload("TransPinEnc", hex);
    sendBuilt(hex, "TransPinEnc");
}
void ItavoCommunicationManagerBase::Get_Userinput(int mode, int timeout, int min, int max, int keyIndex,
                                                  ByteView random, ByteView title) {
    sendBuilt(myHandData_.Get_Userinput(mode, timeout, min, max, keyIndex, random, title), "Get_Userinput");
}
void ItavoCommunicationManagerBase::Request_ExtConOper(int ctrl, ByteView random, ByteView cash, ByteView appendData,
                                                       int time) {
    sendBuilt(myHandData_.Request_ExtConOper(ctrl, random, cash, appendData, time), "Request_ExtConOper");
}
void ItavoCommunicationManagerBase::Request_ExtCtrlConOper(int mode, int pinKeyIndex, int desKeyIndex, int macKeyIndex,
                                                           int ctrlMode, ByteView random, ByteView cash,
                                                           ByteView appendData, int time) {
    sendBuilt(myHandData_.Request_ExtCtrlConOper(mode, pinKeyIndex, desKeyIndex, macKeyIndex, ctrlMode, random, cash,
                                                 appendData, time),
              "Request_ExtCtrlConOper");
}

void ItavoCommunicationManagerBase::stat_EmvSwiper(int mode, int pinKeyIndex, int desKeyIndex, int macKeyIndex,
                                                   ByteView ctrlMode, ByteView random, ByteView cash,
                                                   ByteView appendData, int time, const Transactioninfo& info) {
    if (logging()) platform::log::info(kLog) << "蓝牙调用ic卡交易函数";
    commands_.stat_EmvSwiper(mode, pinKeyIndex, desKeyIndex, macKeyIndex, ctrlMode, random, cash, appendData, time,
                             info);
}

void ItavoCommunicationManagerBase::stat_EmvSwiper(int mode, int pinKeyIndex, int desKeyIndex, int macKeyIndex,
                                                   ByteView ctrlMode, ByteView titleInPutCard, ByteView titleInPutPwd,
                                                   ByteView random, ByteView cash, ByteView appendData, int time,
                                                   const Transactioninfo& info) {
    CommandBuilder builder(state_);
    auto payload = builder.stat_EmvSwiper(mode, pinKeyIndex, desKeyIndex, macKeyIndex, ctrlMode, titleInPutCard,
                                          titleInPutPwd, random, cash, appendData, time, info);
    sendBuilt(payload ? bytesToHex(*payload) : std::string(), "stat_EmvSwiper");
}

void ItavoCommunicationManagerBase::Request_ThroughOrders(int a, int ordersIndex, ByteView orders, int timeout) {
    commands_.Request_ThroughOrders(a, ordersIndex, orders, timeout);
}
void ItavoCommunicationManagerBase::Request_GetCardNo(int timeout) { commands_.Request_GetCardNo(timeout); }
void ItavoCommunicationManagerBase::Request_GetTrackPlaintext(int timeout) {
    commands_.Request_GetTrackPlaintext(timeout);
}

void ItavoCommunicationManagerBase::Request_Exit() {
    // The count rises by one on each call, and the new value is built into the test frame.
    const int count = ++tCount_;
    mySendData(bytesToHex(CommandBuilder::Request_ExitTestFrame(count)));
    // The two frames go out back to back. The second one's time-out replaces the first one's, so
    // only the second can report a time-out.
    mySendData("000907040000");
}

void ItavoCommunicationManagerBase::Request_BatLevel() { commands_.Request_BatLevel(); }
void ItavoCommunicationManagerBase::Request_ReTrans() { commands_.Request_ReTrans(); }
void ItavoCommunicationManagerBase::getTerminalType() { commands_.getTerminalType(); }

void ItavoCommunicationManagerBase::UpdateTerminalParameters(int a, int pageNum, ByteView data, int time) {
    CommandBuilder builder(state_);
    auto payload = builder.UpdateTerminalParameters(a, pageNum, data, time);
    const std::string hex = payload ? bytesToHex(*payload) : std::string();
    logPayload("UpdateTerminalParameters", hex);
    sendBuilt(hex, "UpdateTerminalParameters");
}

void ItavoCommunicationManagerBase::publickeyRepair() { commands_.publickeyRepair(); }

void ItavoCommunicationManagerBase::secondIssuance(ByteView tag, ByteView data, int time) {
    commands_.secondIssuance(tag, data, time);
}

void ItavoCommunicationManagerBase::Request_ReNewTMK(ByteView mainKey, int time) {
    CommandBuilder builder(state_);
    auto payload = builder.Request_ReNewTMK(mainKey, time);
    const std::string hex = payload ? bytesToHex(*payload) : std::string();
    logPayload("Request_ReNewTMK", hex);
    sendBuilt(hex, "Request_ReNewTMK");
}

void ItavoCommunicationManagerBase::Request_ReNewTMK2(const std::vector<int>& indexes,
                                                      const std::vector<std::string>& keys, int time) {
    // A count mismatch is only logged; the builder still gets both lists.
    if (indexes.size() != keys.size() && logging()) platform::log::info(kLog) << "索引和数据个数不对应！";
    CommandBuilder builder(state_);
    auto payload = builder.Request_ReNewTMK2(indexes, keys, time);
    sendBuilt(payload ? bytesToHex(*payload) : std::string(), "Request_ReNewTMK2");
}

void ItavoCommunicationManagerBase::Request_ReNewTMK3(ByteView data, int time) {
    CommandBuilder builder(state_);
    auto payload = builder.Request_ReNewTMK3(data, time);
    const std::string hex = payload ? bytesToHex(*payload) : std::string();
    logPayload("Request_ReNewTMK3", hex);
    sendBuilt(hex, "Request_ReNewTMK3");
}

void ItavoCommunicationManagerBase::Request_SetDateTime(ByteView dateTime, int timeout) {
    commands_.Request_SetDateTime(dateTime, timeout);
}
void ItavoCommunicationManagerBase::Request_GetDateTime() { commands_.Request_GetDateTime(); }
void ItavoCommunicationManagerBase::Request_SaveDataToDevice(ByteView data, int timeout) {
    commands_.Request_SaveDataToDevice(data, timeout);
}
void ItavoCommunicationManagerBase::Request_GetDataFromDevice(int n) { commands_.Request_GetDataFromDevice(n); }
void ItavoCommunicationManagerBase::Request_GetDataFromDevice1(const std::vector<int>& items) {
    commands_.Request_GetDataFromDevice1(items);
}
void ItavoCommunicationManagerBase::Request_FlowNumber() { commands_.Request_FlowNumber(); }
void ItavoCommunicationManagerBase::saveData(ByteView data, int timeout) { commands_.saveData(data, timeout); }
void ItavoCommunicationManagerBase::Request_PrtState() { commands_.Request_PrtState(); }
void ItavoCommunicationManagerBase::Request_PrtData(int page, int totalPackage, int count, ByteView data) {
    sendBuilt(myHandData_.Request_PrtData(page, totalPackage, count, data), "Request_PrtData");
}

int ItavoCommunicationManagerBase::rmPrint2(const std::vector<std::string>& lines, int copies) {
    // The audio session's packaging and first send, over this session's state and link.
    const int result = commands_.rmPrint2(lines, copies);
    // The print-list size and PCnt are logged only when packaging returned 0.
    if (result == 0 && logging())
        platform::log::info(kLog) << "（prtList1 count）ss info->" << state_.prtList.size() << ", count ->"
                                  << state_.PCnt;
    return result;
}

void ItavoCommunicationManagerBase::display(std::string_view text, int timer) {
    sendBuilt(myHandData_.display(text, timer), "display");
}

// --- Answer helpers

int ItavoCommunicationManagerBase::GetEnPinData(ByteView answer, std::span<std::uint8_t> pin) const {
    return myHandData_.GetEnPinData(answer, pin);
}

bool ItavoCommunicationManagerBase::GetExtKsnRetData(std::array<std::uint8_t, 8>& ksn,
                                                     std::array<std::uint8_t, 10>& hardNo) const {
    // Reads the last answer stored by answerArrived, under the same lock that guards its writes.
    std::lock_guard lock(mutex_);
    return itavo::GetExtKsnRetData(retdata_, ksn, hardNo);
}

std::string ItavoCommunicationManagerBase::GetKsnRetData() const {
    std::lock_guard lock(mutex_);
    return itavo::GetKsnRetData(retdata_, static_cast<int>(retdata_.size()));
}

Bytes ItavoCommunicationManagerBase::SetNullToRetData() {
    // Clears retdata_ in place under mutex_, and returns the cleared contents.
    std::lock_guard lock(mutex_);
    itavo::SetNullToRetData(retdata_);
    return retdata_;
}

}  // namespace itavo
