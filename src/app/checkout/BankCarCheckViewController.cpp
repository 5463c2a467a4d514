/*
 * Builds and runs the card-holder verification form. loadView lays out four caption-and-field
 * rows, a note and a confirm button. viewDidLoad fills the read-only card number, sets keyboards
 * and text delegates, and wires the button to check. check validates the identity card and phone
 * locally, then sends carCheckName through request_. Of the replies, only a kBankCardInfoValid one
 * is acted on: its resultCode decides whether the delegate hears "OK" right after the pop, "NO"
 * after kRefusalDelay, or nothing.
 */
#include "app/checkout/BankCarCheckViewController.h"

#include "app/checkout/CheckoutSupport.h"
#include "app/gateway/Request.h"
#include "app/shell/FeedbackHUD.h"
#include "app/util/Common.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace app {

namespace ui = platform::ui;

void BankCarCheckViewController::loadView() {
    auto screen = ui::Application::shared().screenBounds();
    auto v = std::make_shared<ui::View>(screen);
    v->setBackgroundColor(ui::Color::hex("f2f2f2"));
    // Rows are 48 high with a 1 gap, so the grey background shows as a separator. Rows start at y
    // 20, 69, 118 and 167, which leaves y at 216 for the note (at 224) and the button (at 280).
    const double m = 15, rowH = 48, captionW = 90;
    double y = 20;
    auto row = [&](const std::string& caption, const std::string& placeholder, const std::string& outlet) {
        auto bg = std::make_shared<ui::View>(ui::Rect{0, y, screen.width, rowH});
        bg->setBackgroundColor(ui::Color::white());
        auto label = std::make_shared<ui::Label>(ui::Rect{m, 0, captionW, rowH}, caption);
        label->setFont(ui::Font::system(16));
        label->setTextColor(ui::Color::hex("333333"));
        bg->addSubview(label);
        auto field = std::make_shared<ui::TextField>(ui::Rect{m + captionW, 0, screen.width - 2 * m - captionW, rowH});
        field->setName(outlet);
        field->setPlaceholder(placeholder);
        field->setFont(ui::Font::system(16));
        bg->addSubview(field);
        v->addSubview(bg);
        y += rowH + 1;
        return field;
    };
    // The card-number row has no placeholder because viewDidLoad fills it from carNum_ and locks
    // it.
    carNumTextF = row("银行卡号", "", "carNumTextF");
    name = row("持卡人", "请输入持卡人姓名", "name");
    idcard = row("身份证号", "请输入身份证号码", "idcard");
    phone = row("手机号", "请输入银行预留手机号", "phone");
    name->setTag(kNameTag);
    phone->setTag(kPhoneTag);
    auto note =
        std::make_shared<ui::Label>(ui::Rect{m, y + 8, screen.width - 2 * m, 40}, "首次使用该银行卡需验证持卡人信息");
    note->setFont(ui::Font::system(14));
    note->setTextColor(ui::Color::hex("888888"));
    note->setNumberOfLines(0);
    v->addSubview(note);
    comfirt = std::make_shared<ui::Button>(ui::Rect{m, y + 64, screen.width - 2 * m, 46}, "确认");
    comfirt->setName("comfirt");
    comfirt->setCornerRadius(5);
    v->addSubview(comfirt);
    setView(v);
}

void BankCarCheckViewController::viewDidLoad() {
    auto self = std::static_pointer_cast<BankCarCheckViewController>(shared_from_this());
    request_ = Request::initWithDelegate(self);
    setTitle("卡验证");
    // setCarNum must come before the view loads; a number set later never reaches this field.
    carNumTextF->setText(carNum_);
    carNumTextF->setAdjustsFontSizeToFitWidth(true);
    carNumTextF->setUserInteractionEnabled(false);
    idcard->setKeyboardType(ui::KeyboardType::NumbersAndPunctuation);
    phone->setKeyboardType(ui::KeyboardType::NumberPad);
    for (auto& field : {phone, name, idcard}) field->setDelegate(std::weak_ptr<ui::TextFieldDelegate>(self));
    // Confirm starts disabled and grey. textFieldDidBeginEditing enables it once the phone field
    // takes focus.
    comfirt->setEnabled(false);
    comfirt->setBackgroundColor(Common::hexStringToColor("ebebeb"));
    comfirt->setTitleColor(Common::hexStringToColor("dcdcdc"));
    comfirt->addTarget(self, &BankCarCheckViewController::check, ui::ControlEvent::TouchUpInside);
}

