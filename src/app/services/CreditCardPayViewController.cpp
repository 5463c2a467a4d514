/*
 * Shows the merchant's credit cards and a repayment form for one of them. The list reloads on each
 * appearance. A swipe sends an unbind whose reply removes that card's row. A tap stores the card
 * in bankItem and performs the detail segue, and prepareForSegue hands the card to the form. On
 * the form, a tap of the pay button goes through shouldPerformSegueWithIdentifier, which always
 * refuses the segue but checks the amount and sends the order request. The reply to that request
 * builds the OrderData and performs the segue itself, and prepareForSegue then gives the order to
 * the checkout. Replies for both screens come back through responseWithDict on the main thread.
 */
#include "app/services/CreditCardPayViewController.h"

#include <algorithm>

#include "app/account/AccountSupport.h"
#include "app/account/AddBankcardViewController.h"
#include "app/checkout/OrderViewController.h"
#include "app/controls/SmallControls.h"
#include "app/data/UserBaseData.h"
#include "app/gateway/Request.h"
#include "app/services/CardFormLayout.h"
#include "app/services/ServiceOrderSupport.h"
#include "app/shell/FeedbackHUD.h"
#include "app/shell/WebViewController.h"
#include "app/util/Common.h"
#include "app/util/DateUtil.h"
#include "platform/core/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RemoteImage.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Storyboard.h"

namespace app {

namespace ui = platform::ui;

// ---- The list ----

CreditCardCell::CreditCardCell() : ui::TableViewCell(ui::CellStyle::Default, "CreditCardCell") {
    // The tags set here are the only way cellForRow finds these views again, so the tag numbers
    // must match the ones it asks for.
    auto band = std::make_shared<ui::View>();
    band->setTag(5);
    band->setName("band");
    band->setCornerRadius(8);
    auto logo = std::make_shared<ui::ImageView>();
    logo->setTag(1);
    logo->setName("bankIcon");
    logo->setCornerRadius(10);
    logo->setClipsToBounds(true);
    // Black reads on both tile colours (15:1 on the pale one, 4.9:1 on the red one); white would not.
    auto bank = makeLabel({}, "", 17, ui::Color::black(), "bankName");
    bank->setTag(2);
    auto number = makeLabel({}, "", 19, ui::Color::black(), "cardNumber");
    number->setTag(4);
    for (const std::shared_ptr<ui::View>& v :
         std::initializer_list<std::shared_ptr<ui::View>>{band, logo, bank, number})
        contentView()->addSubview(v);
}

// The band is inset 10 on each side and 8 from the top, and it is 119 tall. In a 135-point row
// that leaves 8 below it (8 + 119 = 127). The logo, name and number are placed inside the band's
// area.
void CreditCardCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    double w = bounds().width;
    contentView()->viewWithTag(5)->setFrame({10, 8, w - 20, 119});
    contentView()->viewWithTag(1)->setFrame({25, 25, 40, 40});
    contentView()->viewWithTag(2)->setFrame({75, 33, w - 100, 24});
    contentView()->viewWithTag(4)->setFrame({25, 80, w - 50, 26});
}

void CreditCardPayViewController::viewDidLoad() {
    // Closures capture only the weak pointer, so the bar button and the segue factories never keep
    // this screen alive.
    auto self = std::static_pointer_cast<CreditCardPayViewController>(shared_from_this());
    std::weak_ptr<CreditCardPayViewController> weak = self;
    double w = view()->frame().width;
    view()->setBackgroundColor(Common::hexStringToColor("eeeeee"));
    setTitle(replyText(item, "title"));

    notes = makeLabel({0, 0, w, 36}, "", 17, ui::Color::white(), "notes");
    notes->setBackgroundColor(ui::Color::hex("f0a030"));
    notes->setClipsToBounds(true);
    // A screen opened without an item still gets a caption. With an item, the bar starts empty and
    // the rolling label below carries the announcement.
    if (item.is_null()) notes->setText("信用卡还款");
    view()->addSubview(notes);
    ROllLabel::rollLabelTitle(replyText(item, "announce"), ui::Color::white(), ui::Color::clear(), ui::Font::system(17),
                              notes, {0, 0, notes->frame().width, notes->frame().height});

    // The table starts under the 36-point notes bar and takes the rest of the height.
    tableView = std::make_shared<ui::TableView>(ui::Rect{0, 36, w, view()->frame().height - 36});
    tableView->setName("creditCardTable");
    tableView->setBackgroundColor(Common::hexStringToColor("eeeeee"));
    tableView->setSeparatorStyle(ui::SeparatorStyle::None);
    tableView->registerCell("CreditCardCell", [] { return std::make_shared<CreditCardCell>(); });
    tableView->setDataSource(self);
    tableView->setDelegate(self);
    view()->addSubview(tableView);

    auto notice = addNoCardNotice(*view());
    noBankCark = notice.picture;
    noBankCarktip = notice.tip;

    // The add-card button pushes the form directly, not through kAddSegue.
    navigationItem().rightBarButtonItem = addCardBarItem([weak] {
        if (auto me = weak.lock()) me->addBankCard();
    });

    registerSegue(kDetailSegue, ui::SegueKind::Push,
                  [] { return ui::Storyboard::instantiate("Main", "CreditCardPayDetailViewController"); });
    registerSegue(kAddSegue, ui::SegueKind::Push, [] { return ui::Storyboard::instantiate("Main", "AddBankcardVC"); });
}

