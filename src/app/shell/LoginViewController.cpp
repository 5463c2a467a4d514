/*
 * Runs the sign-in screen. loadView builds the fields and buttons in code, and viewDidLoad styles
 * and wires them. Both the password path in login and the fingerprint path end in sendLogin, which
 * keeps the account and password being tried and sends the request. responseWithDict hides the
 * HUD. On a successful sign-in reply it stores that password encrypted under the account, fills
 * the session from the reply, starts a location fix and presents the signed-in container. While
 * isLogin_, set by a notification, is true, sign-in, registration and recovery only show an update
 * message.
 */
#include "app/shell/LoginViewController.h"

#include <cstdio>

#include "app/config/AppConfig.h"
#include "app/data/ReplyValue.h"
#include "app/data/UserBaseData.h"
#include "app/gateway/Request.h"
#include "app/shell/FeedbackHUD.h"
#include "app/shell/FormLayout.h"
#include "app/shell/MarovellTabBarController.h"
#include "app/shell/Placeholders.h"
#include "app/util/Common.h"
#include "app/util/DeviceCategory.h"
#include "platform/core/RunLoop.h"
#include "platform/log/Log.h"
#include "platform/net/Reachability.h"
#include "platform/net/UrlOpener.h"
#include "platform/store/Bundle.h"
#include "platform/store/SecretStore.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/SideMenuController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextMetrics.h"

