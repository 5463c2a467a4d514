/*
 * Builds and runs the withdrawal screen and its payment-password overlay. On load the screen asks
 * for the holder's picture, name and balances. It asks for the fee once an amount of at least 10
 * finishes editing, and it turns on the withdrawal button only after a verification code is
 * requested. A tap on that button checks the form and then puts up a TradePwdView; the overlay's
 * pay button removes the overlay and hands the password back through tradePwdfinish, which sends
 * the withdrawal on a fresh Request whose reply comes back to responseWithDict like every other
 * reply. Two file-level values are shared by every screen: the unanswered withdrawal, and a count
 * of withdrawals that ended unreadably. Together they stop any screen from sending again until
 * that withdrawal has answered and, after an unknown outcome, until the screen has read its
 * balance again.
 */
#include "app/account/TakeCashViewController.h"

#include "app/account/AccountFormat.h"
#include "app/account/AccountSupport.h"
#include "app/controls/SmallControls.h"
#include "app/data/UserBaseData.h"
#include "app/gateway/Request.h"
#include "app/shell/FeedbackHUD.h"
#include "app/shell/MarovellTabBarController.h"
#include "app/shell/WebViewController.h"
#include "app/util/Common.h"
#include "platform/text/LeadingNumber.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RadioButton.h"
#include "platform/ui/RemoteImage.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextMetrics.h"

namespace app {

namespace ui = platform::ui;

namespace {

// Both are shown by takeCashAct, and the second also by tradePwdfinish: the first while a balance
// re-read is due after an unknown outcome, the second while any screen's withdrawal is still
// unanswered.
constexpr const char* kRefreshingBalance = "上笔提现结果未知,正在查询账户余额,请稍候";
constexpr const char* kWithdrawalOut = "上笔提现尚未完成,请稍候";

// What every withdrawal screen knows of the withdrawals sent from any of them (main thread):
// the one still unanswered, held only by its exchange, and how many ended without a readable
// answer. A screen whose balance was asked for before the latest of those asks again before it
// sends another.
std::weak_ptr<Request> withdrawalOut;
// Only ever incremented, in the withdrawal reply handler; each screen compares its balanceAsOf_
// with it, so any increase makes every open screen read its balance again before its next
// withdrawal.
unsigned unknownOutcomes = 0;

}  // namespace

// ---- The payment-password overlay ----

std::shared_ptr<TradePwdView> TradePwdView::initWithFrame(ui::Rect frame) {
    // Built through make_shared and only then filled in, because build calls shared_from_this,
    // which needs an owning shared_ptr that does not yet exist inside the constructor.
    auto v = std::make_shared<TradePwdView>(frame);
    v->build();
    return v;
}

TradePwdView::TradePwdView(ui::Rect frame) : ui::View(ui::Application::shared().screenBounds()) {
    (void)frame;  // the overlay always covers the screen
    setBackgroundColor(ui::Color::clear());
}

void TradePwdView::build() {
    ui::Rect b = bounds();
    auto dim = std::make_shared<ui::View>(b);
    dim->setBackgroundColor(ui::Color::black());
    dim->setAlpha(0.7);
    addSubview(dim);
    auto panel = std::make_shared<ui::View>(ui::Rect{25, 70, b.width - 50, 170});
    panel->setName("tradePwdPanel");
    panel->setBackgroundColor(ui::Color::white());
    panel->setCornerRadius(8);
    double w = panel->frame().width;
    panel->addSubview(makeLabel({0, 10, w, 22}, "输入支付密码", 16, ui::Color::gray(0.6), "tradePwdTitle",
                                ui::TextAlignment::Center));
    auto line = std::make_shared<ui::View>(ui::Rect{0, 40, w, 0.5});
    line->setBackgroundColor(ui::Color::hex("e5e5e5").withAlpha(0.5));
    panel->addSubview(line);
    amountMoney = makeLabel({0, 46, w, 22}, "", 17, ui::Color::hex("333333"), "amountMoney", ui::TextAlignment::Center);
    panel->addSubview(amountMoney);
    inputView = std::make_shared<ui::TextField>(ui::Rect{15, 74, w - 30, 36});
    inputView->setName("tradePwdField");
    inputView->setSecureTextEntry(true);
    inputView->setKeyboardType(ui::KeyboardType::NumbersAndPunctuation);
    inputView->setCornerRadius(5);
    inputView->setBackgroundColor(ui::Color::hex("efeff4"));
    panel->addSubview(inputView);
    // Spreads the two 110-wide buttons with three equal gaps: on a 375-wide screen the panel is
    // 325 wide, so gap is 35, Cancel starts at 35 and Pay at 180, ending at 290 with 35 to spare.
    double gap = (w - 220) / 3;
    auto cancelButton =
        makeButton({gap, 122, 110, 35}, "取消", "tradePwdCancel", ui::Color::hex("F2F2F2"), ui::Color::hex("8e8e8e"));
    auto pay = makeButton({gap * 2 + 110, 122, 110, 35}, "支付", "tradePwdPay", accentColor(), ui::Color::white());
    panel->addSubview(cancelButton);
    panel->addSubview(pay);
    addSubview(panel);
    // The actions capture a weak pointer because the buttons live inside the overlay; a strong
    // capture would have the overlay own itself through its own subviews, and it would never be
    // freed.
    std::weak_ptr<TradePwdView> weak = std::static_pointer_cast<TradePwdView>(shared_from_this());
    cancelButton->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto me = weak.lock()) me->cancel();
    });
    pay->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto me = weak.lock()) me->tradePwdfinish();
    });
}