// The list is fetched on every appearance, so a card added or removed on another screen shows up
// when this one returns to view.
void CreditCardPayViewController::viewWillAppear(bool) {
    hud = FeedbackHUD::showMessag("正在加载列表。。", view());
    Request::initWithDelegate(std::static_pointer_cast<CreditCardPayViewController>(shared_from_this()))
        ->bankListAndbindType("04");
}

// The no-card notice is updated before the success check. listed_ never goes back to false, so
// once a non-empty list has arrived, the notice stays hidden even after later empty or failed
// replies.
void CreditCardPayViewController::responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) {
    const Dict* list = replyList(dict, {"data"}, "resultBean");
    if (list && !list->empty()) listed_ = true;
    noBankCark->setHidden(listed_);
    noBankCarktip->setHidden(listed_);
    if (hud) hud->hide(true);
    if (!replySucceeded(dict)) {
        Common::showMsgBox("", services::refusalText(dict), shared_from_this());
        return;
    }
    // Only the card-list reply replaces bankData. Any other reply type that succeeds leaves the
    // table as it is.
    if (requestType == RequestType::kGetBankCardList2) {
        bankData = std::make_shared<BankCardData>(dict);
        tableView->reloadData();
    }
}

void CreditCardPayViewController::unbound(const nlohmann::ordered_json& dict, const std::string& cardIdx) {
    // The card is taken out of the in-flight list before the result is checked, so a refused
    // unbind can be swiped again.
    std::erase(unbinding_, cardIdx);
    if (!replySucceeded(dict)) {
        Common::showMsgBox("", services::refusalText(dict), shared_from_this());
        return;
    }
    // The card this reply answers for, wherever its row is now.
    if (bankData) {
        // The card is looked up by cardIdx, not by the swiped row, because rows can move while the
        // request is out. For example, swipe row 2 (card B) and then row 0 (card A). If A's reply
        // comes first, B is at row 1 by the time its own reply arrives.
        auto& cards = bankData->bankCardArr();
        auto at = std::find_if(cards.begin(), cards.end(),
                               [&](const BankCardItem& c) { return c.cardIdx().value_or("") == cardIdx; });
        if (at != cards.end()) {
            std::size_t row = static_cast<std::size_t>(at - cards.begin());
            cards.erase(at);
            tableView->deleteRows({{0, row}}, true);
        }
    }
    // The table is reloaded even after the animated delete, so the alternating band colours line
    // up again with the new row numbers.
    tableView->reloadData();
}

std::size_t CreditCardPayViewController::numberOfRows(ui::TableView&, std::size_t) {
    // Before the first list reply there are no rows, which is why cellForRow can use bankData
    // without checking it.
    return bankData ? bankData->bankCardArr().size() : 0;
}