namespace app {

namespace ui = platform::ui;
using platform::store::localizedString;

namespace {

// This defaults key holds the last account tried, used to prefill the field.
constexpr const char* kPhoneNumberKey = "phoneNumber";
// Log category for every message this screen writes.
constexpr const char* kLog = "login";

std::shared_ptr<ui::Button> makeButton(const ui::Rect& frame, const std::string& name, const std::string& title,
                                       const ui::Color& background, const ui::Color& text) {
    auto b = std::make_shared<ui::Button>(frame, title);
    b->setName(name);
    b->setBackgroundColor(background);
    b->setTitleColor(text);
    return b;
}

}  // namespace

// Frames are absolute from the top of the screen. With a 375-point width and m of 20, the boxes
// are 335 points wide at y 150 and 210, each 50 tall, and the buttons follow at 290, 350 and 410.
void LoginViewController::loadView() {
    auto screen = ui::Application::shared().screenBounds();
    auto v = std::make_shared<ui::View>(screen);
    double w = screen.width;
    double m = 20;

    auto heading = std::make_shared<ui::Label>(ui::Rect{m, 70, w - 2 * m, 40});
    heading->setName("titleLabel");
    heading->setFont(ui::Font::boldSystem(24));
    heading->setTextAlignment(ui::TextAlignment::Center);
    heading->setTextColor(ui::Color::hex("333333"));
    v->addSubview(heading);

    // Each box gets a 20-point icon at its left, which is why the fields inside start at x 40.
    auto fieldBox = [&](double y, const std::string& name, const std::string& iconName) {
        auto bg = std::make_shared<ui::View>(ui::Rect{m, y, w - 2 * m, 50});
        bg->setName(name);
        bg->setBackgroundColor(ui::Color::white());
        bg->setBorder(0.5, ui::Color::hex("d5d5d5"));
        auto icon = std::make_shared<ui::ImageView>(ui::Rect{12, 15, 20, 20}, ui::Image::named(iconName));
        bg->addSubview(icon);
        v->addSubview(bg);
        return bg;
    };
    accountTextFieldBg = fieldBox(150, "accountTextFieldBg", "login_phone");
    passwordTextFieldBg = fieldBox(210, "passwordTextFieldBg", "login_lock");

    accountTextField = std::make_shared<ui::TextField>(ui::Rect{40, 0, w - 2 * m - 50, 50});
    accountTextField->setName("accountTextField");
    accountTextField->setKeyboardType(ui::KeyboardType::NumberPad);
    accountTextFieldBg->addSubview(accountTextField);

    // The password field is 40 points narrower than the account field, which leaves room for the
    // eye added next.
    passwordTextField = std::make_shared<ui::TextField>(ui::Rect{40, 0, w - 2 * m - 90, 50});
    passwordTextField->setName("passwordTextField");
    passwordTextField->setSecureTextEntry(true);
    passwordTextFieldBg->addSubview(passwordTextField);
    switchImage = form::addEye(*passwordTextFieldBg);

    LogintoButton =
        makeButton({m, 290, w - 2 * m, 46}, "LogintoButton", "", ui::Color::hex("47a8ef"), ui::Color::white());
    touchidBtn = makeButton({m, 350, w - 2 * m, 46}, "touchidBtn", "", ui::Color::white(), ui::Color::hex("47a8ef"));
    touchidBtn->setBorder(1, ui::Color::hex("47a8ef"));
    registeredButton =
        makeButton({m, 410, 120, 30}, "registeredButton", "", ui::Color::clear(), ui::Color::hex("666666"));
    registeredButton->setContentAlignment(ui::TextAlignment::Left);
    forgetpasswordButton = makeButton({w - m - 120, 410, 120, 30}, "forgetpasswordButton", "", ui::Color::clear(),
                                      ui::Color::hex("666666"));
    forgetpasswordButton->setContentAlignment(ui::TextAlignment::Right);
    for (auto& b : {LogintoButton, touchidBtn, registeredButton, forgetpasswordButton}) v->addSubview(b);
    registeredButton->setTitleFont(ui::Font::system(15));
    forgetpasswordButton->setTitleFont(ui::Font::system(15));
    setView(v);
}

void LoginViewController::viewDidLoad() {
    auto self = std::static_pointer_cast<LoginViewController>(shared_from_this());
    // The bar stays hidden on this screen; viewWillAppear hides it again and viewWillDisappear
    // shows it.
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
    std::weak_ptr<LoginViewController> weak = self;
    // The observation lasts as long as this screen holds the token. The object must be a bool, and
    // any other payload leaves isLogin_ unchanged.
    isLoginToken_ = platform::events::NotificationCenter::defaultCenter().addObserver(
        "IsLoginNotification", [weak](const platform::events::Notification& n) {
            auto me = weak.lock();
            if (!me) return;
            if (auto* b = std::any_cast<bool>(&n.object)) me->isLogin_ = *b;
        });
    setTitle(localizedString("UserLogin"));
    startNetworkWatch();
    view()->setBackgroundColor(ui::Color::hex("eeeeee"));
    view()->viewNamed("titleLabel")->setHidden(false);
    // The heading is looked up by the name loadView gave it and shows the localized title just
    // set.
    std::static_pointer_cast<ui::Label>(view()->viewNamed("titleLabel"))->setText(title());

    LogintoButton->setCornerRadius(5.0);
    touchidBtn->setCornerRadius(5.0);
    accountTextFieldBg->setCornerRadius(1.0);
    passwordTextFieldBg->setCornerRadius(1.0);

    LogintoButton->setTitle(localizedString("Login"));
    touchidBtn->setTitle(localizedString("TouchIDLogin"));
    registeredButton->setTitle(localizedString("Register"));
    forgetpasswordButton->setTitle(localizedString("ForgetPassword"));
    accountTextField->setPlaceholder(localizedString("InputNumber"));
    passwordTextField->setPlaceholder(localizedString("Inputpwd"));

    LogintoButton->addTarget(self, &LoginViewController::login, ui::ControlEvent::TouchUpInside);
    touchidBtn->addTarget(self, &LoginViewController::touchidLogin, ui::ControlEvent::TouchUpInside);
    accountTextField->addTarget(self, &LoginViewController::textFieldDidChange, ui::ControlEvent::EditingChanged);
    switchImage->setUserInteractionEnabled(true);
    switchImage->addGestureRecognizer(ui::GestureRecognizer::tap(self, &LoginViewController::tapOn));
    // Each segue builds its target screen from the storyboard when it runs, and
    // shouldPerformSegueWithIdentifier can still refuse it.
    registerSegue("RegisterSegue", ui::SegueKind::Push,
                  [] { return ui::Storyboard::instantiate("Main", "SigninViewController"); });
    registerSegue("FindpwdSegue", ui::SegueKind::Push,
                  [] { return ui::Storyboard::instantiate("Main", "ChangePasswordViewController"); });
    connectSegue(registeredButton, "RegisterSegue");
    connectSegue(forgetpasswordButton, "FindpwdSegue");

    // Prefills the last account tried, or leaves the field empty when none has been stored.
    accountTextField->setText(platform::store::UserDefaults::standard().stringForKey(kPhoneNumberKey).value_or(""));
    // number_ acts as the eye's tag: "1" means hidden and "2" means shown, matching the secure
    // field set in loadView.
    number_ = "1";
}

void LoginViewController::viewWillAppear(bool) {
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
    // The password is cleared on every appearance, so an earlier entry never shows again.
    passwordTextField->setText({});
    std::weak_ptr<LoginViewController> weak = std::static_pointer_cast<LoginViewController>(shared_from_this());
    // One observation at a time: a new appearance replaces the previous one.
    cleanTextToken_ = platform::events::NotificationCenter::defaultCenter().addObserver(
        "cleanText", [weak](const platform::events::Notification&) {
            if (auto me = weak.lock()) {
                me->accountTextField->setText({});
                me->passwordTextField->setText({});
            }
        });
}

void LoginViewController::viewWillDisappear(bool) {
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false);
}