void TradePwdView::cancel() {
    inputView->resignFirstResponder(true);
    // The password stays nowhere once the overlay is put away.
    inputView->setText("");
    removeFromSuperview();
}

void TradePwdView::tradePwdfinish() {
    auto d = delegate.lock();
    // With no delegate the tap does nothing, and the typed password stays in the field.
    if (!d) return;
    std::string password = inputView->text();
    inputView->setText("");
    inputView->resignFirstResponder(true);
    // The overlay goes before the delegate acts, so a second tap finds nothing to press.
    auto self = shared_from_this();
    // self keeps the overlay alive across removeFromSuperview, which may drop the last other
    // reference while this method is still running.
    removeFromSuperview();
    d->tradePwdfinish(password);
}

// ---- The withdrawal screen ----

void TakeCashViewController::viewDidLoad() {
    // The controller must already be owned by a shared_ptr; every button and bar action captures
    // weak, so none of them keeps the screen alive.
    auto self = std::static_pointer_cast<TakeCashViewController>(shared_from_this());
    std::weak_ptr<TakeCashViewController> weak = self;
    auto session = UserBaseData::current();
    std::string mobile = session->mobileNo().value_or("");

    // A separate exchange used only for the head picture; its reply arrives as kGetUserHeadPic.
    requstGet = Request::initWithDelegate(self);
    requstGet->getPhotoHeadImage();

    setTitle(localized("TakeCash"));
    view()->setBackgroundColor(backgroundGrey());
    double w = view()->frame().width;

    // The holder and the balances.
    infoView = std::make_shared<ui::View>(ui::Rect{0, 0, w, 96});
    infoView->setName("infoView");
    infoView->setBackgroundColor(ui::Color::white());
    headImageView = std::make_shared<ui::ImageView>(ui::Rect{15, 18, 60, 60});
    headImageView->setName("headImageView");
    headImageView->setCornerRadius(30);
    headImageView->setClipsToBounds(true);
    auto overlay = std::make_shared<ui::ImageView>(headImageView->bounds(), ui::Image::named("sidebarwhile"));
    overlay->setUserInteractionEnabled(false);
    headImageView->addSubview(overlay);
    NameLabel = makeLabel({90, 14, w - 105, 22}, "", 16, ui::Color::hex("333333"), "NameLabel");
    accountBalanceLabel = makeLabel({90, 40, w - 105, 20}, "", 13, ui::Color::hex("666666"), "accountBalanceLabel");
    CanCashBalancesLabel = makeLabel({90, 64, w - 105, 20}, "", 13, ui::Color::hex("666666"), "CanCashBalancesLabel");
    for (const std::shared_ptr<ui::View>& v : std::initializer_list<std::shared_ptr<ui::View>>{
             headImageView, NameLabel, accountBalanceLabel, CanCashBalancesLabel})
        infoView->addSubview(v);
    view()->addSubview(infoView);

    // The form.
    double y = 106;
    // Each call appends one white row, 44 high, at the running y and moves y down 45, which leaves
    // a 1-point line of background between rows: the five rows sit at 106, 151, 196, 241 and 286,
    // leaving y at 331 for the agreement line.
    auto row = [&](const std::string& title, double width) {
        auto box = std::make_shared<ui::View>(ui::Rect{0, y, width, 44});
        box->setBackgroundColor(ui::Color::white());
        box->addSubview(makeLabel({15, 12, 80, 20}, title, 15, ui::Color::hex("333333")));
        view()->addSubview(box);
        y += 45;
        return box;
    };
    auto amountBox = row("提现金额", w);
    amountTextField = std::make_shared<ui::TextField>(ui::Rect{100, 0, w - 115, 44});
    amountTextField->setName("amountTextField");
    amountTextField->setTag(kAmountTag);
    amountTextField->setKeyboardType(ui::KeyboardType::NumberPad);
    amountTextField->setFont(ui::Font::system(15));
    amountTextField->setDelegate(self);
    amountBox->addSubview(amountTextField);
    auto feeBox = row("手续费", w);
    cashForTack = makeLabel({100, 12, w - 115, 20}, "", 15, ui::Color::hex("ff6600"), "cashForTack");
    feeBox->addSubview(cashForTack);
    auto phoneBox = row("手机号", w);
    phone = makeLabel({100, 12, w - 115, 20}, mobile, 15, ui::Color::hex("333333"), "phone");
    phoneBox->addSubview(phone);
    // The code row is 125 narrower so that getCodeButton, 110 wide at w - 120 on the row's y, sits
    // beside it: with w = 375 the row ends at 250 and the button spans 255 to 365.
    auto codeBox = row("验证码", w - 125);
    mobileMacTextField = std::make_shared<ui::TextField>(ui::Rect{100, 0, w - 125 - 110, 44});
    mobileMacTextField->setName("mobileMacTextField");
    mobileMacTextField->setKeyboardType(ui::KeyboardType::NumberPad);
    mobileMacTextField->setFont(ui::Font::system(15));
    mobileMacTextField->setPlaceholder("请输入验证码");
    codeBox->addSubview(mobileMacTextField);
    getCodeButton = makeButton({w - 120, codeBox->frame().y, 110, 44}, "获取验证码", "getCodeButton", accentColor(),
                               ui::Color::white());
    getCodeButton->setTitleFont(ui::Font::system(14));
    getCodeButton->setTitleColor(ui::Color::white(), ui::ControlStateDisabled);
    view()->addSubview(getCodeButton);
    auto passwordBox = row("登录密码", w);
    passwordTextField = std::make_shared<ui::TextField>(ui::Rect{100, 0, w - 115, 44});
    passwordTextField->setName("passwordTextField");
    passwordTextField->setSecureTextEntry(true);
    passwordTextField->setPlaceholder("请输入登录密码");
    passwordTextField->setFont(ui::Font::system(15));
    passwordBox->addSubview(passwordTextField);

    agreebtn = ui::RadioButton::create({15, y + 8, 24, 24});
    agreebtn->setName("agreebtn");
    agreebtn->setImage(ui::Image::named("xuanzeyuandian"), ui::ControlStateSelected);
    agreebtn->setImage(ui::Image::named("yuandian"));
    agreebtn->selectInGroup();
    view()->addSubview(agreebtn);
    view()->addSubview(makeLabel({44, y + 10, 100, 20}, "我已阅读并同意", 13, ui::Color::hex("666666")));
    comfirt = makeButton({140, y + 5, 150, 30}, "《交易通用规则》", "comfirt", ui::Color::clear(), accentColor(), 0);
    comfirt->setTitleFont(ui::Font::system(13));
    view()->addSubview(comfirt);

    takeCashButton = makeButton({15, y + 50, w - 30, 44}, "提现", "takeCashButton", ui::Color::hex("ebebeb"),
                                ui::Color::hex("dcdcdc"));
    view()->addSubview(takeCashButton);
    // Stays off until getcode runs, so no withdrawal can be tried before a code has been asked
    // for.
    setTakeCashEnabled(false);

    // The withdrawal speed: fast, the only one offered; the toggles are not shown.
    normalButton = XYSwitch::initWithFrame({0, 0, 20, 20});
    fastButton = XYSwitch::initWithFrame({0, 0, 20, 20});
    for (auto& s : {normalButton, fastButton}) {
        s->setOnImage(ui::Image::named("xuanzeyuandian"), ui::Image::named("yuandian"));
        s->setHidden(true);
        view()->addSubview(s);
    }
    fastButton->setOn(true);
    cashType = "1";

    getCodeButton->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto me = weak.lock()) me->getcode();
    });
    takeCashButton->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto me = weak.lock()) me->takeCashAct();
    });
    comfirt->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto me = weak.lock()) me->webBtn();
    });

    auto help = std::make_shared<ui::BarButtonItem>();
    help->image = ui::Image::named("phone_help");
    help->action = [weak] {
        if (auto me = weak.lock()) me->helpClick();
    };
    navigationItem().rightBarButtonItem = help;

    // Read only here, so cardNumber must already be set when the view loads.
    newCardNumber = Common::cardNumberTail(cardNumber);

    // The screen's main exchange, reused for the user info, balance, code and fee requests; all of
    // their replies come back to responseWithDict.
    request = Request::initWithDelegate(self);
    request->userInfo(mobile);
    request->getVirtualAccountBalance("00", session->token().value_or(""));
    // The balance counts as known only once this enquiry has answered.
    enquiryAsOf_ = unknownOutcomes;
    auto hud = FeedbackHUD::showHUDAddedTo(view(), true, localized("MBPLoading"));
    hud->hide(true, kLoadingHud);
}

