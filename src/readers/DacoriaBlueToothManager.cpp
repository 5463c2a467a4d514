/*
 * Runs one BLE card read on the Dacoria reader and reports it to the screen. A search scans, and
 * on a name match connects. The connect resets the reader with cancelTrade, and its cancel
 * confirmation starts the transaction with the values the screens set. The waiting, detecting and
 * card-data callbacks then drive the HUD, the "startswipe" notice and the delegate. swipeAgain_
 * marks a live link so the next search skips scanning. isMatched_ and FirstSearchType_ gate the
 * give-up timer, and deviceBreak_ marks a disconnect the manager asked for itself.
 */
#include "readers/DacoriaBlueToothManager.h"

#include <cstdio>

#include "platform/core/RunLoop.h"
#include "platform/events/NotificationCenter.h"
#include "platform/log/Log.h"
#include "platform/store/UserDefaults.h"
#include "platform/text/Hex.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "readers/Log.h"
#include "readers/Pos.h"
#include "sdk/dacoria/DCardSwiperAPI.h"

namespace readers {

namespace log = platform::log;

// The constructor is private, and the driver's delegate is set only after the manager is owned by
// a shared_ptr, because passing the manager as a delegate needs that owner.
std::shared_ptr<DacoriaBlueToothManager> DacoriaBlueToothManager::create(
    std::shared_ptr<dacoria::DCardSwiperAPI> driver) {
    std::shared_ptr<DacoriaBlueToothManager> manager(
        new DacoriaBlueToothManager(driver ? std::move(driver) : dacoria::DCardSwiperAPI::sharedDCEMV()));
    manager->driver_->setDelegate(manager);
    return manager;
}

DacoriaBlueToothManager::DacoriaBlueToothManager(std::shared_ptr<dacoria::DCardSwiperAPI> driver)
    : driver_(std::move(driver)) {}

// On the main thread the work runs at once. From elsewhere it is posted and dropped if the manager
// is gone by then; the weak lock keeps it alive while the work, which uses `this`, runs.
void DacoriaBlueToothManager::onMain(std::function<void()> work) {
    if (platform::RunLoop::isMainThread()) {
        work();
        return;
    }
    platform::postMain([weak = weak_from_this(), work = std::move(work)] {
        if (auto self = weak.lock()) work();
    });
}

// Empty when no reader serial is stored, in which case no advertisement can match.
std::optional<std::string> DacoriaBlueToothManager::boundSerial() const {
    return platform::store::UserDefaults::standard().stringForKey(kSerialNumberKey);
}

// --- What the screens set and call

void DacoriaBlueToothManager::setViewController(std::shared_ptr<platform::ui::ViewController> viewController) {
    // Off the main thread the value lands only when the posted work runs, so a getter read right
    // after may still see the old one.
    onMain([this, viewController = std::move(viewController)] { viewController_ = viewController; });
}

void DacoriaBlueToothManager::setDelegate(std::weak_ptr<DCBlueToothManagerDelegate> delegate) {
    onMain([this, delegate = std::move(delegate)] { delegate_ = delegate; });
}

void DacoriaBlueToothManager::setOrderId(const std::string& orderId) {
    onMain([this, orderId] { orderId_ = orderId; });
}

void DacoriaBlueToothManager::setActionType(int actionType) {
    onMain([this, actionType] { actionType_ = actionType; });
}

void DacoriaBlueToothManager::setTransLogo(const std::string& transLogNo) {
    onMain([this, transLogNo] { transLogo_ = transLogNo; });
}

void DacoriaBlueToothManager::setCash(double yuan) {
    onMain([this, yuan] { cash_ = yuan; });
}

void DacoriaBlueToothManager::searchDCBlueTooth() {
    // A search that scans clears FirstSearchType_ so the give-up check can fire again, and sets
    // swipeAgain_. The flag is cleared by a disconnect or by giving up.
    onMain([this] {
        if (swipeAgain_) {
            // The reader is still connected: reset it; its confirmation starts the read.
            driver_->cancelTrade();
            return;
        }
        driver_->scanBlueDevice();
        showHUDWithString(boundSerial().value_or("") + "蓝牙搜索中");
        FirstSearchType_ = 0;
        swipeAgain_ = true;
    });
}

void DacoriaBlueToothManager::cancleSwipeCard() {
    onMain([this] { popViewGoBackWithMessage(kUserCancelled); });
}

void DacoriaBlueToothManager::disConnectDCBlueTooth() {
    onMain([this] { driver_->disConnect(); });
}

// --- Finding the bound reader

void DacoriaBlueToothManager::onFindBluetoothDevice(const dacoria::PeripheralRef& peripheral) {
    // Matching is exact name equality with the stored serial.
    if (!peripheral) return;
    const auto serial = boundSerial();
    const std::string name = peripheral->name().value_or("");
    log::info(kLogModule) << "***** bdm ******* " << serial.value_or("(null)");
    log::info(kLogModule) << "name name name name name  ===  " << name;
    if (serial && name == *serial) {
        BTNameDict_[name] = peripheral;
        peripheralSure_ = peripheral;
        driver_->connectBluetoothDevice(peripheral);
        isMatched_ = "YES";
        return;
    }
    isMatched_ = "NO";
    // Each non-matching advertisement schedules its own check; the guards in
    // stopSearchDCBlueToothWithTimeOut let at most one of them act per search.
    platform::RunLoop::main().after(kGiveUpDelay, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->stopSearchDCBlueToothWithTimeOut();
    });
}

