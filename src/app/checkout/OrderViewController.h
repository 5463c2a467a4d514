// The checkout: every paid order ends here. A service screen or the mall creates the order on
// the platform and hands over its OrderData (with, for a card order, the reader kind); the
// screen shows the order and, by its pay type, runs the card road (reader, card check,
// card-holder verification, PIN, signature, upload, payment, receipt, and a mall order's
// printout), the account payment or quick pay.
//
// Main thread. Card data and the reader layer's notices may arrive on other threads; they are
// handed to the main loop before anything is touched. The reader layer holds the screen only
// weakly, and every observation dies with the screen.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/checkout/BankCarCheckViewController.h"
#include "app/checkout/CheckoutSupport.h"
#include "app/checkout/HandSignViewController.h"
#include "app/checkout/OrderDataReceiver.h"
#include "app/checkout/PayWayViewController.h"
#include "app/data/OrderData.h"
#include "app/gateway/ResponseData.h"
#include "app/shell/CodeCountdown.h"
#include "app/shell/getOrderTypeProtocol.h"
#include "platform/events/NotificationCenter.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"
#include "readers/CardInfoModel.h"
#include "readers/DCBlueToothManager.h"
#include "readers/PosResponse.h"

namespace platform {
class Timer;
}
namespace platform::ui {
class Button;
class ImageView;
class Label;
class ProgressHUD;
class TextField;
}  // namespace platform::ui

namespace app {

class Request;

class OrderViewController : public platform::ui::ViewController,
                            public ResponseData,
                            public readers::DCBlueToothManagerDelegate,
                            public BankCarCheckDelegate,
                            public HandSignActionDelegate {
  public:
    // Reader kinds a card order may name: the texts of the reader-kind chooser.
    static constexpr const char* kPayWayAudio = PayWayViewController::kAudio;
    static constexpr const char* kPayWayItavoBluetooth = PayWayViewController::kItavoBluetooth;
    static constexpr const char* kPayWayDacoria = PayWayViewController::kDacoriaBluetooth;
    // Notices of the reader layer, and the one the checkout posts when card data arrive.
    static constexpr const char* kStartSwipe = "startswipe";
    static constexpr const char* kCloseHUD = "closeHUD";
    static constexpr const char* kCloseBluetooth = "closeBluetooth";
    static constexpr const char* kShowSwipe = "showSwipe";
    // Bound-reader prefixes of "SerialNumber".
    static constexpr const char* kItavoPrefix = "KT";
    static constexpr const char* kDacoriaPrefix = "RW";
    // The Itavo Bluetooth search HUD stays this long after the link opened.
    static constexpr platform::Duration kSearchHudLinger = std::chrono::milliseconds(2000);
    // Copies of a mall payment's printout, and the reader's print package length.
    static constexpr int kPrintCopies = 2;
    static constexpr int kPrintPackageLength = 400;
    // The account payment: its app type for the code request, the pause before the return to
    // the root after a paid order, and the cart's notice.
    static constexpr const char* kAccountPayAppType = "MezraAcctPay";
    static constexpr platform::Duration kPaidPause = std::chrono::milliseconds(2000);
    static constexpr const char* kClearShoppingCart = "ClearShoppingCartNotification";
    // The PIN the prompt takes, in characters.
    static constexpr std::size_t kPinLength = 6;

    std::string className() const override { return "OrderViewController"; }
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    // The screen performs no storyboard segue.
    bool shouldPerformSegueWithIdentifier(const std::string&, platform::ui::View*) override { return false; }

    // Inputs, set before the screen is shown.
    const std::shared_ptr<OrderData>& orderData() const { return orderData_; }
    void setOrderData(std::shared_ptr<OrderData> order) { orderData_ = std::move(order); }
    // "音频", "itavo蓝牙" or "达科蓝牙". A card order opened with anything else (or none) asks for
    // the reader kind in the chooser when pay is pressed; the choice is kept here.
    const std::optional<std::string>& payWay() const { return payWay_; }
    void setPayWay(std::optional<std::string> payWay) { payWay_ = std::move(payWay); }
    // Set by the mall; told after a paid mall card order.
    const std::shared_ptr<getOrderTypeProtocol>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<getOrderTypeProtocol> d) { delegate_ = std::move(d); }

    // Actions.
    void actionPay(platform::ui::Control& sender);
    void getMobileMacCode(platform::ui::Control& sender);

    // The reader layer's notices.
    void noticePost(const platform::events::Notification& n);
    void noticePostDCBlue(const platform::events::Notification& n);
    void closeHUD(const platform::events::Notification& n);

