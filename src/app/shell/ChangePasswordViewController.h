// Password recovery: real name, mobile number, ID number, an SMS verification code and the new
// password twice; a lower-case "x" in the ID number becomes "X" before it is sent. On success
// the screen returns to sign-in after half a second, and the password remembered for that
// account is forgotten, so that a fingerprint sign-in asks for the new one.
#pragma once

#include <memory>
#include <string>

#include "app/shell/CodeFormViewController.h"

namespace app {

class ChangePasswordViewController : public CodeFormViewController {
  public:
    static constexpr platform::Duration kReturnDelay = std::chrono::milliseconds(500);

    std::string className() const override { return "ChangePasswordViewController"; }

    void loadView() override;
    void viewDidLoad() override;

    // Actions.
    void getcode(platform::ui::Control& sender) override;
    void backPassword(platform::ui::Control& sender);
    void backTOlogin();

    void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) override;

    // Outlets.
    std::shared_ptr<platform::ui::View> realNameView;
    std::shared_ptr<platform::ui::TextField> realNameTextField;
    std::shared_ptr<platform::ui::TextField> IdTextField;
    std::shared_ptr<platform::ui::Button> backPasswordButton;
    std::shared_ptr<platform::ui::View> IdTextFieldBg;
    std::shared_ptr<platform::ui::View> verificationCodeTextFieldBg;

  private:
    std::string sentAccount_;  // the account of the change in flight
};

}  // namespace app
