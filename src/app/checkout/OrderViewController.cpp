/*
 * Shows an order's number, amount, pay type and receiving account, and starts its payment from
 * "确认支付". Pay type 2 pays from the account and also shows the SMS-code row. Pay type 1 reads a
 * card through the reader way in use: audio jack, the two Bluetooth readers, or a chooser when
 * none is named. Any other pay type hands the order to the quick-pay bank list. Reader progress
 * arrives as notifications whose tokens live in this controller and are dropped in
 * viewDidDisappear. Server replies come back through responseWithDict, which handles failures and
 * passes each success to its handler.
 */
#include "app/checkout/OrderViewController.h"

#include <charconv>

#include "app/checkout/CheckoutSupport.h"
#include "app/gateway/Request.h"
#include "app/shell/FeedbackHUD.h"
#include "app/util/Common.h"
#include "platform/core/Queue.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/log/Log.h"
#include "platform/store/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "readers/PosDeviceKind.h"
#include "readers/PosManager.h"

namespace app {

namespace ui = platform::ui;
namespace log = platform::log;
using platform::store::localizedString;

namespace {

// The log tag used by this controller's info lines.
constexpr const char* kLog = "checkout";

std::shared_ptr<ui::Label> orderLabel(const ui::Rect& frame, const std::string& text, const ui::Color& color) {
    auto l = std::make_shared<ui::Label>(frame, text);
    l->setFont(ui::Font::system(16));
    l->setTextColor(color);
    return l;
}

// The order's amount in fen (its digits), for readers whose chip transaction certifies it;
// none when the order holds no such amount.
std::optional<std::int64_t> amountFen(const std::shared_ptr<OrderData>& order) {
    // The text must be only base-ten digits: "1250" gives 1250. "12.50" stops at the dot and gives
    // none, and so do "" and "-5".
    const std::string text = order && order->orderAmt() ? *order->orderAmt() : std::string();
    std::int64_t fen = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fen);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || fen < 0) return std::nullopt;
    return fen;
}

}  // namespace

std::shared_ptr<OrderViewController> OrderViewController::self() {
    return std::static_pointer_cast<OrderViewController>(shared_from_this());
}

// The work runs on the main thread through checkout::onMain, which is given only a weak reference
// to this controller.
void OrderViewController::onMain(std::function<void()> work) { checkout::onMain(weak_from_this(), std::move(work)); }

void OrderViewController::showMessage(const std::string& message) { checkout::showMessage(message, self()); }

