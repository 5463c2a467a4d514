// The personal recharge (and personal payment): an amount, a pay way chosen on the pay-way
// sheet (card through a reader, the account balance, or quick pay), and the mobile number that
// receives the money. The form creates the order and hands it to the checkout, with the reader
// kind picked in the embedded reader-kind chooser for a card order.
//
// Main thread. One order at a time: a confirm while the order is being created sends nothing.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/services/PaywayView.h"
#include "app/services/ServiceOrderForm.h"

namespace platform::ui {
class Label;
}

namespace app {

class PayWayViewController;

class RechargeViewController : public ServiceOrderForm, public paywayViewDelegate {
  public:
    static constexpr platform::Duration kKeyboardDelay = std::chrono::seconds(1);
    static constexpr const char* kOwnNumberRefused = "账户支付不能为自己充值";

    std::string className() const override { return "RechargeViewController"; }

    // YES: the recharge variant ("个人充值"); the service home opens that one.
    bool isRechargeViewController() const { return isRecharge_; }
    void setIsRechargeViewController(bool on) { isRecharge_ = on; }

    void viewDidLoad() override;

    // Actions.
    void payway(platform::ui::Control& sender);
    void pushToOrder(platform::ui::Control& sender);
    void webViewBtn(platform::ui::Control& sender);
    void typeAction(platform::ui::Control& sender) override;
    void paywayViewFinishTag(int tag) override;

    // The reader kind the embedded chooser reported; nothing until one was picked.
    std::optional<std::string> payWay;
    std::shared_ptr<PayWayViewController> payWayViewC;

    // Outlets.
    std::shared_ptr<platform::ui::View> phoneView, choosePayWayView;
    std::shared_ptr<platform::ui::Label> choosePayWayLab;
    std::shared_ptr<platform::ui::Button> paywayBtn, agreebtn;

  protected:
    void completeOrder(OrderData& order) override { order.setMallOrder(false); }
    void configureCheckout(OrderViewController& checkout) override;

  private:
    void showReaderChooser();
    bool isRecharge_ = false;
};

}  // namespace app
