// The sign-in screen, root of the login navigation: mobile number and password (or the
// fingerprint, which re-sends the password remembered for that same account), refused while
// a forced update is pending; success fills the session and presents the side-menu container
// with the tab root and the settings drawer over this screen.
#pragma once

#include <memory>
#include <string>

#include "app/gateway/ResponseData.h"
#include "platform/events/NotificationCenter.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class Button;
class GestureRecognizer;
class ImageView;
class ProgressHUD;
}  // namespace platform::ui

namespace app {

class Request;

class LoginViewController : public platform::ui::ViewController, public ResponseData {
public:
    static constexpr std::size_t kAccountLength = 11;
    // Where the remembered password of an account is kept in the secret store.
    static std::string rememberedPasswordAccount(const std::string& account) { return "pwd:" + account; }

    std::string className() const override { return "LoginViewController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Actions.
    void login(platform::ui::Control& sender);
    void touchidLogin(platform::ui::Control& sender);
    void textFieldDidChange(platform::ui::Control& field);
    void tapOn(platform::ui::GestureRecognizer& gesture);
    bool shouldPerformSegueWithIdentifier(const std::string& identifier, platform::ui::View* sender) override;

    void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) override;

    bool isLogin() const { return isLogin_; }

    // Outlets.
    std::shared_ptr<platform::ui::TextField> accountTextField;
    std::shared_ptr<platform::ui::TextField> passwordTextField;
    std::shared_ptr<platform::ui::Button> LogintoButton;
    std::shared_ptr<platform::ui::Button> registeredButton;
    std::shared_ptr<platform::ui::Button> forgetpasswordButton;
    std::shared_ptr<platform::ui::Button> touchidBtn;
    std::shared_ptr<platform::ui::ImageView> switchImage;
    std::shared_ptr<platform::ui::View> accountTextFieldBg;
    std::shared_ptr<platform::ui::View> passwordTextFieldBg;

private:
    void sendLogin(const std::string& account, const std::string& password);
    void presentContainer();

    std::shared_ptr<Request> requst_;
    bool isLogin_ = false;
    std::string number_ = "1";
    std::shared_ptr<platform::ui::ProgressHUD> hub_;
    std::string pendingPassword_;
    std::string pendingAccount_;
    platform::events::ObserverToken isLoginToken_;
    platform::events::ObserverToken cleanTextToken_;
};

}  // namespace app