void OrderViewController::loadView() {
    auto screen = ui::Application::shared().screenBounds();
    auto v = std::make_shared<ui::View>(screen);
    v->setBackgroundColor(ui::Color::hex("f2f2f2"));
    const double w = screen.width, m = 15, rowH = 44, captionW = 90;
    const auto grey = ui::Color::hex("888888"), dark = ui::Color::hex("333333");
    // The white card holds four rows of 44 points starting at y = 20, so the code row that follows
    // starts at 20 + 176 + 12 = 208.
    auto card = std::make_shared<ui::View>(ui::Rect{0, 20, w, 4 * rowH});
    card->setBackgroundColor(ui::Color::white());
    v->addSubview(card);
    auto row = [&](int i, const char* caption, const char* outlet) {
        card->addSubview(orderLabel({m, i * rowH, captionW, rowH}, caption, grey));
        auto value = orderLabel({m + captionW, i * rowH, w - 2 * m - captionW, rowH}, "", dark);
        value->setName(outlet);
        value->setAdjustsFontSizeToFitWidth(true);
        card->addSubview(value);
        return value;
    };
    orderNumber = row(0, "订单编号", "orderNumber");
    orderPrice = row(1, "订单金额", "orderPrice");
    orderType = row(2, "支付方式", "orderType");
    orderAccount = row(3, "收款账户", "orderAccount");
    orderPrice->setTextColor(ui::Color::hex("e8541e"));

    double y = 20 + 4 * rowH + 12;
    getCodeView = std::make_shared<ui::View>(ui::Rect{0, y, w, rowH});
    getCodeView->setName("getCodeView");
    getCodeView->setBackgroundColor(ui::Color::white());
    // The text field leaves 120 points on the right, which holds the 110-point button and a
    // 10-point gap.
    codeTextField = std::make_shared<ui::TextField>(ui::Rect{m, 0, w - 2 * m - 120, rowH});
    codeTextField->setName("codeTextField");
    codeTextField->setPlaceholder("请输入短信验证码");
    codeTextField->setKeyboardType(ui::KeyboardType::NumberPad);
    getCodeView->addSubview(codeTextField);
    getCodeBtn = std::make_shared<ui::Button>(ui::Rect{w - m - 110, 7, 110, 30}, "获取验证码");
    getCodeBtn->setName("getCodeBtn");
    getCodeBtn->setTitleFont(ui::Font::system(14));
    getCodeBtn->setBackgroundColor(ui::Color::hex("14b9d5"));
    getCodeBtn->setTitleColor(ui::Color::white());
    getCodeBtn->setCornerRadius(4);
    getCodeView->addSubview(getCodeBtn);
    v->addSubview(getCodeView);

    comfirt = std::make_shared<ui::Button>(ui::Rect{m, y + rowH + 24, w - 2 * m, 46}, "确认支付");
    comfirt->setName("comfirt");
    comfirt->setBackgroundColor(ui::Color::hex("14b9d5"));
    comfirt->setTitleColor(ui::Color::white());
    v->addSubview(comfirt);

    // Shown while a read runs: asks for the card.
    swiperingView = std::make_shared<ui::View>(ui::Rect{0, 0, w, screen.height});
    swiperingView->setName("swiperingView");
    swiperingView->setBackgroundColor(ui::Color::white());
    swiperingImage = std::make_shared<ui::ImageView>(ui::Rect{}, ui::Image::named("swipe_card"));
    swiperingImage->setName("swiperingImage");
    swiperingView->addSubview(swiperingImage);
    swiperingTitle = std::make_shared<ui::Label>(ui::Rect{}, "请刷卡或插入IC卡");
    swiperingTitle->setName("swiperingTitle");
    swiperingTitle->setTextAlignment(ui::TextAlignment::Center);
    swiperingTitle->setTextColor(dark);
    swiperingView->addSubview(swiperingTitle);
    v->addSubview(swiperingView);
    setView(v);
}

void OrderViewController::viewDidLoad() {
    auto me = self();
    setHidesBottomBarWhenPushed(true);
    setTitle(localizedString("TheOrderInformation"));
    if (auto nav = navigationController()) {
        nav->navigationBar()->setTitleTextAttributes(ui::Color::white(), ui::Font::boldSystem(18));
        nav->navigationBar()->setBarTintColor(Common::hexStringToColor("3B3839"));
    }
    comfirt->setCornerRadius(5.0);
    std::string amount = orderData_ && orderData_->orderAmt() ? *orderData_->orderAmt() : std::string();
    orderNumber->setText(orderData_ && orderData_->orderId() ? *orderData_->orderId() : std::string());
    orderPrice->setText(Common::rerverseOrderAmtFormat(amount));
    // With no order the pay type is 0, which shows as quick payment and hides the code row.
    unsigned payType = orderData_ ? orderData_->orderPayType() : 0;
    orderType->setText(localizedString(payType == 1   ? "CreditCardPayment"
                                       : payType == 2 ? "AccountToPay"
                                                      : "QuickPayment"));
    orderAccount->setText(orderData_ && orderData_->orderAccount() ? *orderData_->orderAccount() : std::string());
    swiperingView->setHidden(true);
    const double w = view()->frame().width;
    swiperingImage->setFrame({w / 2 - 120, 20, 240, 240});
    swiperingTitle->setFrame({0, 170, w, 240});
    getCodeView->setHidden(payType != 2);
    comfirt->addTarget(me, &OrderViewController::actionPay, ui::ControlEvent::TouchUpInside);
    getCodeBtn->addTarget(me, &OrderViewController::getMobileMacCode, ui::ControlEvent::TouchUpInside);
    // readerLink_ is handed to the reader calls as their response target. It is created here,
    // before any pay press can start a read.
    readerLink_ = std::make_shared<checkout::ReaderLink<OrderViewController>>(me);

    std::weak_ptr<OrderViewController> weak = me;
    // This observer only shows or hides the card prompt on kStartSwipe notices. A read is started
    // by the separate observer that payByCard adds.
    dcBlueToken_ = platform::events::NotificationCenter::defaultCenter().addObserver(
        kStartSwipe, [weak](const platform::events::Notification& n) {
            if (auto s = weak.lock()) s->noticePostDCBlue(n);
        });
}

