/*
 * Runs a bank card balance enquiry on the reader chosen in an embedded pay-way chooser: the audio
 * jack, an Itavo Bluetooth reader or a Dacoria one. The start button picks the road by payWay_.
 * Reader answers come through readerLink_, startswipe and closeHUD notices, or the Dacoria
 * manager's delegate calls, and each answer is moved to the main thread before touching the
 * screen. A read yields a CardInfoModel, a PIN is asked for when needed, and checkMyCardBalance
 * sends the card. The observers live while the screen stays on the navigation stack.
 */
#include "app/checkout/BalanceEnquiryViewController.h"

#include <cstdio>

#include "app/checkout/CheckoutSupport.h"
#include "app/checkout/PayWayViewController.h"
#include "app/controls/SmallControls.h"
#include "app/gateway/Request.h"
#include "app/shell/FeedbackHUD.h"
#include "app/shell/MarovellTabBarController.h"
#include "app/util/Common.h"
#include "platform/core/Queue.h"
#include "platform/core/RunLoop.h"
#include "platform/log/Log.h"
#include "platform/store/Bundle.h"
#include "platform/text/LeadingNumber.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextMetrics.h"
#include "readers/PosDeviceKind.h"
#include "readers/PosManager.h"
#include "readers/PosResponse.h"

