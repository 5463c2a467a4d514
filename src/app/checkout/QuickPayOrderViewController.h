// Quick pay, last step: the order and the card, paid with that card without a reader. The
// quick-pay application goes first; when the platform wants an SMS code the person is asked
// for it, then the payment is confirmed and the screens return to the root.
//
// Main thread. One payment road at a time: the pay button does nothing while one runs.
#pragma once

#include <memory>
#include <string>

#include "app/data/OrderData.h"
#include "app/data/QuickBankData.h"
#include "app/gateway/ResponseData.h"
#include "platform/core/Clock.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class Button;
class Control;
class Label;
class ProgressHUD;
}  // namespace platform::ui

namespace app {

class Request;

class QuickPayOrderViewController : public platform::ui::ViewController, public ResponseData {
  public:
    // How long the result stays on screen before the return to the root.
    static constexpr platform::Duration kGoBackDelay = std::chrono::milliseconds(2000);

    std::string className() const override { return "QuickPayOrderViewController"; }

    const std::shared_ptr<OrderData>& orderData() const { return orderData_; }
    void setOrderData(std::shared_ptr<OrderData> order) { orderData_ = std::move(order); }
    const std::shared_ptr<QuickBankItem>& bankCardItem() const { return bankCardItem_; }
    void setBankCardItem(std::shared_ptr<QuickBankItem> item) { bankCardItem_ = std::move(item); }

    // Outlets.
    std::shared_ptr<platform::ui::Label> orderId;
    std::shared_ptr<platform::ui::Label> account;
    std::shared_ptr<platform::ui::Label> orderAmt;
    std::shared_ptr<platform::ui::Label> bankCardName;
    std::shared_ptr<platform::ui::Label> bankCardNum;
    std::shared_ptr<platform::ui::Button> comfirt;

    void loadView() override;
    void viewDidLoad() override;

    void quickPay(platform::ui::Control& sender);
    // The SMS code prompt.
    void getCodeView();
    void goBack();

    void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) override;

  private:
    void confirm(const std::string& code);
    void goBackLater();

    std::shared_ptr<OrderData> orderData_;
    std::shared_ptr<QuickBankItem> bankCardItem_;
    std::shared_ptr<Request> request_;
    std::shared_ptr<platform::ui::ProgressHUD> hud_;
    // From the pay button to the end of the road (paid, refused or cancelled).
    bool paying_ = false;
};

}  // namespace app
