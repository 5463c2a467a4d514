/*
 * Runs scan-to-pay on top of ScanViewController. viewDidLoad creates the gateway request with this
 * screen as its reply delegate, and viewWillAppear builds the flash and photo bar once. A decoded
 * code goes from scanResultWithArray to showNextVCWithScanResult, which sets paying_ and sends the
 * code payment. responseWithDict clears paying_ on the code-pay reply and pushes the result
 * screen. An empty or failed decoding shows an alert whose button calls reStartDevice.
 */
#include "app/checkout/QRScanPayViewController.h"

#include "app/checkout/CheckoutSupport.h"
#include "app/gateway/Request.h"
#include "app/shell/Placeholders.h"
#include "platform/log/Log.h"
#include "platform/store/Bundle.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"

namespace app {

namespace ui = platform::ui;
namespace log = platform::log;
using platform::store::localizedString;

namespace {
constexpr const char* kLog = "scanpay";
// The wallet the payer's code belongs to, as the platform numbers them.
constexpr const char* kWalletType = "1";
}  // namespace

void QRScanPayViewController::viewDidLoad() {
    ScanViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::black());
    setNeedScanImage(true);
    setTitle("扫码付款");
    request_ = Request::initWithDelegate(std::dynamic_pointer_cast<ResponseData>(shared_from_this()));
}

void QRScanPayViewController::viewWillAppear(bool animated) {
    ScanViewController::viewWillAppear(animated);
    // The null check builds the bar only once; later appearances reuse it.
    if (!bottomItemsView) buildBottomBar();
}

void QRScanPayViewController::viewDidLayoutSubviews() {
    ScanViewController::viewDidLayoutSubviews();
    if (!bottomItemsView) return;
    const ui::Rect b = view()->bounds();
    // The bar is 100 high with its top 164 above the bottom, so in a 667-high view it spans y 503
    // to 603. The buttons are placed again because the bar's width follows the view: at 375 wide,
    // flash centres at x 257.5 and photo at 93.75.
    bottomItemsView->setFrame({0, b.height - 164, b.width, 100});
    const double w = b.width, h = 100;
    btnFlash->setCenter({w / 2 + 70, h / 2});
    btnPhoto->setCenter({w / 4, h / 2});
}

void QRScanPayViewController::buildBottomBar() {
    const ui::Rect b = view()->bounds();
    bottomItemsView = std::make_shared<ui::View>(ui::Rect{0, b.height - 164, b.width, 100});
    bottomItemsView->setName("bottomItemsView");
    bottomItemsView->setBackgroundColor(ui::Color::gray(0, 0.6));
    view()->addSubview(bottomItemsView);
    const double w = bottomItemsView->frame().width, h = bottomItemsView->frame().height;
    // The buttons capture the screen weakly, so the bar the screen owns holds no reference back to
    // it, and a tap after the screen is gone does nothing.
    std::weak_ptr<QRScanPayViewController> weak = std::static_pointer_cast<QRScanPayViewController>(shared_from_this());

    btnFlash = std::make_shared<ui::Button>(ui::Rect{0, 0, 65, 87});
    btnFlash->setName("btnFlash");
    btnFlash->setCenter({w / 2 + 70, h / 2});
    btnFlash->setBackgroundImage(flashOffImage());
    btnFlash->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto me = weak.lock()) me->openOrCloseFlash();
    });
    bottomItemsView->addSubview(btnFlash);

    btnPhoto = std::make_shared<ui::Button>(ui::Rect{0, 0, 65, 87});
    btnPhoto->setName("btnPhoto");
    btnPhoto->setCenter({w / 4, h / 2});
    btnPhoto->setBackgroundImage(photoImage());
    btnPhoto->setBackgroundImage(photoDownImage(), ui::ControlStateHighlighted);
    btnPhoto->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto me = weak.lock()) me->openPhoto();
    });
    bottomItemsView->addSubview(btnPhoto);
}

void QRScanPayViewController::openOrCloseFlash() {
    ScanViewController::openOrCloseFlash();
    // The base call runs first, so the image follows whatever isOpenFlash reports after it.
    if (btnFlash) btnFlash->setBackgroundImage(isOpenFlash() ? flashOnImage() : flashOffImage());
}

void QRScanPayViewController::openPhoto() {
    if (isGetPhotoPermission()) {
        openLocalPhoto();
        return;
    }
    auto alert = ui::AlertController::create("提示", kNoPhotoPermission);
    alert->addAction({kCloseButton, ui::AlertActionStyle::Default, {}});
    presentViewController(alert, true);
}

void QRScanPayViewController::scanResultWithArray(const std::vector<ui::ScanResult>& array) {
    if (array.empty()) {
        popAlertMsgWithScanResult();
        return;
    }
    // A payment code lets whoever holds it pay: the log says only that one was read.
    for (const auto& result : array) log::info(kLog) << "scanResult:" << log::secret(result.strScanned);
    // Only the first result is paid; the others are logged and dropped.
    const auto& first = array.front();
    if (first.strScanned.empty()) {
        popAlertMsgWithScanResult();
        return;
    }
    // The sound plays for every non-empty first code, even when a payment in flight makes the send
    // do nothing.
    systemSound();
    showNextVCWithScanResult(first.strScanned);
}

void QRScanPayViewController::popAlertMsgWithScanResult() {
    auto alert = ui::AlertController::create(kFailureTitle, kFailureMessage);
    std::weak_ptr<QRScanPayViewController> weak = std::static_pointer_cast<QRScanPayViewController>(shared_from_this());
    alert->addAction({kCloseButton, ui::AlertActionStyle::Default, [weak](const ui::AlertAction&) {
                          // The weak capture keeps an alert that outlives the screen from calling
                          // into it.
                          if (auto me = weak.lock()) me->reStartDevice();
                      }});
    presentViewController(alert, true);
}

void QRScanPayViewController::showNextVCWithScanResult(const std::string& text) {
    // One payment at a time: the order is paid once, whatever else is decoded meanwhile.
    if (paying_ || !orderData_ || !request_) return;
    paying_ = true;
    // Fields the order lacks are sent as empty strings.
    request_->scanToPayWalletType(kWalletType, orderData_->merchantId().value_or(""),
                                  orderData_->productId().value_or(""), orderData_->orderId().value_or(""),
                                  orderData_->orderAmt().value_or(""), text);
}

void QRScanPayViewController::responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) {
    // Replies of other request types leave paying_ as it was.
    if (requestType != RequestType::kCodePay) return;
    // It is cleared on any code-pay reply, paid or not, so a later scan can pay again.
    paying_ = false;
    auto result = std::make_shared<JingDongResultViewController>();
    result->setHidesBottomBarWhenPushed(true);
    result->transLogNo = replyText(dict, "orderId");
    // A paid code is told as paid, with the platform's words when it gave any.
    std::string desc = replyText(dict, "respDesc");
    // A failed reply shows replyMessage, which is its respDesc or the unreadable-reply text. A
    // successful reply with respDesc "OK" shows "OK", and one with no respDesc shows the localized
    // SuccessfulDeal text.
    result->stateinfo = !replySucceeded(dict) ? replyMessage(dict)
                        : desc.empty()        ? localizedString("SuccessfulDeal")
                                              : desc;
    result->money = orderData_ ? orderData_->orderAmt().value_or("") : std::string();
    result->transDate = replyText(dict, "transDate");
    result->transTime = replyText(dict, "transTime");
    // Without a navigation controller, the result screen is built but never shown.
    if (auto nav = navigationController()) nav->pushViewController(result, true);
}

}  // namespace app
