// What the registration and password-recovery forms share: a mobile number, an SMS verification
// code whose button counts down, and a new password typed twice, the first one shown or hidden
// by the eye. The navigation bar shows while the form does; once the form is popped, its
// countdown stops.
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

class CodeFormViewController : public platform::ui::ViewController, public ResponseData {
  public:
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // Actions.
    // Asks for the verification code when the number will do.
    virtual void getcode(platform::ui::Control& sender) = 0;
    void goBackPop();
    // The eye: shows the password, or hides it again.
    void tapOn(platform::ui::GestureRecognizer& gesture);
    // The countdown tick.
    void repeats() { countdown_.repeats(); }

    const CodeCountdown& countdown() const { return countdown_; }
    int showpasswordChangeTag() const { return showpasswordChangeTag_; }

    // Outlets.
    std::shared_ptr<platform::ui::TextField> accountTextField;
    std::shared_ptr<platform::ui::TextField> passwordTextField;
    std::shared_ptr<platform::ui::TextField> comfirtPwdTextField;
    std::shared_ptr<platform::ui::TextField> verificationCodeTextField;
    std::shared_ptr<platform::ui::Button> verificationCodeButton;
    std::shared_ptr<platform::ui::ImageView> switchImage;
    std::shared_ptr<platform::ui::View> accountTextFieldBg;
    std::shared_ptr<platform::ui::View> passwordTextFieldBg;

  protected:
    // The code button, at the right of the code field's box.
    void addCodeButton(platform::ui::View& codeBox);
    // What viewDidLoad sets up alike on both forms: the request, the code button's corners,
    // title and action, the hidden password with its eye, and the back item.
    void setUpCodeForm();
    void toast(const std::string& text);

    std::shared_ptr<Request> requst_;
    int showpasswordChangeTag_ = 1;
    CodeCountdown countdown_;
    std::shared_ptr<platform::Timer> timer_;  // the one-shot step after the form succeeded
};

}  // namespace app