namespace app {

namespace ui = platform::ui;
namespace log = platform::log;
using platform::store::localizedString;

namespace {

constexpr const char* kLog = "balance";
constexpr const char* kStartSwipe = "startswipe";
constexpr const char* kCloseHUD = "closeHUD";
constexpr const char* kShowSwipe = "showSwipe";
constexpr const char* kWrongPin = "请输入正确密码";
// Recorded for an empty PIN entry.
constexpr const char* kEmptyPinMark = "FFFFFF";

// The reply's "balance" in fen as yuan with two decimals: a number or the number a text starts
// with; anything else counts as nothing.
std::string yuanOfBalance(const nlohmann::ordered_json& reply) {
    // For example, a balance of 12345 shows as 123.45, the text "500 " gives 5.00, and a missing,
    // null or boolean balance gives 0.00.
    double fen = 0;
    if (auto entry = reply.find("balance"); entry != reply.end()) {
        if (entry->is_number())
            fen = entry->get<double>();
        else if (entry->is_string())
            fen = platform::text::leadingDecimal(entry->get<std::string>()).value_or(0);
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", fen / 100.0);
    return text;
}

}  // namespace

// Valid only once the screen is held by a shared_ptr, as shared_from_this requires.
std::shared_ptr<BalanceEnquiryViewController> BalanceEnquiryViewController::self() {
    return std::static_pointer_cast<BalanceEnquiryViewController>(shared_from_this());
}

// checkout::onMain receives the screen only weakly, along with the work.
void BalanceEnquiryViewController::onMain(std::function<void()> work) {
    checkout::onMain(weak_from_this(), std::move(work));
}

// Returns false when there is no navigation controller. Callers use it to tell a screen that has
// left from one that is merely covered.
bool BalanceEnquiryViewController::onNavigationStack() const {
    auto nav = navigationController();
    if (!nav) return false;
    const auto& stack = nav->viewControllers();
    return std::find(stack.begin(), stack.end(), shared_from_this()) != stack.end();
}

void BalanceEnquiryViewController::showMessage(const std::string& message) { checkout::showMessage(message, self()); }

void BalanceEnquiryViewController::loadView() {
    auto screen = ui::Application::shared().screenBounds();
    auto v = std::make_shared<ui::View>(screen);
    v->setBackgroundColor(ui::Color::hex("f2f2f2"));
    const double w = screen.width, m = 15;

    // The banner strip at the top; viewDidLoad runs the announcement text across it.
    notes = std::make_shared<ui::View>(ui::Rect{0, 0, w, 32});
    notes->setName("notes");
    notes->setBackgroundColor(ui::Color::hex("fff8e1"));
    v->addSubview(notes);

    auto cardArea = std::make_shared<ui::View>(ui::Rect{m, 52, w - 2 * m, 150});
    cardArea->setBackgroundColor(ui::Color::hex("14b9d5"));
    cardArea->setCornerRadius(10);
    v->addSubview(cardArea);
    cardNum = std::make_shared<ui::Label>(ui::Rect{0, 50, w - 2 * m, 50});
    cardNum->setName("cardNum");
    cardNum->setFont(ui::Font::boldSystem(24));
    cardNum->setTextColor(ui::Color::white());
    cardNum->setTextAlignment(ui::TextAlignment::Center);
    cardNum->setAdjustsFontSizeToFitWidth(true);
    cardArea->addSubview(cardNum);

    comfirt = std::make_shared<ui::Button>(ui::Rect{m, 230, w - 2 * m, 46}, "开始查询");
    comfirt->setName("comfirt");
    comfirt->setBackgroundColor(ui::Color::hex("14b9d5"));
    comfirt->setTitleColor(ui::Color::white());
    v->addSubview(comfirt);

    // The balance, once a card was read, under the start button: the person may start again.
    blanceMoneyVIew = std::make_shared<ui::View>(ui::Rect{0, 296, w, 230});
    blanceMoneyVIew->setName("blanceMoneyVIew");
    blanceMoneyVIew->setBackgroundColor(ui::Color::white());
    myBlanceLab = std::make_shared<ui::Label>(ui::Rect{0, 20, w, 30}, "银行卡余额");
    myBlanceLab->setName("myBlanceLab");
    myBlanceLab->setTextAlignment(ui::TextAlignment::Center);
    blanceMoneyVIew->addSubview(myBlanceLab);
    balanceMoneyLab = std::make_shared<ui::Label>(ui::Rect{m, 60, w - 2 * m, 56});
    balanceMoneyLab->setName("balanceMoneyLab");
    balanceMoneyLab->setFont(ui::Font::boldSystem(30));
    balanceMoneyLab->setTextAlignment(ui::TextAlignment::Center);
    balanceMoneyLab->setAdjustsFontSizeToFitWidth(true);
    blanceMoneyVIew->addSubview(balanceMoneyLab);
    sureMoneyBtn = std::make_shared<ui::Button>(ui::Rect{m, 140, w - 2 * m, 46}, "确定");
    sureMoneyBtn->setName("sureMoneyBtn");
    sureMoneyBtn->setBackgroundColor(ui::Color::hex("14b9d5"));
    sureMoneyBtn->setTitleColor(ui::Color::white());
    sureMoneyBtn->setCornerRadius(5.0);
    blanceMoneyVIew->addSubview(sureMoneyBtn);
    v->addSubview(blanceMoneyVIew);

    // Shown while a read runs: asks for the card.
    swiperingView = std::make_shared<ui::View>(ui::Rect{0, 0, w, screen.height});
    swiperingView->setName("swiperingView");
    swiperingView->setBackgroundColor(ui::Color::white());
    swiperingView->addSubview(
        std::make_shared<ui::ImageView>(ui::Rect{w / 2 - 120, 20, 240, 240}, ui::Image::named("swipe_card")));
    auto ask = std::make_shared<ui::Label>(ui::Rect{0, 270, w, 40}, "请刷卡或插入IC卡");
    ask->setTextAlignment(ui::TextAlignment::Center);
    ask->setTextColor(ui::Color::hex("333333"));
    swiperingView->addSubview(ask);
    v->addSubview(swiperingView);
    setView(v);
}

void BalanceEnquiryViewController::viewDidLoad() {
    auto me = self();
    comfirt->setCornerRadius(5.0);
    // The title and announcement come from item_, and an empty title falls back to the localized
    // BalanceInquiry.
    std::string title = replyText(item_, "title");
    setTitle(title.empty() ? localizedString("BalanceInquiry") : title);
    ROllLabel::rollLabelTitle(replyText(item_, "announce"), ui::Color::black(), ui::Color::clear(),
                              ui::Font::system(17), notes, {0, 0, notes->frame().width, notes->frame().height});
    swiperingView->setHidden(true);
    balanceMoneyLab->setTextColor(Common::hexStringToColor("#333333"));
    myBlanceLab->setTextColor(Common::hexStringToColor("#333333"));
    comfirt->addTarget(me, &BalanceEnquiryViewController::checkBalanceEnquiry, ui::ControlEvent::TouchUpInside);
    sureMoneyBtn->addTarget(me, &BalanceEnquiryViewController::goubackVIewController, ui::ControlEvent::TouchUpInside);
    // readerLink_ is the object that audio and Itavo reads report to, and this member keeps it
    // alive between reads.
    readerLink_ = std::make_shared<checkout::ReaderLink<BalanceEnquiryViewController>>(me);
    startObserving();

    std::weak_ptr<BalanceEnquiryViewController> weak = me;
    // Choosing a way records it in payWay_ and hides the chooser's panel; until a way is chosen,
    // the start button does nothing.
    payWayViewC_ =
        checkout::embedPayWayChooser(me, [weak](const std::string& payWay, const std::shared_ptr<ui::View>& panel) {
            auto me = weak.lock();
            if (!me) return;
            me->payWay_ = payWay;
            if (panel) panel->setHidden(true);
        });
}

void BalanceEnquiryViewController::startObserving() {
    // viewDidLoad and each viewWillAppear call this, and the test on swipeToken_ keeps a second
    // call from adding duplicate observers. Both observers listen to the same name: noticePost
    // starts a read, and noticePostDCBlue shows or hides the card prompt.
    if (swipeToken_) return;
    std::weak_ptr<BalanceEnquiryViewController> weak = self();
    auto& center = platform::events::NotificationCenter::defaultCenter();
    swipeToken_ = center.addObserver(kStartSwipe, [weak](const platform::events::Notification& n) {
        if (auto s = weak.lock()) s->noticePost(n);
    });
    dcBlueToken_ = center.addObserver(kStartSwipe, [weak](const platform::events::Notification& n) {
        if (auto s = weak.lock()) s->noticePostDCBlue(n);
    });
}

void BalanceEnquiryViewController::viewWillAppear(bool) {
    // A menu that keeps its screens shows this one again after it left: it listens again.
    startObserving();
    // Each appearance resets the screen: the prompt and balance panel are hidden, and the card
    // text goes back to the localized CardBalance.
    swiperingView->setHidden(true);
    blanceMoneyVIew->setHidden(true);
    cardNum->setText(localizedString("CardBalance"));
    if (payWayViewC_) payWayViewC_->show();
    // The Bluetooth ways first check the bound reader with the server, and the reply comes to
    // responseWithDict.
    if (payWay_ == PayWayViewController::kAudio) {
        checkout::remindToCloseBluetooth(self());
    } else if (payWay_ == PayWayViewController::kItavoBluetooth || payWay_ == PayWayViewController::kDacoriaBluetooth) {
        FeedbackHUD::showHUDAddedTo(view(), true, "正在核对您的蓝牙");
        request_ = Request::initWithDelegate(self());
        request_->getBuleToothDeviceNumberWithInteger("1", "", "", "");
    }
}

void BalanceEnquiryViewController::viewDidAppear(bool) {
    // Ends a read an earlier screen left running.
    if (auto pos = readers::PosManager::current()->pos()) pos->stop();
}

void BalanceEnquiryViewController::viewDidDisappear(bool) {
    // Gone from the navigation stack: the reader layer's notices no longer reach the screen.
    if (!onNavigationStack()) stopObserving();
}

void BalanceEnquiryViewController::stopObserving() {
    // Drops every observer token, including the closeHUD observer of an Itavo search.
    swipeToken_.reset();
    dcBlueToken_.reset();
    closeHudToken_.reset();
}

void BalanceEnquiryViewController::goubackVIewController(ui::Control&) {
    if (auto nav = navigationController()) nav->popViewController(true);
    balanceMoneyLab->setText("");
}

void BalanceEnquiryViewController::checkBalanceEnquiry(ui::Control&) {
    // Each press takes a fresh transaction serial, and a payWay_ that matches none of the three
    // ways starts nothing.
    std::string serial = checkout::transactionSerial();
    if (payWay_ == PayWayViewController::kAudio) {
        startAudioRead(serial);
    } else if (payWay_ == PayWayViewController::kItavoBluetooth) {
        startItavoBluetooth();
    } else if (payWay_ == PayWayViewController::kDacoriaBluetooth) {
        startDacoria(serial);
    }
}

void BalanceEnquiryViewController::startAudioRead(const std::string& serial) {
    auto manager = readers::PosManager::current();
    // Plugged but with nothing to read on (the reader found at launch, with no allowed kinds to
    // identify it by): as missing, rather than a prompt that nothing answers.
    if (!manager->getPluggedType() || !manager->canRead()) {
        showMessage(checkout::kNoReaderInJack);
        return;
    }
    std::weak_ptr<BalanceEnquiryViewController> weak = self();
    // The prompt is shown on the main thread while the read runs on a background queue. The link
    // is copied into the task so it stays alive while the manager reads.
    platform::postMain([weak] {
        if (auto me = weak.lock()) me->swiperingView->setHidden(false);
    });
    std::shared_ptr<readers::PosResponse> link = readerLink_;
    platform::GlobalQueue::async(
        [manager, serial, link] { manager->cswipecardTransLogNo(serial, kEnquiryOrderId, link); });
}

void BalanceEnquiryViewController::startItavoBluetooth() {
    // When checkout::bluetoothReaderReady refuses, given "KT" and the message for a non-Itavo
    // binding, nothing starts.
    if (!checkout::bluetoothReaderReady(self(), "KT", "您当前已绑定蓝牙非艾塔设备")) return;
    std::string bound = checkout::boundReaderSerial();
    hub_ = FeedbackHUD::showHUDAddedTo(view(), true, checkout::formatText("%@ 搜索中..", bound));
    std::weak_ptr<BalanceEnquiryViewController> weak = self();
    // A search failure reaches closeHUD through this observer, and a startswipe notice starts the
    // read in noticePost.
    closeHudToken_ = platform::events::NotificationCenter::defaultCenter().addObserver(
        kCloseHUD, [weak](const platform::events::Notification& n) {
            if (auto s = weak.lock()) s->closeHUD(n);
        });
    readers::PosManager::current()->initDeviceWithType(readers::PosDeviceKindBluetooth);
}

void BalanceEnquiryViewController::startDacoria(const std::string& serial) {
    if (!checkout::bluetoothReaderReady(self(), "RW", "您当前已绑定蓝牙非达科设备")) return;
    // A null manager ends the start silently. Otherwise the manager gets this screen as its
    // delegate, plus the enquiry order id and this press's serial, before searching.
    dcBlueToothManager_ = readers::DCBlueToothManager::getDCBlueToothManager();
    if (!dcBlueToothManager_) return;
    dcBlueToothManager_->setViewController(self());
    dcBlueToothManager_->setDelegate(std::weak_ptr<readers::DCBlueToothManagerDelegate>(self()));
    dcBlueToothManager_->setOrderId(kEnquiryOrderId);
    dcBlueToothManager_->setTransLogo(serial);
    dcBlueToothManager_->setCash(0);
    dcBlueToothManager_->setActionType(2);
    dcBlueToothManager_->searchDCBlueTooth();
}

void BalanceEnquiryViewController::noticePost(const platform::events::Notification& n) {
    // The Dacoria manager's waiting notices share the name; they start no read here.
    if (n.userInfo.is_object() && n.userInfo.contains(kShowSwipe)) return;
    // On the main thread, this hides the search HUD after two seconds, starts the read with a new
    // serial and then shows the prompt.
    onMain([this] {
        if (hub_) hub_->hide(true, std::chrono::milliseconds(2000));
        std::string serial = checkout::transactionSerial();
        readers::PosManager::current()->cswipecardTransLogNo(serial, kEnquiryOrderId, readerLink_);
        swiperingView->setHidden(false);
    });
}

void BalanceEnquiryViewController::noticePostDCBlue(const platform::events::Notification& n) {
    // A notice that says nothing about the prompt changes nothing; otherwise the prompt follows
    // it.
    if (auto shown = checkout::swipePromptShown(n))
        onMain([this, hidden = !*shown] { swiperingView->setHidden(hidden); });
}

void BalanceEnquiryViewController::readEnded(checkout::ReadEnd how) {
    onMain([this, how] { checkout::sayReadEnded(self(), *swiperingView, how); });
}

void BalanceEnquiryViewController::closeHUD(const platform::events::Notification& n) {
    // The observer is dropped once it fires, so the next Itavo search registers a fresh one.
    std::string message = checkout::searchFailureMessage(n.userInfo);
    onMain([this, message] {
        if (hub_) hub_->hide(true);
        swiperingView->setHidden(true);
        closeHudToken_.reset();
        showMessage(message);
    });
}

void BalanceEnquiryViewController::posResponseDataWithCardInfoModel(std::shared_ptr<readers::CardInfoModel> model) {
    // The card is handled on the main thread, whatever thread calls this.
    onMain([this, model] { cardDataArrived(model); });
}

void BalanceEnquiryViewController::cardDataArrived(std::shared_ptr<readers::CardInfoModel> model) {
    // The person has left: the read's result goes nowhere.
    if (!onNavigationStack()) return;
    // A read that reported no record: the prompt goes, so the enquiry may start again.
    if (!model) {
        swiperingView->setHidden(true);
        return;
    }
    log::info(kLog) << "卡信息 ----> " << readers::maskedDescription(*model);
    cardInfoModel_ = model;
    swiperingView->setHidden(true);
    blanceMoneyVIew->setHidden(false);
    // A card with a password asks for the PIN first, with no cancel action. One without goes at
    // once with kNoPin and a HUD that hides after kQueryHudLimit.
    if (model->hasPassword) {
        showPinPrompt(false);
        return;
    }
    enquire(kNoPin, localizedString("IsQuery"), true);
}

void BalanceEnquiryViewController::dcBlueToothManagerResponseByCardInfo(std::shared_ptr<readers::CardInfoModel> model) {
    onMain([this, model] {
        // The model is stored before the null test, so a null report clears the card held from an
        // earlier read.
        cardInfoModel_ = model;
        if (!model) return;
        log::info(kLog) << "卡信息 ----> " << readers::maskedDescription(*model);
        // The Dacoria reader keeps its link open after the card, so no notice takes the card
        // prompt away: the card's arrival does, and the balance shows where the other roads show it.
        swiperingView->setHidden(true);
        blanceMoneyVIew->setHidden(false);
        // A Dacoria card always gets the PIN prompt, with a cancel that ends the reader's read.
        showPinPrompt(true);
    });
}

void BalanceEnquiryViewController::showPinPrompt(bool dacoria) {
    checkout::showPinPrompt(self(), &BalanceEnquiryViewController::pinConfirmed,
                            dacoria ? &BalanceEnquiryViewController::cancelDacoriaRead : nullptr);
}

// Cancelling ends the Dacoria read; the manager tells the person and leaves the screen.
void BalanceEnquiryViewController::cancelDacoriaRead() {
    if (hud_) hud_->hide(true);
    if (dcBlueToothManager_) dcBlueToothManager_->cancleSwipeCard();
}

void BalanceEnquiryViewController::pinConfirmed(const std::string& entry) {
    // An empty entry is no PIN: the platform would refuse its block, so nothing is sent.
    if (entry.empty()) {
        password_ = kEmptyPinMark;
        showMessage(kWrongPin);
        return;
    }
    // The length counts code points, so a PIN of multibyte characters is measured in characters,
    // not bytes. A too-long entry is cleared rather than marked.
    if (ui::codePoints(entry).size() > kMaxPinLength) {
        password_.clear();
        showMessage(kWrongPin);
        return;
    }
    password_ = entry;
    // This HUD has no timed hide, so it stays until responseWithDict hides it.
    enquire(entry, localizedString("IsTrading"), false);
}

void BalanceEnquiryViewController::enquire(const std::string& pin, const std::string& hudText, bool timedHud) {
    // The HUD goes on the tab bar controller's view when there is one, so it covers the tabs too;
    // otherwise it goes on this screen.
    auto tab = MarovellTabBarController::getMarovellTabBarController();
    hud_ = FeedbackHUD::showMessag(hudText, tab ? tab->view() : view());
    if (timedHud) hud_->hide(true, kQueryHudLimit);
    // cardInfoModel_ must hold a card here; both card roads store a non-null one before they reach
    // this call. A new request is made for each enquiry, and its reply comes to responseWithDict.
    const auto& card = *cardInfoModel_;
    Request::initWithDelegate(self())->checkMyCardBalance({.cardInfo = card.cardInfo,
                                                           .cardPassword = pin,
                                                           .ICCardInfo = card.data55,
                                                           .ICCardSerial = card.sequensNo,
                                                           .ICCardValidDate = card.expiryDate,
                                                           .merchantId = "",
                                                           .orderId = kEnquiryOrderId});
}

void BalanceEnquiryViewController::bindingChecked(const nlohmann::ordered_json& dict) {
    // The alert of no reader chosen only closes here.
    checkout::bindingChecked(self(), dict, {});
}

void BalanceEnquiryViewController::balanceArrived(const nlohmann::ordered_json& dict) {
    // The same yuan figure goes to the card area on its own and to the balance panel after ￥.
    std::string yuan = yuanOfBalance(dict);
    cardNum->setText(yuan);
    balanceMoneyLab->setText(checkout::formatText("￥%@", yuan));
}

void BalanceEnquiryViewController::responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) {
    // Every reply hides the enquiry HUD. The binding check is handed over before the code test, so
    // a failed binding reply reaches bindingChecked and then also shows its message.
    if (hud_) hud_->hide(true);
    if (requestType == RequestType::kBindTerminal) bindingChecked(dict);
    if (replyText(dict, "respCode") != "0000") {
        showMessage(replyMessage(dict));
        return;
    }
    // Only a successful balance reply changes the figures.
    if (requestType == RequestType::kBankCardBalance) balanceArrived(dict);
}

}  // namespace app