bool OrderViewController::isCardOrder() const { return orderData_ && orderData_->orderPayType() == 1; }

void OrderViewController::viewWillAppear(bool) {
    if (isCardOrder()) {
        std::string way = payWayText();
        // Once this screen has read a card the reminder has served; it would only stand in
        // the way of the PIN prompt when the verification form returns here.
        if (way == kPayWayAudio && !cardInfoModel_) {
            checkout::remindToCloseBluetooth(self());
        } else if (way == kPayWayItavoBluetooth || way == kPayWayDacoria) {
            request_ = Request::initWithDelegate(self());
            request_->getBuleToothDeviceNumberWithInteger("1", "", "", "");
            FeedbackHUD::showHUDAddedTo(view(), true, "正在核对您的蓝牙");
        }
    }
    // The prompt is hidden whenever the screen comes back, so a returning user never sees a stale
    // prompt.
    swiperingView->setHidden(true);
}

void OrderViewController::viewDidAppear(bool) {
    // Ends a read an earlier screen left running.
    if (auto pos = readers::PosManager::current()->pos()) pos->stop();
}

void OrderViewController::viewDidDisappear(bool) {
    // After these tokens are reset, the next pay press adds the swipe observer again, because
    // payByCard checks swipeToken_.
    countdown_.stop();
    dcBlueToken_.reset();
    swipeToken_.reset();
    closeHudToken_.reset();
}

// Pay type 2 pays from the account and 1 reads a card. Any other type opens the quick-pay list,
// which gets the order only if it is an OrderDataReceiver; it is pushed either way.
void OrderViewController::actionPay(ui::Control&) {
    unsigned payType = orderData_ ? orderData_->orderPayType() : 0;
    if (payType == 2) {
        payFromAccount();
        return;
    }
    if (payType == 1) {
        payByCard();
        return;
    }
    log::info(kLog) << "选择了继续快捷支付";
    auto list = ui::Storyboard::instantiate("QuickPay", "MyBankListViewController");
    if (!list) return;
    if (auto quickPay = std::dynamic_pointer_cast<OrderDataReceiver>(list)) quickPay->setOrderData(orderData_);
    if (auto nav = navigationController()) nav->pushViewController(list, true);
}

void OrderViewController::payByCard() {
    // One observation of the reader's "link open" notice per screen, however often pay is
    // pressed: each notice starts one read.
    std::weak_ptr<OrderViewController> weak = self();
    // The swipe observer is added before the reader starts. A link-open notice that comes while
    // the reader starts up therefore still reaches noticePost.
    if (!swipeToken_)
        swipeToken_ = platform::events::NotificationCenter::defaultCenter().addObserver(
            kStartSwipe, [weak](const platform::events::Notification& n) {
                if (auto s = weak.lock()) s->noticePost(n);
            });
    std::string way = payWayText();
    if (way == kPayWayAudio) {
        startAudioRead();
    } else if (way == kPayWayItavoBluetooth) {
        startItavoBluetooth();
    } else if (way == kPayWayDacoria) {
        startDacoria();
    } else {
        // An unknown or empty way opens the chooser. Its pick comes back into payByCard, so the
        // read starts on the same path.
        choosePayWay();
    }
}

