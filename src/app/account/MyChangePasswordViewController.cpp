/*
 * Builds the change-password form in code and handles its two requests: an SMS code for the
 * signed-in mobile number, and the change itself. Both go through one Request, whose replies come
 * back to responseWithDict tagged by request type. changing_ blocks a second submission while a
 * change is in flight, and blocks any further submission after one succeeds. changedAccount_ keeps
 * the number the change was sent for, so the remembered password removed afterwards belongs to
 * that account. A successful change schedules the return to sign-in through the tab bar
 * controller.
 */
#include "app/account/MyChangePasswordViewController.h"

#include "app/account/AccountSupport.h"
#include "app/controls/NumberKeyBoard.h"
#include "app/data/UserBaseData.h"
#include "app/gateway/Request.h"
#include "app/shell/FeedbackHUD.h"
#include "app/shell/LoginViewController.h"
#include "app/shell/MarovellNavigationController.h"
#include "app/shell/MarovellTabBarController.h"
#include "platform/log/Log.h"
#include "platform/store/SecretStore.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"

namespace app {

namespace ui = platform::ui;

namespace {

struct Row {
    std::shared_ptr<ui::View> box;
    std::shared_ptr<ui::TextField> field;
};

// Adds a white box 46 high, at x 15 and the given y, to parent, with a text field inset 12 on each
// side. Both are returned so the caller can keep them as outlets.
Row addRow(ui::View& parent, double y, double width, const std::string& boxName, const std::string& fieldName,
           const std::string& placeholder, bool secure) {
    auto box = std::make_shared<ui::View>(ui::Rect{15, y, width, 46});
    box->setName(boxName);
    box->setBackgroundColor(ui::Color::white());
    box->setClipsToBounds(true);
    box->setCornerRadius(1);
    auto field = std::make_shared<ui::TextField>(ui::Rect{12, 0, width - 24, 46});
    field->setName(fieldName);
    field->setPlaceholder(placeholder);
    field->setSecureTextEntry(secure);
    field->setFont(ui::Font::system(15));
    box->addSubview(field);
    parent.addSubview(box);
    return {box, field};
}

}  // namespace

void MyChangePasswordViewController::viewDidLoad() {
    auto self = std::static_pointer_cast<MyChangePasswordViewController>(shared_from_this());
    std::weak_ptr<MyChangePasswordViewController> weak = self;
    setTitle(localized("ChangePassword"));
    view()->setBackgroundColor(backgroundGrey());
    double w = view()->frame().width;
    // Rows sit 56 apart, 46 high plus a 10 gap: at 20, 76 and 132.
    auto old = addRow(*view(), 20, w - 30, "oldPasswordView", "oldTextField", "请输入原密码", true);
    auto now = addRow(*view(), 76, w - 30, "nowPasswordView", "nowTextField", "请输入新密码", true);
    // The code row is 120 narrower. That leaves room for the 110-wide button at w − 125, with a 10
    // gap, so the button ends 15 from the right edge like the other rows.
    auto code = addRow(*view(), 132, w - 30 - 120, "codeView", "codeTextField", "请输入验证码", false);
    oldPasswordView = old.box;
    oldTextField = old.field;
    nowPasswordView = now.box;
    nowTextField = now.field;
    codeView = code.box;
    codeTextField = code.field;
    codeTextField->setKeyboardType(ui::KeyboardType::NumberPad);
    NumberKeyBoard::init()->setTextView(codeTextField);

    getCodeButton =
        makeButton({w - 125, 132, 110, 46}, "获取验证码", "getCodeButton", accentColor(), ui::Color::white());
    getCodeButton->setTitleFont(ui::Font::system(14));
    // The title stays white in the disabled state as well.
    getCodeButton->setTitleColor(ui::Color::white(), ui::ControlStateDisabled);
    // The actions capture a weak pointer. The controller owns the buttons, so a strong capture
    // would keep the controller alive through its own buttons.
    getCodeButton->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto me = weak.lock()) me->getcode();
    });
    OKbutton = makeButton({15, 208, w - 30, 46}, "确定", "OKbutton", accentColor(), ui::Color::white());
    OKbutton->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto me = weak.lock()) me->OK();
    });
    view()->addSubview(getCodeButton);
    view()->addSubview(OKbutton);
    // Replies to this Request come back to responseWithDict.
    requst = Request::initWithDelegate(self);
    registerSegue(kLoginSegue, ui::SegueKind::Custom,
                  [] { return ui::Storyboard::instantiate("Main", "LoginViewController"); });
}

