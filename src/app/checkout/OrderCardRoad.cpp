// The checkout's card road once a reader has read a card: the card check, the card-holder
// verification, the PIN, the signature and its upload, the card payment, and the receipt (with,
// for a mall order on a reader with a printer, the printout).
#include <cstdio>

#include "app/checkout/CheckoutSupport.h"
#include "app/checkout/OrderReceiptViewController.h"
#include "app/checkout/OrderViewController.h"
#include "app/data/UserBaseData.h"
#include "app/gateway/Request.h"
#include "app/gateway/Utils.h"
#include "app/shell/FeedbackHUD.h"
#include "app/shell/MarovellTabBarController.h"
#include "platform/core/RunLoop.h"
#include "platform/image/Png.h"
#include "platform/log/Log.h"
#include "platform/store/Bundle.h"
#include "platform/text/Hex.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextMetrics.h"
#include "readers/PosManager.h"
#include "sdk/itavo/vcom.h"

namespace app {

namespace ui = platform::ui;
namespace log = platform::log;
using platform::store::localizedString;

namespace {

constexpr const char* kLog = "checkout";
constexpr const char* kWrongPin = "请输入正确密码";
// Held for an empty PIN entry.
constexpr const char* kEmptyPinMark = "FFFFFF";

std::string fourDecimals(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", static_cast<double>(value));
    return text;
}

std::vector<std::string> printLines(const std::string& printInfo) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        std::size_t at = printInfo.find(',', start);
        lines.push_back(printInfo.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return lines;
        start = at + 1;
    }
}

}  // namespace

// --- Card data

void OrderViewController::posResponseDataWithCardInfoModel(std::shared_ptr<readers::CardInfoModel> model) {
    onMain([this, model] { cardDataArrived(model, true); });
}

void OrderViewController::dcBlueToothManagerResponseByCardInfo(std::shared_ptr<readers::CardInfoModel> model) {
    onMain([this, model] { cardDataArrived(model, false); });
}

void OrderViewController::readEnded(checkout::ReadEnd how) {
    onMain([this, how] {
        if (checkout::sayReadEnded(self(), *swiperingView, how)) log::info(kLog) << "读卡结束,没有卡数据";
    });
}

void OrderViewController::cardDataArrived(std::shared_ptr<readers::CardInfoModel> model, bool fromReaderManager) {
    if (fromReaderManager) platform::events::NotificationCenter::defaultCenter().post(kCloseBluetooth);
    cardInfoModel_ = model;
    // A PIN typed for an earlier card never goes with this one.
    password_.clear();
    if (model && !model->cardNum.empty()) {
        if (!request_) request_ = Request::initWithDelegate(self());
        request_->searchAlreadyCarNumStatu(model->cardNum);
        return;
    }
    if (model && !model->cardInfo.empty()) {
        // A reader that gives no plain card number: nothing to check, the PIN comes next.
        if (blutType_ == 2)
            dacoriaCardRead(model);
        else
            alertViewPassword();
        return;
    }
    FeedbackHUD::showHUDAddedTo(view(), checkout::kNoCardNumber);
    if (auto nav = navigationController()) nav->popViewController(true);
}

void OrderViewController::cardChecked(const nlohmann::ordered_json& dict) {
    std::string code = checkout::dataResultText(dict, "resultCode");
    if (code == "1003") {
        openVerificationForm();
    } else if (code == "1002") {
        if (blutType_ == 2)
            dacoriaCardRead(cardInfoModel_);
        else
            alertViewPassword();
    } else {
        // Any other result ends the road here; the card may be read again.
        swiperingView->setHidden(true);
        if (std::string message = checkout::describe(checkout::dataResult(dict, "message")); !message.empty())
            showMessage(message);
    }
}

