/*
 * Two order forms built on the shared service order form: each lays out its fields in viewDidLoad,
 * binds the confirm button to pushToOrder, and on confirm checks the amount and sends one order
 * for the fixed goods id. The transfer sends to a mobile number the user types, and only on the
 * account pay row. The fixed recharge always sends to the configured account's number, with
 * defaults when the configuration lacks it.
 */
#include "app/services/RechargeFixedViewControllers.h"

#include "app/account/AccountSupport.h"
#include "app/config/AppConfig.h"
#include "app/data/UserBaseData.h"
#include "app/gateway/Request.h"
#include "app/services/ServiceOrderSupport.h"
#include "app/util/Common.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

namespace app {

namespace ui = platform::ui;

namespace {

// Both forms share this full-width confirm button: 15 points of margin on each side, 44 high,
// placed at height y.
std::shared_ptr<ui::Button> confirmButton(double y, double w) {
    return makeButton({15, y, w - 30, 44}, "确认", "comfirt", Common::hexStringToColor("14b9d5"), ui::Color::white());
}

}  // namespace

// ---- The account transfer ----

void TransferAccountViewController::viewDidLoad() {
    auto self = std::static_pointer_cast<TransferAccountViewController>(shared_from_this());
    setTitle(services::text("TransferAccount"));
    setUpForm(true);
    double w = view()->frame().width;
    finalPrice = addFieldRow(15, "转账金额", "finalPrice", "请输入转账金额(元)");
    finalPrice->setKeyboardType(ui::KeyboardType::DecimalPad);
    phone = addFieldRow(66, "收款账户", "phone", "请输入对方手机号码");
    phone->setKeyboardType(ui::KeyboardType::NumberPad);
    comfirt = confirmButton(141, w);
    comfirt->addTarget(self, &TransferAccountViewController::pushToOrder, ui::ControlEvent::TouchUpInside);
    view()->addSubview(comfirt);
    setPayRow(kAccountRow);
    request = Request::initWithDelegate(self);
}

void TransferAccountViewController::pushToOrder(ui::Control&) {
    // A confirm while an order is being created sends nothing.
    if (isOrdering()) return;
    auto amount = checkedAmount();
    if (!amount) return;
    // The balance goes to the merchant of this number: it must be a mobile number (the
    // merchant's own included).
    const std::string& recipient = phone->text();
    if (recipient.empty()) return Common::showMsgBox("", services::text("InputNumber"), shared_from_this());
    if (!Common::isPhoneNumber(recipient))
        return Common::showMsgBox("", services::text("MobilePhoneNumberIsWrong"), shared_from_this());
    // Only the account pay row goes on to the order; on any other row the confirm ends here
    // without a message.
    if (isAccount != "1") return;
    sendOrder(*amount, recipient, kFixedOrderCommodityIds);
}

// ---- The fixed-account recharge ----

RechargeFixedViewController::FixedAccount RechargeFixedViewController::fixedAccount() {
    // Starts from the struct's defaults and overrides a field only when the configuration holds it
    // as a string. With {"brand": "X"} alone, the title reads X充值 and the order still goes to the
    // default number.
    FixedAccount out;
    auto config = AppConfig::current();
    if (!config) return out;
    const auto& entry = config->section("services");
    auto fixed = entry.find("fixedAccount");
    if (fixed == entry.end() || !fixed->is_object()) return out;
    if (auto b = fixed->find("brand"); b != fixed->end() && b->is_string()) out.brand = b->get<std::string>();
    if (auto m = fixed->find("mobileNo"); m != fixed->end() && m->is_string()) out.mobileNo = m->get<std::string>();
    return out;
}

void RechargeFixedViewController::viewDidLoad() {
    auto self = std::static_pointer_cast<RechargeFixedViewController>(shared_from_this());
    setTitle(fixedAccount().brand + "充值");
    setUpForm(true);
    double w = view()->frame().width;
    finalPrice = addFieldRow(15, "充值金额", "finalPrice", "请输入充值金额(元)");
    finalPrice->setKeyboardType(ui::KeyboardType::DecimalPad);
    phone = addFieldRow(66, "手机号码", "phone", "");
    // Prefilled with the current user's number, or empty when none is known.
    phone->setText(UserBaseData::current()->mobileNo().value_or(""));
    addRadioGroups(126, 2);
    comfirt = confirmButton(141, w);
    comfirt->addTarget(self, &RechargeFixedViewController::pushToOrder, ui::ControlEvent::TouchUpInside);
    view()->addSubview(comfirt);
    setPayRow(kCardRow);
    request = Request::initWithDelegate(self);
}

void RechargeFixedViewController::pushToOrder(ui::Control&) {
    if (isOrdering()) return;
    auto amount = checkedAmount();
    if (!amount) return;
    // The phone field plays no part here: the order goes to the configured account.
    sendOrder(*amount, fixedAccount().mobileNo, kFixedOrderCommodityIds);
}

}  // namespace app
