/*
 * Builds the phone top-up screen in code and submits its order. `viewDidLoad` lays out a notice,
 * the number row with a contacts button, an amount row that toggles a picker over `kAmounts`, the
 * pay-way choosers and a confirm button tied to `kSegue`. A tap on confirm is turned into `submit`
 * by `shouldPerformSegueWithIdentifier`. `submit` checks the number, takes a copy of the number
 * and pay type, and either asks for the account balance (pay type 2) or sends the order at once.
 * `responseWithDict` turns a sufficient balance into an account order. It turns an order reply
 * into an `OrderData`, which `prepareForSegue` hands to `OrderViewController` when the segue is
 * requested.
 */
#include "app/services/PhoneRechargeViewController.h"

#include "app/account/AccountSupport.h"
#include "app/checkout/CheckoutSupport.h"
#include "app/checkout/OrderViewController.h"
#include "app/controls/NumberKeyBoard.h"
#include "app/controls/SmallControls.h"
#include "app/data/UserBaseData.h"
#include "app/gateway/Request.h"
#include "app/services/TopUpSupport.h"
#include "app/shell/FeedbackHUD.h"
#include "app/util/Common.h"
#include "platform/ui/Application.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RadioButton.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"

namespace app {

namespace ui = platform::ui;

namespace {

const ui::Color kGreyButton = ui::Color::hex("ebebeb");
const ui::Color kGreyTitle = ui::Color::hex("dcdcdc");
const ui::Color kBlue = ui::Color::hex("14b9d5");

// For example, `yuanText(50)` gives "￥50"; it is used for both the picker titles and the amount
// label.
std::string yuanText(int yuan) { return "￥" + std::to_string(yuan); }

}  // namespace

void PhoneRechargeViewController::viewDidLoad() {
    auto self = std::static_pointer_cast<PhoneRechargeViewController>(shared_from_this());
    std::weak_ptr<PhoneRechargeViewController> weak = self;
    view()->setBackgroundColor(backgroundGrey());
    double w = view()->frame().width;
    // Without a menu entry the notice names the service.
    bool hasItem = item.is_object() && !item.empty();
    if (hasItem) setTitle(replyText(item, "title"));

    // The scrolling notice.
    Notes = std::make_shared<ui::View>(ui::Rect{0, 0, w, 30});
    Notes->setName("Notes");
    Notes->setBackgroundColor(ui::Color::hex("fff8e1"));
    view()->addSubview(Notes);
    std::string announce = hasItem ? replyText(item, "announce") : localized("Mobile phone recharge");
    ROllLabel::rollLabelTitle(announce, ui::Color::black(), ui::Color::clear(), ui::Font::system(17), Notes,
                              {0, 0, Notes->frame().width, Notes->frame().height});

    // The number, with the contacts beside it.
    auto numberBox = std::make_shared<ui::View>(ui::Rect{0, 40, w, 50});
    numberBox->setBackgroundColor(ui::Color::white());
    numberBox->addSubview(makeLabel({15, 15, 80, 20}, "手机号码", 15, ui::Color::hex("333333")));
    phoneNumberTextField = std::make_shared<ui::TextField>(ui::Rect{95, 0, w - 175, 50});
    phoneNumberTextField->setName("phoneNumberTextField");
    phoneNumberTextField->setPlaceholder(localized("InputNumber"));
    phoneNumberTextField->setFont(ui::Font::system(16));
    phoneNumberTextField->setKeyboardType(ui::KeyboardType::NumberPad);
    NumberKeyBoard::init()->setTextView(phoneNumberTextField);
    numberBox->addSubview(phoneNumberTextField);
    addressBookButton = makeButton({w - 75, 10, 65, 30}, "通讯录", "addressBookButton", ui::Color::white(), kBlue);
    addressBookButton->setBorder(1, kBlue);
    addressBookButton->setTitleFont(ui::Font::system(14));
    numberBox->addSubview(addressBookButton);
    view()->addSubview(numberBox);

    // The amount: the row opens and closes the picker.
    auto amountBox = std::make_shared<ui::View>(ui::Rect{0, 91, w, 50});
    amountBox->setBackgroundColor(ui::Color::white());
    amountBox->addSubview(makeLabel({15, 15, 80, 20}, "充值金额", 15, ui::Color::hex("333333")));
    // The label shows "50" before any pick, but the confirm button stays disabled until
    // `didSelectRow`, so this text alone sends nothing.
    payLabel = makeLabel({95, 15, w - 135, 20}, "50", 16, ui::Color::hex("ff6600"), "payLabel");
    amountBox->addSubview(payLabel);
    payAmountButton = std::make_shared<ui::Button>(ui::Rect{0, 0, w, 50});
    payAmountButton->setName("payAmountButton");
    amountBox->addSubview(payAmountButton);
    view()->addSubview(amountBox);

    // The way to pay: two items (card, account) in the container below the amount, placed by
    // the amount label's bottom edge.
    _subview = std::make_shared<ui::View>(ui::Rect{0, 141, w, 160});
    _subview->setName("_subview");
    view()->addSubview(_subview);
    // With the label at y 15 and height 20, `chooseY` is 15 + 20 + 83 = 118; the "支付方式" label then
    // sits at 88 inside `_subview`.
    double chooseY = payLabel->frame().y + payLabel->frame().height + 83;
    _subview->addSubview(makeLabel({15, chooseY - 30, 100, 20}, "支付方式", 15, ui::Color::hex("333333")));
    // Centres two choosers in `_subview` and shifts them 60 points left; for example, if `w` is
    // 375 and `chooseWidth()` is 100, x = (375 - 200) * 0.5 - 60 = 27.5.
    _subview->addSubview(ChooseView::creatChooseViewWithOriginX(
        (_subview->frame().width - 2 * ChooseView::chooseWidth()) * 0.5 - 60, chooseY, self, 2));

    // The segmented control a layout may bind instead of the two items; this one leaves it out.
    payTypeSeg = ui::SegmentedControl::create({"快捷支付", "刷卡支付", "账户支付"}, {15, chooseY, w - 30, 30});
    payTypeSeg->setName("payTypeSeg");
    payTypeSeg->setSelectedSegmentIndex(static_cast<int>(payType));
    payTypeSeg->addAction(ui::ControlEvent::ValueChanged, [weak](ui::Control&) {
        if (auto me = weak.lock()) me->choosePayType();
    });

    // The agreement and the confirm button.
    double y = _subview->frame().y + chooseY + 50;
    agree = ui::RadioButton::create({15, y, 24, 24});
    agree->setName("agree");
    agree->setImage(ui::Image::named("xuanzeyuandian"), ui::ControlStateSelected);
    agree->setImage(ui::Image::named("yuandian"));
    agree->selectInGroup();
    view()->addSubview(agree);
    view()->addSubview(makeLabel({44, y + 2, 200, 20}, "我已阅读并同意充值协议", 13, ui::Color::hex("666666")));
    comfirtbtn = makeButton({15, y + 40, w - 30, 44}, "确认充值", "comfirtbtn", kGreyButton, kGreyTitle, 5);
    // The button stays grey and disabled until `didSelectRow` picks an amount and turns it blue.
    comfirtbtn->setEnabled(false);
    view()->addSubview(comfirtbtn);
    phoneRechargeBtn = comfirtbtn;
    // The tap's segue is turned into a submit below; the push to the checkout is requested through
    // `performSegueWithIdentifier` only after an order reply has been read.
    connectSegue(comfirtbtn, kSegue);
    registerSegue(kSegue, ui::SegueKind::Push,
                  [] { return ui::Storyboard::instantiate("Main", "OrderViewController"); });

    // The amount picker, hidden until the amount row is tapped.
    pickerViewA = std::make_shared<ui::PickerView>(
        ui::Rect{0, view()->frame().height - ui::PickerView::kDefaultHeight, w, ui::PickerView::kDefaultHeight});
    pickerViewA->setName("pickerViewA");
    pickerViewA->setBackgroundColor(ui::Color::white());
    pickerViewA->setDataSource(self);
    pickerViewA->setDelegate(self);
    pickerViewA->reloadAllComponents();
    pickerViewA->setHidden(true);
    view()->addSubview(pickerViewA);

    payAmountButton->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto me = weak.lock()) me->ShowHide();
    });
    addressBookButton->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto me = weak.lock()) me->chooseAddressBook();
    });
}

