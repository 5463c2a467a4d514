/*
 * Runs the data top-up screen around one number at a time. viewDidLoad builds the number box, six
 * package slots and the confirm button, and each appearance picks the number (a contact just
 * chosen, else the stored one) and sends a lookup and a balance request. lookUp empties the slots
 * and stamps the request with a fresh lookup_ count, so only the newest answer reaches
 * responseWithDict and showLookup, which fill the slots and record listNumber_. Slot taps set
 * count_. flowComfirt orders the chosen package only when the field's number matches listNumber_
 * and the balance covers it, and the order reply goes to the checkout through the segue.
 */
#include "app/services/FlowRechargeViewController.h"

#include <algorithm>
#include <cstdio>

#include "app/account/AccountSupport.h"
#include "app/checkout/CheckoutSupport.h"
#include "app/checkout/OrderViewController.h"
#include "app/data/UserBaseData.h"
#include "app/gateway/Request.h"
#include "app/services/TopUpSupport.h"
#include "app/shell/FeedbackHUD.h"
#include "app/util/Common.h"
#include "platform/core/RunLoop.h"
#include "platform/store/UserDefaults.h"
#include "platform/text/LeadingNumber.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RadioButton.h"
#include "platform/ui/Storyboard.h"

namespace app {

namespace ui = platform::ui;

namespace {

// The accent for a chosen slot's background, the slot borders, unchosen label text and the enabled
// confirm button.
const ui::Color kBlue = ui::Color::hex("14b9d5");
// The user-defaults key whose stored number fills the field on load and on each appearance without
// a contact pick.
constexpr const char* kPhoneNumberKey = "phoneNumber";

// Formats one double through snprintf into a 64-byte buffer; longer output would be cut, but the
// price texts here never reach that length.
std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// The price of a package in yuan; nothing unless it is at least one fen and, with two decimals,
// at most 999999.99 (the most an order's amount carries).
std::optional<double> priceOf(const std::string& amount) {
    auto yuan = platform::text::leadingDecimal(amount);
    // The comparisons are written negated, so a NaN is refused as well, because every comparison
    // with it is false; 0.005 fails the first test and 1000000 the second.
    if (!yuan || !(*yuan >= 0.01) || !(*yuan < 1e6)) return std::nullopt;
    // Rounding can still pass the limit: 999999.996 passes the check above but prints as
    // "1000000.00", ten characters, and is refused; 999999.99 prints as nine characters and is
    // kept.
    if (format("%.2f", *yuan).size() > 9) return std::nullopt;
    return yuan;
}

}  // namespace

void FlowRechargeViewController::viewDidLoad() {
    // The button actions capture the weak copy below, so the buttons never keep the controller
    // alive.
    auto self = std::static_pointer_cast<FlowRechargeViewController>(shared_from_this());
    std::weak_ptr<FlowRechargeViewController> weak = self;
    // Replies to balance and order requests sent through this object come back to
    // responseWithDict; lookups go through their own block instead.
    request = Request::initWithDelegate(self);
    setTitle("流量充值");
    view()->setBackgroundColor(ui::Color::hex("eeeeee"));
    double w = view()->frame().width;

    // The number, with the contacts beside it, and what the lookup says of it.
    auto numberBox = std::make_shared<ui::View>(ui::Rect{0, 10, w, 80});
    numberBox->setBackgroundColor(ui::Color::white());
    // The width w - 105 leaves the right-hand strip free for the contacts button at w - 80.
    PhoneNumberTextFild = std::make_shared<ui::TextField>(ui::Rect{15, 0, w - 105, 50});
    PhoneNumberTextFild->setName("PhoneNumberTextFild");
    PhoneNumberTextFild->setFont(ui::Font::system(20));
    PhoneNumberTextFild->setKeyboardType(ui::KeyboardType::NumberPad);
    PhoneNumberTextFild->setPlaceholder(localized("InputNumber"));
    PhoneNumberTextFild->setDelegate(self);
    PhoneNumberTextFild->setText("");
    numberBox->addSubview(PhoneNumberTextFild);
    PeopleBook = makeButton({w - 80, 10, 65, 30}, "通讯录", "PeopleBook", ui::Color::white(), kBlue);
    PeopleBook->setBorder(1, kBlue);
    PeopleBook->setTitleFont(ui::Font::system(14));
    numberBox->addSubview(PeopleBook);
    PhoneNumberDetailLabel =
        makeLabel({15, 50, w - 30, 20}, "", 13, ui::Color::hex("999999"), "PhoneNumberDetailLabel");
    numberBox->addSubview(PhoneNumberDetailLabel);
    view()->addSubview(numberBox);

    // Six package slots in two rows of three, each a button under its size and price labels.
    buttonView = std::make_shared<ui::View>(ui::Rect{0, 100, w, 205});
    buttonView->setName("buttonView");
    buttonView->setBackgroundColor(ui::Color::white());
    auto caption = makeLabel({15, 8, 200, 20}, "选择流量包", 15, ui::Color::hex("333333"), "flowCaption");
    caption->setTag(kCaptionTag);
    buttonView->addSubview(caption);
    auto note = makeLabel({15, 180, w - 30, 18}, "流量充值后当月有效", 12, ui::Color::hex("999999"), "flowNote");
    note->setTag(kCaptionTag + 1);
    buttonView->addSubview(note);
    // Four 15-point gaps (both margins and two between buttons) share the width with three
    // buttons. For w = 375, bw is 105, the columns start at x = 15, 135 and 255, and the rows at y
    // = 36 and 108, ending at 174 just above the note at 180.
    double bw = (w - 60) / 3, bh = 66;
    std::vector<std::shared_ptr<ui::RadioButton>> radios;
    auto clearImage = Common::createImageWithColor(ui::Color::clear());
    for (std::size_t i = 0; i < kSlots; ++i) {
        double x = 15 + double(i % 3) * (bw + 15), y = 36 + double(i / 3) * (bh + 6);
        auto b = ui::RadioButton::create({x, y, bw, bh});
        b->setName("button" + std::to_string(i + 1));
        b->setTag(kButtonTag + int(i));
        b->setImage(clearImage);
        b->setImage(clearImage, ui::ControlStateSelected);
        b->setBackgroundColor(ui::Color::white());
        b->setBorder(1, kBlue);
        b->setCornerRadius(4);
        buttonView->addSubview(b);
        buttons.push_back(b);
        radios.push_back(b);
        auto size = makeLabel({x, y + 10, bw, 22}, "", 17, kBlue, "flowLabelA" + std::to_string(i + 1),
                              ui::TextAlignment::Center);
        // markChosen maps these tags back to their slot, so the labels must keep the 2i and 2i + 1
        // pattern.
        size->setTag(kLabelTag + 2 * int(i));
        auto price = makeLabel({x, y + 36, bw, 20}, "", 13, kBlue, "flowLabelB" + std::to_string(i + 1),
                               ui::TextAlignment::Center);
        price->setTag(kLabelTag + 2 * int(i) + 1);
        for (auto& l : {size, price}) {
            l->setUserInteractionEnabled(false);  // the tap goes to the button beneath
            buttonView->addSubview(l);
        }
        flwArr.push_back(size);
        countArr.push_back(price);
        // btnClick finds the slot from the tag set above, not from the button's position in
        // buttons.
        b->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control& sender) {
            if (auto me = weak.lock()) me->btnClick(sender);
        });
    }
    // Slot 0 leads a radio group of the other five, so selecting one slot shows the others as
    // unselected; slot 0 starts selected to match count_ = 0.
    radios.front()->setGroupButtons({radios.begin() + 1, radios.end()});
    radios.front()->selectInGroup();
    // Slot 0 is only coloured here; chosen_ stays false, so confirm stays off until a slot is
    // actually tapped.
    markChosen(kButtonTag);
    view()->addSubview(buttonView);

    FlowDetailLabel = makeLabel({15, 312, w - 30, 40}, "", 13, ui::Color::hex("666666"), "FlowDetailLabel");
    FlowDetailLabel->setNumberOfLines(0);
    view()->addSubview(FlowDetailLabel);

    agree = ui::RadioButton::create({15, 362, 24, 24});
    agree->setName("agree");
    agree->setImage(ui::Image::named("xuanzeyuandian"), ui::ControlStateSelected);
    agree->setImage(ui::Image::named("yuandian"));
    agree->selectInGroup();
    view()->addSubview(agree);
    view()->addSubview(makeLabel({44, 364, 200, 20}, "我已阅读并同意充值协议", 13, ui::Color::hex("666666")));
    // Starts in the same disabled grey that showConfirmEnabled(false) applies later.
    comfirt =
        makeButton({15, 400, w - 30, 44}, "确认充值", "comfirt", ui::Color::hex("ebebeb"), ui::Color::hex("dcdcdc"), 5);
    comfirt->setEnabled(false);
    view()->addSubview(comfirt);
    // The pushed order screen comes from the Main storyboard; responseWithDict triggers this segue
    // and prepareForSegue hands it the order.
    registerSegue(kSegue, ui::SegueKind::Push,
                  [] { return ui::Storyboard::instantiate("Main", "OrderViewController"); });

    PhoneNumberTextFild->setText(platform::store::UserDefaults::standard().stringForKey(kPhoneNumberKey).value_or(""));

    PeopleBook->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto me = weak.lock()) me->choosePeopleBook();
    });
    comfirt->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto me = weak.lock()) me->flowComfirt();
    });
}

