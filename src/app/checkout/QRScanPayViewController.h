// Scan-to-pay: collects an order by scanning the payment code the payer shows. The first code
// decoded (by the camera or from a library picture) is sent with the order as a code payment,
// and the platform's answer, whatever it is, opens the collection result screen.
//
// Main thread. One payment is in flight at a time: decodings while it runs send nothing.
#pragma once

#include <memory>
#include <string>

#include "app/data/OrderData.h"
#include "app/gateway/ResponseData.h"
#include "platform/ui/ScanViewController.h"

namespace platform::ui {
class Button;
}

namespace app {

class Request;

class QRScanPayViewController : public platform::ui::ScanViewController, public ResponseData {
  public:
    static constexpr const char* kFailureTitle = "扫码内容";
    static constexpr const char* kFailureMessage = "识别失败";
    static constexpr const char* kCloseButton = "知道了";
    // Six spaces before the text and five after, as the message box shows it.
    static constexpr const char* kNoPhotoPermission = "      请到设置->隐私中开启本程序相册权限     ";

    std::string className() const override { return "QRScanPayViewController"; }

    const std::shared_ptr<OrderData>& orderData() const { return orderData_; }
    void setOrderData(std::shared_ptr<OrderData> order) { orderData_ = std::move(order); }

    // The bottom bar and its buttons, built the first time the screen is shown.
    std::shared_ptr<platform::ui::View> bottomItemsView;
    std::shared_ptr<platform::ui::Button> btnFlash;
    std::shared_ptr<platform::ui::Button> btnPhoto;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Keeps the bottom bar 164 points above the view's bottom edge.
    void viewDidLayoutSubviews() override;

    void scanResultWithArray(const std::vector<platform::ui::ScanResult>& array) override;
    void openOrCloseFlash() override;
    void openPhoto();
    // Sends the code payment for `text` (nothing while one is in flight).
    void showNextVCWithScanResult(const std::string& text);
    void popAlertMsgWithScanResult();

    void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) override;

    bool isPaying() const { return paying_; }

  private:
    void buildBottomBar();

    std::shared_ptr<OrderData> orderData_;
    std::shared_ptr<Request> request_;
    bool paying_ = false;
};

}  // namespace app
