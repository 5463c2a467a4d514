// What the recharge and account-transfer forms share: the amount field and confirm button, the
// pay way that decides the order's identifiers and pay tool, the order request with its HUD,
// and the hand-over of the created order to the checkout.
//
// Main thread. One order at a time: a confirm while the order is being created sends nothing.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/data/OrderData.h"
#include "app/gateway/ResponseData.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class Button;
class Control;
class ProgressHUD;
class RadioButton;
class SegmentedControl;
class TextField;
}  // namespace platform::ui

namespace app {

class OrderViewController;
class Request;

class ServiceOrderForm : public platform::ui::ViewController, public ResponseData {
  public:
    // The pay ways: 1 card through a reader, 2 the account balance, 3 quick pay.
    enum PayRow { kCardRow = 1, kAccountRow = 2, kQuickPayRow = 3 };
    // Tags of typeAction: 44 card, 66 account, any other quick pay.
    static constexpr int kCardTypeTag = 44, kAccountTypeTag = 66;
    // Tags of radioAction: 11 the first buy type, 22 the second, any other the third.
    static constexpr int kFirstBuyTag = 11, kSecondBuyTag = 22;

    ServiceOrderForm();

    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Sets every value of the pay way `row` decides.
    void setPayRow(PayRow row);
    // The pay-way and buy-type handlers the layout may bind.
    virtual void typeAction(platform::ui::Control& sender);
    void radioAction(platform::ui::Control& sender);
    void getBuyType(platform::ui::SegmentedControl& sender);
    void helpClick();

    void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) override;

    // State that decides the order.
    std::string merchantId, productId, payTool, isAccount;
    unsigned payType = 0;
    std::shared_ptr<OrderData> orderData;
    bool isOrdering() const { return ordering_; }

    // Outlets.
    std::shared_ptr<platform::ui::TextField> finalPrice, phone;
    std::shared_ptr<platform::ui::Button> comfirt;
    std::shared_ptr<platform::ui::View> radioBottomView;

  protected:
    // The amount rule: the amount in fen, or nothing after the person was told what is wrong.
    std::optional<std::string> checkedAmount();
    // Sends RequestOrder for the signed-in merchant with the form's identifiers and pay tool, and
    // shows the HUD; nothing while an order is being created. `orderDesc` is the account paid,
    // which the checkout shows as the payee.
    void sendOrder(const std::string& orderAmt, const std::string& orderDesc, const std::string& commodityIDs);
    // The order of a "0000" reply, completed with what the form knows; the checkout gets it.
    virtual void completeOrder(OrderData& order) = 0;
    // What the form sets on the checkout besides the order, before it is pushed.
    virtual void configureCheckout(OrderViewController& checkout) {}
    // Sets up what the forms share on `view`: the background, the tap that ends editing, the
    // right bar button's help.
    void setUpForm(bool helpButton);
    // A labelled text field in a white row at `y`.
    std::shared_ptr<platform::ui::TextField> addFieldRow(double y, const std::string& caption, const std::string& name,
                                                         const std::string& placeholder);
    // The radio groups in radioBottomView (hidden): `groups` rows of three buttons, named
    // button1, button2, ...; the first of each group selected. Group 1 picks the pay way, the
    // others the buy type.
    void addRadioGroups(double y, int groups);
    void setConfirmEnabled(bool on);

    std::shared_ptr<Request> request;
    std::shared_ptr<platform::ui::ProgressHUD> hud;
    std::vector<std::shared_ptr<platform::ui::RadioButton>> radioButtons;

  private:
    void setBuyType(int which);
    bool ordering_ = false;
    // The account the order in flight pays (its description: the number recharged, the
    // configured account, the transfer's recipient).
    std::string payee_;
};

}  // namespace app