// Sets the enabled state and both colours together, so the disabled look always matches the state.
void TakeCashViewController::setTakeCashEnabled(bool on) {
    takeCashButton->setEnabled(on);
    takeCashButton->setBackgroundColor(on ? accentColor() : Common::hexStringToColor("ebebeb"));
    takeCashButton->setTitleColor(on ? ui::Color::white() : Common::hexStringToColor("dcdcdc"));
}

void TakeCashViewController::placeholderForAmount() {
    // cashAvailableAmtStr is empty until the first balance arrives, so before then the placeholder
    // ends with no figure.
    amountTextField->setPlaceholder("本次最多可转" + cashAvailableAmtStr);
}

void TakeCashViewController::normalButtonAct() {
    // The two speeds act as a pair: choosing one turns the other off, and cashType carries the
    // choice into takeCash.
    cashType = "0";
    fastButton->setOn(false);
}

void TakeCashViewController::fastButtonAct() {
    cashType = "1";
    normalButton->setOn(false);
}

void TakeCashViewController::getcode() {
    // Only checks that an amount is present; its value is checked when editing ends and again on
    // submit.
    if (amountTextField->text().empty()) return FeedbackHUD::showHUDAddedTo(view(), "提款金额不正确");
    countdown_.reset();
    countdown_.start(getCodeButton);
    request->getMobileMacWithAccount(UserBaseData::current()->mobileNo().value_or(""), "MezraAcctPay");
    // The withdrawal button turns on here, before the code reply arrives, and stays on even if
    // that request fails.
    setTakeCashEnabled(true);
}

