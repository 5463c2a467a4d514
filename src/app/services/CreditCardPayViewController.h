// Credit-card repayment: the list of the merchant's credit cards (unbound by a swipe, added
// through the add-card form in its credit-card mode) and the repayment form of one card, which
// creates the order and hands it to the checkout through the segue "CreditPaySegue".
//
// Main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/account/CardScreens.h"
#include "app/controls/ChooseView.h"
#include "app/data/BankCardData.h"
#include "app/data/OrderData.h"
#include "app/gateway/ResponseData.h"
#include "app/services/CardFormLayout.h"
#include "platform/core/Clock.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class Button;
class Control;
class ImageView;
class Label;
class ProgressHUD;
class SegmentedControl;
}  // namespace platform::ui

namespace app {

class Request;

// A row of the credit-card list: the band (tag 5), the bank's logo (tag 1), its name (tag 2) and
// the masked card number (tag 4).
class CreditCardCell : public platform::ui::TableViewCell {
  public:
    CreditCardCell();
    void layoutSubviews() override;
};

class CreditCardPayViewController : public platform::ui::ViewController,
                                    public platform::ui::TableViewDataSource,
                                    public platform::ui::TableViewDelegate,
                                    public ResponseData {
  public:
    static constexpr double kRowHeight = 135;
    static constexpr const char* kDetailSegue = "CreditPayDetailSegue";
    static constexpr const char* kAddSegue = "AddCreditCardSegue";

    std::string className() const override { return "CreditCardPayViewController"; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void addBankCard();
    void addNewCreditCard() {}

    std::size_t numberOfRows(platform::ui::TableView&, std::size_t) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath& ip) override;
    std::optional<double> heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override {
        return kRowHeight;
    }
    bool canEditRow(platform::ui::TableView&, const platform::ui::IndexPath&) override { return true; }
    void commitEditingStyle(platform::ui::TableView&, platform::ui::EditingStyle,
                            const platform::ui::IndexPath& ip) override;
    void didSelectRow(platform::ui::TableView& table, const platform::ui::IndexPath& ip) override;

    bool shouldPerformSegueWithIdentifier(const std::string& identifier, platform::ui::View* sender) override {
        return identifier == kAddSegue;
    }
    void prepareForSegue(platform::ui::Segue& segue, platform::ui::View* sender) override;
    void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) override;

    // Inputs, set by the opener.
    nlohmann::ordered_json item;  // "title", "announce"
    std::string name;
    unsigned destinationType = 0;

    // State.
    std::shared_ptr<BankCardData> bankData;
    BankCardItem bankItem;
    std::shared_ptr<platform::ui::ProgressHUD> hud;

    // Outlets.
    std::shared_ptr<platform::ui::TableView> tableView;
    std::shared_ptr<platform::ui::Label> notes;
    std::shared_ptr<platform::ui::ImageView> noBankCark;
    std::shared_ptr<platform::ui::Label> noBankCarktip;

  private:
    void unbound(const nlohmann::ordered_json& dict, const std::string& cardIdx);
    bool listed_ = false;                 // a list with cards came: the no-card picture is gone for good
    std::vector<std::string> unbinding_;  // cards whose unbind is on its way
};

class CreditCardPayDetailViewController : public platform::ui::ViewController,
                                          public BankCardItemReceiver,
                                          public ResponseData,
                                          public ChooseViewDelegate {
  public:
    static constexpr const char* kSegue = "CreditPaySegue";
    static constexpr const char* kMerchantId = "0002000001";
    static constexpr const char* kProductId = "0000000000";
    static constexpr const char* kEmptyAmount = "金额不能为空";
    static constexpr platform::Duration kBackAfterFailure = std::chrono::seconds(2);

    std::string className() const override { return "CreditCardPayDetailViewController"; }

    void setBankCardItem(const BankCardItem& item) override { bankCardItem = item; }

    void viewDidLoad() override;

    void choosePayType(platform::ui::SegmentedControl& sender);
    void chooseView(ChooseView& view, int index) override;
    void chooseSpeed(platform::ui::Control& sender);
    void speedChosen(std::size_t row);
    void helpClick();
    // Orders without the empty check and the HUD.
    void actionPay(platform::ui::Control& sender);
    void goBack();

    bool shouldPerformSegueWithIdentifier(const std::string& identifier, platform::ui::View* sender) override;
    void prepareForSegue(platform::ui::Segue& segue, platform::ui::View* sender) override;
    void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) override;

    // Input.
    BankCardItem bankCardItem;

    // State.
    unsigned payType = 1;  // 1 card, 2 account, any other quick pay
    std::vector<std::string> numArr;
    std::string merchantId, productId;
    std::shared_ptr<platform::ui::ProgressHUD> hud;
    std::shared_ptr<OrderData> orderData;
    bool isOrdering() const { return ordering_; }

    // Outlets.
    std::shared_ptr<platform::ui::TextField> sumTextField;
    std::shared_ptr<platform::ui::Button> chooseTypeBtn, creditPayBtn;
    std::shared_ptr<platform::ui::SegmentedControl> payTypeSeg;
    std::shared_ptr<platform::ui::PickerView> speedPicker;

  private:
    // The amount checks and the order request; false when nothing was sent.
    bool order(bool withHud);
    std::shared_ptr<SpeedPickerSource> speedSource_;
    bool ordering_ = false;
    // The pay type of the order request in flight.
    unsigned sentPayType_ = 1;
};

}  // namespace app
