/*
 * Builds the personal recharge form in code and drives it. The pay-way sheet (PaywayView) picks
 * card, account or quick pay and reports a tag. A card choice opens the embedded reader-kind
 * chooser, whose callback stores payWay. The confirm button checks the amount and number and sends
 * the order, and configureCheckout then passes the stored reader kind on to the checkout. The
 * confirm stays disabled until the pay-way sheet has been opened once.
 */
#include "app/services/RechargeViewController.h"

#include "app/account/AccountSupport.h"
#include "app/checkout/OrderViewController.h"
#include "app/checkout/PayWayViewController.h"
#include "app/data/UserBaseData.h"
#include "app/gateway/Request.h"
#include "app/services/ServiceOrderSupport.h"
#include "app/shell/WebViewController.h"
#include "app/util/Common.h"
#include "platform/core/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RadioButton.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"

namespace app {

namespace ui = platform::ui;

void RechargeViewController::viewDidLoad() {
    auto self = std::static_pointer_cast<RechargeViewController>(shared_from_this());
    // The closures below capture this weak pointer, so a button, the help item or the timer does
    // nothing once the controller is gone, rather than keeping it alive.
    std::weak_ptr<RechargeViewController> weak = self;
    setTitle(isRecharge_ ? "个人充值" : "个人付款");
    setUpForm(false);
    double w = view()->frame().width;
    std::string own = UserBaseData::current()->mobileNo().value_or("");

    finalPrice = addFieldRow(15, "充值金额", "finalPrice", "请输入金额(元)");
    finalPrice->setKeyboardType(ui::KeyboardType::DecimalPad);
    phone = addFieldRow(66, "手机号码", "phone", "请输入手机号码");
    phone->setKeyboardType(ui::KeyboardType::NumberPad);
    phone->setText(own);
    // The phone row's container, kept so typeAction can hide the whole row.
    phoneView = phone->superview();

    // The pay way: the button opens the sheet and shows the way chosen.
    auto payRow = std::make_shared<ui::View>(ui::Rect{0, 126, w, 50});
    payRow->setBackgroundColor(ui::Color::white());
    payRow->addSubview(makeLabel({15, 15, 85, 20}, "支付方式", 15, ui::Color::hex("333333")));
    paywayBtn = makeButton({100, 0, w - 115, 50}, "请选择支付方式", "paywayBtn", ui::Color::clear(),
                           ui::Color::hex("333333"), 0);
    paywayBtn->setContentAlignment(ui::TextAlignment::Left);
    paywayBtn->setTitleFont(ui::Font::system(15));
    paywayBtn->addTarget(self, &RechargeViewController::payway, ui::ControlEvent::TouchUpInside);
    payRow->addSubview(paywayBtn);
    view()->addSubview(payRow);

    // The reader kind of a card payment.
    choosePayWayView = std::make_shared<ui::View>(ui::Rect{0, 177, w, 50});
    choosePayWayView->setName("choosePayWayView");
    choosePayWayView->setBackgroundColor(ui::Color::white());
    choosePayWayLab = makeLabel({15, 15, 85, 20}, "刷卡器", 15, ui::Color::hex("333333"), "choosePayWayLab");
    choosePayWayView->addSubview(choosePayWayLab);
    auto readerBtn = makeButton({100, 0, w - 115, 50}, "请选择刷卡器", "readerKindButton", ui::Color::clear(),
                                ui::Color::hex("999999"), 0);
    readerBtn->setContentAlignment(ui::TextAlignment::Left);
    readerBtn->setTitleFont(ui::Font::system(15));
    readerBtn->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto me = weak.lock()) me->showReaderChooser();
    });
    choosePayWayView->addSubview(readerBtn);
    view()->addSubview(choosePayWayView);

    // The agreement tick and the trading rules.
    auto tick = ui::RadioButton::create({15, 240, 22, 22});
    tick->setName("agreebtn");
    tick->setImage(ui::Image::named("yuandian"));
    tick->setImage(ui::Image::named("xuanzeyuandian"), ui::ControlStateSelected);
    tick->selectInGroup();
    agreebtn = tick;
    view()->addSubview(agreebtn);
    view()->addSubview(makeLabel({42, 241, 100, 20}, "我已阅读并同意", 13, ui::Color::hex("666666")));
    auto rules =
        makeButton({140, 236, 150, 30}, "《交易通用规则》", "webViewBtn", ui::Color::clear(), accentColor(), 0);
    rules->setTitleFont(ui::Font::system(13));
    rules->addTarget(self, &RechargeViewController::webViewBtn, ui::ControlEvent::TouchUpInside);
    view()->addSubview(rules);

    addRadioGroups(276, 3);

    comfirt = makeButton({15, 286, w - 30, 44}, "确认", "comfirt", Common::hexStringToColor("ebebeb"),
                         Common::hexStringToColor("dcdcdc"));
    comfirt->addTarget(self, &RechargeViewController::pushToOrder, ui::ControlEvent::TouchUpInside);
    view()->addSubview(comfirt);
    // Disabled until payway() runs, that is, until the user opens the pay-way sheet.
    setConfirmEnabled(false);

    auto help = std::make_shared<ui::BarButtonItem>();
    help->image = ui::Image::named("phone_help");
    help->action = [weak] {
        if (auto me = weak.lock()) me->helpClick();
    };
    navigationItem().rightBarButtonItem = help;

    setPayRow(kCardRow);
    request = Request::initWithDelegate(self);

    // The reader-kind chooser lies over the form, hidden until a card payment is chosen.
    payWayViewC =
        std::dynamic_pointer_cast<PayWayViewController>(ui::Storyboard::instantiate("Main", "PayWayViewController"));
    // Without the storyboard controller there is no chooser, and showReaderChooser does nothing.
    if (payWayViewC) {
        addChildViewController(payWayViewC);
        payWayViewC->view()->setFrame(view()->bounds());
        view()->addSubview(payWayViewC->view());
        payWayViewC->view()->setHidden(true);
        payWayViewC->getpayWayTypeWithBlock(
            [weak, readerBtn](const std::string& kind, const std::shared_ptr<ui::View>& panel) {
                // The kind goes to payWay for the checkout, the button turns from the grey
                // placeholder colour to the normal text colour, and the chooser's panel, if given,
                // is hidden.
                if (auto me = weak.lock()) me->payWay = kind;
                readerBtn->setTitle(kind);
                readerBtn->setTitleColor(ui::Color::hex("333333"));
                if (panel) panel->setHidden(true);
            });
    }

    // After a one-second delay the amount field takes the focus, once, with its decimal keyboard.
    platform::Timer::scheduled(kKeyboardDelay, false, [weak](platform::Timer&) {
        if (auto me = weak.lock()) me->finalPrice->becomeFirstResponder();
    });
}

