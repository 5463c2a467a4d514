// The Dacoria BLE reader's manager. For one read it finds the merchant's bound reader (the
// "SerialNumber" default) among the advertising readers by its exact name, connects, resets
// the reader and has the driver start the transaction, shows the progress in a HUD on the key
// window and through "startswipe", and hands the card dictionary to its delegate as one
// `CardInfoModel`. It leaves the read (an alert on the screen, then a pop of its navigation
// controller) when the user cancels, the reader disconnects or reports an error, or the bound
// reader is not found within 5 s of another reader's advertisement. The link stays up after
// a read: the next search resets the reader and reads again without scanning.
//
// Everything runs on the main thread: the screens call from there (calls from elsewhere are
// carried there), the driver reports there and the delayed steps are main-loop timers.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/core/Clock.h"
#include "platform/ui/ProgressHUD.h"
#include "readers/DCBTDataModel.h"
#include "readers/DCBlueToothManager.h"
#include "sdk/dacoria/DCardSwiperAPIDelegate.h"

namespace dacoria {
class DCardSwiperAPI;
}

namespace readers {

class DacoriaBlueToothManager final : public DCBlueToothManager,
                                      public dacoria::DCardSwiperAPIDelegate,
                                      public platform::ui::ProgressHUDDelegate,
                                      public std::enable_shared_from_this<DacoriaBlueToothManager> {
  public:
    static constexpr const char* kSerialNumberKey = "SerialNumber";
    static constexpr const char* kStartSwipe = "startswipe";
    static constexpr const char* kShowSwipe = "showSwipe";
    static constexpr const char* kUserCancelled = "您取消了刷卡";
    static constexpr const char* kDisconnected = "您的设备已断开";
    static constexpr const char* kGoingBack = "即将退回下订单页面";
    static constexpr const char* kNotFound = "未搜索到绑定的蓝牙,即将退回";
    static constexpr const char* kSwipePrompt = "请刷卡";
    static constexpr const char* kReading = "正在刷卡中,请稍后";
    static constexpr const char* kBreakSelf = "deviceIsBraekSelf";
    // After an advertisement of another reader: the give-up check; then the HUD that says
    // so, and the pop.
    static constexpr platform::Duration kGiveUpDelay = std::chrono::milliseconds(5000);
    static constexpr platform::Duration kBackDelay = std::chrono::milliseconds(1500);

    // A manager over `driver` (the driver's shared instance when none), made its delegate.
    static std::shared_ptr<DacoriaBlueToothManager> create(std::shared_ptr<dacoria::DCardSwiperAPI> driver = nullptr);

    // DCBlueToothManager
    void setViewController(std::shared_ptr<platform::ui::ViewController> viewController) override;
    void setDelegate(std::weak_ptr<DCBlueToothManagerDelegate> delegate) override;
    void setOrderId(const std::string& orderId) override;
    void setActionType(int actionType) override;
    void setTransLogo(const std::string& transLogNo) override;
    void setCash(double yuan) override;
    void searchDCBlueTooth() override;
    void cancleSwipeCard() override;
    void disConnectDCBlueTooth() override;

    std::shared_ptr<platform::ui::ViewController> viewController() const { return viewController_; }
    std::shared_ptr<DCBlueToothManagerDelegate> delegate() const { return delegate_.lock(); }
    const std::string& orderId() const { return orderId_; }
    const std::string& transLogo() const { return transLogo_; }
    double cash() const { return cash_; }
    int actionType() const { return actionType_; }
    const std::shared_ptr<dacoria::DCardSwiperAPI>& driver() const { return driver_; }
    // The last card result.
    const DCBTDataModel& dcBTDataModel() const { return dcBTDataModel_; }
    // Whether a new search reads again on the connected reader.
    bool swipeAgain() const { return swipeAgain_; }

    // The integer as upper-case hexadecimal, zero-padded to `width` digits.
    static std::string intToHexString(int value, int width);
    // The UTF-8 bytes of `text` as lower-case hexadecimal.
    static std::string hexStringFromString(const std::string& text);

    // DCardSwiperAPIDelegate
    void onFindBluetoothDevice(const dacoria::PeripheralRef& peripheral) override;
    void onDidConnectBluetoothDevice(const dacoria::PeripheralRef& peripheral) override;
    void onDisconnectBluetoothDevice(const dacoria::PeripheralRef& peripheral) override;
    void DCEMVReturnDeviceInfo(const dacoria::Dictionary& info) override {}
    void onWaitingForCard() override;
    void onDetectCard() override;
    void onDCEMVCardData(const dacoria::Dictionary& cardData) override;
    void onDCCardNumber(const std::string& cardNumber) override;
    void onDCEMVPOSCancel() override;
    void DCEMVBatteryLow(std::int32_t level) override;
    void onDCEMVError(std::int32_t code, const std::optional<std::string>& errorMessage) override;

  private:
    explicit DacoriaBlueToothManager(std::shared_ptr<dacoria::DCardSwiperAPI> driver);
    // Runs `work` now on the main thread, else carries it there.
    void onMain(std::function<void()> work);
    std::optional<std::string> boundSerial() const;

    void stopSearchDCBlueToothWithTimeOut();
    void stopSearchDCBlueToothWithTimeOutToPopviewController();
    void popViewGoBackWithMessage(const std::string& message);
    // An alert on the screen: `title`, the going-back text and "是", which runs `then` and pops.
    void showGoingBackAlert(const std::string& title, std::function<void()> then);
    void popViewController();

    void showHUDWithString(const std::string& text);
    void endHUD();
    void endHUDWithAfterDelay(platform::Duration delay);
    void postStartSwipe(bool show);

    const std::shared_ptr<dacoria::DCardSwiperAPI> driver_;
    // Main thread only.
    std::shared_ptr<platform::ui::ViewController> viewController_;
    std::weak_ptr<DCBlueToothManagerDelegate> delegate_;
    std::string orderId_;
    std::string transLogo_;
    double cash_ = 0.0;  // yuan
    int actionType_ = 1;
    bool swipeAgain_ = false;
    std::optional<std::string> isMatched_;  // "YES" or "NO" after an advertisement
    int FirstSearchType_ = 0;
    std::string deviceBreak_;
    std::map<std::string, dacoria::PeripheralRef> BTNameDict_;
    dacoria::PeripheralRef peripheralSure_;
    std::shared_ptr<platform::ui::ProgressHUD> hud_;
    DCBTDataModel dcBTDataModel_;
};

}  // namespace readers