void OrderViewController::openVerificationForm() {
    auto form = std::dynamic_pointer_cast<BankCarCheckViewController>(
        ui::Storyboard::instantiate("Main", "BankCarCheckViewController"));
    if (!form) return;
    form->setDelegate(std::weak_ptr<BankCarCheckDelegate>(self()));
    form->setCarNum(cardInfoModel_ ? cardInfoModel_->cardNum : std::string());
    if (auto nav = navigationController()) nav->pushViewController(form, true);
}

void OrderViewController::finishCheck(const std::string& verdict) {
    if (verdict == "NO") {
        gobackRootCtrl();
    } else if (verdict == "OK") {
        alertViewPassword();
    }
}

// --- PIN

void OrderViewController::alertViewPassword() {
    auto nav = navigationController();
    if (!nav || !cardInfoModel_) return;
    const auto& stack = nav->viewControllers();
    if (std::find(stack.begin(), stack.end(), shared_from_this()) == stack.end()) return;
    log::info(kLog) << "卡信息 ----> " << readers::maskedDescription(*cardInfoModel_);
    std::weak_ptr<OrderViewController> weak = self();
    platform::postMain([weak] {
        auto me = weak.lock();
        if (!me) return;
        me->swiperingView->setHidden(true);
        if (me->cardInfoModel_ && !me->cardInfoModel_->hasPassword) {
            me->handSign();
            return;
        }
        me->showPinPrompt(false);
    });
}

void OrderViewController::dacoriaCardRead(std::shared_ptr<readers::CardInfoModel> model) {
    if (!model) return;
    log::info(kLog) << "卡信息 ----> " << readers::maskedDescription(*model);
    cardInfoModel_ = std::move(model);
    // The card is read: a PIN of the wrong length or a cancelled signature leaves pay usable.
    swiperingView->setHidden(true);
    showPinPrompt(true);
}

void OrderViewController::showPinPrompt(bool dacoria) {
    checkout::showPinPrompt(self(), &OrderViewController::pinConfirmed,
                            dacoria ? &OrderViewController::cancelDacoriaRead : nullptr);
}

// Cancelling the Dacoria prompt ends the read; the manager leaves the screen.
void OrderViewController::cancelDacoriaRead() {
    if (hud_) hud_->hide(true);
    if (dcBlueToothManager_) dcBlueToothManager_->cancleSwipeCard();
}

void OrderViewController::pinConfirmed(const std::string& entry) {
    password_ = entry;
    if (entry.empty()) {
        password_ = kEmptyPinMark;
        showMessage(kWrongPin);
        return;
    }
    if (ui::codePoints(entry).size() == kPinLength) {
        handSign();
        return;
    }
    showMessage(kWrongPin);
    password_.clear();
}

// --- Signature

void OrderViewController::handSign() {
    // The card is read and its PIN taken: the rest of the road needs no reader. The Dacoria
    // manager leaves its screen when the link drops; from here that would take the checkout away
    // under the signature pad, or the receipt after the payment, so it is told of no screen.
    if (dcBlueToothManager_) dcBlueToothManager_->setViewController(nullptr);
    if (!handSignViewController_) handSignViewController_ = std::make_shared<HandSignViewController>();
    handSignViewController_->setDelegate(std::weak_ptr<HandSignActionDelegate>(self()));
    handSignViewController_->view()->setHidden(false);
    handSignViewController_->setPrintInfo(printInfo_);
    handSignViewController_->setOrder(orderData_);
    auto tab = MarovellTabBarController::getMarovellTabBarController();
    if (!tab) return;
    tab->setPrintInfo(printInfo_);
    tab->setOrderData(orderData_);
    handSignViewController_->showPanelIn(tab->view());
}

