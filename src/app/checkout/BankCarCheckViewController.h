// The card-holder verification form: when the card check says a card must be verified first,
// the checkout pushes it with the card number; the card-holder enters name, identity-card
// number and the mobile number registered with the bank, the form asks the platform, and the
// checkout hears "OK" (verified) or "NO" (refused). Main thread.
#pragma once

#include <memory>
#include <string>

#include "app/gateway/ResponseData.h"
#include "platform/core/Clock.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace platform {
class Timer;
}
namespace platform::ui {
class Button;
}

namespace app {

class Request;

class BankCarCheckDelegate {
  public:
    virtual ~BankCarCheckDelegate() = default;
    // "OK" or "NO".
    virtual void finishCheck(const std::string& verdict) = 0;
};

class BankCarCheckViewController : public platform::ui::ViewController,
                                   public ResponseData,
                                   public platform::ui::TextFieldDelegate {
  public:
    static constexpr int kPhoneTag = 10;
    static constexpr int kNameTag = 11;
    // How long the refusal's message shows before the verdict "NO".
    static constexpr platform::Duration kRefusalDelay = std::chrono::milliseconds(3000);
    // Typed name characters that are refused: a name is written in Chinese.
    static constexpr const char* kLatinAndDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

    std::string className() const override { return "BankCarCheckViewController"; }
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // Not retained.
    void setDelegate(std::weak_ptr<BankCarCheckDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<BankCarCheckDelegate> delegate() const { return delegate_.lock(); }
    const std::string& carNum() const { return carNum_; }
    void setCarNum(std::string n) { carNum_ = std::move(n); }

    // The confirm button's action.
    void check(platform::ui::Control& sender);
    bool textFieldShouldChangeCharacters(platform::ui::TextField& field, platform::ui::TextRange range,
                                         const std::string& text) override;
    void textFieldDidBeginEditing(platform::ui::TextField& field) override;
    void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) override;

    // Outlets.
    std::shared_ptr<platform::ui::TextField> name;
    std::shared_ptr<platform::ui::TextField> idcard;
    std::shared_ptr<platform::ui::TextField> phone;
    std::shared_ptr<platform::ui::TextField> carNumTextF;
    std::shared_ptr<platform::ui::Button> comfirt;

  private:
    std::weak_ptr<BankCarCheckDelegate> delegate_;
    std::string carNum_;
    std::shared_ptr<Request> request_;
    bool focused_ = false;
};

}  // namespace app