void FlowRechargeViewController::viewWillAppear(bool) {
    // A number picked from the contacts is used once: it is shown and looked up, and showLookup
    // clears saveNumber when that answer is shown.
    if (!saveNumber.empty()) {
        mobileNo = saveNumber;
        PhoneNumberTextFild->setText(mobileNo);
        lookUp(mobileNo);
    } else {
        PhoneNumberTextFild->setText(
            platform::store::UserDefaults::standard().stringForKey(kPhoneNumberKey).value_or(""));
        // The field shows the stored number, but the signed-in number is looked up here; when they
        // differ, flowComfirt sees the field is not listNumber_ and looks up the field's number
        // first.
        lookUp(UserBaseData::current()->mobileNo().value_or(""));
    }
    // Its reply sets accountMoney_ in responseWithDict; until then the balance is 0 and every
    // order is refused as insufficient.
    request->getVirtualAccountBalance("00", UserBaseData::current()->token().value_or(""));
    FeedbackHUD::showHUDAddedTo(view(), true, kBalanceText);
}

void FlowRechargeViewController::lookUp(const std::string& number) {
    // Only the latest lookup's answer is shown: an earlier number's plans never price this one.
    // Until it comes there is nothing to choose.
    const unsigned asked = dropPackages();
    // This is copied to listNumber_ only when this lookup's answer is accepted, so listNumber_
    // names the number whose plans are on screen.
    lookedUp_ = number;
    std::weak_ptr<FlowRechargeViewController> weak =
        std::static_pointer_cast<FlowRechargeViewController>(shared_from_this());
    requestWithBlock([weak, asked](const Dict& reply, RequestTypeCode requestType) {
        auto me = weak.lock();
        // A later lookup or a field edit raises lookup_ through dropPackages: lookup 3 sent for
        // one number is dropped if the user starts typing and lookup_ becomes 4.
        if (me && asked == me->lookup_) me->responseWithDict(reply, requestType);
    })->getPhoneNumber(number);
    FeedbackHUD::showHUDAddedTo(view(), true, kLoadingText);
}

