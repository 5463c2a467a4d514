// The sign-in screen, root of the login navigation: mobile number and password (or the
// fingerprint, which re-sends the password remembered for that same account), refused while
// a forced update is pending; success fills the session, takes one location fix and presents
// the side-menu container with the tab root and the settings drawer over this screen. It also
// starts the network watch that alerts on loss of the network for the rest of the run.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/gateway/ResponseData.h"
#include "platform/device/Biometrics.h"
#include "platform/device/Location.h"
#include "platform/events/NotificationCenter.h"
#include "platform/ui/AlertView.h"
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

class LoginViewController : public platform::ui::ViewController,
                            public ResponseData,
                            public platform::device::LocationServiceDelegate,
                            public platform::ui::AlertViewDelegate {
  public:
    static constexpr std::size_t kAccountLength = 11;
    // The location fix after sign-in reports moves of at least this many metres.
    static constexpr double kLocationDistanceFilter = 10.0;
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

    // The location fix: the first position goes into the session, then updates stop.
    void didUpdateLocations(const std::vector<platform::device::LocationFix>& fixes) override;
    void didFailWithError(int code) override;

    bool isLogin() const { return isLogin_; }
    const std::shared_ptr<platform::device::LocationService>& locationManager() const { return locationManager_; }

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
    void startNetworkWatch();
    void fingerprintChecked(bool success, const std::optional<platform::device::AuthenticationError>& error);
    void startLocationFix();

    std::shared_ptr<Request> requst_;
    bool isLogin_ = false;
    std::string number_ = "1";
    std::shared_ptr<platform::ui::ProgressHUD> hub_;
    std::shared_ptr<platform::device::LocationService> locationManager_;
    // The account and password of the last sign-in sent: remembered when it succeeds.
    std::string pendingAccount_;
    std::string pendingPassword_;
    platform::events::ObserverToken isLoginToken_;
    platform::events::ObserverToken cleanTextToken_;
};

}  // namespace app
