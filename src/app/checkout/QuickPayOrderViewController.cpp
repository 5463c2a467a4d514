/*
 * Builds the quick-pay confirmation screen and drives its payment requests. loadView lays out five
 * caption and value rows and the pay button; viewDidLoad fills them from the order, the signed-in
 * user and the chosen card, wires the button to quickPay and creates request_ with this controller
 * as its delegate. quickPay sends the application, and responseWithDict then either asks for an
 * SMS code and shows getCodeView, or calls confirm at once. The confirm response clears the cart
 * and goes back to the root after kGoBackDelay. paying_ guards the whole path, and hud_ holds the
 * progress HUD that each response hides.
 */
#include "app/checkout/QuickPayOrderViewController.h"

#include "app/checkout/CheckoutSupport.h"
#include "app/gateway/Request.h"
#include "app/shell/FeedbackHUD.h"
#include "app/shell/FormLayout.h"
#include "app/shell/MarovellTabBarController.h"
#include "app/startup/AppDelegate.h"
#include "app/util/Common.h"
#include "platform/core/Timer.h"
#include "platform/events/NotificationCenter.h"
#include "platform/store/Bundle.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TextField.h"

namespace app {

namespace ui = platform::ui;
using platform::store::localizedString;

namespace {

// The root tab bar's view, which the payment HUDs cover (the key window without one).
std::shared_ptr<ui::View> tabBarView() {
    auto tab = MarovellTabBarController::getMarovellTabBarController();
    return tab ? tab->view() : nullptr;
}

}  // namespace

void QuickPayOrderViewController::loadView() {
    auto screen = ui::Application::shared().screenBounds();
    auto v = std::make_shared<ui::View>(screen);
    v->setBackgroundColor(ui::Color::hex("f2f2f2"));
    // The card starts 20 points down and holds five 44-point rows, so it is 220 tall; the pay
    // button goes 30 below it, at y = 20 + 220 + 30 = 270.
    const double w = screen.width, m = 15, rowH = 44, captionW = 90;
    auto card = std::make_shared<ui::View>(ui::Rect{0, 20, w, 5 * rowH});
    card->setBackgroundColor(ui::Color::white());
    v->addSubview(card);
    // Row i sits at y = i × 44 inside the card. On a 375-wide screen its value label starts at x =
    // 15 + 90 = 105 and is 375 − 30 − 90 = 255 wide. The label gets the outlet's name and is
    // returned so the caller can keep it.
    auto row = [&](int i, const char* caption, const char* outlet) {
        auto c = std::make_shared<ui::Label>(ui::Rect{m, i * rowH, captionW, rowH}, caption);
        c->setFont(ui::Font::system(16));
        c->setTextColor(ui::Color::hex("888888"));
        card->addSubview(c);
        auto value = std::make_shared<ui::Label>(ui::Rect{m + captionW, i * rowH, w - 2 * m - captionW, rowH});
        value->setName(outlet);
        value->setFont(ui::Font::system(16));
        value->setTextColor(ui::Color::hex("333333"));
        value->setAdjustsFontSizeToFitWidth(true);
        card->addSubview(value);
        return value;
    };
    orderId = row(0, "订单编号", "orderId");
    account = row(1, "付款账户", "account");
    orderAmt = row(2, "订单金额", "orderAmt");
    // This runs after the row helper, so it overrides the grey value colour that the helper set
    // for this one row.
    orderAmt->setTextColor(ui::Color::hex("e8541e"));
    bankCardName = row(3, "付款银行", "bankCardName");
    bankCardNum = row(4, "银行卡号", "bankCardNum");
    comfirt = form::addWideButton(*v, 20 + 5 * rowH + 30, "comfirt", "确认支付");
    setView(v);
}

void QuickPayOrderViewController::viewDidLoad() {
    // This needs the controller to be owned by a shared_ptr. The same pointer is the button's
    // target and the request's delegate.
    auto self = std::static_pointer_cast<QuickPayOrderViewController>(shared_from_this());
    setTitle("快捷支付");
    comfirt->setCornerRadius(5.0);
    // A missing order, user, card or field shows as an empty text rather than failing.
    orderId->setText(orderData_ ? orderData_->orderId().value_or("") : std::string());
    auto session = AppDelegate::getUserBaseData();
    account->setText(session ? session->mobileNo().value_or("") : std::string());
    orderAmt->setText(Common::rerverseOrderAmtFormat(orderData_ ? orderData_->orderAmt().value_or("") : ""));
    bankCardName->setText(bankCardItem_ ? bankCardItem_->bankName().value_or("") : std::string());
    // Masked as the card list shows it: the screen may be seen by others than the card holder.
    bankCardNum->setText(Common::bankCardNumSecret(bankCardItem_ ? bankCardItem_->cardNo().value_or("") : ""));
    comfirt->addTarget(self, &QuickPayOrderViewController::quickPay, ui::ControlEvent::TouchUpInside);
    // quickPay and confirm send through request_, which exists only from here on. The button that
    // reaches them is wired just above.
    request_ = Request::initWithDelegate(self);
}

void QuickPayOrderViewController::quickPay(ui::Control&) {
    // A second press while the road runs would apply, and so confirm and pay, once more.
    if (paying_ || !orderData_ || !bankCardItem_) return;
    paying_ = true;
    // Kept in hud_ so that responseWithDict can hide it when the reply arrives.
    hud_ = FeedbackHUD::showMessag(localizedString("IsSubmitRequest"), tabBarView());
    const QuickBankItem& card = *bankCardItem_;
    Request::QuickPayApplication a;
    // A bound card sends only its bindID. Any other card sends the holder's details, and adds the
    // validity date and cvv2 when its cardType is not 1.
    if (card.isBind()) {
        a.bindID = card.bindID().value_or("");
    } else {
        a.name = card.name().value_or("");
        a.IDCard = card.icCard().value_or("");
        a.cardNo = card.cardNo().value_or("");
        a.phone = card.phone().value_or("");
        if (card.cardType() != 1) {
            a.vaild = card.validateCode().value_or("");
            a.cvv2 = card.cvv2().value_or("");
        }
    }
    a.orderId = orderData_->orderId().value_or("");
    a.orderAmt = orderData_->orderAmt().value_or("");
    a.productId = orderData_->productId().value_or("");
    a.merchantId = orderData_->merchantId().value_or("");
    // The reply comes back through responseWithDict as kQuickBankCardApply.
    request_->applyForQuickPay(a);
}

void QuickPayOrderViewController::getCodeView() {
    auto alert =
        ui::AlertController::create(localizedString("SecurityVerification"),
                                    localizedString("ForYourTransactionSecurityPleaseEnterTheVerificationCode"));
    // The prompt's only text field; the Confirm action reads the first field.
    alert->addTextField([](ui::TextField& f) { f.setPlaceholder(localizedString("MessageAuthenticationCode")); });
    // The actions are owned by the alert, so they hold weak references. This keeps them from
    // keeping the controller or the alert itself alive.
    std::weak_ptr<QuickPayOrderViewController> weak =
        std::static_pointer_cast<QuickPayOrderViewController>(shared_from_this());
    std::weak_ptr<ui::AlertController> weakAlert = alert;
    alert->addAction(
        {localizedString("Confirm"), ui::AlertActionStyle::Default, [weak, weakAlert](const ui::AlertAction&) {
             auto me = weak.lock();
             auto a = weakAlert.lock();
             if (!me || !a) return;
             std::string code = a->textFields().empty() ? std::string() : a->textFields().front()->text();
             // An empty code shows a message and opens the prompt again, while paying_ stays set.
             if (code.empty()) {
                 FeedbackHUD::showHUDAddedTo(me->view(), localizedString("VerificationCodeCannotBeEmpty"));
                 me->getCodeView();
                 return;
             }
             me->confirm(code);
         }});
    alert->addAction({localizedString("cancel"), ui::AlertActionStyle::Cancel, [weak](const ui::AlertAction&) {
                          auto me = weak.lock();
                          if (!me) return;
                          // Cancelling ends the payment path, so paying_ is cleared before the
                          // screens return to the root.
                          me->paying_ = false;
                          if (auto nav = me->navigationController()) nav->popToRootViewController(true);
                      }});
    presentViewController(alert, true);
}

void QuickPayOrderViewController::confirm(const std::string& code) {
    // Replaces hud_ with a new HUD, which the kQuickBankCardConfirm response hides. This is
    // reached from the code prompt, or with an empty code when no SMS step is asked for.
    hud_ = FeedbackHUD::showMessag(localizedString("IsThePaymentConfirmation"), tabBarView());
    request_->enSureQuickPay(code, orderData_ ? orderData_->orderId().value_or("") : std::string());
}

void QuickPayOrderViewController::goBack() {
    if (auto nav = navigationController()) nav->popToRootViewController(true);
}

void QuickPayOrderViewController::goBackLater() {
    // A weak reference, so a controller released before the delay ends is not kept alive, and no
    // return happens for it.
    std::weak_ptr<QuickPayOrderViewController> weak =
        std::static_pointer_cast<QuickPayOrderViewController>(shared_from_this());
    platform::Timer::scheduled(kGoBackDelay, false, [weak](platform::Timer&) {
        if (auto me = weak.lock()) me->goBack();
    });
}

void QuickPayOrderViewController::responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) {
    // Every reply hides the current HUD first, whichever request it answers.
    if (hud_) hud_->hide(true);
    // Any respCode other than "0000" counts as a refusal and shows the reply's message. Only a
    // refused application or confirmation then returns to the root; refusals of other requests
    // leave the screen as it is.
    if (replyText(dict, "respCode") != "0000") {
        FeedbackHUD::showHUDAddedTo(view(), replyMessage(dict));
        if (requestType == RequestType::kQuickBankCardApply || requestType == RequestType::kQuickBankCardConfirm)
            goBackLater();
        return;
    }
    if (requestType == RequestType::kQuickBankCardApply) {
        // With smsConfirm equal to 1, the code request is sent and the prompt is shown at once,
        // without waiting for that request's reply. Any other value confirms with an empty code.
        if (checkout::integerOf(dict, "smsConfirm") == 1) {
            request_->getQuickPayCode(orderData_ ? orderData_->orderId().value_or("") : std::string());
            getCodeView();
        } else {
            confirm("");
        }
    } else if (requestType == RequestType::kQuickBankCardConfirm) {
        // Posted before the success message, so that listeners clear the cart while the screen is
        // still up.
        platform::events::NotificationCenter::defaultCenter().post("ClearShoppingCartNotification", std::string("1"));
        FeedbackHUD::showHUDAddedTo(view(), localizedString("TheSuccessOfPayment"));
        goBackLater();
    }
}

}  // namespace app
