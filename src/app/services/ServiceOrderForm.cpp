/*
 * Implements the shared order form. A pay-way choice (setPayRow, reached through typeAction) fills
 * merchantId, productId, payTool, payType and isAccount from a fixed table. A later buy-type
 * choice (radioAction, getBuyType or a later radio group) then swaps the identifiers for the
 * kBuyTypes pair that matches the current payTool. A subclass calls sendOrder with a checked
 * amount, and the reply arrives in responseWithDict. That method clears the in-flight flag, stamps
 * the order with the payee and identifiers, lets completeOrder and configureCheckout finish it,
 * and pushes the checkout.
 */
#include "app/services/ServiceOrderForm.h"

#include "app/account/AccountSupport.h"
#include "app/checkout/OrderViewController.h"
#include "app/data/UserBaseData.h"
#include "app/gateway/Request.h"
#include "app/services/ServiceOrderSupport.h"
#include "app/shell/FeedbackHUD.h"
#include "app/shell/WebViewController.h"
#include "app/util/Common.h"
#include "platform/log/Log.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RadioButton.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"

namespace app {

namespace ui = platform::ui;

namespace {

// Log category for every message this form writes.
constexpr const char* kLog = "services";

struct PayRowValues {
    unsigned payType;
    const char* payTool;
    services::OrderIds ids;
    const char* isAccount;
};

// Maps a pay way to its values; any value other than the account and quick-pay rows falls to the
// card row. Example: kQuickPayRow gives payType 3 and payTool "03".
PayRowValues valuesOf(ServiceOrderForm::PayRow row) {
    switch (row) {
        case ServiceOrderForm::kAccountRow:
            return {2, "02", {"0002000002", "0000000004"}, "1"};
        case ServiceOrderForm::kQuickPayRow:
            return {3, "03", {"0004000001", "0000000001"}, "0"};
        case ServiceOrderForm::kCardRow:
        default:
            return {1, "01", {"0002000002", "0000000000"}, "0"};
    }
}

// The buy types (first, second, third): card or account, then quick pay.
constexpr services::OrderIds kBuyTypes[3][2] = {
    {{"0002000002", "0000000000"}, {"0004000001", "0000000001"}},
    {{"0005000001", "0000000000"}, {"0004000001", "0000000002"}},
    {{"0002000002", "0000000002"}, {"0004000001", "0000000003"}},
};

}  // namespace

// A pushed form hides the tab bar.
ServiceOrderForm::ServiceOrderForm() { setHidesBottomBarWhenPushed(true); }

void ServiceOrderForm::viewWillAppear(bool) {
    // Back on the form after the checkout (or after signing in again): a new order may go out.
    ordering_ = false;
    // Swipe-back stays off while the form is on screen and is turned back on in viewWillDisappear;
    // the navigation bar is made visible again.
    if (auto nav = navigationController()) {
        nav->setInteractivePopEnabled(false);
        nav->setNavigationBarHidden(false);
    }
}

void ServiceOrderForm::viewWillDisappear(bool) {
    if (auto nav = navigationController()) nav->setInteractivePopEnabled(true);
}

// Overwrites all five order values together, so choosing a pay way also resets merchantId and
// productId to that way's defaults and drops any buy type picked before.
void ServiceOrderForm::setPayRow(PayRow row) {
    PayRowValues v = valuesOf(row);
    payType = v.payType;
    payTool = v.payTool;
    merchantId = v.ids.merchantId;
    productId = v.ids.productId;
    isAccount = v.isAccount;
}

// Tags 44 and 66 pick card and account; every other tag, including the third button's 88, picks
// quick pay. Once a way is chosen the radio panel is hidden.
void ServiceOrderForm::typeAction(ui::Control& sender) {
    int tag = sender.tag();
    setPayRow(tag == kCardTypeTag ? kCardRow : tag == kAccountTypeTag ? kAccountRow : kQuickPayRow);
    if (radioBottomView) radioBottomView->setHidden(true);
    platform::log::info(kLog) << "pay way " << payType << ": " << merchantId << " / " << productId;
}

// Column 1 of kBuyTypes holds the quick-pay pairs and is used only while payTool is "03"; card and
// account both take column 0. Example: after kQuickPayRow, which 2 gives the third row's second
// pair. The callers keep `which` between 0 and 2.
void ServiceOrderForm::setBuyType(int which) {
    const services::OrderIds& ids = kBuyTypes[which][payTool == "03" ? 1 : 0];
    merchantId = ids.merchantId;
    productId = ids.productId;
    platform::log::info(kLog) << "buy type " << which << ": " << merchantId << " / " << productId;
}

void ServiceOrderForm::radioAction(ui::Control& sender) {
    int tag = sender.tag();
    setBuyType(tag == kFirstBuyTag ? 0 : tag == kSecondBuyTag ? 1 : 2);
}

// A segment index outside 0 to 2 leaves the identifiers as they are.
void ServiceOrderForm::getBuyType(ui::SegmentedControl& sender) {
    int index = sender.selectedSegmentIndex();
    if (index >= 0 && index <= 2) setBuyType(index);
}

void ServiceOrderForm::helpClick() {
    if (auto nav = navigationController()) nav->pushViewController(std::make_shared<HelpViewController>(), true);
}

// The closures hold only a weak reference, so a tap or help press after the form is gone does
// nothing. Without the help button, the form gets only its background and the end-editing tap.
void ServiceOrderForm::setUpForm(bool helpButton) {
    view()->setBackgroundColor(Common::hexStringToColor("efeff4"));
    std::weak_ptr<ServiceOrderForm> weak = std::static_pointer_cast<ServiceOrderForm>(shared_from_this());
    // A tap anywhere ends the amount's editing; the tap still reaches what was tapped.
    auto tap = std::make_shared<ui::GestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto me = weak.lock(); me && me->finalPrice) me->finalPrice->resignFirstResponder(true);
    });
    tap->setCancelsTouchesInView(false);
    view()->addGestureRecognizer(tap);
    if (!helpButton) return;
    auto help = std::make_shared<ui::Button>(ui::Rect{0, 0, 18, 18});
    help->setName("helpButton");
    help->setImage(ui::Image::named("phone_help"));
    // The button and the bar item both lead to helpClick, whichever of them receives the touch.
    help->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto me = weak.lock()) me->helpClick();
    });
    auto item = std::make_shared<ui::BarButtonItem>();
    item->customView = help;
    item->action = [weak] {
        if (auto me = weak.lock()) me->helpClick();
    };
    navigationItem().rightBarButtonItem = item;
}

