/*
 * Builds the password-recovery form in code and drives it. getcode asks for a verification code
 * and starts the countdown, backPassword validates the form and sends the recovery request, and
 * responseWithDict reports both replies. A successful recovery removes the password remembered for
 * the account that was sent, then returns to login after kReturnDelay.
 */
#include "app/shell/ChangePasswordViewController.h"

#include <algorithm>

#include "app/data/ReplyValue.h"
#include "app/gateway/Request.h"
#include "app/shell/FormLayout.h"
#include "app/shell/LoginViewController.h"
#include "platform/core/Timer.h"
#include "platform/log/Log.h"
#include "platform/log/Redact.h"
#include "platform/store/Bundle.h"
#include "platform/store/SecretStore.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextMetrics.h"

namespace app {

namespace ui = platform::ui;
using platform::store::localizedString;

namespace {

constexpr const char* kLog = "findpwd";

}  // namespace

void ChangePasswordViewController::loadView() {
    auto v = std::make_shared<ui::View>(ui::Application::shared().screenBounds());
    v->setBackgroundColor(ui::Color::hex("eeeeee"));
    // Rows are 56 apart (20, 76, 132, 188, 244, 300), and the button sits 70 below the last row,
    // at 370.
    double y = 20;  // below the navigation bar
    auto name = form::addFieldRow(*v, y, "realNameView", "realNameTextField", "请输入真实姓名");
    realNameView = name.background;
    realNameTextField = name.field;
    auto account = form::addFieldRow(*v, y += 56, "accountTextFieldBg", "accountTextField", "请输入手机号码");
    accountTextFieldBg = account.background;
    accountTextField = account.field;
    accountTextField->setKeyboardType(ui::KeyboardType::NumberPad);
    auto id = form::addFieldRow(*v, y += 56, "IdTextFieldBg", "IdTextField", "请输入身份证号码");
    IdTextFieldBg = id.background;
    IdTextField = id.field;
    auto code =
        form::addFieldRow(*v, y += 56, "verificationCodeTextFieldBg", "verificationCodeTextField", "请输入验证码", 120);
    verificationCodeTextFieldBg = code.background;
    verificationCodeTextField = code.field;
    verificationCodeTextField->setKeyboardType(ui::KeyboardType::NumberPad);
    // The code row's background also holds the code button.
    addCodeButton(*verificationCodeTextFieldBg);
    auto password = form::addFieldRow(*v, y += 56, "passwordTextFieldBg", "passwordTextField", "请输入新密码", 40);
    passwordTextFieldBg = password.background;
    passwordTextField = password.field;
    // switchImage is the eye on the password row; the confirmation field below is set to hidden
    // entry.
    switchImage = form::addEye(*passwordTextFieldBg);
    auto confirm = form::addFieldRow(*v, y += 56, "comfirtPwdTextFieldBg", "comfirtPwdTextField", "请再次输入新密码");
    comfirtPwdTextField = confirm.field;
    comfirtPwdTextField->setSecureTextEntry(true);
    backPasswordButton = form::addWideButton(*v, y + 70, "backPasswordButton", "确定");
    setView(v);
}

void ChangePasswordViewController::viewDidLoad() {
    auto self = std::static_pointer_cast<ChangePasswordViewController>(shared_from_this());
    setTitle("找回密码");
    setUpCodeForm();
    // Only the name and ID backgrounds are rounded here.
    for (auto& bg : {realNameView, IdTextFieldBg}) bg->setCornerRadius(5);
    backPasswordButton->setCornerRadius(5);
    backPasswordButton->addTarget(self, &ChangePasswordViewController::backPassword, ui::ControlEvent::TouchUpInside);
    // The navigation bar is hidden for this screen and is not shown again in this file.
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
}

void ChangePasswordViewController::backTOlogin() { goBackPop(); }

void ChangePasswordViewController::getcode(ui::Control&) {
    // Any running countdown is reset before the length check, even when the number is then
    // refused.
    countdown_.reset();
    // Any eleven characters: the characters themselves are not tested here.
    if (ui::utf16Length(accountTextField->text()) == 11) {
        requst_->getMobileMacWithAccount(accountTextField->text(), "RetrievePassword");
        // The countdown starts when the request is sent, not on the reply, so it runs even if the
        // reply is a refusal.
        countdown_.start(verificationCodeButton);
    } else {
        toast(localizedString("InputCorrectNumber"));
    }
}

void ChangePasswordViewController::backPassword(ui::Control&) {
    const std::string account = accountTextField->text();
    // Lengths count UTF-16 units, so a 15- or 18-character ID passes whatever its characters are.
    std::size_t idLength = ui::utf16Length(IdTextField->text());
    // Checks run in this order, and the first failure shows its message and stops. The code is
    // checked last, after the two passwords match.
    if (realNameTextField->text().empty()) return toast(localizedString("InputName"));
    if (account.empty()) return toast(localizedString("InputAccount"));
    if (ui::utf16Length(account) != 11) return toast(localizedString("InputCorrectAccount"));
    if (IdTextField->text().empty()) return toast(localizedString("InputID"));
    if (idLength != 15 && idLength != 18) return toast(localizedString("InputCorrectID"));
    if (passwordTextField->text().empty()) return toast(localizedString("Inputpwd"));
    if (passwordTextField->text() != comfirtPwdTextField->text()) return toast("两次密码不一致");
    if (verificationCodeTextField->text().empty()) return toast(localizedString("InputCode"));
    std::string id = IdTextField->text();
    // Only a lowercase x is replaced, and the field is updated, so the request below reads the
    // uppercased ID; for example, "…123x" is sent as "…123X".
    if (id.find('x') != std::string::npos) {
        std::replace(id.begin(), id.end(), 'x', 'X');
        IdTextField->setText(id);
        // The ID number is personal: only its last four characters go to the log.
        platform::log::info(kLog) << "id ====  " << platform::log::maskCardNumber(id);
    }
    // Recorded so the reply knows whose remembered password to remove.
    sentAccount_ = account;
    requst_->backPasswordWithMobileNo(account, passwordTextField->text(), IdTextField->text(),
                                      verificationCodeTextField->text(), realNameTextField->text());
}

void ChangePasswordViewController::responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) {
    // Any respCode other than "0000" shows the reply's message, for either request.
    if (replyText(dict, "respCode") != "0000") return toast(replyMessage(dict));
    if (requestType == RequestType::kGetMobileMac) {
        toast(localizedString("VerificationCodeSentSuccessfully"));
    } else if (requestType == RequestType::kRetrievePassword) {
        toast(localizedString("PasswordSuccessfully"));
        // The password remembered for this account is the old one: a fingerprint sign-in must
        // not send it again.
        if (!sentAccount_.empty() && !platform::store::SecretStore::standard().remove(
                                         LoginViewController::rememberedPasswordAccount(sentAccount_)))
            platform::log::warning(kLog) << "remembered password not removed";
        // The timer holds only a weak pointer, so a screen that is already gone is not brought
        // back; timer_ keeps the timer itself.
        std::weak_ptr<ChangePasswordViewController> weak =
            std::static_pointer_cast<ChangePasswordViewController>(shared_from_this());
        timer_ = platform::Timer::scheduled(kReturnDelay, false, [weak](platform::Timer&) {
            if (auto me = weak.lock()) me->backTOlogin();
        });
    }
}

}  // namespace app