void LoginViewController::textFieldDidChange(ui::Control& field) {
    // Edits from any other control are ignored.
    if (&field != accountTextField.get()) return;
    // Typing or pasting past kAccountLength UTF-16 units cuts the text back to that length, warns,
    // and closes the keyboard.
    if (ui::utf16Length(accountTextField->text()) > kAccountLength) {
        accountTextField->setText(ui::utf16Prefix(accountTextField->text(), kAccountLength));
        FeedbackHUD::showHUDAddedTo(view(), localizedString("InputCorrectNumber"));
        accountTextField->resignFirstResponder(true);
    }
}

void LoginViewController::tapOn(ui::GestureRecognizer&) {
    const bool show = number_ == "1";
    form::showPassword(*switchImage, *passwordTextField, show);
    number_ = show ? "2" : "1";
}

// Only the registration and recovery segues are refused, and only while isLogin_ is set; any other
// identifier passes.
bool LoginViewController::shouldPerformSegueWithIdentifier(const std::string& identifier, ui::View*) {
    if (isLogin_ && (identifier == "RegisterSegue" || identifier == "FindpwdSegue")) {
        FeedbackHUD::showHUDAddedTo(view(), localizedString("UpdateNewVersion"));
        return false;
    }
    return true;
}

// Checks run in order: the update block, the diagnostic account, an empty account, an account of
// the wrong length and an empty password. The first one that applies shows its message and stops
// the sign-in.
void LoginViewController::login(ui::Control&) {
    auto self = std::static_pointer_cast<LoginViewController>(shared_from_this());
    if (isLogin_) {
        Common::showMsgBox("", localizedString("UpdateNewVersion"), self);
        return;
    }
    passwordTextField->resignFirstResponder(true);
    // Each attempt gets a new request with this screen as its delegate.
    requst_ = Request::initWithDelegate(self);
    const std::string account = accountTextField->text();
    const std::string password = passwordTextField->text();

    // The diagnostic account is a setting; without one configured the page cannot be opened.
    if (auto config = AppConfig::current(); config && config->diagnostic.enabled() &&
                                            account == config->diagnostic.account &&
                                            password == config->diagnostic.password) {
        if (auto nav = navigationController())
            nav->pushViewController(std::make_shared<BrantekTestViewController>(), true);
        return;
    }
    if (account.empty()) {
        Common::showMsgBox("", localizedString("InputNumber"), self);
        return;
    }
    // Length is counted in UTF-16 units, the same way as the edit limit, so the two checks agree.
    if (ui::utf16Length(account) != kAccountLength) {
        Common::showMsgBox("", localizedString("InputCorrectNumber"), self);
        return;
    }
    if (password.empty()) {
        Common::showMsgBox("", localizedString("Inputpwd"), self);
        return;
    }
    sendLogin(account, password);
}

void LoginViewController::sendLogin(const std::string& account, const std::string& password) {
    // The account and password are kept until the reply arrives, so responseWithDict can remember
    // the password for that account.
    pendingAccount_ = account;
    pendingPassword_ = password;
    requst_->userLoginWithAccount(account, password);
    auto& defaults = platform::store::UserDefaults::standard();
    defaults.setObject(account, kPhoneNumberKey);
    // Not saved: the account is only remembered to fill in the sign-in field; a later launch
    // shows the one saved before.
    static_cast<void>(defaults.synchronize());
    // The HUD is kept in hub_ so that the reply hides it; until then it stays on screen.
    hub_ = FeedbackHUD::showHUDAddedTo(view(), true, localizedString("loging"));
}