// The caption is 85 points wide at x 15, and the field runs from x 100 to 15 points short of the
// right edge; with a 320-point view the field is 205 wide. The row is added to the view, and only
// the field is returned.
std::shared_ptr<ui::TextField> ServiceOrderForm::addFieldRow(double y, const std::string& caption,
                                                             const std::string& name, const std::string& placeholder) {
    double w = view()->frame().width;
    auto row = std::make_shared<ui::View>(ui::Rect{0, y, w, 50});
    row->setName(name + "Row");
    row->setBackgroundColor(ui::Color::white());
    row->addSubview(makeLabel({15, 15, 85, 20}, caption, 15, ui::Color::hex("333333")));
    auto field = std::make_shared<ui::TextField>(ui::Rect{100, 0, w - 115, 50});
    field->setName(name);
    field->setFont(ui::Font::system(15));
    field->setPlaceholder(placeholder);
    row->addSubview(field);
    view()->addSubview(row);
    return field;
}

// The panel is 40 points tall per group and starts hidden. Each button is (w - 30) / 3 wide, so
// with w 320 each is about 96.7 and they start at x 15, 111.7 and 208.3.
void ServiceOrderForm::addRadioGroups(double y, int groups) {
    double w = view()->frame().width;
    radioBottomView = std::make_shared<ui::View>(ui::Rect{0, y, w, 40.0 * groups});
    radioBottomView->setName("radioBottomView");
    radioBottomView->setBackgroundColor(ui::Color::white());
    radioBottomView->setHidden(true);
    static const char* kTitles[3][3] = {{"刷卡", "账户", "快捷"}, {"类型一", "类型二", "类型三"}, {"一", "二", "三"}};
    static const int kTags[3][3] = {{kCardTypeTag, kAccountTypeTag, 88}, {kFirstBuyTag, kSecondBuyTag, 33}, {0, 1, 2}};
    std::weak_ptr<ServiceOrderForm> weak = std::static_pointer_cast<ServiceOrderForm>(shared_from_this());
    // Cleared first, so a repeated call does not keep the previous buttons in the list.
    radioButtons.clear();
    for (int g = 0; g < groups; ++g) {
        std::vector<std::shared_ptr<ui::RadioButton>> group;
        for (int i = 0; i < 3; ++i) {
            // Titles and tags come from row 0, 1 or 2 of the tables; every group from the third on
            // uses row 2.
            auto b = ui::RadioButton::create({15 + i * (w - 30) / 3, 40.0 * g + 8, (w - 30) / 3, 24},
                                             kTitles[g == 0   ? 0
                                                     : g == 1 ? 1
                                                              : 2][i]);
            // Names run on across groups: the first button of group 1 is button4.
            b->setName("button" + std::to_string(g * 3 + i + 1));
            b->setTag(kTags[g == 0 ? 0 : g == 1 ? 1 : 2][i]);
            // Group 0 sets the pay way. Group 1 maps tags 11, 22 and any other to buy types. Later
            // groups pass their tag 0, 1 or 2 straight to setBuyType.
            b->addAction(ui::ControlEvent::ValueChanged, [weak, g](ui::Control& c) {
                auto me = weak.lock();
                if (!me) return;
                if (g == 0)
                    me->typeAction(c);
                else if (g == 1)
                    me->radioAction(c);
                else
                    me->setBuyType(c.tag());
            });
            radioBottomView->addSubview(b);
            group.push_back(b);
            radioButtons.push_back(b);
        }
        // The first button of each group is linked to the other two and selected, so each group
        // starts on its first option.
        group[0]->setGroupButtons({group[1], group[2]});
        group[0]->selectInGroup();
    }
    view()->addSubview(radioBottomView);
}

