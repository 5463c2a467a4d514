// Changes the signed-in merchant's login password: the old one, the new one and an SMS code
// (requested with a 60 s countdown). On success the password remembered for fingerprint
// sign-in is forgotten and the application returns to sign-in 0.3 s later.
#pragma once

#include <memory>
#include <string>

#include "app/gateway/ResponseData.h"
#include "app/shell/CodeCountdown.h"
#include "platform/core/Timer.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class Button;
class TextField;
}  // namespace platform::ui

namespace app {

class Request;

class MyChangePasswordViewController : public platform::ui::ViewController, public ResponseData {
  public:
    static constexpr platform::Duration kBackToSignIn = std::chrono::milliseconds(300);

    std::string className() const override { return "MyChangePasswordViewController"; }
    void viewDidLoad() override;

    void getcode();
    void OK();
    void goback();
    void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) override;
    // The segue to sign-in (no control of this layout performs it): its sign-in screen is shown in
    // a navigation of its own, presented over this screen unless it already presents something.
    static constexpr const char* kLoginSegue = "loginSegue";
    void prepareForSegue(platform::ui::Segue& segue, platform::ui::View* sender) override;

    int second() const { return countdown_.second(); }

    std::shared_ptr<Request> requst;
    std::shared_ptr<platform::ui::TextField> oldTextField, nowTextField, codeTextField;
    std::shared_ptr<platform::ui::View> oldPasswordView, nowPasswordView, codeView;
    std::shared_ptr<platform::ui::Button> getCodeButton, OKbutton;
    std::shared_ptr<platform::Timer> timer;  // the return to sign-in

  private:
    CodeCountdown countdown_;
    bool changing_ = false;
    std::string changedAccount_;
};

}  // namespace app