void OrderViewController::handsignFinished(std::shared_ptr<const ui::Image> signature) {
    if (!signature) return;
    takImg_ = std::move(signature);
    std::vector<std::uint8_t> png = platform::image::encodePNG(*takImg_, platform::image::PngContent::drawing);
    auto session = UserBaseData::current();
    auto upload = Request::initWithDelegate(self());
    upload->UserSignatureUploadMobile({.mobile = session->mobileNo().value_or(""),
                                       .longitude = fourDecimals(session->lon()),
                                       .latitude = fourDecimals(session->lat()),
                                       .merchantId = orderData_->merchantId().value_or(""),
                                       .orderId = orderData_->orderId().value_or(""),
                                       .signPicAscii = platform::text::toHex(platform::ByteView(png)),
                                       .picSign = Utils::md5WithData(png)});
    hud_ = FeedbackHUD::showMessag(localizedString("UploadSignaturePicture"), view());
}

// --- Payment

void OrderViewController::signatureUploaded() {
    auto tab = MarovellTabBarController::getMarovellTabBarController();
    hud_ = FeedbackHUD::showMessag(localizedString("IsTrading"), tab ? tab->view() : view());
    const auto& card = cardInfoModel_ ? *cardInfoModel_ : readers::CardInfoModel{};
    Request::CardPayment payment{.cardInfo = card.cardInfo,
                                 .cardPassword = password_,
                                 .ICCardInfo = card.data55,
                                 .ICCardSerial = card.sequensNo,
                                 .ICCardValidDate = card.expiryDate,
                                 .merchantId = orderData_->merchantId().value_or(""),
                                 .productId = orderData_->productId().value_or(""),
                                 .orderId = orderData_->orderId().value_or(""),
                                 .encodeType = "bankpassword",
                                 .orderAmt = orderData_->orderAmt().value_or(""),
                                 .payType = "01"};
    auto pay = Request::initWithDelegate(self());
    if (orderData_->mallOrder())
        pay->mallCardPay(payment);
    else
        pay->cardPay(payment);
}

void OrderViewController::cardPaid(const nlohmann::ordered_json& dict) {
    ui::ProgressHUD::hideHUDForView(view(), true);
    keepPrintInfo(dict);
    showReceipt();
}

void OrderViewController::mallCardPaid(const nlohmann::ordered_json& dict) {
    if (delegate_) delegate_->getOrderType(true);
    keepPrintInfo(dict);
    // A reader with a printer prints the slip as well; the merchant hears how that went.
    if (readers::PosManager::current()->getBigType() && !printInfo_.empty()) {
        bool printing = print(printLines(printInfo_), kPrintCopies) == 0;
        auto tab = MarovellTabBarController::getMarovellTabBarController();
        FeedbackHUD::showHUDAddedTo(tab ? tab->view() : view(),
                                    localizedString(printing ? "IsPrinting" : "PrinterError"));
    }
    // The card is charged: the receipt says so, as for any card payment.
    showReceipt();
}

void OrderViewController::keepPrintInfo(const nlohmann::ordered_json& dict) {
    auto entry = dict.find("printInfo");
    printInfo_ = checkout::describe(entry == dict.end() ? nullptr : &*entry);
}

void OrderViewController::showReceipt() {
    auto receipt = std::make_shared<OrderReceiptViewController>();
    receipt->setOrder(orderData_);
    receipt->setPrintInfo(printInfo_);
    receipt->setSignImg(takImg_);
    // The receipt comes up even when this screen has left its stack.
    auto nav = navigationController();
    if (!nav) {
        auto tab = MarovellTabBarController::getMarovellTabBarController();
        nav = tab ? std::dynamic_pointer_cast<ui::NavigationController>(tab->selectedViewController()) : nullptr;
    }
    if (nav)
        nav->pushViewController(receipt, true);
    else
        showMessage(localizedString("SuccessfulDeal"));
}

int OrderViewController::print(const std::vector<std::string>& lines, int copies) {
    auto pos = readers::PosManager::current()->pos();
    auto* session = pos ? pos->mVcom() : nullptr;
    // No reader session: nothing was printed.
    return session ? session->rmPrint3(lines, copies, kPrintPackageLength) : -1;
}

void OrderViewController::gobackRootCtrl() {
    if (auto nav = navigationController()) nav->popToRootViewController(false);
}

}  // namespace app