void LoginViewController::touchidLogin(ui::Control&) {
    auto self = std::static_pointer_cast<LoginViewController>(shared_from_this());
    if (!DeviceCategory::isIOS8()) {
        Common::showMsgBox("", "你的设备不支持改功能", self);
        return;
    }
    using platform::device::AuthenticationPolicy;
    auto context = platform::device::AuthenticationContext::create();
    std::optional<platform::device::AuthenticationError> error;
    // When biometrics cannot be used, the user is offered the system settings instead, and nothing
    // is sent.
    if (!context->canEvaluatePolicy(AuthenticationPolicy::DeviceOwnerAuthenticationWithBiometrics, error)) {
        platform::log::info(kLog) << "当前的设备不支持指纹识别:" << (error ? error->localizedDescription : "");
        auto alert = ui::AlertController::create("温馨提示", "你手机还没有设置指纹,去设置手势密码吧");
        alert->addAction({"取消", ui::AlertActionStyle::Cancel, {}});
        alert->addAction({"去设置", ui::AlertActionStyle::Default, [](const ui::AlertAction&) {
                              platform::UrlOpener::shared().openURL(platform::UrlOpener::kOpenSettingsURLString);
                          }});
        presentViewController(alert, true);
        return;
    }
    std::weak_ptr<LoginViewController> weak = self;
    context->evaluatePolicy(AuthenticationPolicy::DeviceOwnerAuthenticationWithBiometrics, "请按指纹",
                            [weak](bool success, std::optional<platform::device::AuthenticationError> error) {
                                // The answer comes on another thread; the screen is touched on the main one.
                                platform::postMain([weak, success, error] {
                                    if (auto me = weak.lock()) me->fingerprintChecked(success, error);
                                });
                            });
}

void LoginViewController::fingerprintChecked(bool success,
                                             const std::optional<platform::device::AuthenticationError>& error) {
    // Every failure is only logged. The screen stays as it was with no message, and a missing
    // error logs as code 0 and falls to the default case.
    if (!success) {
        int code = error ? error->code : 0;
        platform::log::info(kLog) << "指纹验证失败: " << code << " " << (error ? error->localizedDescription : "");
        switch (code) {
            case platform::device::kUserFallback:
                platform::log::info(kLog) << "输入登陆密码";
                break;
            case platform::device::kUserCancel:
                platform::log::info(kLog) << "取消指纹验证";
                break;
            case platform::device::kBiometryLockout:
                platform::log::info(kLog) << "设备被锁了";
                break;
            case platform::device::kAuthenticationFailed:
                platform::log::info(kLog) << "多次验证指纹失败";
                break;
            default:
                break;
        }
        return;
    }
    platform::log::info(kLog) << "指纹正确";
    // Only the password remembered for the account in the field is ever sent.
    const std::string account = accountTextField->text();
    // An empty account looks nothing up. The store key comes from rememberedPasswordAccount, the
    // same as when the password was stored after a successful sign-in.
    auto remembered = account.empty()
                          ? std::nullopt
                          : platform::store::SecretStore::standard().get(rememberedPasswordAccount(account));
    // The field shows the password that was found, or is cleared when none was.
    passwordTextField->setText(remembered.value_or(""));
    if (!remembered || remembered->empty()) {
        Common::showMsgBox("", "指纹登录失败,请用密码登录", shared_from_this());
        return;
    }
    // The request is set up here because this path does not pass through login.
    requst_ = Request::initWithDelegate(std::static_pointer_cast<LoginViewController>(shared_from_this()));
    sendLogin(account, *remembered);
}