std::shared_ptr<ui::TableViewCell> CreditCardPayViewController::cellForRow(ui::TableView& table,
                                                                           const ui::IndexPath& ip) {
    auto cell = table.dequeueReusableCell("CreditCardCell");
    if (!cell) cell = std::make_shared<CreditCardCell>();
    const BankCardItem& card = bankData->bankCardArr()[ip.row];
    auto content = cell->contentView();
    if (auto band = content->viewWithTag(5))
        band->setBackgroundColor(ip.row % 2 == 0 ? ui::Color::rgb(224, 224, 169) : ui::Color::rgb(187, 95, 95));
    if (auto logo = std::dynamic_pointer_cast<ui::ImageView>(content->viewWithTag(1))) {
        // The image is cleared first so a reused cell never shows the previous card's logo,
        // whether this card has no icon URL or its image is still loading.
        logo->setImage(nullptr);
        if (card.iconUrl() && !card.iconUrl()->empty())
            ui::RemoteImage::shared().setImageWithURL(logo, *card.iconUrl());
    }
    if (auto bank = std::dynamic_pointer_cast<ui::Label>(content->viewWithTag(2)))
        bank->setText(card.bankName().value_or(""));
    if (auto number = std::dynamic_pointer_cast<ui::Label>(content->viewWithTag(4)))
        number->setText(Common::bankCardNumSecret(card.accountNo().value_or("")));
    cell->setBackgroundColor(ui::Color::clear());
    return cell;
}

void CreditCardPayViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& ip) {
    // Out-of-range taps are ignored. bankItem is set before the segue because prepareForSegue
    // reads it.
    if (!bankData || ip.row >= bankData->bankCardArr().size()) return;
    bankItem = bankData->bankCardArr()[ip.row];
    performSegueWithIdentifier(kDetailSegue, table.cellForRow(ip).get());
}

void CreditCardPayViewController::commitEditingStyle(ui::TableView&, ui::EditingStyle style, const ui::IndexPath& ip) {
    // Only deletes are handled. The row stays in the table until the unbind reply arrives.
    if (style != ui::EditingStyle::Delete || !bankData || ip.row >= bankData->bankCardArr().size()) return;
    bankItem = bankData->bankCardArr()[ip.row];
    std::string cardIdx = bankItem.cardIdx().value_or("");
    // One unbind per card at a time; the reply removes the card it answers for.
    if (std::find(unbinding_.begin(), unbinding_.end(), cardIdx) != unbinding_.end()) return;
    unbinding_.push_back(cardIdx);
    std::weak_ptr<CreditCardPayViewController> weak =
        std::static_pointer_cast<CreditCardPayViewController>(shared_from_this());
    // The reply goes to this request's own block, not to responseWithDict, and it carries the
    // cardIdx it was sent for. Once the screen is gone, the reply is dropped.
    requestWithBlock([weak, cardIdx](const Dict& reply, RequestTypeCode) {
        if (auto me = weak.lock()) me->unbound(reply, cardIdx);
    })->BankCardUnBind(cardIdx);
}

void CreditCardPayViewController::addBankCard() {
    // The form comes from this screen's own storyboard, or from "Main" if that name is empty. If
    // there is no form or no navigation controller, nothing happens.
    auto form = std::dynamic_pointer_cast<AddBankcardViewController>(
        ui::Storyboard::instantiate(storyboardName().empty() ? "Main" : storyboardName(), "AddBankcardVC"));
    auto nav = navigationController();
    if (!form || !nav) return;
    form->setHidesBottomBarWhenPushed(true);
    form->name = name;
    form->destinationType = destinationType;
    nav->pushViewController(form, true);
}

void CreditCardPayViewController::prepareForSegue(ui::Segue& segue, ui::View*) {
    // The detail form receives the card through the BankCardItemReceiver interface. A destination
    // that does not implement it gets nothing.
    if (segue.identifier == kDetailSegue) {
        if (auto form = std::dynamic_pointer_cast<BankCardItemReceiver>(segue.destination))
            form->setBankCardItem(bankItem);
    } else if (segue.identifier == kAddSegue) {
        if (auto form = std::dynamic_pointer_cast<AddBankcardViewController>(segue.destination))
            form->destinationType = 3;
    }
}

// ---- The repayment form ----