void MyChangePasswordViewController::prepareForSegue(ui::Segue& segue, ui::View*) {
    if (segue.identifier != kLoginSegue || !segue.destination || presentedViewController()) return;
    presentViewController(std::make_shared<MarovellNavigationController>(segue.destination), true);
}

void MyChangePasswordViewController::getcode() {
    // Each tap resets the countdown first. It starts again only once a code request has actually
    // gone out.
    countdown_.reset();
    if (oldTextField->text().empty()) return FeedbackHUD::showHUDAddedTo(view(), localized("InputOldPassward"));
    // The code is requested for the signed-in mobile number, or an empty string when there is
    // none, under the "UserUpdatePwd" type.
    requst->getMobileMacWithAccount(UserBaseData::current()->mobileNo().value_or(""), "UserUpdatePwd");
    countdown_.start(getCodeButton);
}

void MyChangePasswordViewController::OK() {
    // Taps are ignored while a change is in flight, and for good once one has succeeded.
    if (changing_) return;
    // The fields are checked in screen order. The first empty one is reported and nothing is sent.
    if (oldTextField->text().empty()) return FeedbackHUD::showHUDAddedTo(view(), localized("InputOldPassward"));
    if (nowTextField->text().empty()) return FeedbackHUD::showHUDAddedTo(view(), localized("InputNewPassward"));
    if (codeTextField->text().empty()) return FeedbackHUD::showHUDAddedTo(view(), localized("InputCode"));
    changing_ = true;
    // The number is kept so that the success reply removes the remembered password of the account
    // the change was made for.
    changedAccount_ = UserBaseData::current()->mobileNo().value_or("");
    requst->changePasswordWithMobileNo(changedAccount_, nowTextField->text(), oldTextField->text(),
                                       codeTextField->text());
}

void MyChangePasswordViewController::goback() {
    if (auto tab = MarovellTabBarController::getMarovellTabBarController()) tab->gotoLoginViewCtrl();
}

void MyChangePasswordViewController::responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) {
    // Cleared before the success check, so a failed or refused change can be sent again.
    if (requestType == RequestType::kUserUpdatePwd) changing_ = false;
    if (!replySucceeded(dict)) return FeedbackHUD::showHUDAddedTo(view(), replyMessage(dict));
    if (requestType == RequestType::kGetMobileMac) {
        FeedbackHUD::showHUDAddedTo(view(), localized("VerificationCodeSentSuccessfully"));
    } else if (requestType == RequestType::kUserUpdatePwd) {
        // The old password no longer signs in: the copy kept for fingerprint sign-in goes too.
        if (!platform::store::SecretStore::standard().remove(
                LoginViewController::rememberedPasswordAccount(changedAccount_)))
            platform::log::warning("account") << "remembered password not removed";
        changing_ = true;  // nothing more is sent from here
        FeedbackHUD::showHUDAddedTo(view(), localized("ChangeComplete"));
        std::weak_ptr<MyChangePasswordViewController> weak =
            std::static_pointer_cast<MyChangePasswordViewController>(shared_from_this());
        // Returns to sign-in after kBackToSignIn, leaving the success message visible in the
        // meantime. The weak capture skips the return if the screen has already been released.
        timer = platform::Timer::scheduled(kBackToSignIn, false, [weak](platform::Timer&) {
            if (auto me = weak.lock()) me->goback();
        });
    }
}

}  // namespace app