    void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) override;

    // The card road. Card data from the reader manager's adapter (any thread; an empty record
    // is a failed read).
    void posResponseDataWithCardInfoModel(std::shared_ptr<readers::CardInfoModel> model);
    void dcBlueToothManagerResponseByCardInfo(std::shared_ptr<readers::CardInfoModel> model) override;
    // A read ended without a card (any thread). While the card prompt asks for the card, the
    // prompt goes (pay may be pressed again) and the merchant is told: the toast "卡号没有获取的，
    // 请重新刷" for a read that gave no card, the message "未检测到刷卡头,请插入重试" for a reader
    // pulled out. Once the prompt has gone (a card read, a reader unplugged later) nothing shows.
    void readEnded(checkout::ReadEnd how);
    void finishCheck(const std::string& verdict) override;
    void handsignFinished(std::shared_ptr<const platform::ui::Image> signature) override;
    void alertViewPassword();
    void dacoriaCardRead(std::shared_ptr<readers::CardInfoModel> model);
    void handSign();
    // Prints `lines` `copies` times on the reader that has a printer: 0 when the printout was
    // sent, anything else when it was not (no such reader among them).
    int print(const std::vector<std::string>& lines, int copies);
    void gobackRootCtrl();

    // State, for the screens that follow and for tests.
    const std::shared_ptr<readers::CardInfoModel>& cardInfoModel() const { return cardInfoModel_; }
    const std::string& printInfo() const { return printInfo_; }
    const std::string& heldPin() const { return password_; }
    int blutType() const { return blutType_; }
    const std::shared_ptr<HandSignViewController>& handSignViewController() const { return handSignViewController_; }
    // The reader-kind chooser, once a card order without a reader kind asked for one.
    const std::shared_ptr<PayWayViewController>& payWayViewC() const { return payWayViewC_; }

    // Outlets.
    std::shared_ptr<platform::ui::Label> orderNumber;
    std::shared_ptr<platform::ui::Label> orderPrice;
    std::shared_ptr<platform::ui::Label> orderType;
    std::shared_ptr<platform::ui::Label> orderAccount;
    std::shared_ptr<platform::ui::View> swiperingView;
    std::shared_ptr<platform::ui::ImageView> swiperingImage;
    std::shared_ptr<platform::ui::Label> swiperingTitle;
    std::shared_ptr<platform::ui::View> getCodeView;
    std::shared_ptr<platform::ui::TextField> codeTextField;
    std::shared_ptr<platform::ui::Button> getCodeBtn;
    std::shared_ptr<platform::ui::Button> comfirt;

  private:
    std::shared_ptr<OrderViewController> self();
    // Runs `work` on the main loop while the screen lives (at once when already there).
    void onMain(std::function<void()> work);
    // A one-button message box over whatever the screen shows now.
    void showMessage(const std::string& message);
    void hideHub(bool animated);
    bool isCardOrder() const;
    std::string payWayText() const { return payWay_.value_or(""); }

    void payByCard();
    void choosePayWay();
    void startAudioRead();
    void startItavoBluetooth();
    void startDacoria();
    void bindingChecked(const nlohmann::ordered_json& dict);

    // The card road's steps after the card data (OrderCardRoad.cpp).
    void cardDataArrived(std::shared_ptr<readers::CardInfoModel> model, bool fromReaderManager);
    void cardChecked(const nlohmann::ordered_json& dict);
    void openVerificationForm();
    void showPinPrompt(bool dacoria);
    void cancelDacoriaRead();
    void pinConfirmed(const std::string& entry);
    void signatureUploaded();
    void cardPaid(const nlohmann::ordered_json& dict);
    void mallCardPaid(const nlohmann::ordered_json& dict);
    void keepPrintInfo(const nlohmann::ordered_json& dict);
    void showReceipt();
    // The account payment of an order of pay type 2: its start from the pay button, and its
    // replies (RequestTypeCode 2 and 36) once they passed the common handling.
    void payFromAccount();
    void accountPasswordConfirmed(const std::string& password, const std::string& hudText);
    void accountReply(const nlohmann::ordered_json& dict, RequestTypeCode requestType);

    std::shared_ptr<OrderData> orderData_;
    std::optional<std::string> payWay_;
    std::shared_ptr<getOrderTypeProtocol> delegate_;

    std::shared_ptr<readers::CardInfoModel> cardInfoModel_;
    std::string printInfo_;
    std::string password_;
    std::shared_ptr<const platform::ui::Image> takImg_;
    int blutType_ = 0;
    std::shared_ptr<Request> request_;
    std::shared_ptr<platform::ui::ProgressHUD> hub_;
    std::shared_ptr<platform::ui::ProgressHUD> hud_;
    std::shared_ptr<readers::DCBlueToothManager> dcBlueToothManager_;
    std::shared_ptr<HandSignViewController> handSignViewController_;
    std::shared_ptr<PayWayViewController> payWayViewC_;
    // The countdown of the account payment's code request; stopped when the screen disappears.
    CodeCountdown countdown_;
    // From a confirmed trading password to the account payment's reply: the order goes once.
    bool accountPaying_ = false;
    // The reader manager's adapter reports to this link, which holds the screen weakly.
    std::shared_ptr<readers::PosResponse> readerLink_;

    platform::events::ObserverToken dcBlueToken_;
    platform::events::ObserverToken swipeToken_;
    platform::events::ObserverToken closeHudToken_;
};

}  // namespace app
