/*
 * Two forms for adding a bank card for quick payment. The card form collects card number, holder
 * name, identity card and reserved phone. Its next button never segues directly: after local
 * checks it sends checkBankCardInfo and waits for responseWithDict. A debit card then segues to
 * the QuickPay order screen, carrying orderData_ and the QuickBankItem built from the reply. A
 * valid non-debit card instead pushes the card-details form, which asks for validity date and
 * CVV2, writes them into the same item and segues to the order screen itself.
 */
#include "app/checkout/BankCardBindViewController.h"

#include <algorithm>

#include "app/checkout/CheckoutSupport.h"
#include "app/checkout/QuickPayOrderViewController.h"
#include "app/gateway/Request.h"
#include "app/shell/FeedbackHUD.h"
#include "app/shell/FormLayout.h"
#include "app/shell/WebViewController.h"
#include "app/util/Marovell.h"
#include "platform/log/Log.h"
#include "platform/store/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"

namespace app {

namespace ui = platform::ui;
namespace log = platform::log;
using platform::store::localizedString;

namespace {

constexpr const char* kLog = "quickpay";

// A caption above a field row.
void addCaption(ui::View& parent, double y, const std::string& text) {
    auto l =
        std::make_shared<ui::Label>(ui::Rect{form::kMargin, y, parent.frame().width - 2 * form::kMargin, 20}, text);
    l->setFont(ui::Font::system(13));
    l->setTextColor(ui::Color::hex("888888"));
    parent.addSubview(l);
}

// True for an empty string too, so callers check the length first.
bool allDigits(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// ==== The card form ========================================================================

void BankCardBindViewController::loadView() {
    auto screen = ui::Application::shared().screenBounds();
    auto v = std::make_shared<ui::View>(screen);
    v->setBackgroundColor(ui::Color::hex("eeeeee"));
    double y = 12;
    // Each row is a caption, then the field row 22 below it, then a 10 gap, so y advances by 22 +
    // kRowHeight + 10 per row.
    auto row = [&](const char* caption, const char* outlet, const char* placeholder) {
        addCaption(*v, y, caption);
        auto r = form::addFieldRow(*v, y + 22, std::string(outlet) + "Bg", outlet, placeholder);
        y += 22 + form::kRowHeight + 10;
        return r.field;
    };
    cardNum = row("银行卡号", "cardNum", "请输入银行卡号");
    cardNum->setKeyboardType(ui::KeyboardType::NumberPad);
    name = row("持卡人姓名", "name", "请输入持卡人姓名");
    icCard = row("身份证号", "icCard", "请输入持卡人身份证号");
    phone = row("预留手机号", "phone", "请输入银行预留手机号");
    phone->setKeyboardType(ui::KeyboardType::NumberPad);
    nextBtn = form::addWideButton(*v, y + 14, "nextBtn", "下一步");
    helpBtn = std::make_shared<ui::Button>(ui::Rect{form::kMargin, y + 14 + form::kRowHeight + 10, 160, 30},
                                           "支持的银行及限额");
    helpBtn->setName("helpBtn");
    helpBtn->setTitleFont(ui::Font::system(14));
    helpBtn->setTitleColor(ui::Color::hex("47a8ef"));
    helpBtn->setContentAlignment(ui::TextAlignment::Left);
    v->addSubview(helpBtn);
    setView(v);
}

void BankCardBindViewController::viewDidLoad() {
    auto self = std::static_pointer_cast<BankCardBindViewController>(shared_from_this());
    setTitle("添加银行卡");
    nextBtn->setCornerRadius(5.0);
    for (auto& field : {cardNum, name, icCard, phone}) field->setDelegate(std::weak_ptr<ui::TextFieldDelegate>(self));
    // The order segue is registered and tied to nextBtn, but shouldPerformSegueWithIdentifier
    // always refuses it; responseWithDict performs it instead.
    registerSegue(kOrderSegue, ui::SegueKind::Push,
                  [] { return ui::Storyboard::instantiate("QuickPay", "QuickPayOrderViewController"); });
    connectSegue(nextBtn, kOrderSegue);
    helpBtn->addTarget(self, &BankCardBindViewController::showHelp, ui::ControlEvent::TouchUpInside);
    request_ = Request::initWithDelegate(self);
}

bool BankCardBindViewController::formIsValid() {
    const std::string card = cardNum->text(), id = icCard->text(), mobile = phone->text();
    const char* problem = nullptr;
    // The first failing check wins and shows its localized message. Lengths are counted with
    // Marovell::characterCount: a 10-character mobile gives InputCorrectNumber, and a 17-character
    // identity number gives InputCorrectID. A name of 10 or more characters gives
    // PleaseEnterCorrectName.
    if (card.empty() || id.empty() || mobile.empty())
        problem = "PleaseEnterCorrectInformation";
    else if (Marovell::characterCount(mobile) != 11)
        problem = "InputCorrectNumber";
    else if (auto n = Marovell::characterCount(id); n != 15 && n != 18)
        problem = "InputCorrectID";
    else if (Marovell::characterCount(name->text()) >= 10)
        problem = "PleaseEnterCorrectName";
    if (!problem) return true;
    checkout::showMessage(localizedString(problem), shared_from_this());
    return false;
}

bool BankCardBindViewController::shouldPerformSegueWithIdentifier(const std::string&, ui::View*) {
    // Returning false keeps the tap from moving on. A valid form starts the card query and shows a
    // HUD that responseWithDict hides.
    if (formIsValid()) {
        request_->checkBankCardInfo(cardNum->text());
        hud_ = FeedbackHUD::showMessag(localizedString("VerifyingCardInformation"), view());
    }
    return false;
}

void BankCardBindViewController::prepareForSegue(ui::Segue& segue, ui::View*) {
    // Reached from responseWithDict's performSegueWithIdentifier, so item_ is already the item
    // built from the reply.
    if (auto order = std::dynamic_pointer_cast<QuickPayOrderViewController>(segue.destination)) {
        order->setOrderData(orderData_);
        order->setBankCardItem(item_);
    }
}

bool BankCardBindViewController::textFieldShouldReturn(ui::TextField& field) {
    field.resignFirstResponder();
    return true;
}

void BankCardBindViewController::showHelp(ui::Control&) {
    if (auto nav = navigationController()) nav->pushViewController(std::make_shared<HelpViewController>(), true);
}

void BankCardBindViewController::responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) {
    // Every reply hides the HUD first, including replies of other request types.
    if (hud_) hud_->hide(true);
    // A respCode other than "0000" shows the reply's message and leaves the form as it is.
    if (replyText(dict, "respCode") != "0000") {
        checkout::showMessage(replyMessage(dict), shared_from_this());
        return;
    }
    if (requestType != RequestType::kQuickBankCardQuery) return;
    auto item = std::make_shared<QuickBankItem>();
    long long cardType = checkout::integerOf(dict, "cardType").value_or(0);
    long long isValid = checkout::integerOf(dict, "isValid").value_or(0);
    // The reply's integers are clamped into the unsigned range: -5 becomes 0 and 5000000000
    // becomes 4294967295. The branch below compares the unclamped values.
    item->setCardType(static_cast<unsigned>(std::clamp<long long>(cardType, 0, 0xFFFFFFFFLL)));
    item->setIsValid(static_cast<unsigned>(std::clamp<long long>(isValid, 0, 0xFFFFFFFFLL)));
    item->setBankName(replyText(dict, "bankName"));
    item->setPhone(phone->text());
    std::string id = icCard->text();
    // A lowercase check character is stored in upper case and written back to the field, so
    // "…002x" becomes "…002X".
    if (id.find('x') != std::string::npos) {
        std::replace(id.begin(), id.end(), 'x', 'X');
        icCard->setText(id);
        log::info(kLog) << "id ====  " << log::cardNumber(id);
    }
    item->setIcCard(id);
    item->setName(name->text());
    item->setCardNo(cardNum->text());
    item_ = item;
    // The segue runs only while this form is still on its navigation stack, so a reply that
    // arrives after the user has left pushes nothing.
    if (cardType == kDebitCardType) {
        auto nav = navigationController();
        if (nav && std::find(nav->viewControllers().begin(), nav->viewControllers().end(), shared_from_this()) !=
                       nav->viewControllers().end())
            performSegueWithIdentifier(kOrderSegue, nextBtn.get());
    } else if (isValid != 0) {
        // A non-debit card that the reply marks valid needs its validity date and CVV2 first, and
        // the details form receives this same item object.
        auto details = std::dynamic_pointer_cast<AddCardDetailInfoViewController>(
            ui::Storyboard::instantiate("QuickPay", "AddCardDetailInfoViewController"));
        if (!details) return;
        details->setOrderData(orderData_);
        details->setQuickBankItem(item);
        if (auto nav = navigationController()) nav->pushViewController(details, true);
    } else {
        checkout::showMessage(localizedString("InvalidCardNumber"), shared_from_this());
    }
}

// ==== The card-details form ================================================================

void AddCardDetailInfoViewController::loadView() {
    auto screen = ui::Application::shared().screenBounds();
    auto v = std::make_shared<ui::View>(screen);
    v->setBackgroundColor(ui::Color::hex("eeeeee"));
    addCaption(*v, 12, "有效期(月年)");
    validDate = form::addFieldRow(*v, 34, "validDateBg", "validDate", "如 0829").field;
    validDate->setTag(kValidDateTag);
    validDate->setKeyboardType(ui::KeyboardType::NumberPad);
    addCaption(*v, 34 + form::kRowHeight + 10, "CVV2(卡背面末三位)");
    cvv2 = form::addFieldRow(*v, 34 + form::kRowHeight + 32, "cvv2Bg", "cvv2", "请输入CVV2").field;
    cvv2->setTag(kCvv2Tag);
    cvv2->setKeyboardType(ui::KeyboardType::NumberPad);
    cvv2->setSecureTextEntry(true);
    comfirt = form::addWideButton(*v, 34 + 2 * form::kRowHeight + 56, "comfirt", "确认");
    setView(v);
}

void AddCardDetailInfoViewController::viewDidLoad() {
    auto self = std::static_pointer_cast<AddCardDetailInfoViewController>(shared_from_this());
    setTitle("信用卡信息");
    comfirt->setCornerRadius(5.0);
    for (auto& field : {validDate, cvv2}) field->setDelegate(std::weak_ptr<ui::TextFieldDelegate>(self));
    view()->addGestureRecognizer(ui::GestureRecognizer::tap(self, &AddCardDetailInfoViewController::closeKeyBoard));
    registerSegue(kOrderSegue, ui::SegueKind::Push,
                  [] { return ui::Storyboard::instantiate("QuickPay", "QuickPayOrderViewController"); });
    connectSegue(comfirt, kOrderSegue);
}

bool AddCardDetailInfoViewController::textFieldShouldChangeCharacters(ui::TextField& field, ui::TextRange range,
                                                                      const std::string&) {
    // Edits are allowed at positions up to 3 in the date and up to 2 in the CVV2, so typing at the
    // end stops at 4 and 3 characters. A fifth date digit would go at location 4 and is refused.
    return range.location <= (field.tag() == kValidDateTag ? 3u : 2u);
}

void AddCardDetailInfoViewController::closeKeyBoard(ui::GestureRecognizer&) {
    // A tap anywhere on the background ends editing in the key window, which dismisses the number
    // pad.
    if (auto window = ui::Application::shared().keyWindow()) window->endEditing(true);
}

bool AddCardDetailInfoViewController::shouldPerformSegueWithIdentifier(const std::string& identifier, ui::View*) {
    // Other segues pass unchecked.
    if (identifier != kOrderSegue) return true;
    // A validity date is a month and a year, "MMYY"; a CVV2 is three digits.
    const std::string date = validDate->text(), code = cvv2->text();
    // Only the month is range-checked: "0829" gives 8 and passes, and "1329" gives 13 and fails.
    // "829" is not four digits, so it gives 0 and fails.
    int month = date.size() == 4 && allDigits(date) ? (date[0] - '0') * 10 + (date[1] - '0') : 0;
    if (month < 1 || month > 12) {
        checkout::showMessage(kBadValidDate, shared_from_this());
        return false;
    }
    if (code.size() != 3 || !allDigits(code)) {
        checkout::showMessage(kBadCvv2, shared_from_this());
        return false;
    }
    return true;
}

void AddCardDetailInfoViewController::prepareForSegue(ui::Segue& segue, ui::View*) {
    auto order = std::dynamic_pointer_cast<QuickPayOrderViewController>(segue.destination);
    if (!order) return;
    order->setOrderData(orderData_);
    // The date and CVV2 go into the item the card form handed over, so that shared object now
    // carries them too. Without an item, the order screen receives none.
    if (quickBankItem_) {
        quickBankItem_->setValidateCode(validDate->text());
        quickBankItem_->setCvv2(cvv2->text());
    }
    order->setBankCardItem(quickBankItem_);
}

}  // namespace app