// Only the recharge screen names the reader kind when it opens the checkout; the mall's and
// the other service orders come without one. The person picks it in the chooser laid over the
// screen, and the read starts as it would have with that kind named from the start.
void OrderViewController::choosePayWay() {
    // The chooser is created once and kept; later presses just show it again.
    if (!payWayViewC_) {
        std::weak_ptr<OrderViewController> weak = self();
        payWayViewC_ = checkout::embedPayWayChooser(
            self(), [weak](const std::string& payWay, const std::shared_ptr<ui::View>& panel) {
                // The pick is stored in payWay_ before payByCard runs again.
                auto me = weak.lock();
                if (!me) return;
                me->payWay_ = payWay;
                if (panel) panel->setHidden(true);
                me->payByCard();
            });
    }
    if (payWayViewC_) payWayViewC_->show();
}

void OrderViewController::startAudioRead() {
    std::string serial = checkout::transactionSerial();
    auto manager = readers::PosManager::current();
    // Plugged but with nothing to read on (the reader found at launch, with no allowed kinds to
    // identify it by): as missing, rather than a prompt that nothing answers.
    if (!manager->getPluggedType() || !manager->canRead()) {
        showMessage(checkout::kNoReaderInJack);
        return;
    }
    std::weak_ptr<OrderViewController> weak = self();
    // The prompt is shown on the main thread while the read is queued in the background.
    platform::postMain([weak] {
        if (auto me = weak.lock()) me->swiperingView->setHidden(false);
    });
    std::string orderId = orderData_->orderId().value_or("");
    std::shared_ptr<readers::PosResponse> link = readerLink_;
    const auto fen = amountFen(orderData_);
    // The background work captures copies of the manager, serial, order id, response link and
    // amount, so it never touches the controller. A missing amount is passed as none.
    platform::GlobalQueue::async(
        [manager, serial, orderId, link, fen] { manager->cswipecardTransLogNo(serial, orderId, link, fen); });
}

void OrderViewController::startItavoBluetooth() {
    if (!checkout::bluetoothReaderReady(self(), kItavoPrefix, "您当前已绑定蓝牙非艾塔设备")) return;
    std::string bound = checkout::boundReaderSerial();
    // blutType_ records which Bluetooth reader is in use: 1 here, 2 for the Dacoria reader.
    blutType_ = 1;
    hub_ = FeedbackHUD::showHUDAddedTo(view(), true, checkout::formatText("%@ 搜索中..", bound));
    std::weak_ptr<OrderViewController> weak = self();
    // A failed search is reported through kCloseHUD, which closeHUD turns into a message. A link
    // that opens posts kStartSwipe, which noticePost turns into a read.
    closeHudToken_ = platform::events::NotificationCenter::defaultCenter().addObserver(
        kCloseHUD, [weak](const platform::events::Notification& n) {
            if (auto s = weak.lock()) s->closeHUD(n);
        });
    readers::PosManager::current()->initDeviceWithType(readers::PosDeviceKindBluetooth);
}

void OrderViewController::startDacoria() {
    if (!checkout::bluetoothReaderReady(self(), kDacoriaPrefix, "您当前已绑定蓝牙非达科设备")) return;
    std::string serial = checkout::transactionSerial();
    blutType_ = 2;
    dcBlueToothManager_ = readers::DCBlueToothManager::getDCBlueToothManager();
    // If no manager is available, the read ends here quietly with no message.
    if (!dcBlueToothManager_) return;
    dcBlueToothManager_->setViewController(self());
    dcBlueToothManager_->setDelegate(std::weak_ptr<readers::DCBlueToothManagerDelegate>(self()));
    dcBlueToothManager_->setOrderId(orderData_->orderId().value_or(""));
    dcBlueToothManager_->setActionType(1);
    dcBlueToothManager_->setTransLogo(serial);
    // The reader takes the amount in yuan; the order keeps fen.
    double fen = std::strtod(orderData_->orderAmt().value_or("0").c_str(), nullptr);
    dcBlueToothManager_->setCash(fen / 100.0);
    dcBlueToothManager_->searchDCBlueTooth();
}