void PhoneRechargeViewController::ShowHide() {
    // A toggle: a second tap on the amount row hides the picker again, leaving the amount as it
    // was.
    pickerViewA->setHidden(!pickerViewA->isHidden());
    if (!pickerViewA->isHidden()) {
        // The picker lies along the bottom of whatever frame the screen has now.
        const ui::Rect& b = view()->bounds();
        pickerViewA->setFrame({0, b.height - ui::PickerView::kDefaultHeight, b.width, ui::PickerView::kDefaultHeight});
        view()->bringSubviewToFront(*pickerViewA);
    }
}

// The row count and titles both come from `kAmounts`; a row past the end gets an empty title
// instead of reading past the array.
std::size_t PhoneRechargeViewController::numberOfRows(ui::PickerView&, std::size_t) { return std::size(kAmounts); }

std::string PhoneRechargeViewController::titleForRow(ui::PickerView&, std::size_t row, std::size_t) {
    return row < std::size(kAmounts) ? yuanText(kAmounts[row]) : std::string();
}

// Picking an amount also closes the picker and enables the confirm button; an out-of-range row
// changes nothing.
void PhoneRechargeViewController::didSelectRow(ui::PickerView&, std::size_t row, std::size_t) {
    if (row >= std::size(kAmounts)) return;
    amount_ = kAmounts[row];
    payLabel->setText(yuanText(amount_));
    pickerViewA->setHidden(true);
    comfirtbtn->setEnabled(true);
    comfirtbtn->setBackgroundColor(kBlue);
    comfirtbtn->setTitleColor(ui::Color::white());
}