unsigned FlowRechargeViewController::dropPackages() {
    _arrayDate.clear();
    productdescArr.clear();
    flowDetailArr = nlohmann::ordered_json::array();
    // Cleared with the plans, so flowComfirt never orders against a list that is gone.
    listNumber_.clear();
    for (std::size_t j = 0; j < kSlots; ++j) {
        flwArr[j]->setText("");
        countArr[j]->setText("");
    }
    PhoneNumberDetailLabel->setText("");
    FlowDetailLabel->setText("");
    showConfirmEnabled(false);
    // Pre-increment, so the value returned is the new count that the pending lookup is compared
    // against.
    return ++lookup_;
}

void FlowRechargeViewController::showConfirmEnabled(bool on) {
    comfirt->setEnabled(on);
    comfirt->setBackgroundColor(on ? kBlue : ui::Color::hex("ebebeb"));
    comfirt->setTitleColor(on ? ui::Color::white() : ui::Color::hex("dcdcdc"));
}

// ---- The number ----

void FlowRechargeViewController::textFieldDidBeginEditing(ui::TextField& field) {
    // Together with dropPackages, clearing on entry means the screen never shows plans beside a
    // half-typed number.
    field.setText("");
    // The number shown goes, and with it its plans and any answer still on its way.
    dropPackages();
    // The navigation bar takes no taps while the number is typed; textFieldDidEndEditing gives
    // them back.
    if (auto nav = navigationController()) nav->navigationBar()->setUserInteractionEnabled(false);
}