void TakeCashViewController::textFieldDidEndEditing(ui::TextField& field) {
    // Only the amount field, tagged kAmountTag, triggers the minimum check and the fee request.
    if (field.tag() != kAmountTag) return;
    // Text with no leading number counts as 0; "9" is cleared with the minimum message, while "10"
    // passes and is sent off for its fee.
    long long whole = platform::text::leadingInteger(field.text()).value_or(0);
    if (whole <= 9) {
        field.setText("");
        placeholderForAmount();
        Common::showMsgBox("", "提现不能少于10元", shared_from_this());
        return;
    }
    request->getFeerateWithVersionStatus("1", "1", Common::orderAmtFormat(field.text()));
    // The kGetFeerate reply hides this HUD whether or not it succeeded.
    FeedbackHUD::showHUDAddedTo(view(), true, "计算手续费中...");
}

void TakeCashViewController::takeCashAct() {
    // The checks run from shared state outward: a withdrawal from this screen, one from any
    // screen, a balance not re-read since an unknown outcome, then the form fields in order,
    // stopping at the first failure with its message.
    if (cashPending_) return;
    if (!withdrawalOut.expired()) return FeedbackHUD::showHUDAddedTo(view(), kWithdrawalOut);
    // balanceAsOf_ holds the counter value stamped on the last balance that answered. Example: the
    // balance is read at 0 and a timeout raises the counter to 1, so this tap starts a re-read,
    // and only a successful reply stamped 1 lets the next tap through.
    if (balanceAsOf_ != unknownOutcomes) {
        refreshBalance();
        return FeedbackHUD::showHUDAddedTo(view(), kRefreshingBalance);
    }
    std::string amount = amountTextField->text();
    if (amount.empty()) return FeedbackHUD::showHUDAddedTo(view(), localized("TakeCashAmount"));
    // Whole yuan as plain digits: a sign would change what is withdrawn.
    if (!Common::isPureInt(amount) || amount.find_first_not_of("0123456789") != std::string::npos)
        return FeedbackHUD::showHUDAddedTo(view(), localized("AmountMustBeInteger"));
    // The minimum again: the amount may be submitted without its editing having ended.
    if (platform::text::leadingInteger(amount).value_or(0) <= 9)
        return Common::showMsgBox("", "提现不能少于10元", shared_from_this());
    if (passwordTextField->text().empty()) return FeedbackHUD::showHUDAddedTo(view(), localized("InputLoginPassward"));
    if (mobileMacTextField->text().empty()) return FeedbackHUD::showHUDAddedTo(view(), localized("InputCode"));
    // At most six characters, so the largest amount accepted is 999999; since only digits get this
    // far, the UTF-16 length equals the number of digits.
    if (ui::utf16Length(amount) > 6) return FeedbackHUD::showHUDAddedTo(view(), localized("Highest"));
    // A second tap while the overlay is up does nothing, so overlays are never stacked.
    if (pwdView && pwdView->superview()) return;
    // Frozen here, so edits to the field while the overlay is up do not change what tradePwdfinish
    // sends.
    pendingAmount_ = amount;
    pwdView = TradePwdView::initWithFrame(view()->bounds());
    pwdView->amountMoney->setText(amount + "元");
    pwdView->delegate = std::static_pointer_cast<TakeCashViewController>(shared_from_this());
    view()->addSubview(pwdView);
    pwdView->inputView->becomeFirstResponder();
}

