// Registration: a mobile number, an SMS verification code (with the countdown of its button),
// a password twice; on success the new account signs in by itself after half a second and
// lands in the side-menu container over the sign-in screen, like a sign-in.
#pragma once

#include <memory>
#include <string>

#include "app/shell/CodeFormViewController.h"

namespace platform::ui {
class RadioButton;
}

namespace app {

class SigninViewController : public CodeFormViewController {
  public:
    static constexpr platform::Duration kAutoSignInDelay = std::chrono::milliseconds(500);

    std::string className() const override { return "SigninViewController"; }

    void loadView() override;
    void viewDidLoad() override;

    // Actions.
    void getcode(platform::ui::Control& sender) override;
    void registereAct(platform::ui::Control& sender);
    void UserAgreement(platform::ui::Control& sender);
    // The automatic sign-in.
    void back();

    // "1" followed by ten digits, the whole text.
    static bool isMobileNumber(const std::string& text);

    void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) override;

    // Outlets.
    std::shared_ptr<platform::ui::Button> registeredButton;
    std::shared_ptr<platform::ui::Button> UserAgreementButton;
    std::shared_ptr<platform::ui::RadioButton> btnlittle;
    std::shared_ptr<platform::ui::View> codeBgView;

  private:
    void signedIn(const nlohmann::ordered_json& dict);
};

}  // namespace app