// Turns the yuan amount into the order's amount string; the balance check parses this with
// `stoll`, so it must be an integer string.
std::string PhoneRechargeViewController::amountInFen() const { return Common::orderAmtFormat(std::to_string(amount_)); }

void PhoneRechargeViewController::choosePayType() {
    int index = payTypeSeg->selectedSegmentIndex();
    // With no segment selected, `payType` keeps its previous value.
    if (index != ui::SegmentedControl::kNoSegment) payType = static_cast<unsigned>(index);
}

// The chooser's index becomes `payType` directly. Only the other choosers under the same superview
// are unselected; without a superview, the pay type still changes.
void PhoneRechargeViewController::chooseView(ChooseView& chosen, int index) {
    payType = static_cast<unsigned>(index);
    auto row = chosen.superview();
    if (!row) return;
    for (const auto& v : row->subviews()) {
        auto other = std::dynamic_pointer_cast<ChooseView>(v);
        if (other && other.get() != &chosen && other->chooseBtn) other->chooseBtn->setSelected(false);
    }
}

// ---- Contacts ----

void PhoneRechargeViewController::chooseAddressBook() {
    auto picker = std::make_shared<ui::PeoplePickerNavigationController>();
    picker->setPeoplePickerDelegate(std::static_pointer_cast<PhoneRechargeViewController>(shared_from_this()));
    presentViewController(picker, true);
}

void PhoneRechargeViewController::peoplePickerNavigationController(ui::PeoplePickerNavigationController& picker,
                                                                   const platform::device::Person& person) {
    auto number = phoneNumberFromContact(person);
    // A contact without a usable number leaves the picker open and the field unchanged.
    if (!number) {
        FeedbackHUD::showHUDAddedTo(view(), kNoContactNumber);
        return;
    }
    phoneNumberTextField->setText(*number);
    picker.dismissViewController(true);
}

void PhoneRechargeViewController::peoplePickerNavigationController(ui::PeoplePickerNavigationController& picker,
                                                                   const platform::device::Person&, ui::PersonProperty,
                                                                   int) {
    // Picking a single property only closes the picker; it does not fill the number.
    picker.dismissViewController(true);
}

void PhoneRechargeViewController::peoplePickerNavigationControllerDidCancel(
    ui::PeoplePickerNavigationController& picker) {
    picker.dismissViewController(true);
}

// ---- Submit ----

bool PhoneRechargeViewController::shouldPerformSegueWithIdentifier(const std::string& identifier, ui::View*) {
    // Always refuses, so the tap itself never pushes the checkout; `submit(true)` also shows the
    // "submitting" HUD.
    if (identifier == kSegue) submit(true);
    return false;
}

// `submit` returns false while an order is in flight or when the number fails the check, so no HUD
// shows then; pay type 2 only starts the balance enquiry and shows none either.
void PhoneRechargeViewController::phoneRecharge() {
    // After a card order has gone out, the HUD says so until the reply.
    if (submit(false) && submittedPayType_ != 2)
        FeedbackHUD::showHUDAddedTo(view(), true, localized("OrderIsSubmitted"));
}