void DacoriaBlueToothManager::stopSearchDCBlueToothWithTimeOut() {
    // It gives up only if the last advertisement did not match, there is no link, and this search
    // has not already given up.
    if (isMatched_ != "NO" || driver_->isBTConnected() || FirstSearchType_ != 0) return;
    swipeAgain_ = false;
    endHUD();
    showHUDWithString(kNotFound);
    endHUDWithAfterDelay(kBackDelay);
    // The pop is timed to match the HUD's delayed hide, both kBackDelay after the give-up.
    platform::RunLoop::main().after(kBackDelay, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->stopSearchDCBlueToothWithTimeOutToPopviewController();
    });
    FirstSearchType_ = 1;
}

void DacoriaBlueToothManager::stopSearchDCBlueToothWithTimeOutToPopviewController() {
    driver_->stopScanBlueDevice();
    popViewController();
}

// --- The transaction on the connected reader

void DacoriaBlueToothManager::onDidConnectBluetoothDevice(const dacoria::PeripheralRef&) {
    // The reset's confirmation, onDCEMVPOSCancel, is what starts the transaction; the same path
    // serves a repeat read through searchDCBlueTooth.
    driver_->stopScanBlueDevice();
    driver_->cancelTrade();
}

void DacoriaBlueToothManager::onDCEMVPOSCancel() {
    endHUD();
    // Order, trade number, amount and action type must be set before this point, because they are
    // read here.
    driver_->startPOS(orderId_, transLogo_, cash_, actionType_);
}

void DacoriaBlueToothManager::onWaitingForCard() {
    // Tells listeners, through "startswipe" with "yes", that the reader now waits for a card.
    postStartSwipe(true);
    showHUDWithString(kSwipePrompt);
}

void DacoriaBlueToothManager::onDetectCard() {
    endHUD();
    showHUDWithString(kReading);
}

// The dictionary is kept as the last result. If the delegate is gone, the model is built and
// logged but reaches no one.
void DacoriaBlueToothManager::onDCEMVCardData(const dacoria::Dictionary& cardData) {
    endHUD();
    dcBTDataModel_ = DCBTDataModel::initDCBTDataModelWithDict(cardData);
    auto model = std::make_shared<CardInfoModel>(cardInfoModelOf(dcBTDataModel_));
    // The values by kind and size: the card number masked, tracks and chip data hidden.
    const auto& d = dcBTDataModel_;
    log::info(kLogModule) << "cardType " << d.cardType << " cardNum " << log::cardNumber(d.cardNum) << " pan "
                          << log::cardNumber(d.pan) << " expiryDate " << log::secret(d.expiryDate) << " cardInfo "
                          << model->cardInfo.substr(0, 8) << " " << log::track(model->cardInfo) << " encTrack "
                          << log::track(d.encTrack) << " data55 " << log::track(model->data55) << " track2Length "
                          << model->track2Lenght << " track3Length " << model->track3Lenght << " random "
                          << d.randomNumber << " mac " << d.mac << " cardSerial " << log::secret(d.cardSerial);
    if (auto receiver = delegate_.lock()) receiver->dcBlueToothManagerResponseByCardInfo(std::move(model));
}

// The alert has no delegate, so dismissing it does nothing more.
void DacoriaBlueToothManager::onDCCardNumber(const std::string& cardNumber) {
    endHUD();
    auto alert = std::make_shared<platform::ui::AlertView>(
        cardNumber, "确认卡号", std::weak_ptr<platform::ui::AlertViewDelegate>(), "确定", std::vector<std::string>{});
    alert->show();
}