void FlowRechargeViewController::textFieldDidEndEditing(ui::TextField& field) {
    if (auto nav = navigationController()) nav->navigationBar()->setUserInteractionEnabled(true);
    auto self = shared_from_this();
    std::string number = field.text();
    // An empty or malformed number only gets a message; no lookup goes out, so the slots stay
    // empty and confirm stays off.
    if (number.empty())
        Common::showMsgBox("", localized("InputNumber"), self);
    else if (!Common::isPhoneNumber(number))
        Common::showMsgBox("", localized("MobilePhoneNumberIsWrong"), self);
    else
        lookUp(number);
}

void FlowRechargeViewController::choosePeopleBook() {
    auto picker = std::make_shared<ui::PeoplePickerNavigationController>();
    // The picker's replies come to the peoplePickerNavigationController overloads below.
    picker->setPeoplePickerDelegate(std::static_pointer_cast<FlowRechargeViewController>(shared_from_this()));
    presentViewController(picker, true);
}

void FlowRechargeViewController::peoplePickerNavigationController(ui::PeoplePickerNavigationController& picker,
                                                                  const platform::device::Person& person) {
    auto number = phoneNumberFromContact(person);
    // Without a usable number the picker stays open and only a notice is shown.
    if (!number) {
        FeedbackHUD::showHUDAddedTo(view(), kNoContactNumber);
        return;
    }
    // Shown and looked up when the screen appears again.
    saveNumber = *number;
    picker.dismissViewController(true);
}

void FlowRechargeViewController::peoplePickerNavigationController(ui::PeoplePickerNavigationController& picker,
                                                                  const platform::device::Person&, ui::PersonProperty,
                                                                  int) {
    // Choosing a particular property only closes the picker; saveNumber stays as it was.
    picker.dismissViewController(true);
}

void FlowRechargeViewController::peoplePickerNavigationControllerDidCancel(
    ui::PeoplePickerNavigationController& picker) {
    // Cancelling leaves saveNumber unchanged, so the next appearance looks up what it would have
    // anyway.
    picker.dismissViewController(true);
}

// ---- Packages ----

void FlowRechargeViewController::markChosen(int tag) {
    for (const auto& v : buttonView->subviews()) {
        if (auto b = std::dynamic_pointer_cast<ui::Button>(v)) {
            b->setBackgroundColor(b->tag() == tag ? kBlue : ui::Color::white());
        } else if (auto l = std::dynamic_pointer_cast<ui::Label>(v)) {
            int t = l->tag();
            // The caption and the note keep their colours; this range covers the four caption tags
            // the header reserves.
            if (t >= kCaptionTag && t <= kCaptionTag + 3) continue;
            // A slot label's tag leads back to its button. For example, the price label of slot 2
            // has tag kLabelTag + 5, and 5 / 2 = 2 gives kButtonTag + 2.
            l->setTextColor((t - kLabelTag) / 2 + kButtonTag == tag ? ui::Color::white() : kBlue);
        }
    }
}

