// Password recovery: real name, mobile number, ID number, an SMS verification code and the new
// password twice; a lower-case "x" in the ID number becomes "X" before it is sent. On success
// the screen returns to sign-in after half a second, and the password remembered for that
// account is forgotten, so that a fingerprint sign-in asks for the new one.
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
class TextField;
class View;
}  // namespace platform::ui

namespace app {

class Request;

class ChangePasswordViewController : public platform::ui::ViewController, public ResponseData {
  public:
    static constexpr platform::Duration kReturnDelay = std::chrono::milliseconds(500);

    std::string className() const override { return "ChangePasswordViewController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // Actions.
    void getcode(platform::ui::Control& sender);
    void backPassword(platform::ui::Control& sender);
    void goBackPop();
    void tapOn(platform::ui::GestureRecognizer& gesture);
    void repeats() { countdown_.repeats(); }
    void backTOlogin();

    void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) override;

    const CodeCountdown& countdown() const { return countdown_; }

    // Outlets.
    std::shared_ptr<platform::ui::View> realNameView;
    std::shared_ptr<platform::ui::TextField> realNameTextField;
    std::shared_ptr<platform::ui::TextField> accountTextField;
    std::shared_ptr<platform::ui::TextField> IdTextField;
    std::shared_ptr<platform::ui::TextField> passwordTextField;
    std::shared_ptr<platform::ui::TextField> comfirtPwdTextField;
    std::shared_ptr<platform::ui::TextField> verificationCodeTextField;
    std::shared_ptr<platform::ui::Button> verificationCodeButton;
    std::shared_ptr<platform::ui::Button> backPasswordButton;
    std::shared_ptr<platform::ui::ImageView> switchImage;
    std::shared_ptr<platform::ui::View> accountTextFieldBg;
    std::shared_ptr<platform::ui::View> IdTextFieldBg;
    std::shared_ptr<platform::ui::View> passwordTextFieldBg;
    std::shared_ptr<platform::ui::View> verificationCodeTextFieldBg;

  private:
    void toast(const std::string& text);

    std::shared_ptr<Request> requst_;
    int showpasswordChangeTag_ = 1;
    CodeCountdown countdown_;
    std::shared_ptr<platform::Timer> timer_;  // the one-shot return to sign-in
    std::string sentAccount_;                 // the account of the change in flight
};

}  // namespace app