void OrderViewController::hideHub(bool animated) {
    if (hub_) hub_->hide(animated);
}

void OrderViewController::noticePostDCBlue(const platform::events::Notification& n) {
    // When the notice says nothing about the prompt, nothing changes. Otherwise the prompt is
    // hidden exactly when it is not shown.
    if (auto shown = checkout::swipePromptShown(n))
        onMain([this, hidden = !*shown] { swiperingView->setHidden(hidden); });
}

void OrderViewController::noticePost(const platform::events::Notification& n) {
    // The Dacoria manager's waiting notices share the name; they start no read here.
    if (n.userInfo.is_object() && n.userInfo.contains(kShowSwipe)) return;
    onMain([this] {
        // The search HUD stays up for kSearchHudLinger after the link opens, then hides.
        if (hub_) hub_->hide(true, kSearchHudLinger);
        // Each read gets a fresh transaction serial and the order's amount in fen, or none if the
        // amount is missing.
        std::string serial = checkout::transactionSerial();
        readers::PosManager::current()->cswipecardTransLogNo(serial, orderData_->orderId().value_or(""), readerLink_,
                                                             amountFen(orderData_));
        swiperingView->setHidden(false);
    });
}

void OrderViewController::closeHUD(const platform::events::Notification& n) {
    std::string message = checkout::searchFailureMessage(n.userInfo);
    onMain([this, message] {
        hideHub(true);
        swiperingView->setHidden(true);
        // Dropping the close observer lets the next Bluetooth start add a new one.
        closeHudToken_.reset();
        showMessage(message);
    });
}

void OrderViewController::bindingChecked(const nlohmann::ordered_json& dict) {
    // No reader chosen yet: "确认" opens the account area's reader list.
    std::weak_ptr<OrderViewController> weak = self();
    checkout::bindingChecked(self(), dict, [weak] {
        auto me = weak.lock();
        if (!me) return;
        // The reader list comes from this controller's own storyboard, or from "Main" when its
        // name is empty.
        auto list = ui::Storyboard::instantiate(me->storyboardName().empty() ? "Main" : me->storyboardName(),
                                                "MyCreditCardMachineVC");
        if (!list) return;
        list->setHidesBottomBarWhenPushed(true);
        if (auto nav = me->navigationController()) nav->pushViewController(list, true);
    });
}

void OrderViewController::responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) {
    if (hud_) hud_->hide(true);
    // A bind-terminal reply is checked before the respCode test, so bindingChecked sees failed
    // replies too.
    if (requestType == RequestType::kBindTerminal) bindingChecked(dict);
    std::string respCode = replyText(dict, "respCode");
    if (respCode != "0000") {
        // Whatever failed, the card prompt goes: pay may be pressed again.
        swiperingView->setHidden(true);
        // A refused account payment may be tried again; a paid one stays paid.
        if (requestType == RequestType::kMezraAcctPay) accountPaying_ = false;
        // After a failed card or account payment the person is sent back to the root screen, then
        // the server's message is shown.
        if (requestType == RequestType::kMezraCardPay || requestType == RequestType::kMezraCardPayforStore ||
            requestType == RequestType::kMezraAcctPay) {
            if (auto nav = navigationController()) nav->popToRootViewController(false);
        }
        showMessage(replyMessage(dict));
        return;
    }
    switch (requestType) {
        case RequestType::kGetMobileMac:
        case RequestType::kMezraAcctPay:
            // The SMS-code reply and the account-payment reply both go to accountReply, which
            // receives the request type.
            accountReply(dict, requestType);
            break;
        case RequestType::kGetBankCardInfoValidState:
            cardChecked(dict);
            break;
        case RequestType::kUserSignatureUpload:
            signatureUploaded();
            break;
        case RequestType::kMezraCardPay:
            cardPaid(dict);
            break;
        case RequestType::kMezraCardPayforStore:
            mallCardPaid(dict);
            break;
        default:
            break;
    }
}

}  // namespace app
