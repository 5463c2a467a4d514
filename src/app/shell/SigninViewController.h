// Registration: a mobile number, an SMS verification code (with the countdown of its button),
// a password twice; on success the new account signs in by itself after half a second and
// lands in the side-menu container over the sign-in screen, like a sign-in.
#pragma once

#include <memory>
#include <string>

#include "app/gateway/ResponseData.h"
#include "app/shell/CodeCountdown.h"
#include "platform/ui/ViewController.h"

namespace platform {
class Timer;
}
namespace platform::ui {
class Button;
class Control;
class GestureRecognizer;
class ImageView;
class RadioButton;
class TextField;
class View;
}  // namespace platform::ui

namespace app {

class Request;

class SigninViewController : public platform::ui::ViewController, public ResponseData {
  public:
    static constexpr platform::Duration kAutoSignInDelay = std::chrono::milliseconds(500);

    std::string className() const override { return "SigninViewController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // Actions.
    void getcode(platform::ui::Control& sender);
    void registereAct(platform::ui::Control& sender);
    void UserAgreement(platform::ui::Control& sender);
    void goBackPop();
    void tapOn(platform::ui::GestureRecognizer& gesture);
    // The countdown tick and the automatic sign-in.
    void repeats() { countdown_.repeats(); }
    void back();

    // "1" followed by ten digits, the whole text.
    static bool isMobileNumber(const std::string& text);

    void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) override;

    const CodeCountdown& countdown() const { return countdown_; }
    int showpasswordChangeTag() const { return showpasswordChangeTag_; }

    // Outlets.
    std::shared_ptr<platform::ui::TextField> accountTextField;
    std::shared_ptr<platform::ui::TextField> passwordTextField;
    std::shared_ptr<platform::ui::TextField> comfirtPwdTextField;
    std::shared_ptr<platform::ui::TextField> verificationCodeTextField;
    std::shared_ptr<platform::ui::Button> verificationCodeButton;
    std::shared_ptr<platform::ui::Button> registeredButton;
    std::shared_ptr<platform::ui::Button> UserAgreementButton;
    std::shared_ptr<platform::ui::ImageView> switchImage;
    std::shared_ptr<platform::ui::RadioButton> btnlittle;
    std::shared_ptr<platform::ui::View> accountTextFieldBg;
    std::shared_ptr<platform::ui::View> passwordTextFieldBg;
    std::shared_ptr<platform::ui::View> codeBgView;

  private:
    void signedIn(const nlohmann::ordered_json& dict);
    void toast(const std::string& text);

    std::shared_ptr<Request> requst_;
    int showpasswordChangeTag_ = 1;
    CodeCountdown countdown_;
    std::shared_ptr<platform::Timer> timer_;  // the one-shot automatic sign-in
};

}  // namespace app
