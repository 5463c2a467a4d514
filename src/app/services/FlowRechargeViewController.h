// The mobile-data top-up: for the number in its field (the signed-in number, a typed one or one
// from the contacts) the screen looks up the province, the operator and up to six plans, and
// the account balance. A plan the balance covers is ordered from the account and goes to the
// checkout through the segue "FlowRechargeSegue". There is no card payment here.
//
// The service home pushes one instance on every visit; every appearance looks the number up
// again and asks for the balance, and the chosen slot carries over. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/data/OrderData.h"
#include "app/gateway/ResponseData.h"
#include "app/services/ServiceMenuScreen.h"
#include "platform/ui/PeoplePickerNavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class Button;
class Label;
class RadioButton;
}  // namespace platform::ui

namespace app {

class Request;

class FlowRechargeViewController : public platform::ui::ViewController,
                                   public ServiceMenuScreen,
                                   public ResponseData,
                                   public platform::ui::TextFieldDelegate,
                                   public platform::ui::PeoplePickerNavigationControllerDelegate {
  public:
    static constexpr const char* kSegue = "FlowRechargeSegue";
    static constexpr std::size_t kSlots = 6;
    // Package buttons carry kButtonTag + slot; the size and price labels of slot i carry
    // kLabelTag + 2i and kLabelTag + 2i + 1; the fixed captions kCaptionTag to kCaptionTag + 3.
    static constexpr int kButtonTag = 10010;
    static constexpr int kLabelTag = 1008610;
    static constexpr int kCaptionTag = 95550;
    static constexpr const char* kLoadingText = "数据加载中,请稍后...";
    static constexpr const char* kBalanceText = "账户余额查询中..";
    static constexpr const char* kUnsupported = "暂不支持该号码";
    static constexpr const char* kInsufficient = "账户余额不足";

    std::string className() const override { return "FlowRechargeViewController"; }

    // The menu entry (`item`) is not read here.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Actions.
    void choosePeopleBook();
    void flowComfirt();
    void btnClick(platform::ui::Control& sender);
    bool shouldPerformSegueWithIdentifier(const std::string&, platform::ui::View*) override { return false; }
    void prepareForSegue(platform::ui::Segue& segue, platform::ui::View* sender) override;

    void textFieldDidBeginEditing(platform::ui::TextField& field) override;
    void textFieldDidEndEditing(platform::ui::TextField& field) override;
    void peoplePickerNavigationController(platform::ui::PeoplePickerNavigationController& picker,
                                          const platform::device::Person& person) override;
    void peoplePickerNavigationController(platform::ui::PeoplePickerNavigationController& picker,
                                          const platform::device::Person&, platform::ui::PersonProperty, int) override;
    void peoplePickerNavigationControllerDidCancel(platform::ui::PeoplePickerNavigationController& picker) override;
    void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) override;

    // State.
    std::shared_ptr<Request> request;
    unsigned payType = 2;
    // The chosen slot, 0 to 5; it stays on the last package when a new list is shorter.
    int count() const { return count_; }
    // Of the packages listed: their prices (yuan texts) and descriptions, slot order.
    std::vector<std::string> _arrayDate, productdescArr;
    nlohmann::ordered_json flowDetailArr = nlohmann::ordered_json::array();
    // The account balance in fen from the last balance reply; 0 before one.
    long long accountMoney() const { return accountMoney_; }
    std::string orderAmt;  // fen, set at confirm
    std::string saveNumber, mobileNo;
    std::shared_ptr<OrderData> orderData;

    // Outlets.
    std::shared_ptr<platform::ui::TextField> PhoneNumberTextFild;
    std::shared_ptr<platform::ui::Label> PhoneNumberDetailLabel, FlowDetailLabel;
    std::shared_ptr<platform::ui::Button> PeopleBook, comfirt;
    std::shared_ptr<platform::ui::View> buttonView;
    std::vector<std::shared_ptr<platform::ui::RadioButton>> buttons;  // button1-button6
    std::vector<std::shared_ptr<platform::ui::Label>> flwArr, countArr;
    std::shared_ptr<platform::ui::RadioButton> agree;

  private:
    // Sends the lookup of `number`; the plans shown go until its answer comes.
    void lookUp(const std::string& number);
    // Empties the slots, the operator line and the description, disables confirm and makes any
    // lookup still on its way stale; returns the number the next lookup answers to.
    unsigned dropPackages();
    void showConfirmEnabled(bool on);
    void showLookup(const nlohmann::ordered_json& data);
    // Colours the slot of `tag` as chosen and the others as not.
    void markChosen(int tag);
    // Whether the chosen slot holds a package of the last list.
    bool slotHasPackage() const { return count_ >= 0 && static_cast<std::size_t>(count_) < _arrayDate.size(); }

    int count_ = 0;
    long long accountMoney_ = 0;
    bool chosen_ = false;  // a package button has been tapped
    bool ordering_ = false;
    std::string orderedNumber_;
    unsigned lookup_ = 0;     // the lookup whose answer is awaited; earlier ones are dropped
    std::string lookedUp_;    // the number of that lookup
    std::string listNumber_;  // the number the plans shown are for; empty while none are
};

}  // namespace app