void DacoriaBlueToothManager::DCEMVBatteryLow(std::int32_t level) {
    auto alert = std::make_shared<platform::ui::AlertView>("电量", std::to_string(level),
                                                           std::weak_ptr<platform::ui::AlertViewDelegate>(), "确定",
                                                           std::vector<std::string>{});
    alert->show();
}

void DacoriaBlueToothManager::onDCEMVError(std::int32_t code, const std::optional<std::string>&) {
    // The texts are fixed by the code, whatever the driver says.
    static constexpr const char* kTexts[] = {"IC卡操作错误", "蓝牙连接超时", "数据域错误", "请插入ic卡",
                                             "读磁条卡失败"};
    // Codes 1 to 5 pick the text at index code−1 (code 3 gives the third); any other code is
    // ignored, and so is the driver's message.
    if (code < 1 || code > 5) return;
    popViewGoBackWithMessage(kTexts[code - 1]);
}

// --- Leaving the read

void DacoriaBlueToothManager::onDisconnectBluetoothDevice(const dacoria::PeripheralRef&) {
    // A disconnect always ends the live link, so the next search scans again.
    swipeAgain_ = false;
    endHUD();
    postStartSwipe(false);
    // A disconnect the manager caused after a user cancel shows no second alert, and clearing the
    // marker lets a later disconnect alert as usual. disConnectDCBlueTooth does not set the
    // marker.
    if (deviceBreak_ == kBreakSelf) {
        deviceBreak_.clear();
        return;
    }
    showGoingBackAlert(kDisconnected, {});
}

void DacoriaBlueToothManager::popViewGoBackWithMessage(const std::string& message) {
    endHUD();
    std::function<void()> then;
    // Only the user-cancel message disconnects; the marker is set before disConnect so that
    // onDisconnectBluetoothDevice finds it.
    if (message == kUserCancelled) {
        then = [this] {
            deviceBreak_ = kBreakSelf;
            driver_->disConnect();
        };
    }
    showGoingBackAlert(message, std::move(then));
}

void DacoriaBlueToothManager::showGoingBackAlert(const std::string& title, std::function<void()> then) {
    // With no screen set, nothing is shown and `then` never runs.
    if (!viewController_) return;
    auto alert = platform::ui::AlertController::create(title, kGoingBack);
    alert->addAction({"是", platform::ui::AlertActionStyle::Default,
                      [weak = weak_from_this(), then = std::move(then)](const platform::ui::AlertAction&) {
                          auto self = weak.lock();
                          if (!self) return;
                          if (then) then();
                          self->popViewController();
                      }});
    // If the screen is already presenting something, the alert is dropped, and its disconnect and
    // pop with it; only a warning is logged.
    if (!viewController_->presentViewController(alert, true))
        log::warning(kLogModule) << "alert \"" << title << "\" not shown: the screen presents another";
}

void DacoriaBlueToothManager::popViewController() {
    if (!viewController_) return;
    if (auto navigation = viewController_->navigationController()) navigation->popViewController(true);
}

// --- HUD and notices

void DacoriaBlueToothManager::showHUDWithString(const std::string& text) {
    // With no key window, hud_ is emptied so that later endHUD calls do nothing.
    auto window = platform::ui::Application::shared().keyWindow();
    if (!window) {
        hud_.reset();
        return;
    }
    hud_ = platform::ui::ProgressHUD::showHUDAddedTo(window, true);
    hud_->setRemoveFromSuperViewOnHide(true);
    hud_->setDelegate(weak_from_this());
    hud_->setLabelText(text);
}

void DacoriaBlueToothManager::endHUD() {
    if (hud_) hud_->hide(true);
}

void DacoriaBlueToothManager::endHUDWithAfterDelay(platform::Duration delay) {
    if (hud_) hud_->hide(true, delay);
}

void DacoriaBlueToothManager::postStartSwipe(bool show) {
    platform::events::NotificationCenter::defaultCenter().post(
        kStartSwipe, {}, nlohmann::ordered_json{{kShowSwipe, show ? "yes" : "no"}});
}

// --- Text helpers

std::string DacoriaBlueToothManager::intToHexString(int value, int width) { return Pos::intToHexString(value, width); }

// Works on bytes, so each UTF-8 byte of a non-ASCII character gives two digits.
std::string DacoriaBlueToothManager::hexStringFromString(const std::string& text) {
    return platform::text::toHex(std::string_view(text), platform::text::HexCase::lower);
}

}  // namespace readers
