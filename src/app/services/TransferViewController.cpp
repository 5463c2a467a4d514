/*
 * Builds the transfer form in code and fills in the holder and the masked card from bankCardItem
 * on each appearance. A submit becomes an order request instead of a direct segue.
 * shouldPerformSegueWithIdentifier validates the fields, builds the remark, records the amount and
 * pay type it sends, and asks for the order with this controller as delegate. responseWithDict
 * completes the order from what was sent and performs the segue, and prepareForSegue hands
 * orderData to the checkout. ordering_ is set while an order request is out and is cleared by its
 * reply.
 */
#include "app/services/TransferViewController.h"

#include "app/account/AccountSupport.h"
#include "app/checkout/OrderViewController.h"
#include "app/data/UserBaseData.h"
#include "app/gateway/Request.h"
#include "app/services/ServiceOrderSupport.h"
#include "app/shell/FeedbackHUD.h"
#include "app/shell/WebViewController.h"
#include "app/util/Common.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"

namespace app {

namespace ui = platform::ui;

void TransferViewController::viewDidLoad() {
    // The callbacks below capture only a weak pointer and lock it when they run, so the views and
    // the picker source that hold them do not keep this controller alive.
    auto self = std::static_pointer_cast<TransferViewController>(shared_from_this());
    std::weak_ptr<TransferViewController> weak = self;
    setTitle("转账汇款");
    setHidesBottomBarWhenPushed(true);
    view()->setBackgroundColor(backgroundGrey());
    // Regular speed (1) is the default, matching the picker's preselected row 1 and the button's
    // initial title.
    payType = 1;
    payTimeType = 1;
    // Titles by picker row: 0 is real time and 1 is regular. speedChosen indexes this.
    numArr = {"实时还款", "普通还款"};
    double w = view()->frame().width;

    const struct {
        int tag;
        const char *caption, *name, *placeholder;
    } rows[] = {{kNameTag, "持卡人", "holderName", ""},
                {kCardTag, "卡号", "cardNumber", ""},
                {kAmountTag, "转账金额", "amount", "请输入转账金额(元)"}};
    double y = 15;
    // Fields are added as name, card, amount, so inputTextFields keeps the tag order. Rows sit 51
    // apart (15, 66, 117), which leaves y at 168 for the controls below.
    for (const auto& r : rows) {
        auto field = services::addCaptionedField(*view(), y, r.caption, r.name, r.placeholder);
        field->setTag(r.tag);
        field->setDelegate(self);
        inputTextFields.push_back(field);
        y += 51;
    }
    // Every field but the holder's name types on the in-app keypad.
    for (std::size_t i = 1; i < inputTextFields.size(); ++i) services::useNumberKeypad(inputTextFields[i]);

    // The speed: the button shows it and opens the picker.
    choosePayTimeBtn = services::addCaptionedChoice(*view(), y + 10, "到账速度", "普通到账", "choosePayTimeBtn");
    choosePayTimeBtn->addTarget(self, &TransferViewController::choosePayTime, ui::ControlEvent::TouchUpInside);

    payTypeSeg = services::addPayTypeSegment(*view(), {15, y + 75, w - 30, 32}, [weak](ui::SegmentedControl& c) {
        if (auto me = weak.lock()) me->choosePayType(c);
    });

    transferToHim =
        makeButton({15, y + 127, w - 30, 44}, "确认转账", "transferToHim", accentColor(), ui::Color::white());
    // comfirt is the same button as transferToHim.
    comfirt = transferToHim;
    view()->addSubview(transferToHim);
    // The button triggers this segue, but shouldPerformSegueWithIdentifier always refuses it, so
    // the checkout opens only from the order reply.
    registerSegue(kSegue, ui::SegueKind::Push,
                  [] { return ui::Storyboard::instantiate("Main", "OrderViewController"); });
    connectSegue(transferToHim, kSegue);

    speedSource_ = std::make_shared<SpeedPickerSource>(
        std::vector<std::string>{services::text("RealTimeReimbursement"), services::text("RegularPayments")},
        [weak](std::size_t row) {
            if (auto me = weak.lock()) me->speedChosen(row);
        });
    speedPicker = services::addSpeedPicker(*view(), speedSource_);
    speedPicker->selectRow(1, 0);

    auto help = std::make_shared<ui::BarButtonItem>();
    help->image = ui::Image::named("phone_help");
    help->action = [weak] {
        if (auto me = weak.lock()) me->helpClick();
    };
    navigationItem().rightBarButtonItem = help;
}

void TransferViewController::viewDidAppear(bool) {
    // This runs on every appearance, so the latest card handed over is shown. The card field shows
    // the number masked, and both the card and name fields are made read-only.
    for (auto& field : inputTextFields) {
        if (field->tag() == kCardTag) {
            field->setText(Common::bankCardNumSecret(bankCardItem.accountNo().value_or("")));
            field->setUserInteractionEnabled(false);
        } else if (field->tag() == kNameTag) {
            field->setText(bankCardItem.name().value_or(""));
            field->setUserInteractionEnabled(false);
        }
    }
}

void TransferViewController::choosePayType(ui::SegmentedControl& sender) {
    // An index of -1 (nothing selected) is clamped to 0, which the submit sends as quick pay.
    payType = static_cast<unsigned>(std::max(0, sender.selectedSegmentIndex()));
}

void TransferViewController::chooseView(ChooseView& item, int index) {
    // The index becomes the pay type, with the same mapping as the segment control.
    payType = static_cast<unsigned>(std::max(0, index));
    auto parent = item.superview();
    if (!parent) return;
    // Deselects every sibling ChooseView whose tag differs from the index; the chosen one keeps
    // its state.
    for (auto& sub : parent->subviews()) {
        auto other = std::dynamic_pointer_cast<ChooseView>(sub);
        if (other && other->tag() != index && other->chooseBtn) other->chooseBtn->setSelected(false);
    }
}

void TransferViewController::closeKeyboard(ui::Control&) {
    if (auto window = ui::Application::shared().keyWindow()) window->endEditing(false);
}

void TransferViewController::helpClick() {
    if (auto nav = navigationController()) nav->pushViewController(std::make_shared<HelpViewController>(), true);
}

void TransferViewController::choosePayTime(ui::Control&) {
    // Editing ends first, then the picker is raised above its siblings and shown.
    view()->endEditing(true);
    view()->bringSubviewToFront(*speedPicker);
    speedPicker->setHidden(false);
}

void TransferViewController::speedChosen(std::size_t row) {
    // Rows beyond numArr are ignored. A valid row sets the button title and payTimeType, then
    // hides the picker.
    if (row >= numArr.size()) return;
    choosePayTimeBtn->setTitle(numArr[row]);
    payTimeType = static_cast<unsigned>(row);
    speedPicker->setHidden(true);
}

bool TransferViewController::textFieldShouldReturn(ui::TextField& field) {
    if (field.isFirstResponder()) field.resignFirstResponder(true);
    return true;
}

bool TransferViewController::shouldPerformSegueWithIdentifier(const std::string& identifier, ui::View*) {
    std::string amountText;
    // Fields are checked in order, and the first empty one stops the submit with one message.
    // Because the amount field is last, the amount is validated only once all fields are filled,
    // and its normalized order amount is kept.
    for (auto& field : inputTextFields) {
        if (field->text().empty()) {
            Common::showMsgBox("", services::text("IncompleteInformation"), shared_from_this());
            return false;
        }
        if (field->tag() != kAmountTag) continue;
        auto check = services::transferAmount(field->text());
        if (!check.ok()) {
            FeedbackHUD::showHUDAddedTo(view(), services::text(check.errorKey));
            return false;
        }
        amountText = check.orderAmt;
    }
    // The checks above run before this guard, so a second submit while ordering still shows their
    // messages but sends nothing.
    if (identifier != kSegue || ordering_) return false;

    // The holder is taken from the first field, the name row.
    std::string holder = inputTextFields.empty() ? std::string() : inputTextFields.front()->text();
    // The remark is read back by its separators: a part holding one would shift the rest.
    std::string remark;
    if (!services::joinRemark({holder, bankCardItem.bankCityId().value_or(""), bankCardItem.cardIdx().value_or(""),
                               bankCardItem.branchBankId().value_or(""), bankCardItem.remark().value_or("")},
                              remark)) {
        Common::showMsgBox("", services::text("NameWithSeparator"), shared_from_this());
        return false;
    }
    bankCardItem.setName(holder);
    // A trailing separator closes the remark.
    remark += "|";
    merchantId = kMerchantId;
    // Regular speed (1) and real time (0) are sent under different product ids.
    productId = payTimeType == 1 ? "0000000000" : "0000000001";
    // Pay type 2 sends the account tool, 1 the card tool, and any other value quick pay.
    const char* payTool = payType == 2 ? "02" : payType == 1 ? "01" : "03";

    ui::ProgressHUD::showHUDAddedTo(view(), true);
    ordering_ = true;
    // What is sent is kept so the reply builds the order from it, not from whatever the form holds
    // by then.
    sentAmount_ = amountText;
    sentPayType_ = payType;
    auto request = Request::initWithDelegate(std::static_pointer_cast<TransferViewController>(shared_from_this()));
    request->applyOrderMobileNo({.mobileNo = UserBaseData::current()->mobileNo().value_or(""),
                                 .merchantId = merchantId,
                                 .productId = productId,
                                 .orderAmt = amountText,
                                 .orderDesc = bankCardItem.accountNo().value_or(""),
                                 .orderRemark = remark,
                                 .commodityIDs = "",
                                 .payTool = payTool});
    // The HUD is hidden once the request has been handed over; the result arrives through
    // responseWithDict.
    ui::ProgressHUD::hideHUDForView(view(), true);
    return false;
}

void TransferViewController::responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) {
    // Replies to other requests only report a failure.
    if (requestType != RequestType::kRequestOrder) {
        if (!replySucceeded(dict)) Common::showMsgBox("", services::refusalText(dict), shared_from_this());
        return;
    }
    // Cleared before any check, so a refused order lets the user submit again.
    ordering_ = false;
    auto order = replySucceeded(dict) ? services::orderFromReply(dict) : nullptr;
    if (!order) {
        Common::showMsgBox("", services::refusalText(dict), shared_from_this());
        return;
    }
    // The pay type the order was created for, whatever the form shows now: the platform takes
    // the payment only by the pay tool sent with the order.
    order->setOrderPayType(sentPayType_);
    // The checkout shows this as the order's account: the card as the form shows it.
    order->setOrderAccount(Common::bankCardNumSecret(bankCardItem.accountNo().value_or("")));
    order->setProductId(productId);
    order->setMerchantId(merchantId);
    // The amount the order was created with, whatever the field holds now.
    order->setOrderAmt(sentAmount_);
    orderData = order;
    // The button is passed as sender, and prepareForSegue gives orderData to the checkout.
    performSegueWithIdentifier(kSegue, transferToHim.get());
}

void TransferViewController::prepareForSegue(ui::Segue& segue, ui::View*) {
    // Only a checkout destination receives the order; any other destination is left as it is.
    if (auto checkout = std::dynamic_pointer_cast<OrderViewController>(segue.destination))
        checkout->setOrderData(orderData);
}

}  // namespace app