void CreditCardPayDetailViewController::viewDidLoad() {
    auto self = std::static_pointer_cast<CreditCardPayDetailViewController>(shared_from_this());
    std::weak_ptr<CreditCardPayDetailViewController> weak = self;
    setTitle("信用卡还款");
    setHidesBottomBarWhenPushed(true);
    view()->setBackgroundColor(backgroundGrey());
    double w = view()->frame().width;
    numArr = {"实时还款", "普通还款"};
    // The form starts with pay type 1 whatever the segment shows, until choosePayType or
    // chooseView changes it.
    payType = 1;

    auto card = std::make_shared<ui::View>(ui::Rect{0, 15, w, 72});
    card->setBackgroundColor(ui::Color::white());
    card->addSubview(makeLabel({15, 12, w - 30, 22}, bankCardItem.bankName().value_or("信用卡"), 16,
                               ui::Color::hex("333333"), "bankNameLabel"));
    card->addSubview(makeLabel(
        {15, 40, w - 30, 20},
        bankCardItem.name().value_or("") + "  " + Common::bankCardNumSecret(bankCardItem.accountNo().value_or("")), 14,
        ui::Color::hex("666666"), "cardLabel"));
    view()->addSubview(card);

    sumTextField = services::addCaptionedField(*view(), 97, "还款金额", "sumTextField", "请输入还款金额(元)");
    services::useNumberKeypad(sumTextField);

    const auto& mode = bankCardItem.payMode();
    // The speed button shows the first option when the card has no pay mode or its mode is "01",
    // and the second option otherwise.
    chooseTypeBtn = services::addCaptionedChoice(*view(), 148, "还款速度",
                                                 !mode || *mode == "01" ? numArr[0] : numArr[1], "chooseTypeBtn");
    chooseTypeBtn->addTarget(self, &CreditCardPayDetailViewController::chooseSpeed, ui::ControlEvent::TouchUpInside);

    payTypeSeg = services::addPayTypeSegment(*view(), {15, 213, w - 30, 32}, [weak](ui::SegmentedControl& c) {
        if (auto me = weak.lock()) me->choosePayType(c);
    });

    creditPayBtn = makeButton({15, 265, w - 30, 44}, "立即还款", "creditPayBtn", accentColor(), ui::Color::white());
    view()->addSubview(creditPayBtn);
    registerSegue(kSegue, ui::SegueKind::Push,
                  [] { return ui::Storyboard::instantiate("Main", "OrderViewController"); });
    // Connecting the button to the segue makes each tap go through
    // shouldPerformSegueWithIdentifier.
    connectSegue(creditPayBtn, kSegue);

    // The picker's rows are the entries of numArr, so speedChosen can index numArr with the chosen
    // row.
    speedSource_ = std::make_shared<SpeedPickerSource>(numArr, [weak](std::size_t row) {
        if (auto me = weak.lock()) me->speedChosen(row);
    });
    speedPicker = services::addSpeedPicker(*view(), speedSource_);

    auto help = std::make_shared<ui::BarButtonItem>();
    help->image = ui::Image::named("help");
    help->action = [weak] {
        if (auto me = weak.lock()) me->helpClick();
    };
    navigationItem().rightBarButtonItem = help;
}

void CreditCardPayDetailViewController::choosePayType(ui::SegmentedControl& sender) {
    // A negative index, such as when no segment is selected, becomes pay type 0.
    payType = static_cast<unsigned>(std::max(0, sender.selectedSegmentIndex()));
}

void CreditCardPayDetailViewController::chooseView(ChooseView& item, int index) {
    payType = static_cast<unsigned>(std::max(0, index));
    auto parent = item.superview();
    if (!parent) return;
    // The other ChooseViews under the same parent are deselected, so only one choice is marked at
    // a time.
    for (auto& sub : parent->subviews()) {
        auto other = std::dynamic_pointer_cast<ChooseView>(sub);
        if (other && other.get() != &item && other->chooseBtn) other->chooseBtn->setSelected(false);
    }
}

void CreditCardPayDetailViewController::chooseSpeed(ui::Control&) {
    // The keyboard is closed first so it does not cover the picker, and the picker is brought to
    // the front above the form.
    view()->endEditing(true);
    view()->bringSubviewToFront(*speedPicker);
    speedPicker->setHidden(false);
}

void CreditCardPayDetailViewController::speedChosen(std::size_t row) {
    // Choosing a speed changes only the button's title. payType and the order request are not
    // affected.
    if (row >= numArr.size()) return;
    chooseTypeBtn->setTitle(numArr[row]);
    speedPicker->setHidden(true);
}

void CreditCardPayDetailViewController::helpClick() {
    if (auto nav = navigationController()) nav->pushViewController(std::make_shared<HelpViewController>(), true);
}