void FlowRechargeViewController::btnClick(ui::Control& sender) {
    int slot = sender.tag() - kButtonTag;
    // A slot without a package of the last list (or before any list) chooses nothing.
    if (slot < 0 || static_cast<std::size_t>(slot) >= _arrayDate.size()) {
        // Re-selects the slot chosen before, clamped to 0..5, so the radio group never shows an
        // empty slot as chosen. With a list of three and count_ = 1, a tap on slot 5 puts the
        // selection back on slot 1.
        buttons.at(std::size_t(std::clamp(count_, 0, int(kSlots) - 1)))->selectInGroup();
        return;
    }
    chosen_ = true;
    count_ = slot;
    markChosen(sender.tag());
    // productdescArr is in the same slot order as _arrayDate, so the index checked above is valid
    // here too.
    FlowDetailLabel->setText(productdescArr[std::size_t(count_)]);
    showConfirmEnabled(true);
}

void FlowRechargeViewController::showLookup(const nlohmann::ordered_json& reply) {
    // The contact's number has now been used; later appearances go back to the stored number.
    saveNumber.clear();
    static const nlohmann::ordered_json kNone = nlohmann::ordered_json::object();
    const Dict* data = replyObject(reply, "data");
    // A reply without "data" is read as an empty object, so every lookup below simply finds
    // nothing.
    if (!data) data = &kNone;
    const Dict* result = replyObject(*data, "result");
    // Result code "8897" gets the kUnsupported message and an emptied field. The slots stay as
    // dropPackages left them and listNumber_ stays empty, so confirm cannot order.
    if (result && replyText(*result, "resultCode") == "8897") {
        Common::showMsgBox("", kUnsupported, shared_from_this());
        PhoneNumberTextFild->setText("");
        return;
    }
    listNumber_ = lookedUp_;
    // Province, then operator; a part the reply lacks shows as nothing.
    const Dict* isp = replyObject(*data, "ispinfo");
    PhoneNumberDetailLabel->setText(isp ? replyText(*isp, "provincename") + replyText(*isp, "isptype") : "");

    // Packages with a price, at most one per slot (the lookup emptied them all).
    if (const Dict* list = replyArray(*data, "tfinfo")) {
        // Slots fill in order with only the usable entries: for amounts "abc", "10" and "20",
        // slots 0 and 1 get 10 and 20 and the rest stay blank.
        for (const auto& entry : *list) {
            if (_arrayDate.size() == kSlots) break;
            if (!entry.is_object()) continue;
            std::string amount = replyText(entry, "amount");
            auto price = priceOf(amount);
            if (!price) continue;
            std::size_t j = _arrayDate.size();
            _arrayDate.push_back(amount);
            productdescArr.push_back(replyText(entry, "productdesc"));
            flowDetailArr.push_back(entry);
            flwArr[j]->setText(
                std::to_string(platform::text::leadingInteger(replyText(entry, "flowsize")).value_or(0)) + "M");
            // A price of 10 shows as "售价10.00元".
            countArr[j]->setText(format("售价%.2f元", *price));
        }
    }
    // The chosen slot stays chosen; past the end of a shorter list it moves to the last package.
    if (!_arrayDate.empty() && static_cast<std::size_t>(count_) >= _arrayDate.size()) {
        count_ = int(_arrayDate.size()) - 1;
        buttons[std::size_t(count_)]->selectInGroup();
        markChosen(kButtonTag + count_);
    }
    // Nothing here resets chosen_, so after one tap, any later list with a package in that slot
    // turns confirm on at once.
    showConfirmEnabled(chosen_ && slotHasPackage());
    std::weak_ptr<FlowRechargeViewController> weak =
        std::static_pointer_cast<FlowRechargeViewController>(shared_from_this());
    // The description is set on a later turn of the main loop, using count_ at that moment, and is
    // skipped if the screen is gone.
    platform::postMain([weak] {
        auto me = weak.lock();
        if (!me) return;
        me->FlowDetailLabel->setText(me->slotHasPackage() ? me->productdescArr[std::size_t(me->count_)] : "");
    });
}

