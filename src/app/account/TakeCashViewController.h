// The withdrawal of the account balance to one bound card: the holder, the balances, the
// amount (at least 10 yuan, whole yuan) with its fee, an SMS code with a 60 s countdown, and
// the payment password collected in an overlay before MezraCash goes out once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/gateway/ResponseData.h"
#include "app/shell/CodeCountdown.h"
#include "platform/core/Timer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class Button;
class ImageView;
class Label;
class ProgressHUD;
class RadioButton;
}  // namespace platform::ui

namespace app {

class Request;
class XYSwitch;

class TradePwdViewDelegate {
  public:
    virtual ~TradePwdViewDelegate() = default;
    // The payment password exactly as typed.
    virtual void tradePwdfinish(const std::string& password) {}
};

// The payment-password overlay: a dimmed screen with a panel holding the amount, a secure field
// and the buttons "取消" and "支付".
class TradePwdView : public platform::ui::View {
  public:
    static std::shared_ptr<TradePwdView> initWithFrame(platform::ui::Rect frame);
    explicit TradePwdView(platform::ui::Rect frame);
    std::string kind() const override { return "TradePwdView"; }

    // "支付": hands the typed password to the delegate and goes; "取消": goes.
    void tradePwdfinish();
    void cancel();

    std::weak_ptr<TradePwdViewDelegate> delegate;
    std::shared_ptr<platform::ui::TextField> inputView;
    std::shared_ptr<platform::ui::Label> amountMoney;

  private:
    void build();
};

class TakeCashViewController : public platform::ui::ViewController,
                               public ResponseData,
                               public TradePwdViewDelegate,
                               public platform::ui::TextFieldDelegate {
  public:
    static constexpr int kAmountTag = 100909;
    static constexpr platform::Duration kLoadingHud = std::chrono::seconds(2);
    static constexpr platform::Duration kBackAfterSuccess = std::chrono::milliseconds(500);

    std::string className() const override { return "TakeCashViewController"; }

    void viewDidLoad() override;

    void getcode();
    void takeCashAct();
    void tradePwdfinish(const std::string& password) override;
    void textFieldDidEndEditing(platform::ui::TextField& field) override;
    void webBtn();
    void helpClick();
    void normalButtonAct();
    void fastButtonAct();
    void back();
    void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) override;

    // Inputs.
    std::string cardNumber;
    std::string cardIdx;

    // State.
    std::string newCardNumber;
    std::string cashType;
    std::string availableAmtStr, cashAvailableAmtStr, realNameStr;
    std::shared_ptr<Request> requstGet, request;
    std::shared_ptr<platform::Timer> timer;  // the return after a withdrawal
    int second() const { return countdown_.second(); }

    // Outlets.
    std::shared_ptr<platform::ui::ImageView> headImageView;
    std::shared_ptr<platform::ui::View> infoView;
    std::shared_ptr<platform::ui::Label> NameLabel, accountBalanceLabel, CanCashBalancesLabel, phone, cashForTack;
    std::shared_ptr<platform::ui::TextField> amountTextField, mobileMacTextField, passwordTextField;
    std::shared_ptr<platform::ui::Button> getCodeButton, takeCashButton, comfirt;
    std::shared_ptr<platform::ui::RadioButton> agreebtn;
    std::shared_ptr<XYSwitch> normalButton, fastButton;
    std::shared_ptr<TradePwdView> pwdView;

  private:
    void setTakeCashEnabled(bool on);
    void placeholderForAmount();
    // Shows the balances of a "0000" balance reply.
    void showBalance(const nlohmann::ordered_json& dict);
    // Asks for the balance after a withdrawal whose outcome is unknown.
    void refreshBalance();

    CodeCountdown countdown_;
    bool cashPending_ = false;
    // Covers the tabs while this screen's withdrawal is unanswered.
    std::shared_ptr<platform::ui::ProgressHUD> cashHud_;
    // When a withdrawal (from any screen) gets no readable answer, whether the money left is
    // unknown until a balance enquiry sent after it is answered; nothing more goes out until
    // then. The count of such withdrawals when the balance shown was asked for, and when the
    // screen's own enquiry at loading was sent.
    unsigned balanceAsOf_ = 0;
    unsigned enquiryAsOf_ = 0;
    bool refreshing_ = false;
    // The amount checked when the password overlay came up.
    std::string pendingAmount_;
};

// A screen of this area that shows the result of a withdrawal; nothing opens it.
class TakeCashResultViewController : public platform::ui::ViewController {
  public:
    std::string className() const override { return "TakeCashResultViewController"; }
};

}  // namespace app