bool CreditCardPayDetailViewController::shouldPerformSegueWithIdentifier(const std::string& identifier, ui::View*) {
    if (identifier != kSegue) return false;
    if (sumTextField->text().empty()) {
        Common::showMsgBox("", kEmptyAmount, shared_from_this());
        return false;
    }
    // The answer is always false. The segue runs only after the order reply, from
    // responseWithDict.
    order(true);
    return false;
}

void CreditCardPayDetailViewController::actionPay(ui::Control&) { order(false); }

bool CreditCardPayDetailViewController::order(bool withHud) {
    // While a request is out, further taps are ignored. The flag is cleared only by the order
    // reply.
    if (ordering_) return false;
    // The amount follows the recharge's rule: positive, under a million yuan, two decimals.
    auto check = services::rechargeAmount(sumTextField->text());
    if (!check.ok()) {
        FeedbackHUD::showHUDAddedTo(view(), services::text(check.errorKey));
        return false;
    }
    std::string remark;
    // If joinRemark fails, nothing is sent and a message is shown instead.
    if (!services::joinRemark({bankCardItem.name().value_or(""), bankCardItem.bankCityId().value_or(""),
                               bankCardItem.cardIdx().value_or(""), bankCardItem.branchBankId().value_or(""),
                               DateUtil::getCurTimeString()},
                              remark)) {
        Common::showMsgBox("", services::text("NameWithSeparator"), shared_from_this());
        return false;
    }
    if (withHud) hud = FeedbackHUD::showMessag("正在生成订单。。", view());
    merchantId = kMerchantId;
    productId = kProductId;
    // For example, pay type 2 sends "02", 1 sends "01", and 0 or any other value sends "03".
    const char* payTool = payType == 2 ? "02" : payType == 1 ? "01" : "03";
    ordering_ = true;
    // The pay type is saved with the request so the reply tags the order with the type it was
    // created for, even if the segment has changed in the meantime.
    sentPayType_ = payType;
    Request::initWithDelegate(std::static_pointer_cast<CreditCardPayDetailViewController>(shared_from_this()))
        ->applyOrderMobileNo({.mobileNo = UserBaseData::current()->mobileNo().value_or(""),
                              .merchantId = merchantId,
                              .productId = productId,
                              .orderAmt = check.orderAmt,
                              .orderDesc = bankCardItem.accountNo().value_or(""),
                              .orderRemark = remark,
                              .commodityIDs = "",
                              .payTool = payTool});
    return true;
}

void CreditCardPayDetailViewController::responseWithDict(const nlohmann::ordered_json& dict,
                                                         RequestTypeCode requestType) {
    // Other reply types are ignored and leave ordering_ set.
    if (requestType != RequestType::kRequestOrder) return;
    ordering_ = false;
    if (hud) hud->hide(true);
    hud.reset();
    auto order = replySucceeded(dict) ? services::orderFromReply(dict) : nullptr;
    if (!order) {
        FeedbackHUD::showHUDAddedTo(view(), services::refusalText(dict));
        std::weak_ptr<CreditCardPayDetailViewController> weak =
            std::static_pointer_cast<CreditCardPayDetailViewController>(shared_from_this());
        // After a refusal the message is shown, and two seconds later the screen returns to the
        // navigation root, unless this screen has been closed by then.
        platform::Timer::scheduled(kBackAfterFailure, false, [weak](platform::Timer&) {
            if (auto me = weak.lock()) me->goBack();
        });
        return;
    }
    order->setOrderAccount(bankCardItem.accountNo().value_or(""));
    // The pay type the order was created for, whatever the form shows now.
    order->setOrderPayType(sentPayType_);
    order->setProductId(productId);
    order->setMerchantId(merchantId);
    orderData = order;
    performSegueWithIdentifier(kSegue, creditPayBtn.get());
}

void CreditCardPayDetailViewController::goBack() {
    // This pops every screen back to the root, not just this form.
    if (auto nav = navigationController()) nav->popToRootViewController(true);
}

void CreditCardPayDetailViewController::prepareForSegue(ui::Segue& segue, ui::View*) {
    // Only an OrderViewController destination receives the order.
    if (auto checkout = std::dynamic_pointer_cast<OrderViewController>(segue.destination))
        checkout->setOrderData(orderData);
}

}  // namespace app
