// Quick pay with a card not bound yet: the card form (card number, holder's name, identity-card
// and mobile numbers), checked here and then with the platform, and the card-details form
// (validity date and CVV2) for cards that need them. Both hand the order and the card record on
// to the order screen.
//
// Main thread.
#pragma once

#include <memory>
#include <string>

#include "app/data/OrderData.h"
#include "app/data/QuickBankData.h"
#include "app/gateway/ResponseData.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class Button;
class GestureRecognizer;
class ProgressHUD;
}  // namespace platform::ui

namespace app {

class Request;

class BankCardBindViewController : public platform::ui::ViewController,
                                   public ResponseData,
                                   public platform::ui::TextFieldDelegate {
  public:
    static constexpr const char* kOrderSegue = "QuickOrderSegue";
    // A card of this type needs no validity date or CVV2.
    static constexpr long long kDebitCardType = 1;

    std::string className() const override { return "BankCardBindViewController"; }

    const std::shared_ptr<OrderData>& orderData() const { return orderData_; }
    void setOrderData(std::shared_ptr<OrderData> order) { orderData_ = std::move(order); }
    // The card record of the last successful check.
    const std::shared_ptr<QuickBankItem>& item() const { return item_; }

    // Outlets.
    std::shared_ptr<platform::ui::TextField> cardNum;
    std::shared_ptr<platform::ui::TextField> name;
    std::shared_ptr<platform::ui::TextField> icCard;
    std::shared_ptr<platform::ui::TextField> phone;
    std::shared_ptr<platform::ui::Button> nextBtn;
    std::shared_ptr<platform::ui::Button> helpBtn;

    void loadView() override;
    void viewDidLoad() override;
    // Every segue the scene would start is refused; a valid form asks the platform instead.
    bool shouldPerformSegueWithIdentifier(const std::string& identifier, platform::ui::View* sender) override;
    void prepareForSegue(platform::ui::Segue& segue, platform::ui::View* sender) override;
    bool textFieldShouldReturn(platform::ui::TextField& field) override;
    void showHelp(platform::ui::Control& sender);

    void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) override;

  private:
    // The form's checks in order; the first that fails shows its message. True when all pass.
    bool formIsValid();

    std::shared_ptr<OrderData> orderData_;
    std::shared_ptr<QuickBankItem> item_;
    std::shared_ptr<Request> request_;
    std::shared_ptr<platform::ui::ProgressHUD> hud_;
};

class AddCardDetailInfoViewController : public platform::ui::ViewController, public platform::ui::TextFieldDelegate {
  public:
    static constexpr const char* kOrderSegue = "DetailToOrderSegue";
    // Tags of the two fields: the validity date takes four characters (month and year, "MMYY"),
    // the CVV2 three.
    static constexpr int kValidDateTag = 1, kCvv2Tag = 2;
    static constexpr const char* kBadValidDate = "请输入正确的有效期,格式为月年,如0829";
    static constexpr const char* kBadCvv2 = "请输入卡背面的3位CVV2码";

    std::string className() const override { return "AddCardDetailInfoViewController"; }

    const std::shared_ptr<OrderData>& orderData() const { return orderData_; }
    void setOrderData(std::shared_ptr<OrderData> order) { orderData_ = std::move(order); }
    const std::shared_ptr<QuickBankItem>& quickBankItem() const { return quickBankItem_; }
    void setQuickBankItem(std::shared_ptr<QuickBankItem> item) { quickBankItem_ = std::move(item); }

    // Outlets.
    std::shared_ptr<platform::ui::TextField> validDate;
    std::shared_ptr<platform::ui::TextField> cvv2;
    std::shared_ptr<platform::ui::Button> comfirt;

    void loadView() override;
    void viewDidLoad() override;
    bool textFieldShouldChangeCharacters(platform::ui::TextField& field, platform::ui::TextRange range,
                                         const std::string& text) override;
    void closeKeyBoard(platform::ui::GestureRecognizer& sender);
    // The order screen opens once both fields hold what a card carries.
    bool shouldPerformSegueWithIdentifier(const std::string& identifier, platform::ui::View* sender) override;
    void prepareForSegue(platform::ui::Segue& segue, platform::ui::View* sender) override;

  private:
    std::shared_ptr<OrderData> orderData_;
    std::shared_ptr<QuickBankItem> quickBankItem_;
};

}  // namespace app
