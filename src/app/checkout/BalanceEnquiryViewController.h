// The card balance enquiry: reads a bank card on the reader kind chosen in the embedded
// reader-kind chooser (audio jack, Itavo Bluetooth, Dacoria Bluetooth), takes its PIN and asks
// the platform for the card's balance, shown in yuan. The service menu opens it: instantiated
// from "Main" as "BalanceEnquiryViewController", `item` set, pushed.
//
// Main thread. Card data and the reader layer's notices may arrive on other threads; they are
// handed to the main loop first. Readers hold the screen only weakly; its observations end
// when it leaves its navigation stack (and start again when it is shown again), and card data
// that arrive while it is off the stack are ignored.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/checkout/CheckoutSupport.h"
#include "app/gateway/ResponseData.h"
#include "platform/core/Clock.h"
#include "platform/events/NotificationCenter.h"
#include "platform/ui/ViewController.h"
#include "readers/CardInfoModel.h"
#include "readers/DCBlueToothManager.h"
#include "readers/PosResponse.h"

namespace platform::ui {
class Button;
class Control;
class Label;
class ProgressHUD;
}  // namespace platform::ui

namespace app {

class PayWayViewController;
class Request;

class BalanceEnquiryViewController : public platform::ui::ViewController,
                                     public ResponseData,
                                     public readers::DCBlueToothManagerDelegate {
  public:
    // Every read and enquiry goes under this order id, with no amount.
    static constexpr const char* kEnquiryOrderId = "0000000000000000";
    // The enquiry HUD of a card read without a PIN goes after this long at the latest.
    static constexpr platform::Duration kQueryHudLimit = std::chrono::seconds(35);
    // The PIN sent for a card that needs none.
    static constexpr const char* kNoPin = "000000";
    static constexpr std::size_t kMaxPinLength = 6;

    std::string className() const override { return "BalanceEnquiryViewController"; }

    // The service-menu entry that opened the screen ("title", "announce" are read).
    const nlohmann::ordered_json& item() const { return item_; }
    void setItem(nlohmann::ordered_json item) { item_ = std::move(item); }
    // The reader kind chosen in the chooser; empty until chosen.
    const std::string& payWay() const { return payWay_; }
    const std::shared_ptr<PayWayViewController>& payWayViewC() const { return payWayViewC_; }
    const std::shared_ptr<readers::CardInfoModel>& cardInfoModel() const { return cardInfoModel_; }

    // Outlets.
    std::shared_ptr<platform::ui::View> notes;
    std::shared_ptr<platform::ui::Label> cardNum;
    std::shared_ptr<platform::ui::Button> comfirt;
    std::shared_ptr<platform::ui::View> swiperingView;
    std::shared_ptr<platform::ui::View> blanceMoneyVIew;
    std::shared_ptr<platform::ui::Label> myBlanceLab;
    std::shared_ptr<platform::ui::Label> balanceMoneyLab;
    std::shared_ptr<platform::ui::Button> sureMoneyBtn;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // Actions: start a read on the chosen reader kind; leave.
    void checkBalanceEnquiry(platform::ui::Control& sender);
    void goubackVIewController(platform::ui::Control& sender);

    // The reader layer's notices.
    void noticePost(const platform::events::Notification& n);
    void noticePostDCBlue(const platform::events::Notification& n);
    void closeHUD(const platform::events::Notification& n);

    // Card data from the reader manager's adapter (any thread) and from the Dacoria manager.
    void posResponseDataWithCardInfoModel(std::shared_ptr<readers::CardInfoModel> model);
    void dcBlueToothManagerResponseByCardInfo(std::shared_ptr<readers::CardInfoModel> model) override;
    // A read ended without a card (any thread). While the card prompt asks for the card, the
    // prompt goes (the enquiry may start again) and the merchant is told as on the checkout's
    // road: "卡号没有获取的，请重新刷" for a read that gave no card, "未检测到刷卡头,请插入重试" for a
    // reader pulled out.
    void readEnded(checkout::ReadEnd how);

    void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) override;

  private:
    std::shared_ptr<BalanceEnquiryViewController> self();
    void onMain(std::function<void()> work);
    bool onNavigationStack() const;
    void showMessage(const std::string& message);
    // The reader layer's "startswipe" notices, from loading (or from showing again after the
    // screen left its navigation stack) until it leaves.
    void startObserving();
    void stopObserving();

    void startAudioRead(const std::string& serial);
    void startItavoBluetooth();
    void startDacoria(const std::string& serial);
    void bindingChecked(const nlohmann::ordered_json& dict);
    void cardDataArrived(std::shared_ptr<readers::CardInfoModel> model);
    void showPinPrompt(bool dacoria);
    void cancelDacoriaRead();
    void pinConfirmed(const std::string& entry);
    void enquire(const std::string& pin, const std::string& hudText, bool timedHud);
    void balanceArrived(const nlohmann::ordered_json& dict);

    nlohmann::ordered_json item_;
    std::string payWay_;
    std::shared_ptr<PayWayViewController> payWayViewC_;
    std::shared_ptr<readers::DCBlueToothManager> dcBlueToothManager_;
    std::shared_ptr<readers::CardInfoModel> cardInfoModel_;
    std::string password_;
    std::shared_ptr<Request> request_;
    std::shared_ptr<platform::ui::ProgressHUD> hub_;
    std::shared_ptr<platform::ui::ProgressHUD> hud_;
    std::shared_ptr<readers::PosResponse> readerLink_;

    platform::events::ObserverToken swipeToken_;
    platform::events::ObserverToken dcBlueToken_;
    platform::events::ObserverToken closeHudToken_;
};

}  // namespace app
