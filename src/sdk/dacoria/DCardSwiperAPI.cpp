// The driver's facade: link operations, requests and the card-reading chain, with every
// step of the driver carried out on the main thread.
#include "sdk/dacoria/DCardSwiperAPI.h"

#include "platform/core/RunLoop.h"
#include "platform/log/Log.h"
#include "platform/text/Hex.h"
#include "sdk/dacoria/DCCommon.h"
#include "sdk/dacoria/DCTextValues.h"
#include "sdk/dacoria/PinKey.h"

namespace dacoria {

std::shared_ptr<DCardSwiperAPI> DCardSwiperAPI::sharedDCEMV() {
    // The instance is built once, on the first call, with DCAPDU::Init(). Every later call returns
    // that same object, while create() builds a separate one with its own DCAPDU.
    static const std::shared_ptr<DCardSwiperAPI> shared = [] {
        std::shared_ptr<DCardSwiperAPI> api(new DCardSwiperAPI(DCAPDU::Init()));
        // setup() must run after a shared_ptr owns the object, because weak_from_this() is still
        // empty inside the constructor.
        api->setup();
        return api;
    }();
    return shared;
}

std::shared_ptr<DCardSwiperAPI> DCardSwiperAPI::create() {
    std::shared_ptr<DCardSwiperAPI> api(new DCardSwiperAPI(DCAPDU::create()));
    api->setup();
    return api;
}

DCardSwiperAPI::DCardSwiperAPI(std::shared_ptr<DCAPDU> command) : blueCommand_(std::move(command)) {}

void DCardSwiperAPI::setup() {
    intDeviceBlueState_.store(kNoLink);
    currentCardType_.store(1);
    // The command layer gets only a weak reference back, so it does not keep this facade alive.
    blueCommand_->setDelegate(weak_from_this());
}

std::shared_ptr<DCardSwiperAPIDelegate> DCardSwiperAPI::delegate() const {
    std::lock_guard lock(mutex_);
    // This is null once the client's delegate has been destroyed, so every caller checks it before
    // use.
    return delegate_.lock();
}

void DCardSwiperAPI::setDelegate(std::weak_ptr<DCardSwiperAPIDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

std::int32_t DCardSwiperAPI::TransType() const {
    std::lock_guard lock(mutex_);
    return TransType_;
}

double DCardSwiperAPI::Transmoney() const {
    std::lock_guard lock(mutex_);
    return Transmoney_;
}

std::string DCardSwiperAPI::TransLoge() const {
    std::lock_guard lock(mutex_);
    return TransLoge_;
}

std::string DCardSwiperAPI::TransOrderId() const {
    std::lock_guard lock(mutex_);
    return TransOrderId_;
}

void DCardSwiperAPI::now(std::function<void(DCAPDU&)> step) {
    // On the main thread the step runs before this call returns. On any other thread it is queued,
    // just as later() would queue it.
    if (platform::RunLoop::isMainThread()) {
        step(*blueCommand_);
        return;
    }
    later(std::move(step));
}

void DCardSwiperAPI::later(std::function<void(DCAPDU&)> step) {
    // The lambda captures the DCAPDU pointer, not this, so a queued step keeps the command layer
    // alive until it runs.
    platform::postMain([command = blueCommand_, step = std::move(step)] { step(*command); });
}

void DCardSwiperAPI::relay(std::function<void(DCardSwiperAPIDelegate&)> call) {
    // When no delegate is set, nothing is posted. The delegate is fetched again when the post
    // runs, since it may be gone by then.
    if (!delegate()) return;
    platform::postMain([self = shared_from_this(), call = std::move(call)] {
        if (auto d = self->delegate()) call(*d);
    });
}

// --- Link operations

void DCardSwiperAPI::scanBlueDevice() {
    // The state changes at once on the caller's thread, before the scan step itself runs.
    intDeviceBlueState_.store(kBusy);
    now([](DCAPDU& c) { c.ScanBluetooth(); });
}

void DCardSwiperAPI::stopScanBlueDevice() {
    intDeviceBlueState_.store(kBusy);
    now([](DCAPDU& c) { c.StopScanBluetooth(); });
}

bool DCardSwiperAPI::connectBlueDevice(const Dictionary& dictionary) {
    intDeviceBlueState_.store(kNoLink);
    now([dictionary](DCAPDU& c) { c.ConnectBluetooth(dictionary); });
    // The result is always true. The real outcome arrives later through
    // onDidConnectBluetoothDevice or onDisconnectBluetoothDevice.
    return true;
}

void DCardSwiperAPI::connectBluetoothDevice(const PeripheralRef& peripheral) {
    intDeviceBlueState_.store(kNoLink);
    now([peripheral](DCAPDU& c) { c.ConnectBluetoothDevice(peripheral); });
}

void DCardSwiperAPI::disConnect() {
    intDeviceBlueState_.store(kNoLink);
    // The link flag is cleared at once, so startPOS and getCardNumber see no link even before the
    // disconnect callback arrives.
    isConnectBlue_.store(false);
    now([](DCAPDU& c) { c.disconnectBlue(); });
}

// --- Requests

void DCardSwiperAPI::startPOS(std::string orderId, std::string transLogo, double cash, std::int32_t transactType) {
    {
        // These fields are written on the caller's thread and read by queued steps on the main
        // thread, so both sides take mutex_.
        std::lock_guard lock(mutex_);
        TransOrderId_ = std::move(orderId);
        TransLoge_ = std::move(transLogo);
        Transmoney_ = cash;
        TransType_ = transactType;
    }
    intDeviceBlueState_.store(kBusy);
    // The link is sampled now. The read state is always reset, but the device-information read
    // that starts the card chain is queued only if a link existed at call time.
    const bool linked = isConnectBlue_.load();
    // The step is always queued, even on the main thread, so it runs after the main-thread work
    // already in progress.
    later([linked](DCAPDU& c) {
        c.clearReadState();
        if (linked) c.ReadDeviceInfo();
    });
}

void DCardSwiperAPI::cancelTrade() {
    intDeviceBlueState_.store(kBusy);
    later([](DCAPDU& c) { c.resetDevice(); });
}

void DCardSwiperAPI::getDeviceInfo() {
    intDeviceBlueState_.store(kBusy);
    later([](DCAPDU& c) {
        // Both calls sit in one step, so nothing queued can run between OnlyReadDeviceInfo and
        // ReadDeviceInfo.
        c.OnlyReadDeviceInfo();
        c.ReadDeviceInfo();
    });
}

void DCardSwiperAPI::getDeviceKsn() {
    intDeviceBlueState_.store(kBusy);
    later([](DCAPDU& c) { c.ReadDeviceInfo(); });
}

void DCardSwiperAPI::getDeviceElectric() {
    intDeviceBlueState_.store(kBusy);
    later([](DCAPDU& c) { c.ReadDeviceElectric(); });
}

void DCardSwiperAPI::getCardNumber() {
    // Without a link, nothing is queued, no callback follows and the state is left as it was.
    if (!isConnectBlue_.load()) return;
    later([](DCAPDU& c) {
        c.onlyReadCardNumber();
        c.ReadDeviceInfo();
    });
}

void DCardSwiperAPI::encryptPin(std::string pinBlockHex) {
    intDeviceBlueState_.store(kBusy);
    later([self = shared_from_this(), pinBlockHex = std::move(pinBlockHex)](DCAPDU& c) {
        // One 8-byte block: anything else would not fit the command's fixed length.
        auto block = platform::text::fromHex(pinBlockHex);
        std::optional<Bytes> cipher;
        // Example: a 16-digit text gives 8 bytes and is encrypted. Any other length, or text that
        // does not convert, leaves cipher empty.
        if (block && block->size() == 8) cipher = DCCommon::encrypt(*block, pinKey());
        if (!cipher) {
            // The failure reaches the client through onResponse, which marks the state idle and
            // posts the error.
            self->onResponse(kErrorDataField, 0);
            return;
        }
        // The cipher goes out as 16 lower-case hexadecimal characters, together with the card type
        // last stored by onOpenCardReader.
        c.EncryptPinBlock(DCCommon::bytess(*cipher), self->currentCardType());
    });
}

void DCardSwiperAPI::getMacValue(std::string text) {
    intDeviceBlueState_.store(kBusy);
    later([text = std::move(text)](DCAPDU& c) { c.GetMacValue(text); });
}

void DCardSwiperAPI::loadMainKey(std::string key) {
    intDeviceBlueState_.store(kBusy);
    later([key = std::move(key)](DCAPDU& c) { c.loadMainKey(key); });
}

void DCardSwiperAPI::updateKey(std::string key) {
    intDeviceBlueState_.store(kBusy);
    later([key = std::move(key)](DCAPDU& c) { c.updateKey(key); });
}

void DCardSwiperAPI::readCard(std::int32_t type, double money) {
    {
        std::lock_guard lock(mutex_);
        TransType_ = type;
        Transmoney_ = money;
    }
    // Nothing is sent to the device here. The type and amount are read later by the chip step
    // queued in onOpenCardReader.
    intDeviceBlueState_.store(kBusy);
}

// --- Command layer callbacks

void DCardSwiperAPI::onFindBluetoothDevice(const PeripheralRef& peripheral) {
    relay([peripheral](DCardSwiperAPIDelegate& d) { d.onFindBluetoothDevice(peripheral); });
}

void DCardSwiperAPI::onDidConnectBluetoothDevice(const PeripheralRef& peripheral) {
    intDeviceBlueState_.store(kIdle);
    isConnectBlue_.store(true);
    relay([peripheral](DCardSwiperAPIDelegate& d) { d.onDidConnectBluetoothDevice(peripheral); });
}

void DCardSwiperAPI::onDisconnectBluetoothDevice(const PeripheralRef& peripheral) {
    intDeviceBlueState_.store(kNoLink);
    isConnectBlue_.store(false);
    relay([peripheral](DCardSwiperAPIDelegate& d) { d.onDisconnectBluetoothDevice(peripheral); });
}

void DCardSwiperAPI::dontStarBluetooth() {
    isConnectBlue_.store(false);
    // Unlike relay, this calls the delegate directly, so the delegate runs before this method
    // returns, on the caller's thread.
    if (auto d = delegate()) d->dontStarBluetooth();
}

void DCardSwiperAPI::onIfReadCard() {
    later([](DCAPDU& c) { c.IfReadCard(); });
}

void DCardSwiperAPI::onWaitingForCard() {
    if (auto d = delegate()) d->onWaitingForCard();
}

void DCardSwiperAPI::onAfterOpenCardReader() {
    later([](DCAPDU& c) { c.openCardReader(3); });
}

void DCardSwiperAPI::onOpenCardReader(const Dictionary& dictionary) {
    auto kind = dictionary.find("1");
    // When the key "1" is missing, the type is 0. Any type other than 1 or 2 is still stored but
    // queues nothing.
    const std::int32_t type = kind == dictionary.end() ? 0 : intValue(kind->second);
    currentCardType_.store(type);
    auto self = shared_from_this();
    if (type == 1) {
        // Each step is posted separately, and they run in posting order. The transaction fields
        // are read when each step runs, not now.
        later([self](DCAPDU& c) { c.ReadMCCardWithTransLoge(self->TransLoge()); });
        later([self](DCAPDU& c) { c.GetMacValue(self->TransOrderId()); });
    } else if (type == 2) {
        later([self](DCAPDU& c) {
            // The type, amount and logo come from the latest startPOS or readCard.
            c.executionStandardProcess(self->TransType(), self->Transmoney(), self->TransLoge());
        });
        later([self](DCAPDU& c) { c.GetMacValue(self->TransOrderId()); });
    }
}

void DCardSwiperAPI::onDetectCard() {
    intDeviceBlueState_.store(kIdle);
    relay([](DCardSwiperAPIDelegate& d) { d.onDetectCard(); });
}

void DCardSwiperAPI::onDCEMVCardData(const Dictionary& dictionary) {
    intDeviceBlueState_.store(kIdle);
    relay([dictionary](DCardSwiperAPIDelegate& d) { d.onDCEMVCardData(dictionary); });
}

void DCardSwiperAPI::DCEMVReturnDeviceInfo(const Dictionary& dictionary) {
    intDeviceBlueState_.store(kIdle);
    relay([dictionary](DCardSwiperAPIDelegate& d) { d.DCEMVReturnDeviceInfo(dictionary); });
}

void DCardSwiperAPI::onDidGetDeviceKsn(const Dictionary& dictionary) {
    intDeviceBlueState_.store(kIdle);
    relay([dictionary](DCardSwiperAPIDelegate& d) { d.onDidGetDeviceKsn(dictionary); });
}

void DCardSwiperAPI::onDidOnlyReturnCardNumber(const std::string& cardNumber) {
    intDeviceBlueState_.store(kIdle);
    relay([cardNumber](DCardSwiperAPIDelegate& d) { d.onDCCardNumber(cardNumber); });
}

void DCardSwiperAPI::onReturnICNumberFromTrack(const std::string& cardNumber) {
    intDeviceBlueState_.store(kIdle);
    relay([cardNumber](DCardSwiperAPIDelegate& d) { d.onDCCardNumber(cardNumber); });
}

void DCardSwiperAPI::onEncryptPinBlock(const std::string& pinBlock) {
    intDeviceBlueState_.store(kIdle);
    relay([pinBlock](DCardSwiperAPIDelegate& d) { d.onEncryptPinBlock(pinBlock); });
}

void DCardSwiperAPI::onDidGetMac(const std::string& mac) {
    intDeviceBlueState_.store(kIdle);
    relay([mac](DCardSwiperAPIDelegate& d) { d.onDidGetMac(mac); });
}

void DCardSwiperAPI::onDidLoadMainKey(bool loaded) {
    intDeviceBlueState_.store(kIdle);
    relay([loaded](DCardSwiperAPIDelegate& d) { d.onDidLoadMainKey(loaded); });
}

void DCardSwiperAPI::onDidUpdateKey(bool updated) {
    intDeviceBlueState_.store(kIdle);
    relay([updated](DCardSwiperAPIDelegate& d) { d.onDidUpdateKey(updated); });
}

void DCardSwiperAPI::onDidCancelCard() {
    intDeviceBlueState_.store(kIdle);
    relay([](DCardSwiperAPIDelegate& d) { d.onDCEMVPOSCancel(); });
}

void DCardSwiperAPI::onResponse(std::int32_t code, std::int32_t detail) {
    intDeviceBlueState_.store(kIdle);
    platform::log::info("dacoria") << "error " << code << " (" << detail << ")";
    // Only the code reaches the client, with no message; the detail goes only to the log.
    relay([code](DCardSwiperAPIDelegate& d) { d.onDCEMVError(code, std::nullopt); });
}

std::int32_t DCardSwiperAPI::batteryLevel(const std::string& reading) {
    std::int32_t value = intValue(reading);
    // Examples: "0" or a text without digits gives 0; "1", "2" or "-1" gives 1; "3" and above
    // gives 2.
    if (value == 0) return 0;
    return value >= 3 ? 2 : 1;
}

void DCardSwiperAPI::returnElectric(const std::string& reading) {
    intDeviceBlueState_.store(kIdle);
    std::int32_t level = batteryLevel(reading);
    // Unlike the other results, this is not relayed: the delegate is called directly on the
    // current thread.
    if (auto d = delegate()) d->DCEMVBatteryLow(level);
}

}  // namespace dacoria