void TakeCashViewController::tradePwdfinish(const std::string& password) {
    // Drops this screen's hold on the overlay, which has already removed itself from view.
    pwdView.reset();
    // Checked again because the state may have changed while the password was being typed, for
    // example when another screen's withdrawal went out.
    if (cashPending_) return;
    if (!withdrawalOut.expired()) return FeedbackHUD::showHUDAddedTo(view(), kWithdrawalOut);
    // Set before sending and cleared only by the kMezraCash reply, so any tap in between is
    // ignored.
    cashPending_ = true;
    // Its own exchange, which alone holds it: while it is unanswered no screen sends another,
    // and the dimmed HUD over the tabs keeps this one from being left for a new one.
    auto cash = Request::initWithDelegate(std::static_pointer_cast<TakeCashViewController>(shared_from_this()));
    // Only a weak reference is kept, so withdrawalOut expires once the exchange lets go of the
    // request, and every screen may then send again.
    withdrawalOut = cash;
    auto tab = MarovellTabBarController::getMarovellTabBarController();
    cashHud_ = FeedbackHUD::showMessag(localized("IsSubmitRequest"), tab ? tab->view() : view());
    // The amount the overlay showed.
    cash->takeCash(Common::orderAmtFormat(pendingAmount_), password, mobileMacTextField->text(), cashType,
                   newCardNumber, cardIdx);
}