// comfirt must be set before this is called; its background and title colour follow the enabled
// state.
void ServiceOrderForm::setConfirmEnabled(bool on) {
    comfirt->setEnabled(on);
    comfirt->setBackgroundColor(Common::hexStringToColor(on ? "14b9d5" : "ebebeb"));
    comfirt->setTitleColor(on ? ui::Color::white() : Common::hexStringToColor("dcdcdc"));
}

// finalPrice must be set. Example: "12.3" gives "1230", while "0" or an empty field shows the
// enter-amount text and gives nothing.
std::optional<std::string> ServiceOrderForm::checkedAmount() {
    auto check = services::rechargeAmount(finalPrice->text());
    if (!check.ok()) {
        FeedbackHUD::showHUDAddedTo(view(), services::text(check.errorKey));
        return std::nullopt;
    }
    return check.orderAmt;
}

void ServiceOrderForm::sendOrder(const std::string& orderAmt, const std::string& orderDesc,
                                 const std::string& commodityIDs) {
    // A second confirm while an order is out returns here without sending a request.
    if (ordering_) return;
    ordering_ = true;
    // Kept for the reply, which writes it as the order's account.
    payee_ = orderDesc;
    // A missing mobile number is sent as the empty text.
    request->applyOrderMobileNo({.mobileNo = UserBaseData::current()->mobileNo().value_or(""),
                                 .merchantId = merchantId,
                                 .productId = productId,
                                 .orderAmt = orderAmt,
                                 .orderDesc = orderDesc,
                                 .orderRemark = "",
                                 .commodityIDs = commodityIDs,
                                 .payTool = payTool});
    hud = FeedbackHUD::showHUDAddedTo(view(), true, services::text("OrderHasBeenSubmitted-PleaseLater"));
}

void ServiceOrderForm::responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) {
    // Replies to other requests are ignored and leave the in-flight flag set.
    if (requestType != RequestType::kRequestOrder) return;
    // Cleared before any check, so a refused or unreadable reply lets the person confirm again.
    ordering_ = false;
    ui::ProgressHUD::hideHUDForView(view(), true);
    hud.reset();
    // A refused order, a time-out or a reply without a usable order: told, and the form stays.
    auto order = replySucceeded(dict) ? services::orderFromReply(dict) : nullptr;
    if (!order) {
        FeedbackHUD::showHUDAddedTo(view(), services::refusalText(dict));
        return;
    }
    // The checkout's account line names who receives the money: on these forms that is the
    // number the order was asked for, the merchant's own only when the merchant is paid.
    order->setOrderAccount(payee_);
    // payType and the identifiers are read from the form when the reply arrives.
    order->setOrderPayType(payType);
    order->setMerchantId(merchantId);
    order->setProductId(productId);
    // The subclass completes the order before it is stored and handed to the checkout.
    completeOrder(*order);
    orderData = order;
    auto nav = navigationController();
    auto checkout = services::checkoutFor(orderData, nav);
    // Without a checkout or a navigation stack, the order stays in orderData and nothing is
    // pushed.
    if (!checkout || !nav) return;
    configureCheckout(*checkout);
    nav->pushViewController(checkout, true);
}

}  // namespace app