// ---- Confirm and replies ----

void FlowRechargeViewController::flowComfirt() {
    auto self = shared_from_this();
    std::string number = PhoneNumberTextFild->text();
    // The field is checked first, so an empty or malformed number gets its message even while an
    // order is pending.
    if (!Common::isPhoneNumber(number)) {
        Common::showMsgBox("", localized(number.empty() ? "InputNumber" : "MobilePhoneNumberIsWrong"), self);
        return;
    }
    // One order at a time, and only for a package of the list shown.
    if (ordering_ || !slotHasPackage()) return;
    // The list shown is another number's (the field was filled without a lookup of its own):
    // the field's number is looked up, and its own plans priced.
    if (number != listNumber_) return lookUp(number);
    // As the header notes, orderAmt holds the chosen price in fen.
    orderAmt = Common::orderAmtFormat(_arrayDate[std::size_t(count_)]);
    // A balance equal to the price is enough.
    if (accountMoney_ < std::stoll(orderAmt)) {
        Common::showMsgBox("", kInsufficient, self);
        return;
    }
    // The order reply in responseWithDict clears this; until then, further taps stop at the check
    // above.
    ordering_ = true;
    // Kept so the order goes to the number that was confirmed, even if the field changes before
    // the reply.
    orderedNumber_ = number;
    // The paying account is the signed-in number; the number being topped up travels as the order
    // description.
    request->applyOrderMobileNo({.mobileNo = UserBaseData::current()->mobileNo().value_or(""),
                                 .merchantId = kDataTopUpMerchantId,
                                 .productId = kTopUpProductId,
                                 .orderAmt = orderAmt,
                                 .orderDesc = number,
                                 .orderRemark = "",
                                 .commodityIDs = "",
                                 .payTool = kPayToolAccount});
    FeedbackHUD::showHUDAddedTo(view(), true, localized("OrderIsSubmitted"));
}

void FlowRechargeViewController::responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) {
    // Every reply clears the HUDs on this view, whatever request it answers.
    ui::ProgressHUD::hideAllHUDsForView(view(), true);
    bool ok = replySucceeded(dict);
    if (requestType == RequestType::kRequestOrder) {
        // Read and reset first, so a refused order also lets a new one through.
        std::string number = orderedNumber_;
        ordering_ = false;
        orderedNumber_.clear();
        auto order = ok ? checkout::orderFromReply(dict) : nullptr;
        // A refused order, or one the checkout could not pay, is told; nothing goes on.
        if (!order) {
            Common::showMsgBox("", ok ? kUnreadableReply : replyMessage(dict), shared_from_this());
            return;
        }
        // The order carries the number topped up, this screen's payType, and the product and
        // merchant ids the checkout needs.
        order->setOrderAccount(number);
        order->setOrderPayType(payType);
        order->setProductId(std::string(kTopUpProductId));
        order->setMerchantId(std::string(kDataTopUpMerchantId));
        orderData = order;
        performSegueWithIdentifier(kSegue, comfirt.get());
        return;
    }
    // Only lookup and balance replies go further; any other type is ignored once the HUDs are
    // hidden.
    if (requestType != RequestType::kTradeFlow && requestType != RequestType::kMezraAcctEnquiry) return;
    if (!ok) {
        FeedbackHUD::showHUDAddedTo(view(), replyMessage(dict));
        return;
    }
    if (requestType == RequestType::kTradeFlow)
        showLookup(dict);
    else
        accountMoney_ = checkout::integerOf(dict, "availableAmt").value_or(0);
}

void FlowRechargeViewController::prepareForSegue(ui::Segue& segue, ui::View*) {
    // The order is handed on only when the destination is an OrderViewController.
    if (auto checkout = std::dynamic_pointer_cast<OrderViewController>(segue.destination))
        checkout->setOrderData(orderData);
}

}  // namespace app
