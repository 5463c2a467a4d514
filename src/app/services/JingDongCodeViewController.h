// The payment code of a QR collection: the platform gives the code of the order, which is drawn
// as a QR picture for the customer's wallet to scan; a tap enlarges the picture.
//
// Main thread.
#pragma once

#include <memory>
#include <string>

#include "app/data/OrderData.h"
#include "app/gateway/ResponseData.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class Button;
class Control;
class GestureRecognizer;
class ImageView;
class Label;
}  // namespace platform::ui

namespace app {

class Request;

class JingDongCodeViewController : public platform::ui::ViewController, public ResponseData {
  public:
    // The wallet the code is for.
    static constexpr const char* kWalletType = "1";

    std::string className() const override { return "JingDongCodeViewController"; }

    void viewDidLoad() override;
    void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) override;

    void magnifyImage(platform::ui::GestureRecognizer& tap);
    void comfigBtnClick(platform::ui::Control& sender) {}

    // Inputs: the amount as typed on the collection screen (yuan), and the order.
    std::string money;
    std::shared_ptr<OrderData> orderData;

    // Outlets.
    std::shared_ptr<platform::ui::ImageView> Qcode;
    std::shared_ptr<platform::ui::Label> moneyLab;
    std::shared_ptr<platform::ui::View> bottom;
    std::shared_ptr<platform::ui::Button> comfigBtn;

  private:
    std::shared_ptr<Request> request;
};

}  // namespace app
