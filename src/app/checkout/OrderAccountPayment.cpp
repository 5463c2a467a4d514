// The checkout's entry points for an order paid from the merchant's account balance: the code
// button with its countdown, the pay button with the trading-password prompt, and the replies
// to the code request and the account payment.
#include "app/checkout/OrderViewController.h"
#include "app/data/UserBaseData.h"
#include "app/gateway/Request.h"
#include "app/shell/FeedbackHUD.h"
#include "app/shell/MarovellTabBarController.h"
#include "app/util/Common.h"
#include "platform/core/Timer.h"
#include "platform/store/Bundle.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TextField.h"

namespace app {

namespace ui = platform::ui;
using platform::store::localizedString;

namespace {

// The dimmed HUD's text while the account payment runs.
constexpr const char* kTradingText = "正在交易中，请稍后";

}  // namespace

void OrderViewController::getMobileMacCode(ui::Control&) {
    if (!orderData_ || orderData_->orderPayType() != 2) return;
    auto session = UserBaseData::current();
    Request::initWithDelegate(self())->getMobileMacWithAccount(session ? session->mobileNo().value_or("") : "",
                                                               kAccountPayAppType);
    // The disabled button's title stays legible on its coloured background.
    getCodeBtn->setTitleColor(ui::Color::white(), ui::ControlStateDisabled);
    countdown_.reset();
    countdown_.start(getCodeBtn);
}

void OrderViewController::payFromAccount() {
    // The prompt is up or the payment is on its way: a further press pays nothing more.
    if (accountPaying_ || presentedViewController()) return;
    if (codeTextField->text().empty()) {
        showMessage(localizedString("VerificationCodeCannotBeEmpty"));
        return;
    }
    auto alert = ui::AlertController::create("", localizedString("PleaseEnterTradingPassword"));
    alert->addTextField([](ui::TextField& field) {
        field.setPlaceholder(localizedString("TradePassword"));
        field.setSecureTextEntry(true);
    });
    std::weak_ptr<OrderViewController> weak = self();
    std::weak_ptr<ui::AlertController> weakAlert = alert;
    alert->addAction({localizedString("Confirm"), ui::AlertActionStyle::Default, [weak, weakAlert](auto&) {
                          auto me = weak.lock();
                          auto a = weakAlert.lock();
                          if (me && a) me->accountPasswordConfirmed(a->textFields().front()->text(), kTradingText);
                      }});
    alert->addAction({localizedString("cancel"), ui::AlertActionStyle::Cancel, {}});
    presentViewController(alert, true);
}

void OrderViewController::accountPasswordConfirmed(const std::string& password, const std::string& hudText) {
    if (accountPaying_) return;
    if (password.empty()) {
        showMessage(localizedString("PasswordCannotBeEmpty"));
        return;
    }
    accountPaying_ = true;
    auto tab = MarovellTabBarController::getMarovellTabBarController();
    hud_ = FeedbackHUD::showMessag(hudText, tab ? tab->view() : view());
    auto session = UserBaseData::current();
    Request::initWithDelegate(self())->acctPay({.mobileNo = session ? session->mobileNo().value_or("") : "",
                                                .password = password,
                                                .mobileMac = codeTextField->text(),
                                                .acctType = "00",
                                                .merchantId = orderData_->merchantId().value_or(""),
                                                .productId = orderData_->productId().value_or(""),
                                                .orderId = orderData_->orderId().value_or(""),
                                                .orderAmt = orderData_->orderAmt().value_or(""),
                                                .payType = "02"});
}

void OrderViewController::accountReply(const nlohmann::ordered_json&, RequestTypeCode requestType) {
    if (requestType == RequestType::kGetMobileMac) {
        FeedbackHUD::showHUDAddedTo(view(), localizedString("VerificationCodeSentSuccessfully"));
        return;
    }
    platform::events::NotificationCenter::defaultCenter().post(kClearShoppingCart, std::string("1"));
    // The deal is done: the HUD says so without the indicator of work still going on.
    if (auto hud = FeedbackHUD::showHUDAddedTo(view(), true, localizedString("SuccessfulDeal")))
        hud->setMode(ui::HUDMode::Text);
    std::weak_ptr<OrderViewController> weak = self();
    platform::Timer::scheduled(kPaidPause, false, [weak](platform::Timer&) {
        if (auto me = weak.lock()) me->gobackRootCtrl();
    });
}

}  // namespace app