void TakeCashViewController::showBalance(const nlohmann::ordered_json& dict) {
    // Missing fields are shown as 0 rather than left blank.
    availableAmtStr = AccountFormat::yuan(AccountFormat::number(dict, "availableAmt").value_or(0));
    cashAvailableAmtStr = AccountFormat::yuan(AccountFormat::number(dict, "cashAvailableAmt").value_or(0));
    accountBalanceLabel->setText("账户余额: " + availableAmtStr + "元");
    CanCashBalancesLabel->setText("可提现余额: " + cashAvailableAmtStr + "元");
    placeholderForAmount();
}

void TakeCashViewController::refreshBalance() {
    // At most one re-read runs at a time; the flag clears on any reply, failed or not, so the next
    // tap can retry a failed read.
    if (refreshing_) return;
    refreshing_ = true;
    // Its own exchange: an enquiry sent before the withdrawal may still be on its way, and its
    // answer says nothing of the withdrawal.
    std::weak_ptr<TakeCashViewController> weak = std::static_pointer_cast<TakeCashViewController>(shared_from_this());
    // The counter is captured when the read is sent, not when it answers, so a withdrawal that
    // ends unreadably while this read is out raises the counter past asOf and forces another read.
    const unsigned asOf = unknownOutcomes;
    requestWithBlock([weak, asOf](const Dict& reply, RequestTypeCode) {
        auto me = weak.lock();
        if (!me) return;
        me->refreshing_ = false;
        // On failure balanceAsOf_ is left behind the counter, so the next tap asks again.
        if (!replySucceeded(reply)) return FeedbackHUD::showHUDAddedTo(me->view(), replyMessage(reply));
        me->balanceAsOf_ = asOf;
        me->showBalance(reply);
    })->getVirtualAccountBalance("00", UserBaseData::current()->token().value_or(""));
}

void TakeCashViewController::webBtn() {
    // Nothing happens if the storyboard entry is not a WebViewController or if there is no
    // navigation controller.
    auto web = std::dynamic_pointer_cast<WebViewController>(ui::Storyboard::instantiate("Main", "WebViewController"));
    auto nav = navigationController();
    if (!web || !nav) return;
    web->setTitle("岚诺通交易通用规则");
    web->setUrl(WebViewController::productPage("/lanorel/protocol-2.html"));
    nav->pushViewController(web, true);
}

void TakeCashViewController::helpClick() {
    if (auto nav = navigationController()) nav->pushViewController(std::make_shared<HelpViewController>(), true);
}

// Pops to the root rather than one level; the timer calls it after a successful withdrawal.
void TakeCashViewController::back() {
    if (auto nav = navigationController()) nav->popToRootViewController(true);
}

