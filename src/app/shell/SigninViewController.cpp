/*
 * Registration screen. Its form has a phone field, a code field with its send button, a password
 * field with its eye, a confirm field, an agreement choice with a link, and a register button.
 * getcode asks for a code, and registereAct checks the fields before sending the sign-up. After a
 * successful sign-up reply, a timer waits kAutoSignInDelay and then calls back, which logs in with
 * the same fields. The login reply goes to signedIn, which stores the session, starts location
 * updates and presents the signed-in container. Every reply arrives through responseWithDict,
 * selected by request type.
 */
#include "app/shell/SigninViewController.h"

#include "app/config/AppConfig.h"
#include "app/data/ReplyValue.h"
#include "app/data/UserBaseData.h"
#include "app/gateway/Request.h"
#include "app/shell/FormLayout.h"
#include "app/shell/MarovellTabBarController.h"
#include "app/shell/WebViewController.h"
#include "app/util/Common.h"
#include "app/util/LocationManager.h"
#include "platform/core/Timer.h"
#include "platform/events/NotificationCenter.h"
#include "platform/store/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RadioButton.h"
#include "platform/ui/SideMenuController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextMetrics.h"

namespace app {

namespace ui = platform::ui;
using platform::store::localizedString;

bool SigninViewController::isMobileNumber(const std::string& text) { return Common::isPhoneNumber(text); }

void SigninViewController::loadView() {
    auto screen = ui::Application::shared().screenBounds();
    auto v = std::make_shared<ui::View>(screen);
    v->setBackgroundColor(ui::Color::hex("eeeeee"));
    // Below the navigation bar.
    double top = 20;
    auto account = form::addFieldRow(*v, top, "accountTextFieldBg", "accountTextField", "请输入手机号码");
    accountTextFieldBg = account.background;
    accountTextField = account.field;
    accountTextField->setKeyboardType(ui::KeyboardType::NumberPad);

    auto code = form::addFieldRow(*v, top + 56, "codeBgView", "verificationCodeTextField", "请输入验证码", 120);
    codeBgView = code.background;
    verificationCodeTextField = code.field;
    verificationCodeTextField->setKeyboardType(ui::KeyboardType::NumberPad);
    addCodeButton(*codeBgView);

    auto password = form::addFieldRow(*v, top + 112, "passwordTextFieldBg", "passwordTextField", "请输入密码", 40);
    passwordTextFieldBg = password.background;
    passwordTextField = password.field;
    switchImage = form::addEye(*passwordTextFieldBg);
    // Only the confirm field is made secure here.
    auto confirm = form::addFieldRow(*v, top + 168, "comfirtPwdTextFieldBg", "comfirtPwdTextField", "请再次输入密码");
    comfirtPwdTextField = confirm.field;
    comfirtPwdTextField->setSecureTextEntry(true);

    btnlittle = ui::RadioButton::create({form::kMargin, top + 228, 150, 24}, "我已阅读并同意");
    btnlittle->setName("btnlittle");
    btnlittle->setTitleFont(ui::Font::system(14));
    btnlittle->setTitleColor(ui::Color::hex("666666"));
    v->addSubview(btnlittle);
    UserAgreementButton =
        std::make_shared<ui::Button>(ui::Rect{form::kMargin + 150, top + 225, 120, 30}, "《使用协议》");
    UserAgreementButton->setName("UserAgreementButton");
    UserAgreementButton->setTitleFont(ui::Font::system(14));
    UserAgreementButton->setTitleColor(ui::Color::hex("47a8ef"));
    UserAgreementButton->setContentAlignment(ui::TextAlignment::Left);
    v->addSubview(UserAgreementButton);
    registeredButton = form::addWideButton(*v, top + 270, "registeredButton", "注册");
    setView(v);
}

void SigninViewController::viewDidLoad() {
    // shared_from_this requires this controller to be owned by a shared_ptr; since C++17 it
    // otherwise throws bad_weak_ptr.
    auto self = std::static_pointer_cast<SigninViewController>(shared_from_this());
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
    setTitle("注册");
    // The agreement choice starts out selected.
    btnlittle->selectInGroup();
    setUpCodeForm();
    registeredButton->setCornerRadius(5);
    registeredButton->addTarget(self, &SigninViewController::registereAct, ui::ControlEvent::TouchUpInside);
    UserAgreementButton->addTarget(self, &SigninViewController::UserAgreement, ui::ControlEvent::TouchUpInside);
}

void SigninViewController::getcode(ui::Control&) {
    // The countdown is reset before the number is checked, so a tap with a bad number also stops a
    // running countdown.
    countdown_.reset();
    if (isMobileNumber(accountTextField->text())) {
        requst_->getMobileMacWithAccount(accountTextField->text(), "UserRegister");
        // The countdown starts as soon as the request is sent, without waiting for the reply.
        countdown_.start(verificationCodeButton);
    } else {
        toast(localizedString("InputCorrectNumber"));
    }
}

void SigninViewController::registereAct(ui::Control&) {
    const std::string account = accountTextField->text();
    const std::string password = passwordTextField->text();
    const std::string code = verificationCodeTextField->text();
    // The checks run in order, and the first one that fails shows its toast and returns. Length is
    // counted in UTF-16 units, so any 11-character entry passes here; isMobileNumber is not
    // applied.
    if (account.empty()) return toast(localizedString("InputAccount"));
    if (ui::utf16Length(account) != 11) return toast(localizedString("InputCorrectNumber"));
    if (password.empty()) return toast(localizedString("InputCode"));
    if (code.empty()) return toast(localizedString("InputCode"));
    if (password != comfirtPwdTextField->text()) return toast("两次密码不一致");
    requst_->userSignWithAccount(account, password, code);
}

void SigninViewController::UserAgreement(ui::Control&) {
    // If the registered scene is not a WebViewController, the cast gives null and nothing happens.
    auto page = std::dynamic_pointer_cast<WebViewController>(ui::Storyboard::instantiate("Main", "WebViewController"));
    if (!page) return;
    page->setTitle("使用协议");
    page->setUrl(WebViewController::productPage("lanorel/protocol-1.html"));
    if (auto nav = navigationController()) nav->pushViewController(page, true);
}

void SigninViewController::back() {
    // Logs in with whatever the account and password fields hold when the timer fires.
    requst_->userLoginWithAccount(accountTextField->text(), passwordTextField->text());
}

void SigninViewController::responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) {
    // Any respCode other than "0000" shows the reply's message and stops there, whatever the
    // request type.
    if (replyText(dict, "respCode") != "0000") return toast(replyMessage(dict));
    switch (requestType) {
        case RequestType::kGetMobileMac:
            toast(localizedString("VerificationCodeSentSuccessfully"));
            break;
        case RequestType::kUserRegister: {
            toast(localizedString("SigninSuccessful"));
            // A weak pointer lets the pending timer run without keeping the controller alive; if
            // the controller is gone, nothing happens.
            std::weak_ptr<SigninViewController> weak =
                std::static_pointer_cast<SigninViewController>(shared_from_this());
            timer_ = platform::Timer::scheduled(kAutoSignInDelay, false, [weak](platform::Timer&) {
                if (auto me = weak.lock()) me->back();
            });
            break;
        }
        case RequestType::kUserLogin:
            signedIn(dict);
            break;
        default:
            break;
    }
}

void SigninViewController::signedIn(const nlohmann::ordered_json& dict) {
    // The reply is parsed once; the current session takes the sign-in and then the photo from it.
    UserBaseData reply(dict);
    auto session = UserBaseData::current();
    session->takeSignIn(reply);
    session->setPic(reply.pic());
    // Each location fix looks up the current session again instead of capturing one.
    LocationManager::instance()->startLocationManager([](float lon, float lat) {
        auto s = UserBaseData::current();
        s->setLon(lon);
        s->setLat(lat);
    });
    auto side = MarovellTabBarController::makeSignedInContainer();
    // Without a container, the flow stops before "cleanText" is posted.
    if (!side) return;
    platform::events::NotificationCenter::defaultCenter().post("cleanText");
    auto nav = navigationController();
    if (!nav) return;
    std::weak_ptr<ui::NavigationController> weakNav = nav;
    auto self = shared_from_this();
    // Once the presentation completes, this controller is popped without animation. The strong
    // self capture keeps it alive until then, while the navigation controller is held weakly.
    nav->presentViewController(side, true, [weakNav, self] {
        if (auto n = weakNav.lock()) n->popViewController(false);
    });
}

}  // namespace app
