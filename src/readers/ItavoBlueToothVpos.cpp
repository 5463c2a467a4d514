#include "readers/ItavoBlueToothVpos.h"

#include <deque>
#include <future>

#include "platform/core/Queue.h"
#include "platform/core/RunLoop.h"
#include "platform/device/Sounds.h"
#include "platform/log/Log.h"
#include "platform/store/UserDefaults.h"
#include "readers/CardData.h"
#include "readers/Identification.h"
#include "readers/Log.h"
#include "readers/PosManager.h"
#include "readers/ReadInput.h"
#include "sdk/itavo/HexCodec.h"
#include "sdk/itavo/ItavoCommunicationManagerBase.h"
#include "sdk/itavo/SwiperResult.h"
#include "sdk/itavo/Transactioninfo.h"

namespace readers {
namespace {

namespace log = platform::log;

itavo::ByteView bytesOf(const std::string& text) {
    return itavo::ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Runs `task` on the main thread and waits for it (at once when called there).
void onMainAndWait(const std::function<void()>& task) {
    if (platform::RunLoop::isMainThread()) {
        task();
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    platform::postMain([task, done] {
        task();
        done->set_value();
    });
    finished.wait();
}

// The link attempts of every BLE adapter, one after the other on one worker: an open holds the
// thread it runs on until the link is up or given up (three attempts of up to 16 s each), and
// the session has one link. The worker's run loop turns while an open waits; a request that
// arrives meanwhile waits in `pending` for the open under way to end, rather than running
// inside it.
class LinkWorker {
  public:
    using Attempt = std::function<void()>;

    static LinkWorker& shared() {
        static auto* worker = new LinkWorker();  // never destroyed: an open may outlive exit's start
        return *worker;
    }

    void request(Attempt attempt) {
        {
            std::lock_guard lock(mutex_);
            pending_.push_back(std::move(attempt));
        }
        queue_.async([this] { runPending(); });
    }

  private:
    LinkWorker() : queue_("itavo.ble.link") {}

    void runPending() {
        {
            std::lock_guard lock(mutex_);
            if (running_) return;  // run from inside an open's wait: that open's turn comes first
            running_ = true;
        }
        while (true) {
            Attempt next;
            {
                std::lock_guard lock(mutex_);
                if (pending_.empty()) {
                    running_ = false;
                    return;
                }
                next = std::move(pending_.front());
                pending_.pop_front();
            }
            next();
        }
    }

    platform::SerialQueue queue_;
    std::mutex mutex_;
    std::deque<Attempt> pending_;
    bool running_ = false;
};

}  // namespace

std::shared_ptr<ItavoBlueToothVpos> ItavoBlueToothVpos::create(std::shared_ptr<PosResponse> delegate, Options options) {
    std::shared_ptr<ItavoBlueToothVpos> adapter(new ItavoBlueToothVpos(std::move(delegate), std::move(options)));
    adapter->initIRonSDK();
    std::weak_ptr<ItavoBlueToothVpos> weak = adapter;
    auto token = platform::events::NotificationCenter::defaultCenter().addObserver(
        kCloseBluetooth, [weak](const platform::events::Notification&) {
            if (auto self = weak.lock()) self->closeBlue();
        });
    std::lock_guard lock(adapter->mutex_);
    if (!adapter->isDetached()) adapter->closeToken_ = std::move(token);
    return adapter;
}

ItavoBlueToothVpos::ItavoBlueToothVpos(std::shared_ptr<PosResponse> delegate, Options options)
    : ItavoAudioPos(std::move(delegate)), options_(std::move(options)) {}

std::shared_ptr<ItavoBlueToothVpos> ItavoBlueToothVpos::self() {
    return std::static_pointer_cast<ItavoBlueToothVpos>(shared_from_this());
}

void ItavoBlueToothVpos::initIRonSDK() {
    itavo::vcom& session = takeSession();
    session.setCommmunicatinMode(1);
    onMainAndWait([this] { initBlueTooth(); });
}

void ItavoBlueToothVpos::initBlueTooth() {
    if (!cmManager_) {
        cmManager_ = options_.session ? options_.session
                                      : itavo::ItavoCommunicationManagerBase::getInstance().shared_from_this();
    }
    cmManager_->setDeviceKind(kOwnReaderKind);
    cmManager_->setCommunication(std::weak_ptr<itavo::CommunicationCallBack>(self()));
    cmManager_->setDebug(1);
    {
        std::lock_guard lock(mutex_);
        arrBTDevice_.clear();
        searching_ = true;
        searchedSerial_ = platform::store::UserDefaults::standard().stringForKey(kSerialNumberKey);
    }
    (void)cmManager_->searchDevices(std::weak_ptr<itavo::DeviceSearchListener>(self()), kSearchTimeoutMs);
}

std::vector<std::map<std::string, std::string>> ItavoBlueToothVpos::arrBTDevice() const {
    std::lock_guard lock(mutex_);
    return arrBTDevice_;
}

void ItavoBlueToothVpos::post(const char* name, nlohmann::ordered_json userInfo) {
    if (isDetached()) return;
    platform::events::NotificationCenter::defaultCenter().post(name, {}, std::move(userInfo));
}

// --- The search

void ItavoBlueToothVpos::discoverBLeDevice(const std::map<std::string, std::string>& device) {
    // A result that arrives once the search is over (the bound reader found, or its time up)
    // changes nothing.
    if (isDetached() || !searching()) return;
    const auto key = device.find("mainKey");
    const std::string identifier = key == device.end() ? std::string() : key->second;
    const auto named = device.find(identifier);
    const std::string name = named == device.end() ? std::string() : named->second;
    log::info(kLogModule) << "device is " << identifier << " " << name << " deviceKind " << cmManager_->getDeviceKind();
    const auto serial = platform::store::UserDefaults::standard().stringForKey(kSerialNumberKey);
    log::info(kLogModule) << "***** bdm ******* " << serial.value_or("(null)");

    std::optional<std::string> searched;
    {
        std::lock_guard lock(mutex_);
        searched = searchedSerial_;
    }
    if (serial != searched) {
        // The merchant bound or chose another reader since the search began: the reader it
        // looks for is no longer the one used, and the one used now may be of another family.
        log::info(kLogModule) << "the bound reader changed during the search: it ends";
        endSearch();
        return;
    }
    // Only an Itavo reader can take this session's link: a reader of another family that
    // advertises the bound serial is not linked to.
    if (searched && isItavoSerial(*searched) && !identifier.empty() && name == *searched) {
        {
            std::lock_guard lock(mutex_);
            arrBTDevice_.push_back(device);
            // The bound reader is found: what the search reports from now on changes nothing.
            searching_ = false;
        }
        openLink(identifier);
        return;
    }
    std::lock_guard lock(mutex_);
    arrBTDevice_.clear();
}

void ItavoBlueToothVpos::openLink(const std::string& identifier) {
    // The open holds its thread until the link is up or given up: it runs on the link worker,
    // never on the thread that reported the reader (the main thread, which keeps answering).
    // An adapter let go of gives its open up: one still waiting for its turn is dropped, and
    // one under way stops (detach) rather than holding the worker, and with it every newer
    // adapter's open, for up to three attempts.
    // The same holds once the reader it was found for is no longer the bound one: the open is
    // for a reader the merchant has just replaced.
    std::weak_ptr<ItavoBlueToothVpos> weak = self();
    auto session = cmManager_;
    LinkWorker::shared().request([weak, session, identifier] {
        auto givenUp = [weak] {
            auto adapter = weak.lock();
            return !adapter || adapter->isDetached() || !adapter->searchIsForBoundReader();
        };
        const int opened = givenUp() ? -1 : session->openDevice(identifier, weak, kOpenTimeoutMs, givenUp);
        auto adapter = weak.lock();
        const OpenedLink taken = adapter ? adapter->keepOpenedLink(opened) : OpenedLink::letGo;
        if (taken == OpenedLink::kept) {
            adapter->linkOpenEnded(opened);
            return;
        }
        // Nobody waits for this link any more, or it is not the bound reader's: a link that came
        // up is let go, so that the reader advertises again for the next search.
        // Either way the close is told to this adapter alone (which, let go of, hears nothing):
        // told to an adapter that replaced it, it would reset the mode of the audio session they
        // share.
        if (taken == OpenedLink::letGo) {
            // The session forgets this adapter (the open named it there again) as the link goes.
            if (adapter) adapter->leaveSession();
            if (opened == 0) session->closeDeviceTelling(weak);
            return;
        }
        if (opened == 0) session->closeDeviceTelling(weak);
        adapter->endAsFoundNothing();
    });
}

ItavoBlueToothVpos::OpenedLink ItavoBlueToothVpos::keepOpenedLink(int opened) {
    // Read after the open ended, before the lock (the read takes it): a change of the bound
    // reader that came during the open, too late to give it up, is seen here.
    const bool forBoundReader = searchIsForBoundReader();
    // Whether the adapter was let go of is decided under the lock detach() takes the link
    // under: either detach finds the link marked and closes it, or this finds the adapter
    // detached and leaves it to the caller.
    std::lock_guard lock(mutex_);
    if (isDetached()) return OpenedLink::letGo;
    if (!forBoundReader) return OpenedLink::notBound;
    if (opened == 0) linkOpened_ = true;
    return OpenedLink::kept;
}

void ItavoBlueToothVpos::endAsFoundNothing() {
    log::info(kLogModule) << "the bound reader changed while its link was opened: the search found nothing";
    {
        std::lock_guard lock(mutex_);
        arrBTDevice_.clear();
        searching_ = false;
    }
    completeSearch();
}

void ItavoBlueToothVpos::linkOpenEnded(int opened) {
    if (opened != 0) {
        post(kCloseHUD);
        logLine("蓝牙连接失败");
    } else {
        platform::device::Sounds::playSystemSound(kLinkSound);
        log::info(kLogModule) << "link " << (cmManager_->isConnected() ? "up" : "down");
        post(kStartSwipe);
    }
    // The search that found the reader ended as its open began. Whatever search the session
    // runs now is another adapter's, begun on the main thread since: it goes on.
}

bool ItavoBlueToothVpos::searching() const {
    std::lock_guard lock(mutex_);
    return searching_;
}

bool ItavoBlueToothVpos::isItavoSerial(const std::string& serial) {
    return serial.starts_with(PosManager::kItavoSerialPrefix);
}

bool ItavoBlueToothVpos::searchIsForBoundReader() const {
    const auto serial = platform::store::UserDefaults::standard().stringForKey(kSerialNumberKey);
    std::lock_guard lock(mutex_);
    return serial == searchedSerial_;
}

void ItavoBlueToothVpos::boundReaderChanged() {
    if (isDetached() || searchIsForBoundReader()) return;
    if (searching()) {
        log::info(kLogModule) << "another reader is bound: the search for the one bound before ends";
        endSearch();
        return;
    }
    // The reader bound before was found, and its link may be opening (or waiting for its turn
    // to): that open is given up at once, and ends as a search that found nothing. A link that
    // is up already stays; no open names this adapter then.
    if (cmManager_) cmManager_->cancelOpen(this);
}

void ItavoBlueToothVpos::endSearch() {
    if (!searching()) return;
    completeSearch();
}

void ItavoBlueToothVpos::completeSearch() {
    // The session runs one search and tells its end to the adapter whose search it is. When a
    // newer adapter's search holds the session, that one goes on and only this one ends.
    if (!cmManager_ || !cmManager_->stopSearchingFor(this)) discoverComplete();
}

void ItavoBlueToothVpos::discoverComplete() {
    std::size_t found;
    {
        std::lock_guard lock(mutex_);
        searching_ = false;
        found = arrBTDevice_.size();
    }
    if (found == 0) {
        sendDeviceType(-1);
        logLine("蓝牙未搜索到,发消息提示框");
    } else {
        log::info(kLogModule) << "found " << found;
    }
    logLine("蓝牙搜索结束");
}

// --- Reads

bool ItavoBlueToothVpos::readcard(int, const PosStartData& data) {
    if (auto* v = mVcom()) v->StopRec();
    log::info(kLogModule) << "orderId " << data.orderId;
    const ReadInput input = readInput(data);
    static const itavo::Bytes kControl = itavo::hexToBytes("83030000");
    cmManager_->stat_EmvSwiper(1, 1, 1, 1, kControl, input.random, bytesOf(input.cash), input.appendData, 30,
                               itavo::Transactioninfo());
    if (auto* v = mVcom()) v->StartRec();
    logLine("---------请刷卡---------");
    return true;
}

bool ItavoBlueToothVpos::deviceFindWith(const itavo::SwiperResult& res) {
    const Identification found = identifyAudioIC(res);
    if (found.kind) sendDeviceType(*found.kind);
    return found.identifies;
}

void ItavoBlueToothVpos::onDecodeCompleted(const std::string& formatID, const std::string& ksn,
                                           const std::string& encTracks, int track1Length, int track2Length,
                                           int track3Length, const std::string& randomNumber,
                                           const std::string& cardNumber, const std::string& pan,
                                           const std::string& expiryDate, const std::string& cardHolderName,
                                           const std::string& mac, const std::string& qtPlayReadBuf, int cardType,
                                           const std::string& cardserial, const std::string& emvDataInfo,
                                           const std::string& cvmData) {
    // The 17 values in one line; card numbers masked, the rest of the card by size only.
    log::info(kLogModule) << formatID << " " << ksn << " " << log::track(encTracks) << " " << track1Length << " "
                          << track2Length << " " << track3Length << " " << randomNumber << " "
                          << log::cardNumber(cardNumber) << " " << log::cardNumber(pan) << " "
                          << log::secret(expiryDate) << " " << log::secret(cardHolderName) << " " << mac << " "
                          << log::track(qtPlayReadBuf) << " " << cardType << " " << log::secret(cardserial) << " "
                          << log::track(emvDataInfo) << " " << log::track(cvmData);
    reportDecoded({ksn, encTracks, track1Length, track2Length, track3Length, randomNumber, cardNumber, expiryDate, mac,
                   cardserial, emvDataInfo},
                  cardNumber);
}

void ItavoBlueToothVpos::dataArrive(itavo::SwiperResult* res, int status) {
    if (status != 0 || !res) return;
    if (deviceFindWith(*res)) return;
    // The record's card number is its hex text: the plain one comes from the record itself.
    const DecodedRead read = decodedReadFromRecord(*res);
    log::info(kLogModule) << "raw card answer: " << read.ksn << " " << log::track(read.encTracks) << " "
                          << read.track2Length << " " << read.track3Length << " " << read.randomNumber << " "
                          << log::track(read.cardNumber) << " " << log::secret(read.expiryDate) << " " << read.mac
                          << " " << log::secret(read.cardserial) << " " << log::track(read.emvDataInfo);
    reportDecoded(read, plainCardNumberOfRecord(*res));
}

void ItavoBlueToothVpos::reportDecoded(const DecodedRead& read, const std::string& plainNumber) {
    if (read.encTracks.empty()) {
        report(nullptr);
        return;
    }
    auto model = std::make_shared<CardInfoModel>(assembleFF00(read));
    model->cardNum = plainNumber;
    log::info(kLogModule) << "=====>> cardInfo=====>" << model->cardInfo.substr(0, 8) << " "
                          << log::track(model->cardInfo);
    report(std::move(model));
}

// --- Link and session reports

void ItavoBlueToothVpos::onTimeout() {
    logLine("刷卡器连接超时");
    post(kCloseHUD, {{"pipiTimeOut", "超时"}});
    sendDeviceType(-1);
}

void ItavoBlueToothVpos::onError(int code, const std::string& message) {
    log::info(kLogModule) << "err :" << code << ", " << message;
}

void ItavoBlueToothVpos::onDeviceKind(int kind) {
    sendDeviceType(kind);
    post(kCloseHUD, {{PosManager::kPipiNo, PosManager::kNoMatchingReader}});
    log::info(kLogModule) << "device kind " << kind;
}

void ItavoBlueToothVpos::onGetKsnAndVersionCompleted(const std::vector<std::string>& ksnAndVersion) {
    std::string joined;
    for (const auto& part : ksnAndVersion) joined += "\n" + part;
    log::info(kLogModule) << "ksn & verson " << joined;
}

void ItavoBlueToothVpos::onWaitingForCardSwipe() { logLine("可以进行刷卡动作"); }

void ItavoBlueToothVpos::closeOk() {
    if (isDetached()) return;  // the audio session is the adapter's that replaced this one
    if (auto* v = mVcom()) v->setCommmunicatinMode(0);
    logLine("关闭了蓝牙");
}

void ItavoBlueToothVpos::closeBlue() {
    logLine("准备关闭蓝牙");
    {
        std::lock_guard lock(mutex_);
        linkOpened_ = false;
    }
    if (cmManager_) cmManager_->closeDevice();
    if (options_.resetBlue)
        options_.resetBlue();
    else
        PosManager::getInstance()->ResetBlue();
    platform::events::ObserverToken gone;
    std::lock_guard lock(mutex_);
    gone = std::move(closeToken_);
}

void ItavoBlueToothVpos::closeOwnLink() {
    bool opened;
    {
        std::lock_guard lock(mutex_);
        opened = std::exchange(linkOpened_, false);
    }
    if (!opened || !cmManager_ || !cmManager_->isConnected()) return;
    logLine("准备关闭蓝牙");
    // Told to this adapter alone, whoever the session names by then: a new adapter is not told
    // of the close of a link that was not its own.
    auto me = std::static_pointer_cast<ItavoBlueToothVpos>(weak_from_this().lock());
    cmManager_->closeDeviceTelling(std::weak_ptr<itavo::CommunicationCallBack>(me));
}

void ItavoBlueToothVpos::detach() {
    ItavoAudioPos::detach();
    // Its open, if under way, is given up: the next adapter's open is not kept waiting.
    if (cmManager_) cmManager_->cancelOpen(this);
    platform::events::ObserverToken gone;
    {
        std::lock_guard lock(mutex_);
        gone = std::move(closeToken_);
    }
    gone.reset();
    // Its link goes too, the close told to this adapter alone, which hears nothing any more.
    leaveSession();
    closeOwnLink();
}

void ItavoBlueToothVpos::leaveSession() {
    // Only this adapter's own registration is withdrawn: a newer adapter may hold the slot.
    if (cmManager_ && cmManager_->communication().get() == static_cast<itavo::CommunicationCallBack*>(this))
        cmManager_->setCommunication({});
}

}  // namespace readers