void TakeCashViewController::responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) {
    using namespace RequestType;
    // Each successful case returns, and every failure or unlisted type falls through to the shared
    // message at the end.
    bool ok = replySucceeded(dict);
    switch (requestType) {
        case kMezraAcctEnquiry:
            if (!ok) break;
            ui::ProgressHUD::hideHUDForView(view(), true);
            // Uses the stamp taken when the load-time enquiry went out, not the current counter,
            // so an unknown outcome that happened in between still counts as unchecked.
            balanceAsOf_ = enquiryAsOf_;
            showBalance(dict);
            return;
        case kUserInfoQuery:
            if (!ok) break;
            // Without a resultBean the previous name stays.
            if (const Dict* bean = replyPath(dict, {"data", "resultBean"})) realNameStr = replyText(*bean, "realName");
            NameLabel->setText(realNameStr);
            ui::ProgressHUD::hideHUDForView(view(), true);
            return;
        case kGetFeerate: {
            ui::ProgressHUD::hideHUDForView(view(), true);
            // A fee that did not come is not shown as a fee of nothing.
            const Dict* data = replyPath(dict, {"data"});
            auto fen = data ? AccountFormat::number(*data, "counterFee") : std::nullopt;
            // A failed reply or a missing counterFee clears the fee text and shows respDesc, or a
            // fixed message, then returns before the shared message.
            if (!ok || !fen) {
                cashForTack->setText("");
                std::string why = replyText(dict, "respDesc");
                FeedbackHUD::showHUDAddedTo(view(), why.empty() ? "手续费查询失败" : why);
                return;
            }
            // The fee is cut to a whole number before formatting, so 250.7 becomes 250.
            cashForTack->setText(AccountFormat::yuan(static_cast<double>(static_cast<long long>(*fen))) + "元");
            return;
        }
        case kMezraCash:
            // Cleared on every withdrawal reply, so a rejected withdrawal can be tried again from
            // the same form.
            cashPending_ = false;
            if (cashHud_) cashHud_->hide(true);
            cashHud_.reset();
            if (!ok) {
                // No readable answer (a time-out, a lost connection, a reply that could not be
                // read): the withdrawal may have gone through. The balance tells, before the
                // form may send another.
                const std::string code = replyText(dict, "respCode");
                // Only an empty code or one of the two transport codes counts as an unknown
                // outcome; any other refusal leaves the counter alone and only shows its message.
                if (code.empty() || code == Request::kTimeoutCode || code == Request::kTransportFailureCode) {
                    ++unknownOutcomes;
                    refreshBalance();
                }
                break;
            }
            cashPending_ = true;  // done: nothing more goes out from here
            countdown_.stop();
            FeedbackHUD::showHUDAddedTo(view(), localized("TakeCashComplete"));
            {
                std::weak_ptr<TakeCashViewController> weak =
                    std::static_pointer_cast<TakeCashViewController>(shared_from_this());
                // Goes back after kBackAfterSuccess; because the timer captures weak, nothing
                // happens if the screen has already been freed.
                timer = platform::Timer::scheduled(kBackAfterSuccess, false, [weak](platform::Timer&) {
                    if (auto me = weak.lock()) me->back();
                });
            }
            return;
        case kGetUserHeadPic: {
            const Dict* data = replyPath(dict, {"data"});
            const Dict* pic = nullptr;
            if (data) {
                auto it = data->find("pic");
                if (it != data->end()) pic = &*it;
            }
            // A pic that is present but null gets the bundled default image; a missing pic or
            // headpic leaves the view empty.
            if (pic && pic->is_null()) {
                headImageView->setImage(ui::Image::named("VW_UserCenter_HeadImage"));
                return;
            }
            std::string url = pic ? replyText(*pic, "headpic") : "";
            // Cleared before the download starts, so an earlier picture does not stay on screen
            // while the new one loads.
            headImageView->setImage(nullptr);
            if (!url.empty()) ui::RemoteImage::shared().setImageWithURL(headImageView, url);
            return;
        }
        case kGetMobileMac:
            if (!ok) break;
            FeedbackHUD::showHUDAddedTo(view(), localized("VerificationCodeSentSuccessfully"));
            return;
        default:
            break;
    }
    // Every failure and every unhandled type ends here, showing the reply's own message.
    FeedbackHUD::showHUDAddedTo(view(), replyMessage(dict));
}

}  // namespace app