void RechargeViewController::showReaderChooser() {
    if (!payWayViewC) return;
    // Brought to the front first so it lies over anything added after it, such as the pay-way
    // sheet that payway() adds.
    view()->bringSubviewToFront(*payWayViewC->view());
    payWayViewC->show();
}

void RechargeViewController::payway(ui::Control&) {
    setConfirmEnabled(true);
    auto sheet = PaywayView::create(view()->bounds());
    sheet->delegate = std::static_pointer_cast<RechargeViewController>(shared_from_this());
    view()->addSubview(sheet);
    paywayBtn->setTitle("刷卡支付");
}

void RechargeViewController::paywayViewFinishTag(int tag) {
    std::string which = std::to_string(tag);
    // Tags from the sheet: 1001 card, 1002 account, 1003 quick pay; any other tag changes nothing.
    if (which == "1001") {
        radioBottomView->setHidden(true);
        choosePayWayView->setHidden(false);
        choosePayWayLab->setHidden(false);
        setPayRow(kCardRow);
        paywayBtn->setTitle("刷卡支付");
        // A card payment goes straight on to the reader-kind choice.
        showReaderChooser();
    } else if (which == "1002" || which == "1003") {
        choosePayWayLab->setHidden(true);
        choosePayWayView->setHidden(true);
        radioBottomView->setHidden(true);
        // 1002 selects the account row and 1003 the quick-pay row; neither needs a reader, so the
        // reader row stays hidden.
        setPayRow(which == "1002" ? kAccountRow : kQuickPayRow);
        paywayBtn->setTitle(which == "1002" ? "账户支付" : "快捷支付");
    }
}

void RechargeViewController::typeAction(ui::Control& sender) {
    ServiceOrderForm::typeAction(sender);
    // After the base form records the type, the reader row shows only for the card type.
    bool card = sender.tag() == kCardTypeTag;
    choosePayWayView->setHidden(!card);
    choosePayWayLab->setHidden(!card);
    phoneView->setHidden(true);
}

void RechargeViewController::pushToOrder(ui::Control&) {
    if (isOrdering()) return;
    auto amount = checkedAmount();
    if (!amount) return;
    std::string own = UserBaseData::current()->mobileNo().value_or("");
    const std::string& number = phone->text();
    std::string orderDesc;
    // Choosing the number: off the account row, the recharge variant needs a typed number unless
    // payType is 3, while the payment variant or payType 3 uses the user's own number. On the
    // account row, the typed number must be a valid mobile number other than the user's own.
    if (isAccount != "1") {
        if (payType != 3 && isRecharge_) {
            if (number.empty()) return Common::showMsgBox("", services::text("InputNumber"), shared_from_this());
            orderDesc = number;
        } else {
            orderDesc = own;
        }
    } else {
        if (number.empty()) return Common::showMsgBox("", services::text("InputNumber"), shared_from_this());
        if (!Common::isPhoneNumber(number))
            return Common::showMsgBox("", services::text("MobilePhoneNumberIsWrong"), shared_from_this());
        // Example: with own number 13800000000, typing that same number on the account row ends
        // here with kOwnNumberRefused.
        if (number == own) return Common::showMsgBox("", kOwnNumberRefused, shared_from_this());
        orderDesc = number;
    }
    // The chosen number travels as the order description, with an empty goods id.
    sendOrder(*amount, orderDesc, "");
}

// payWay is empty until the reader-kind chooser has reported a kind.
void RechargeViewController::configureCheckout(OrderViewController& checkout) { checkout.setPayWay(payWay); }

void RechargeViewController::webViewBtn(ui::Control&) {
    auto web = std::dynamic_pointer_cast<WebViewController>(ui::Storyboard::instantiate("Main", "WebViewController"));
    auto nav = navigationController();
    // Returns without a message when the storyboard has no such controller or the form is not in a
    // navigation stack.
    if (!web || !nav) return;
    web->setTitle("岚诺通交易通用规则");
    web->setUrl(WebViewController::productPage("/lanorel/protocol-2.html"));
    nav->pushViewController(web, true);
}

}  // namespace app
