/*
 * Shows the QR collection code for an order. viewDidLoad lays out the amount passed in money
 * beside an empty image, then asks the platform for the order's code using the order's ids and
 * amount. responseWithDict draws a successful code reply as a QR picture sized to the image view;
 * any other reply, or a code that cannot be drawn, only shows the refusal text. Tapping the
 * picture opens it in PVAvatarBrowser.
 */
#include "app/services/JingDongCodeViewController.h"

#include "app/account/AccountSupport.h"
#include "app/gateway/Request.h"
#include "app/services/PVAvatarBrowser.h"
#include "app/services/ServiceOrderSupport.h"
#include "app/shell/FeedbackHUD.h"
#include "platform/device/QrCodeImage.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"

namespace app {

namespace ui = platform::ui;

namespace {

// The QR picture of `text` as large as fits a `side`-point square (whole pixels per module).
std::shared_ptr<const ui::Image> codePicture(const std::string& text, double side) {
    // The one-pixel-per-module picture gives the code's width, and integer division of side by it
    // sets the scale: a 37-wide probe in a 220-point square gives 5 pixels per module and a
    // 185-wide picture.
    auto probe = platform::device::qrCodeImage(text, 1);
    // A text that yields no picture returns nothing, and responseWithDict then falls back to the
    // refusal text.
    if (probe.width <= 0) return nullptr;
    int module = std::max(1, static_cast<int>(side) / probe.width);
    auto image = std::make_shared<ui::Image>(platform::device::qrCodeImage(text, module));
    return image->width > 0 ? image : nullptr;
}

}  // namespace

void JingDongCodeViewController::viewDidLoad() {
    auto self = std::static_pointer_cast<JingDongCodeViewController>(shared_from_this());
    setTitle("扫码收款");
    view()->setBackgroundColor(backgroundGrey());
    double w = view()->frame().width;

    bottom = std::make_shared<ui::View>(ui::Rect{20, 20, w - 40, 330});
    bottom->setName("bottom");
    bottom->setBackgroundColor(ui::Color::white());
    bottom->setCornerRadius(5);
    bottom->addSubview(makeLabel({0, 15, w - 40, 20}, "请顾客使用钱包扫描二维码付款", 14, ui::Color::hex("666666"), "",
                                 ui::TextAlignment::Center));
    moneyLab =
        makeLabel({0, 40, w - 40, 30}, money, 24, ui::Color::hex("ff6600"), "moneyLab", ui::TextAlignment::Center);
    bottom->addSubview(moneyLab);
    double side = 220;
    Qcode = std::make_shared<ui::ImageView>(ui::Rect{(w - 40 - side) / 2, 85, side, side});
    Qcode->setName("Qcode");
    Qcode->setUserInteractionEnabled(true);
    Qcode->addGestureRecognizer(ui::GestureRecognizer::tap(self, &JingDongCodeViewController::magnifyImage));
    bottom->addSubview(Qcode);
    view()->addSubview(bottom);

    comfigBtn = makeButton({20, 370, w - 40, 44}, "完成", "comfigBtn", accentColor(), ui::Color::white(), 5);
    comfigBtn->addTarget(self, &JingDongCodeViewController::comfigBtnClick, ui::ControlEvent::TouchUpInside);
    view()->addSubview(comfigBtn);

    request = Request::initWithDelegate(self);
    // Without an order the request still goes out, with every id and the amount empty.
    const OrderData empty;
    const OrderData& order = orderData ? *orderData : empty;
    request->scanCodeOrderRequestWalletType({.walletType = kWalletType,
                                             .merchantId = order.merchantId().value_or(""),
                                             .productId = order.productId().value_or(""),
                                             .orderAmt = order.orderAmt().value_or(""),
                                             .orderId = order.orderId().value_or(""),
                                             .orderDesc = "",
                                             .orderRemark = ""});
}

void JingDongCodeViewController::magnifyImage(ui::GestureRecognizer&) { PVAvatarBrowser::showImage(Qcode); }

void JingDongCodeViewController::responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) {
    if (requestType == RequestType::kCodeOrderPic && replySucceeded(dict)) {
        // The square's width is the 220 points set in viewDidLoad.
        if (auto picture = codePicture(replyText(dict, "codePic"), Qcode->bounds().width)) {
            Qcode->setImage(picture);
            return;
        }
    }
    FeedbackHUD::showHUDAddedTo(view(), services::refusalText(dict));
}

}  // namespace app
