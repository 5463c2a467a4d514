/*
 * Drives the Nolvar MX-series audio reader. create wires the driver, a link-wide Forwarder and the
 * Giko plug helper, and initializeAudioDriver connects and reports the kind. startWithData hands
 * one read to a global-queue worker, which opens the card reader once. A swipe is reported at
 * once, while a chip card goes to an EMV controller whose per-read Forwarder carries its events
 * back. Every path that ends a read without a card goes through endWithoutCard. The read counter
 * and open flag under mutex_ ensure that only the latest, still-open read reports -1.
 */
#include "readers/NVICCard.h"

#include "platform/core/Queue.h"
#include "platform/log/Log.h"
#include "platform/text/DateFormat.h"
#include "platform/text/Decimal.h"
#include "platform/text/Hex.h"
#include "readers/Log.h"
#include "readers/ReadInput.h"
#include "sdk/mx/device/NVMXCardReader.h"
#include "sdk/mx/device/NVMXEmvModule.h"
#include "sdk/mx/device/NVMXSeriesDriver.h"
#include "sdk/mx/device/NVModule.h"
#include "sdk/mx/device/NVSimpleEmvTransController.h"
#include "sdk/mx/device/NVSwipeResult.h"
#include "sdk/mx/device/TrackEncryption.h"
#include "sdk/mx/link/NVAudioPortConnector.h"
#include "sdk/mx/link/NVAudioPortHelper.h"
#include "sdk/mx/model/NVISOUtils.h"

namespace readers {

namespace log = platform::log;

// Stands in for the adapter where the SDK keeps a listener: the device's closed and launch
// events and the EMV controller's events reach the adapter while it lives and is attached.
// One forwarder serves the link; each chip read has its own, which also ends that read when the
// transaction ends without its online request.
class NVICCard::Forwarder final : public mx::NVDeviceEventListener, public mx::NVEmvControllerListener {
  public:
    // A read of 0 marks the link forwarder. Reads are numbered from 1, so endWithoutCard(0) never
    // matches any read.
    explicit Forwarder(std::weak_ptr<NVICCard> adapter, std::uint64_t read = 0)
        : adapter_(std::move(adapter)), read_(read) {}

    void onEvent(const mx::EventPtr& event) override {
        if (auto a = attached()) a->onEvent(event);
    }
    void onRequestSelectApplication(const Controller& c, const std::any& x, const mx::ErrorPtr& e) override {
        if (auto a = attached()) a->onRequestSelectApplication(c, x, e);
    }
    void onRequestTransferConfirm(const Controller& c, const std::any& x, const mx::ErrorPtr& e) override {
        if (auto a = attached()) a->onRequestTransferConfirm(c, x, e);
    }
    void onRequestPinEntry(const Controller& c, const std::any& x, const mx::ErrorPtr& e) override {
        if (auto a = attached()) a->onRequestPinEntry(c, x, e);
    }
    void onRequestOnline(const Controller& c, const TransInfo& x, const mx::ErrorPtr& e) override {
        // The adapter tries to report the record first. If it does, report has already closed the
        // read and this end is ignored; otherwise the read ends with -1.
        if (auto a = attached()) {
            a->onRequestOnline(c, x, e);
            a->endWithoutCard(read_);  // a block that gave no record
        }
    }
    void onEmvFinished(bool ok, const TransInfo& x, const mx::ErrorPtr& e) override {
        if (auto a = attached()) {
            a->onEmvFinished(ok, x, e);
            a->endWithoutCard(read_);
        }
    }
    void onFallback(const TransInfo& x, const mx::ErrorPtr& e) override {
        if (auto a = attached()) {
            a->onFallback(x, e);
            a->endWithoutCard(read_);
        }
    }
    void onError(const Controller& c, const mx::ErrorPtr& e) override {
        if (auto a = attached()) {
            a->onError(c, e);
            a->endWithoutCard(read_);
        }
    }