bool PhoneRechargeViewController::submit(bool throughSegue) {
    // One order at a time: a confirm while the balance enquiry or the order is on its way sends nothing.
    if (submitting_) return false;
    auto self = std::static_pointer_cast<PhoneRechargeViewController>(shared_from_this());
    std::string number = phoneNumberTextField->text();
    // A bad number sends nothing and leaves `submitting_` false, so the user can correct it and
    // confirm again.
    if (!Common::isPhoneNumber(number)) {
        Common::showMsgBox("", localized("MobilePhoneNumberIsWrong"), self);
        return false;
    }
    if (throughSegue) hud = FeedbackHUD::showMessag(localized("IsSubmitRequest"), view());
    request = Request::initWithDelegate(self);
    // `submitting_` is set before the request goes out and is cleared only by `endSubmit` on a
    // reply. The number and pay type are copied so that edits made while waiting do not change the
    // order.
    submitting_ = true;
    submittedNumber_ = number;
    submittedPayType_ = payType;
    // Pay type 2 checks the balance first; 1 orders by card; any other value orders by quick pay.
    if (submittedPayType_ == 2)
        request->getVirtualAccountBalance("00", UserBaseData::current()->token().value_or(""));
    else
        sendOrder(submittedPayType_ == 1 ? kPayToolCard : kPayToolQuickPay);
    return true;
}

void PhoneRechargeViewController::sendOrder(const std::string& payTool) {
    // `mobileNo` is the signed-in user's number, while `orderDesc` carries the number being topped
    // up.
    request->applyOrderMobileNo({.mobileNo = UserBaseData::current()->mobileNo().value_or(""),
                                 .merchantId = kPhoneTopUpMerchantId,
                                 .productId = kTopUpProductId,
                                 .orderAmt = amountInFen(),
                                 .orderDesc = submittedNumber_,
                                 .orderRemark = "",
                                 .commodityIDs = "",
                                 .payTool = payTool});
}

void PhoneRechargeViewController::endSubmit() {
    submitting_ = false;
    // `submittedPayType_` is left as it is; it is only read after the next `submit` overwrites it.
    submittedNumber_.clear();
}

void PhoneRechargeViewController::responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) {
    // HUDs are hidden on every reply, including those of types this screen ignores.
    ui::ProgressHUD::hideAllHUDsForView(view(), true);
    if (hud) hud->hide(true);
    // Other reply types return here without `endSubmit`, so the submit stays open.
    if (requestType != RequestType::kMezraAcctEnquiry && requestType != RequestType::kRequestOrder) return;
    auto self = std::static_pointer_cast<PhoneRechargeViewController>(shared_from_this());
    if (!replySucceeded(dict)) {
        endSubmit();
        Common::showMsgBox("", replyMessage(dict), self);
        return;
    }
    if (requestType == RequestType::kMezraAcctEnquiry) {
        auto balance = checkout::integerOf(dict, "availableAmt");
        if (!balance) {
            endSubmit();
            Common::showMsgBox("", kUnreadableReply, self);
        } else if (*balance > std::stoll(amountInFen())) {
            sendOrder(kPayToolAccount);
        } else {
            endSubmit();
            Common::showMsgBox("", localized("AccountBalanceIsInsufficient"), self);
        }
        return;
    }
    // These are read before `endSubmit` clears the number.
    std::string number = submittedNumber_;
    unsigned orderPayType = submittedPayType_;
    endSubmit();
    // An order the checkout could not pay is no order.
    auto order = checkout::orderFromReply(dict);
    // The submit has already ended here, so the user can confirm again.
    if (!order) {
        Common::showMsgBox("", kUnreadableReply, self);
        return;
    }
    order->setOrderAccount(number);
    order->setOrderPayType(orderPayType);
    order->setProductId(std::string(kTopUpProductId));
    order->setMerchantId(std::string(kPhoneTopUpMerchantId));
    orderData = order;
    // The push goes through `prepareForSegue`, which hands over the `orderData` just stored.
    performSegueWithIdentifier(kSegue, phoneRechargeBtn.get());
}

void PhoneRechargeViewController::prepareForSegue(ui::Segue& segue, ui::View*) {
    // Only an `OrderViewController` destination receives the order; any other destination gets
    // nothing.
    if (auto checkout = std::dynamic_pointer_cast<OrderViewController>(segue.destination))
        checkout->setOrderData(orderData);
}

}  // namespace app
