// The transfer to a bank card: the holder and the masked number of the card the account area
// handed over, the amount, the speed (real time or regular) and the pay type. The form checks
// the amount, creates the order and hands it to the checkout through the segue "TransferSegue".
//
// Main thread. One order at a time: a submit while the order is being created sends nothing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/account/CardScreens.h"
#include "app/controls/ChooseView.h"
#include "app/data/BankCardData.h"
#include "app/data/OrderData.h"
#include "app/gateway/ResponseData.h"
#include "app/services/CardFormLayout.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class Button;
class Control;
class SegmentedControl;
}  // namespace platform::ui

namespace app {

class Request;

class TransferViewController : public platform::ui::ViewController,
                               public BankCardItemReceiver,
                               public ResponseData,
                               public platform::ui::TextFieldDelegate,
                               public ChooseViewDelegate {
  public:
    static constexpr const char* kSegue = "TransferSegue";
    static constexpr const char* kMerchantId = "0002000003";
    // Tags of the three fields, in the order of inputTextFields.
    static constexpr int kNameTag = 1, kCardTag = 2, kAmountTag = 3;

    std::string className() const override { return "TransferViewController"; }

    void setBankCardItem(const BankCardItem& item) override { bankCardItem = item; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // Actions.
    void choosePayType(platform::ui::SegmentedControl& sender);
    void closeKeyboard(platform::ui::Control& sender);
    void helpClick();
    void choosePayTime(platform::ui::Control& sender);
    void chooseView(ChooseView& view, int index) override;
    // The speed picker chose `row`: 0 real time, 1 regular.
    void speedChosen(std::size_t row);

    bool textFieldShouldReturn(platform::ui::TextField& field) override;
    // The submit checks and the order request; always false (the reply performs the segue).
    bool shouldPerformSegueWithIdentifier(const std::string& identifier, platform::ui::View* sender) override;
    void prepareForSegue(platform::ui::Segue& segue, platform::ui::View* sender) override;
    void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) override;

    // Input.
    BankCardItem bankCardItem;

    // State.
    unsigned payType = 1;      // 1 card, 2 account, any other quick pay
    unsigned payTimeType = 1;  // 1 regular, 0 real time
    std::vector<std::string> numArr;
    std::string merchantId, productId;
    std::shared_ptr<OrderData> orderData;
    bool isOrdering() const { return ordering_; }

    // Outlets.
    std::vector<std::shared_ptr<platform::ui::TextField>> inputTextFields;
    std::shared_ptr<platform::ui::Button> choosePayTimeBtn, transferToHim, comfirt;
    std::shared_ptr<platform::ui::SegmentedControl> payTypeSeg;
    std::shared_ptr<platform::ui::PickerView> speedPicker;

  private:
    std::shared_ptr<SpeedPickerSource> speedSource_;
    bool ordering_ = false;
    // The amount (fen) and the pay type of the order request in flight.
    std::string sentAmount_;
    unsigned sentPayType_ = 1;
};

}  // namespace app