  private:
    // Events reach only a live, attached adapter. Once it is detached, SDK callbacks fall silent
    // even though the SDK still holds the forwarder.
    std::shared_ptr<NVICCard> attached() const {
        auto a = adapter_.lock();
        return a && !a->isDetached() ? a : nullptr;
    }
    std::weak_ptr<NVICCard> adapter_;
    std::uint64_t read_;
};

namespace {

void show(std::string_view line) { log::info(kLogModule) << line; }

}  // namespace

// Each sensitive piece goes through its log helper (cardNumber, secret, track) rather than as
// plain text. The random, terminal, length and MAC values go as they are.
void logNolvarIcBlock(const NolvarIcBlock& b, const std::string& cardSequenceNumber) {
    log::info(kLogModule) << "卡号明文:" << log::cardNumber(b.cardNumber);
    log::info(kLogModule) << "55域和卡号随机数:" << b.random;
    log::info(kLogModule) << "卡序列号:" << log::secret(cardSequenceNumber);
    log::info(kLogModule) << "卡有效期:" << log::secret(b.expiry);
    log::info(kLogModule) << "终端号+psam:" << b.terminal;
    log::info(kLogModule) << "55域密文长度:" << b.field55Length;
    log::info(kLogModule) << "55域密文:" << log::track(b.field55);
    log::info(kLogModule) << "MAC+MAC随机数:" << b.mac;
    log::info(kLogModule) << "卡号密文:" << log::track(b.cardCipher);
}

// --- Creation

NVICCard::NVICCard(std::shared_ptr<PosResponse> delegate, std::shared_ptr<mx::NVDeviceDriver> driver)
    : Pos(std::move(delegate)), driver_(std::move(driver)) {}

std::shared_ptr<NVICCard> NVICCard::create(std::shared_ptr<PosResponse> delegate,
                                           std::shared_ptr<mx::NVDeviceDriver> driver) {
    // When no driver is given, a fresh MX-series driver is used.
    if (!driver) driver = std::make_shared<mx::NVMXSeriesDriver>();
    std::shared_ptr<NVICCard> adapter(new NVICCard(std::move(delegate), std::move(driver)));
    // The Forwarder holds the adapter weakly, so the SDK's references do not keep the adapter
    // alive.
    adapter->forwarder_ = std::make_shared<Forwarder>(adapter);
    adapter->gikoAudioHelper_ = GikoAudioHelper::registerGikoAudioPortListener(adapter);
    adapter->va11Controller_ = VA11Controller::getInstance();
    adapter->gikoAudioHelper_->setDeviceType(1);
    return adapter;
}

NVICCard::~NVICCard() {
    // Uses the raw pointer because no shared pointer to this adapter exists during destruction.
    if (gikoAudioHelper_) gikoAudioHelper_->leave(this);
}

std::shared_ptr<mx::NVDevice> NVICCard::device() const {
    std::lock_guard lock(mutex_);
    return device_;
}

// --- Connection

bool NVICCard::initializeAudioDriver() {
    mx::ErrorPtr error;
    auto connected = driver_->connectWithConnParams(mx::NVAudioPortV100ConnParams(), forwarder_, forwarder_, &error);
    // A device returned together with an error is not kept: device_ becomes null.
    const bool ok = connected && !error;
    if (!ok) {
        log::info(kLogModule) << "device error " << (error ? error->domain() : std::string("(null)"));
        connected.reset();
    }
    std::shared_ptr<mx::NVDevice> old;
    {
        std::lock_guard lock(mutex_);
        // Swapped under the lock so device() sees either the old link or the new one. The old link
        // is destroyed outside the lock, unless the driver handed back the same device.
        old = std::exchange(device_, connected);
    }
    if (old && old != connected) old->destroy();
    // Detached meanwhile: the new link has no one to serve.
    if (isDetached() && connected) {
        // In this case the connect returns false and no kind is reported, even though the link
        // came up.
        close();
        return false;
    }
    // The delegate hears kind 16 or -1 on the connecting thread.
    if (auto d = posDelegate()) d->onDeviceKind(ok ? kKind : -1);
    log::info(kLogModule) << "Audio device instance " << (ok ? "connected" : "(null)");
    return ok;
}

bool NVICCard::hasHeadset() { return mx::NVAudioPortHelper::isDevicePresent(); }

void NVICCard::stop() {
    // A cancelled openCardReader comes back without swipe data, so the blocked read then ends
    // through endWithoutCard.
    if (auto d = device()) d->reset();
}

void NVICCard::close() {
    std::shared_ptr<mx::NVDevice> d;
    std::shared_ptr<mx::NVSimpleEmvTransController> c;
    {
        std::lock_guard lock(mutex_);
        d = device_;
        // The controller is taken out and released, so a later read installs its own.
        c = std::move(controller_);
    }
    if (d) d->destroy();
}

void NVICCard::detach() {
    // Pos::detach runs first so that isDetached already holds while the link closes. Forwarder
    // callbacks arriving during close are then dropped.
    Pos::detach();
    if (gikoAudioHelper_) gikoAudioHelper_->leave(this);
    close();
}

// --- Card read

platform::Bytes NVICCard::timeBytes() {
    // The 12 digits of yyMMddHHmmss pack into 6 bytes; a failed conversion sends an empty time.
    return mx::NVISOUtils::hexStr2Data(platform::text::formatDate("yyMMddHHmmss")).value_or(platform::Bytes{});
}

void NVICCard::startWithData(const PosStartData& data) {
    // The worker holds a shared pointer, so the adapter outlives the blocking read even if the
    // manager drops it.
    auto self = shared_from_this();
    platform::GlobalQueue::async([self, data] { self->read(data); });
}

void NVICCard::read(const PosStartData& data) {
    show("---------请刷卡---------");
    std::uint64_t read;
    {
        std::lock_guard lock(mutex_);
        // Each read takes a new number. A late end from an older read no longer matches reads_ and
        // stays silent.
        read = ++reads_;
        readOpen_ = true;
    }
    auto d = device();
    // Early failures still end through endWithoutCard, so the screen hears -1 rather than waiting.
    if (!d || isDetached()) return endWithoutCard(read);
    auto cardReader =
        std::dynamic_pointer_cast<mx::NVMXCardReader>(d->standardModuleWithModuleType(mx::kModuleCardReader));
    if (!cardReader) return endWithoutCard(read);

    // The serial is kept to its six digits (three bytes); an order id that is not hex text
    // sends no flow id.
    const platform::Bytes random = randomFromSerial(data.transLogNo);
    const platform::Bytes append = mx::NVISOUtils::hexStr2Data(data.orderId).value_or(platform::Bytes{});
    log::info(kLogModule) << "流水号:" << log::hex(random) << ",订单号:" << log::hex(append);

    // Blocks this worker for up to kReadTimeoutSeconds. The result's module types are matched
    // below: 4 for a swipe, 5 for a chip card.
    auto result = cardReader->openCardReader({4, 5}, {2, 4}, 255, mx::NVTrackEncryptAlgorithm_BY_TORVANE_MODEL,
                                             mx::NVWorkingKey(1), timeBytes(), random, append, kReadTimeoutSeconds);
    // The reader's time-out, a cancel, a reader error, a contactless card: the read is over.
    if (!result || result->rsltType() != mx::kSwipeResultData || result->moduleTypes().empty())
        return endWithoutCard(read);
    // Only the first module type decides; anything other than 4 or 5 ends the read.
    const std::int32_t kind = result->moduleTypes().front();
    if (kind == 4) {
        if (auto model = swipeRecord(*result))
            report(std::move(*model));
        else
            endWithoutCard(read);
        return;
    }
    if (kind != 5) return endWithoutCard(read);

    show("---------正在读取IC卡---------");
    auto emv = std::dynamic_pointer_cast<mx::NVMXEmvModule>(d->standardModuleWithModuleType(mx::kModuleEmv));
    if (!emv || isDetached()) return endWithoutCard(read);
    // A per-read Forwarder tagged with this read's number, so the end of its transaction ends this
    // read and no newer one.
    auto controller = emv->emvTransControllerWithListener(std::make_shared<Forwarder>(weak_from_this(), read));
    {
        std::lock_guard lock(mutex_);
        // Kept so that close can release it.
        controller_ = controller;
    }
    // The chip card certifies the order's amount; a balance enquiry (and a read without an
    // amount) certifies 0.
    const std::int64_t fen = data.amountFen.value_or(0);
    log::info(kLogModule) << "IC卡交易金额(分):" << static_cast<long long>(fen);
    controller->startEmvWithAmount(platform::text::Decimal(fen, 2), platform::text::Decimal::fromInt(0), true);
}

std::optional<CardInfoModel> NVICCard::swipeRecord(const mx::NVMX11SwipeResult& result) {
    // The check is repeated so the function also stands alone: only swipe data whose first module
    // is 4 yields a record.
    if (result.rsltType() != mx::kSwipeResultData || result.moduleTypes().empty() || result.moduleTypes().front() != 4)
        return std::nullopt;
    NolvarSwipe swipe{result.ksn(),     result.secondTrackData(), result.thirdTrackData(),
                      result.extInfo(), result.acctId(),          result.validDate()};
    CardInfoModel model = assembleNolvarSwipe(swipe);
    // An absent KSN is logged as empty text.
    const std::string k = swipe.ksn ? platform::text::toHex(*swipe.ksn) : std::string();
    log::info(kLogModule) << "随机数:" << model.random;
    log::info(kLogModule) << "MAC:" << model.mac;
    log::info(kLogModule) << "磁条卡卡号:" << log::cardNumber(swipe.acctId.value_or(""));
    log::info(kLogModule) << "卡有效期:" << log::secret(swipe.validDate.value_or(""));
    log::info(kLogModule) << "终端号+psam:" << k << model.psamNO;
    log::info(kLogModule) << "二三磁道:" << log::track(model.track);
    return model;
}

std::optional<CardInfoModel> NVICCard::onlineRecord(const mx::NVEmvTransInfo& context) {
    // With no encrypted block nothing is reported, and the Forwarder then ends the read with -1.
    if (!context.encrypt_data) {
        show("联机请求没有卡数据");
        return std::nullopt;
    }
    auto block = cutNolvarIcBlock(*context.encrypt_data);
    // A block shorter than its layout yields nothing, so no partial record ever reaches the
    // delegate.
    if (!block) {
        log::warning(kLogModule) << "加密卡数据不完整 (" << static_cast<long long>(context.encrypt_data->size())
                                 << " bytes): no card data reported";
        return std::nullopt;
    }
    const std::string sequence = context.cardSequenceNumber.value_or("");
    logNolvarIcBlock(*block, sequence);
    return assembleNolvarIc(*block, sequence);
}

void NVICCard::onRequestOnline(const Controller&, const TransInfo& context, const mx::ErrorPtr&) {
    // An empty context reports nothing; the read still ends through the Forwarder.
    if (!context) return;
    if (auto model = onlineRecord(*context)) report(std::move(*model));
}

void NVICCard::endWithoutCard(std::uint64_t read) {
    {
        std::lock_guard lock(mutex_);
        // Does nothing when a card was already reported, the read already ended, or a newer read
        // started. For example, if read 1 times out after read 2 began, reads_ is 2 and read 1
        // stays silent.
        if (!readOpen_ || read != reads_) return;
        readOpen_ = false;
    }
    show("读卡结束,没有卡数据");
    // A detached adapter still closes the read but tells nobody.
    if (isDetached()) return;
    if (auto d = posDelegate()) d->onDeviceKind(-1);
}

void NVICCard::report(CardInfoModel model) {
    {
        std::lock_guard lock(mutex_);
        // Closing the read first turns the Forwarder's following endWithoutCard into a no-op.
        readOpen_ = false;
    }
    auto record = std::make_shared<CardInfoModel>(std::move(model));
    // The base class receives the record before the delegate does.
    Pos::posResponseDataWithCardInfoModel(record);
    if (auto d = posDelegate()) d->posResponseDataWithCardInfoModel(std::move(record));
}

void NVICCard::onGikoWaitingForCardSwipe() { show("请刷卡"); }

void NVICCard::onGikoCardSwipeDetected() { show("正在刷卡"); }

}  // namespace readers