void LoginViewController::startNetworkWatch() {
    auto& reachability = platform::Reachability::sharedManager();
    // The watch keeps this screen for the rest of the run, whatever screen is showing.
    auto self = std::static_pointer_cast<LoginViewController>(shared_from_this());
    // Only the unreachable and unknown states raise an alert; the two reachable states are just
    // logged.
    reachability.setReachabilityStatusChangeBlock([self](platform::ReachabilityStatus status) {
        const char* messageKey = nullptr;
        switch (status) {
            case platform::ReachabilityStatus::NotReachable:
                platform::log::info(kLog) << "未连接";
                messageKey = "NoInternetconnection";
                break;
            case platform::ReachabilityStatus::Unknown:
                platform::log::info(kLog) << "未知错误";
                messageKey = "UnknownErrorNet";
                break;
            case platform::ReachabilityStatus::ReachableViaWWAN:
                platform::log::info(kLog) << "3G网络";
                break;
            case platform::ReachabilityStatus::ReachableViaWiFi:
                platform::log::info(kLog) << "无线网络";
                break;
        }
        if (!messageKey) return;
        // The screen is the alert's delegate; the button only closes it.
        auto alert = std::make_shared<ui::AlertView>("", localizedString(messageKey), self, localizedString("OK"),
                                                     std::vector<std::string>{});
        alert->show();
    });
    // Monitoring starts after the handler is set, so the first status reported reaches it.
    reachability.startMonitoring();
}

void LoginViewController::responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) {
    // This screen's sending HUD is hidden before any check, so it never outlives a reply.
    if (hub_) hub_->hide(true);
    // A reply whose respCode is not "0000" is shown as a toast with its message, whatever the
    // request type.
    if (replyText(dict, "respCode") != "0000") {
        ui::ProgressHUD::hideAllHUDsForView(view(), true);
        FeedbackHUD::showHUDAddedTo(view(), replyMessage(dict));
        return;
    }
    // Success replies to other request types change nothing here.
    if (requestType != RequestType::kUserLogin) return;
    // The remembered password is kept encrypted, bound to the account it signed in.
    if (!pendingAccount_.empty() &&
        !platform::store::SecretStore::standard().put(rememberedPasswordAccount(pendingAccount_), pendingPassword_)) {
        // A store failure is only logged, and the sign-in still goes ahead.
        platform::log::warning(kLog) << "remembered password not stored";
    }
    auto session = UserBaseData::current();
    // The shared session is filled from the reply, and then its picture is set empty.
    session->takeSignIn(UserBaseData(dict));
    session->setPic(std::string());
    // Location starts before the container is presented; the fix arrives later through
    // didUpdateLocations.
    startLocationFix();
    presentContainer();
}

void LoginViewController::startLocationFix() {
    locationManager_ = platform::device::LocationService::create();
    locationManager_->setDelegate(std::static_pointer_cast<LoginViewController>(shared_from_this()));
    locationManager_->setDesiredAccuracy(platform::device::LocationService::kAccuracyBest);
    locationManager_->setDistanceFilter(kLocationDistanceFilter);
    // Permission is requested only when isIOS8 holds; updates start either way.
    if (DeviceCategory::isIOS8()) locationManager_->requestWhenInUseAuthorization();
    locationManager_->startUpdatingLocation();
}

void LoginViewController::didUpdateLocations(const std::vector<platform::device::LocationFix>& fixes) {
    // An update without a position carries nothing to keep.
    if (fixes.empty() || !locationManager_) return;
    // Only the first fix in a batch is used, and updating stops after it, so one position per
    // sign-in reaches the session, stored as floats.
    const auto& fix = fixes.front();
    char line[200];
    std::snprintf(line, sizeof line, "经度：%f,纬度：%f,海拔：%f,航向：%f,行走速度：%f", fix.longitude, fix.latitude,
                  fix.altitude, fix.course, fix.speed);
    platform::log::info(kLog) << line;
    auto session = UserBaseData::current();
    session->setLon(static_cast<float>(fix.longitude));
    session->setLat(static_cast<float>(fix.latitude));
    locationManager_->stopUpdatingLocation();
}

void LoginViewController::didFailWithError(int code) {
    // A denied permission opens the system settings. An unknown location is only logged, and any
    // other code is ignored.
    if (code == platform::device::kLocationDenied) {
        platform::log::info(kLog) << "访问被拒绝";
        platform::UrlOpener::shared().openURL(platform::UrlOpener::kOpenSettingsURLString);
    } else if (code == platform::device::kLocationUnknown) {
        platform::log::info(kLog) << "无法获取位置信息";
    }
}

void LoginViewController::presentContainer() {
    auto side = MarovellTabBarController::makeSignedInContainer();
    // A null container leaves the screen as it is, with its HUDs still showing.
    if (!side) return;
    ui::ProgressHUD::hideAllHUDsForView(view(), true);
    // The container is presented over the navigation controller, so this screen stays beneath it.
    if (auto nav = navigationController()) nav->presentViewController(side, true);
}

}  // namespace app
