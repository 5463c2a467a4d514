// The phone top-up: a mobile number typed or taken from the contacts, one of four amounts
// (50, 100, 200 or 300 yuan) from a picker, and the way to pay (card or account balance). A card
// order is created at once; an account order only after the balance enquiry shows more than the
// amount. The order goes to the checkout through the segue "PhoneRechargeSegue".
//
// The layout submits through the segue of the confirm button and sets the way to pay with the
// two pay-way items. The submit action phoneRecharge() and the segmented control payTypeSeg
// (segment index = pay type) are the alternatives a layout may bind instead.
//
// The service home pushes one instance on every visit, so the number, the amount, the way to
// pay and the confirm button carry over. Main thread only.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/controls/ChooseView.h"
#include "app/data/OrderData.h"
#include "app/gateway/ResponseData.h"
#include "app/services/ServiceMenuScreen.h"
#include "platform/ui/PeoplePickerNavigationController.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class Button;
class Label;
class ProgressHUD;
class RadioButton;
class SegmentedControl;
class TextField;
}  // namespace platform::ui

namespace app {

class Request;

class PhoneRechargeViewController : public platform::ui::ViewController,
                                    public ServiceMenuScreen,
                                    public ResponseData,
                                    public platform::ui::PeoplePickerNavigationControllerDelegate,
                                    public ChooseViewDelegate,
                                    public platform::ui::PickerViewDataSource,
                                    public platform::ui::PickerViewDelegate {
  public:
    static constexpr const char* kSegue = "PhoneRechargeSegue";
    // The amounts on offer, in yuan, in picker order.
    static constexpr int kAmounts[] = {50, 100, 200, 300};

    std::string className() const override { return "PhoneRechargeViewController"; }

    // Of the menu entry (`item`), "title" becomes the title and "announce" the scrolling notice.
    void viewDidLoad() override;

    // Actions.
    void ShowHide();
    void chooseAddressBook();
    // Submit through the segue: the number checked, the HUD up, then the balance enquiry or the
    // order; always false (the order reply performs the segue).
    bool shouldPerformSegueWithIdentifier(const std::string& identifier, platform::ui::View* sender) override;
    // Submit action: the same without a HUD before the balance enquiry, and with the "order
    // submitted" HUD once a card order has gone out.
    void phoneRecharge();
    // The segmented control's action: the pay type is the selected segment's index.
    void choosePayType();
    void prepareForSegue(platform::ui::Segue& segue, platform::ui::View* sender) override;

    void chooseView(ChooseView& view, int index) override;
    std::size_t numberOfRows(platform::ui::PickerView&, std::size_t) override;
    std::string titleForRow(platform::ui::PickerView&, std::size_t row, std::size_t) override;
    void didSelectRow(platform::ui::PickerView&, std::size_t row, std::size_t) override;
    void peoplePickerNavigationController(platform::ui::PeoplePickerNavigationController& picker,
                                          const platform::device::Person& person) override;
    void peoplePickerNavigationController(platform::ui::PeoplePickerNavigationController& picker,
                                          const platform::device::Person&, platform::ui::PersonProperty, int) override;
    void peoplePickerNavigationControllerDidCancel(platform::ui::PeoplePickerNavigationController& picker) override;
    void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) override;

    // State.
    unsigned payType = 1;  // 1 card, 2 account, anything else quick pay
    std::shared_ptr<Request> request;
    std::shared_ptr<platform::ui::ProgressHUD> hud;
    std::shared_ptr<OrderData> orderData;

    // Outlets.
    std::shared_ptr<platform::ui::View> Notes, _subview;
    std::shared_ptr<platform::ui::TextField> phoneNumberTextField;
    std::shared_ptr<platform::ui::Label> payLabel;
    std::shared_ptr<platform::ui::Button> payAmountButton, addressBookButton, comfirtbtn, phoneRechargeBtn;
    std::shared_ptr<platform::ui::PickerView> pickerViewA;
    std::shared_ptr<platform::ui::RadioButton> agree;
    std::shared_ptr<platform::ui::SegmentedControl> payTypeSeg;  // 0 quick pay, 1 card, 2 account

  private:
    std::string amountInFen() const;
    // Checks the number and sends the balance enquiry or the order; false when nothing went out.
    bool submit(bool throughSegue);
    void sendOrder(const std::string& payTool);
    void endSubmit();

    int amount_ = 50;
    // The number and pay way the order in flight was asked for; the number is empty while none is.
    std::string submittedNumber_;
    unsigned submittedPayType_ = 1;
    bool submitting_ = false;
};

}  // namespace app