void BankCarCheckViewController::viewDidAppear(bool) {
    // The name field takes the keyboard once the form is on screen (a field outside a window
    // cannot).
    if (focused_) return;
    // focused_ stops later appearances, such as coming back to the form, from moving the keyboard
    // to the name field again.
    focused_ = true;
    name->becomeFirstResponder();
}

bool BankCarCheckViewController::textFieldShouldChangeCharacters(ui::TextField& field, ui::TextRange,
                                                                 const std::string& text) {
    // No field accepts input from the emoji keyboard. Otherwise only the name field is filtered,
    // and an empty replacement (a deletion) always passes. Example: typing "Li" into name is
    // refused, while "李a" is accepted.
    if (ui::Application::shared().textInputModePrimaryLanguage() == "emoji") return false;
    if (&field != name.get() || text.empty()) return true;
    // Refused only when every character is a Latin letter or a digit.
    return text.find_first_not_of(kLatinAndDigits) != std::string::npos;
}

void BankCarCheckViewController::textFieldDidBeginEditing(ui::TextField& field) {
    // Only the phone field unlocks the button, and nothing shown disables it again.
    if (field.tag() != kPhoneTag) return;
    comfirt->setEnabled(true);
    comfirt->setBackgroundColor(Common::hexStringToColor("14b9d5"));
    comfirt->setTitleColor(ui::Color::white());
}

void BankCarCheckViewController::check(ui::Control&) {
    // The identity card is checked before the phone, so only the first problem shows. The name
    // gets no check here beyond the typing filter.
    if (!Common::validateIdentityCard(idcard->text())) {
        FeedbackHUD::showHUDAddedTo(view(), "身份证不正确");
        return;
    }
    if (!Common::isPhoneNumber(phone->text())) {
        FeedbackHUD::showHUDAddedTo(view(), "手机号码不正确");
        return;
    }
    request_->carCheckName(name->text(), carNumTextF->text(), phone->text(), idcard->text());
}

void BankCarCheckViewController::responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) {
    if (requestType != RequestType::kBankCardInfoValid) return;
    std::string code = checkout::dataResultText(dict, "resultCode");
    if (code == "1000") {
        // keep holds the form alive across the pop, so delegate() can still be reached after the
        // navigation stack lets it go.
        auto keep = shared_from_this();
        if (auto nav = navigationController()) nav->popViewController(true);
        if (auto d = delegate()) d->finishCheck("OK");
        return;
    }
    if (code == "1001") {
        // A refusal without its reason still says that something went wrong.
        std::string message = checkout::describe(checkout::dataResult(dict, "message"));
        FeedbackHUD::showHUDAddedTo(view(), message.empty() ? kUnreadableReply : message);
        // The checkout may be gone by then: a verdict nobody waits for reaches nobody.
        std::weak_ptr<BankCarCheckDelegate> delegate = delegate_;
        platform::RunLoop::main().after(kRefusalDelay, [delegate] {
            if (auto d = delegate.lock()) d->finishCheck("NO");
        });
        return;
    }
    // Neither verdict: the form stays and may be confirmed again. A request that did not go
    // through (time-out, no connection, a refusal) says why.
    std::string respCode = replyText(dict, "respCode");
    if (!respCode.empty() && respCode != "0000") FeedbackHUD::showHUDAddedTo(view(), replyMessage(dict));
}

}  // namespace app
