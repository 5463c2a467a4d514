/*
 * Shows the in-mall cart lines with their price and count, totals them, and files an order
 * application for the amount the user confirms. The way to pay comes from a row of three choose
 * views, and a settlement segment refines it; both write payTool, merchantId and productId, which
 * pushToOrder sends and responseWithDict copies onto the order data. CartArr and mobileNo are read
 * by computePrice while the view loads, so they must be set before then. pushToOrder raises
 * ordering_, and the order reply clears it, hides the HUD and either reports the failure or pushes
 * the checkout with the mall screen as its delegate.
 */
#include "app/mall/ShoppingCartViewController.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/checkout/CheckoutSupport.h"
#include "app/checkout/OrderViewController.h"
#include "app/data/UserBaseData.h"
#include "app/gateway/Request.h"
#include "app/mall/MallSupport.h"
#include "app/mall/MallViewController.h"
#include "app/shell/FeedbackHUD.h"
#include "app/shell/WebViewController.h"
#include "platform/log/Log.h"
#include "platform/store/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RemoteImage.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"

namespace app {

namespace ui = platform::ui;
using mall::Json;

namespace {

// Tag under which this screen's log lines are written.
constexpr const char* kLog = "mall";

std::string L(const char* key) { return platform::store::localizedString(key); }

// Builds a named label with a system font of `size` points. The cell passes an empty frame because
// layoutSubviews places its labels later.
std::shared_ptr<ui::Label> label(ui::Rect frame, const std::string& name, double size, ui::Color colour) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setName(name);
    l->setFont(ui::Font::system(size));
    l->setTextColor(colour);
    return l;
}

}  // namespace

// Creates the image and three labels with empty frames; layoutSubviews gives them their places
// each time the cell is laid out.
ShoppingCartTableViewCell::ShoppingCartTableViewCell() : ui::TableViewCell(ui::CellStyle::Default, kIdentifier) {
    shopCartMerchandiseImage = std::make_shared<ui::ImageView>();
    shopCartMerchandiseImage->setName("shopCartMerchandiseImage");
    shopCartMerchandiseName = label({}, "shopCartMerchandiseName", 15, ui::Color::hex("333333"));
    shopCartMerchandisePrice = label({}, "shopCartMerchandisePrice", 14, ui::Color::hex("e8453c"));
    shopCartMerchandiseSum = label({}, "shopCartMerchandiseSum", 14, ui::Color::hex("333333"));
    contentView()->addSubview(shopCartMerchandiseImage);
    contentView()->addSubview(shopCartMerchandiseName);
    contentView()->addSubview(shopCartMerchandisePrice);
    contentView()->addSubview(shopCartMerchandiseSum);
}

// The name spans from x=94 to 12 points short of the right edge, and the count is 80 wide with the
// same 12-point margin. For a 320-point cell, the name is 214 wide and the count starts at x=228.
void ShoppingCartTableViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    double w = bounds().width;
    shopCartMerchandiseImage->setFrame({12, 10, 70, 70});
    shopCartMerchandiseName->setFrame({94, 12, w - 106, 22});
    shopCartMerchandisePrice->setFrame({94, 50, 120, 20});
    shopCartMerchandiseSum->setFrame({w - 92, 50, 80, 20});
}

ShoppingCartViewController::ShoppingCartViewController() { setHidesBottomBarWhenPushed(true); }

void ShoppingCartViewController::loadView() {
    ui::Rect screen = ui::Application::shared().screenBounds();
    auto v = std::make_shared<ui::View>(ui::Rect{0, 0, screen.width, screen.height - 64});
    v->setBackgroundColor(ui::Color::hex("eeeeee"));
    setView(v);
}

// The cart table fills the view above a 200-point white bottom panel holding the total, the
// editable amount, the way-to-pay row, the segments and the confirm button. Every action captures
// `weak` so the controls do not keep the controller alive.
void ShoppingCartViewController::viewDidLoad() {
    auto self = std::static_pointer_cast<ShoppingCartViewController>(shared_from_this());
    std::weak_ptr<ShoppingCartViewController> weak = self;
    setTitle(L("ShoppingCart"));
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false);
    double w = view()->bounds().width, h = view()->bounds().height;

    sTableView = std::make_shared<ui::TableView>(ui::Rect{0, 0, w, h - 200});
    sTableView->setName("sTableView");
    sTableView->setDataSource(self);
    sTableView->setDelegate(self);
    sTableView->registerCell(ShoppingCartTableViewCell::kIdentifier,
                             [] { return std::make_shared<ShoppingCartTableViewCell>(); });
    view()->addSubview(sTableView);
    bottomView = std::make_shared<ui::View>(ui::Rect{0, h - 200, w, 200});
    bottomView->setName("bottomView");
    bottomView->setBackgroundColor(ui::Color::white());
    view()->addSubview(bottomView);
    auto totalTitle = label({15, 10, 60, 24}, "totalTitle", 15, ui::Color::hex("333333"));
    totalTitle->setText("合计：");
    bottomView->addSubview(totalTitle);
    totalPrice = label({75, 10, w - 90, 24}, "totalPrice", 15, ui::Color::hex("e8453c"));
    bottomView->addSubview(totalPrice);
    auto amountTitle = label({15, 44, 60, 32}, "amountTitle", 15, ui::Color::hex("333333"));
    amountTitle->setText("金额：");
    bottomView->addSubview(amountTitle);
    finalPrice = std::make_shared<ui::TextField>(ui::Rect{75, 44, w - 90, 32});
    finalPrice->setName("finalPrice");
    finalPrice->setKeyboardType(ui::KeyboardType::DecimalPad);
    finalPrice->setBorder(0.5, ui::Color::hex("cccccc"));
    bottomView->addSubview(finalPrice);
    segmentCl = ui::SegmentedControl::create({"普通", "T+0", "其他"}, {15, 128, w - 30, 28});
    segmentCl->setName("segmentCl");
    segmentCl->setSelectedSegmentIndex(0);
    segmentCl->addAction(ui::ControlEvent::ValueChanged, [weak](ui::Control&) {
        if (auto me = weak.lock()) me->getBuyType();
    });
    bottomView->addSubview(segmentCl);
    auto confirm = std::make_shared<ui::Button>(ui::Rect{15, 162, w - 30, 34}, "确认下单");
    confirm->setName("pushToOrder");
    confirm->setBackgroundColor(ui::Color::hex("14b9d5"));
    confirm->setTitleColor(ui::Color::white());
    confirm->setCornerRadius(4);
    confirm->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto me = weak.lock()) me->pushToOrder();
    });
    bottomView->addSubview(confirm);

    // computePrice appends to commodityIDArr, so the array is emptied first. payTool "01", payType
    // 1 and the identifiers set further down are the same as choosing way-to-pay 1 with segment 0.
    commodityIDArr.clear();
    orderDesc.clear();
    payTool = "01";
    payType = 1;
    // Replies to this request object come back through responseWithDict.
    request_ = Request::initWithDelegate(self);
    auto help = std::make_shared<ui::BarButtonItem>();
    help->image = ui::Image::named("help");
    help->action = [weak] {
        if (auto me = weak.lock()) me->helpClick();
    };
    navigationItem().rightBarButtonItem = help;
    // This must run after finalPrice and totalPrice exist, because it writes the computed amount
    // into both.
    computePrice();
    auto tap = std::make_shared<ui::GestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto me = weak.lock()) me->finalPrice->resignFirstResponder();
    });
    // The tap only ends editing of the amount; touches still reach the rows and buttons
    // underneath.
    tap->setCancelsTouchesInView(false);
    view()->addGestureRecognizer(tap);
    merchantId = "0002000002";
    productId = "0000000000";
    // Centres three choose views across the width and puts them 12 points below the amount field.
    // That field ends at y=76, so the row's y is 88.
    auto chooser = ChooseView::creatChooseViewWithOriginX((w - 3 * ChooseView::chooseWidth()) / 2,
                                                          finalPrice->frame().maxY() + 12, self, 3);
    chooser->setName("chooseRow");
    bottomView->addSubview(chooser);
    sTableView->reloadData();
}

void ShoppingCartViewController::computePrice() {
    // The lines carry fen (the mall's prices); the total is taken in 64 bits. A line priced
    // past what 64 bits hold, or a total that overflows them, leaves the total unknown: both
    // amounts stay empty, and a confirm is refused by the amount rule until one is typed.
    Sumprice = 0;
    bool known = true;
    for (const auto& line : CartArr) {
        // A missing or unreadable price or count counts as 0. The price is rounded to whole fen,
        // so a price of "1299" with a count of "2" adds 2598 to the total, and 2598/100 = 25.98 is
        // handed to twoDecimals.
        double fen = std::round(mall::decimalOf(Json(line.price().value_or(""))).value_or(0));
        long long count = mall::integerOf(Json(line.sum().value_or(""))).value_or(0);
        // The count is read as a 32-bit number, held at its bounds.
        count = std::clamp<long long>(count, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        std::int64_t lineTotal = 0;
        // The 9.2e18 bound keeps the cast to int64 in range. Because the test is negated, it also
        // rejects a NaN price.
        if (!(std::fabs(fen) < 9.2e18) ||
            __builtin_mul_overflow(static_cast<std::int64_t>(fen), static_cast<std::int64_t>(count), &lineTotal) ||
            __builtin_add_overflow(Sumprice, lineTotal, &Sumprice))
            known = false;
        // The line's ID is kept even when the total becomes unknown.
        commodityIDArr.push_back(line.commodityID().value_or(""));
    }
    commodityIDs.clear();
    // Joins the IDs with commas and drops the last comma, so "a" and "b" give "a,b" and an empty
    // cart gives an empty string.
    for (const auto& id : commodityIDArr) commodityIDs += id + ",";
    if (!commodityIDs.empty()) commodityIDs.pop_back();
    orderDesc = mobileNo;
    // An unknown total is marked with the largest int64 value, while both amount fields are left
    // blank.
    if (!known) Sumprice = std::numeric_limits<std::int64_t>::max();
    std::string amount = known ? mall::twoDecimals(static_cast<double>(Sumprice) / 100) : std::string();
    finalPrice->setText(amount);
    totalPrice->setText(amount);
}

void ShoppingCartViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) {
        // Swipe-back is turned off while this screen shows; viewWillDisappear turns it on again.
        nav->setInteractivePopEnabled(false);
        nav->setNavigationBarHidden(false);
    }
    platform::log::info(kLog) << productId << "=====" << merchantId;
}

void ShoppingCartViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    if (auto nav = navigationController()) nav->setInteractivePopEnabled(true);
}

void ShoppingCartViewController::helpClick() {
    if (auto nav = navigationController()) nav->pushViewController(std::make_shared<HelpViewController>(), true);
}

// Any index outside 1 to 3 changes nothing. payTool becomes "0" followed by the index, for example
// "03" for index 3. Way 2 hides the segments. The other ways reset them to segment 0, whose
// identifiers for that way match what this switch sets. Choose views in the same row whose tag
// differs from the index are deselected.
void ShoppingCartViewController::chooseView(ChooseView& chooser, int index) {
    if (index < 1 || index > 3) return;
    payType = static_cast<unsigned>(index);
    payTool = "0" + std::to_string(index);
    switch (index) {
        case 1:
            merchantId = "0002000002";
            productId = "0000000000";
            break;
        case 2:
            merchantId = "0002000002";
            productId = "0000000004";
            break;
        case 3:
            merchantId = "0004000001";
            productId = "0000000001";
            break;
    }
    segmentCl->setHidden(index == 2);
    if (index != 2) segmentCl->setSelectedSegmentIndex(0);
    if (auto row = chooser.superview()) {
        for (auto& v : row->subviews()) {
            auto other = std::dynamic_pointer_cast<ChooseView>(v);
            if (!other || other->tag() == index) continue;
            if (other->chooseBtn) other->chooseBtn->setSelected(false);
        }
    }
}

// The pair of identifiers depends on both the segment and whether payTool is "03". For example,
// payTool "03" with segment 1 gives "0004000001" and "0000000002". A segment outside 0 to 2 leaves
// both unchanged.
void ShoppingCartViewController::getBuyType() {
    int segment = segmentCl->selectedSegmentIndex();
    bool quick = payTool == "03";
    switch (segment) {
        case 0:
            merchantId = quick ? "0004000001" : "0002000002";
            productId = quick ? "0000000001" : "0000000000";
            break;
        case 1:
            merchantId = quick ? "0004000001" : "0005000001";
            productId = quick ? "0000000002" : "0000000000";
            break;
        case 2:
            merchantId = quick ? "0004000001" : "0002000002";
            productId = quick ? "0000000003" : "0000000002";
            break;
        default:
            return;
    }
    platform::log::info(kLog) << merchantId << "," << productId;
}

void ShoppingCartViewController::pushToOrder() {
    // One order at a time: a second confirm while the order is being made sends nothing.
    if (ordering_) return;
    // When the typed amount is refused, the user is asked for a correct price and nothing is sent.
    auto amount = mall::acceptedAmount(finalPrice->text());
    if (!amount) {
        FeedbackHUD::showHUDAddedTo(view(), L("CorrectPrice"));
        return;
    }
    std::string fen = *amount;
    // Removing the point turns the accepted amount into fen, so "25.98" is sent as "2598".
    fen.erase(fen.find('.'), 1);
    auto user = UserBaseData::current();
    Request::OrderApplication order{.mobileNo = user ? user->mobileNo().value_or("") : std::string(),
                                    .merchantId = merchantId,
                                    .productId = productId,
                                    .orderAmt = fen,
                                    .orderDesc = orderDesc,
                                    .orderRemark = "",
                                    .commodityIDs = commodityIDs,
                                    .payTool = payTool};
    // The flag is raised only after the amount passes, so a refused amount leaves the confirm
    // usable. The order reply clears it.
    ordering_ = true;
    request_->applyOrderMobileNo(order);
    // This HUD stays up until the order reply hides it.
    FeedbackHUD::showHUDAddedTo(view(), true, L("OrderHasBeenSubmitted-PleaseLater"));
}

void ShoppingCartViewController::responseWithDict(const Json& dict, RequestTypeCode requestType) {
    // Replies of any other type are ignored and leave ordering_ as it is.
    if (requestType != RequestType::kRequestOrder) return;
    ordering_ = false;
    ui::ProgressHUD::hideHUDForView(view(), true);
    // Only a respCode of "0000" counts as success. Otherwise the reply's respDesc is shown, or
    // "下单失败" when it is empty.
    if (mall::textOf(mall::entry(dict, "respCode")) != "0000") {
        std::string desc = mall::textOf(mall::entry(dict, "respDesc"));
        FeedbackHUD::showHUDAddedTo(view(), desc.empty() ? std::string("下单失败") : desc);
        return;
    }
    // A success without an order the checkout could pay is told as a reply that makes no sense.
    auto order = checkout::orderFromReply(dict);
    if (!order) {
        FeedbackHUD::showHUDAddedTo(view(), kUnreadableReply);
        return;
    }
    // If the storyboard does not yield an OrderViewController, nothing is pushed; ordering_ has
    // already been cleared.
    auto checkout =
        std::dynamic_pointer_cast<OrderViewController>(ui::Storyboard::instantiate("Main", "OrderViewController"));
    if (!checkout) return;
    // The order carries the account, the way to pay, the identifiers chosen at the time of the
    // reply, and the mall-order mark.
    orderData = order;
    orderData->setOrderAccount(mobileNo);
    orderData->setOrderPayType(payType);
    orderData->setMerchantId(merchantId);
    orderData->setProductId(productId);
    orderData->setMallOrder(true);
    checkout->setOrderData(orderData);
    if (auto nav = navigationController()) {
        // Each MallViewController on the navigation stack is passed to setDelegate, in stack
        // order, so the mall can be told when the cart is paid.
        for (auto& vc : nav->viewControllers())
            if (auto m = std::dynamic_pointer_cast<MallViewController>(vc)) checkout->setDelegate(m);
        nav->pushViewController(checkout, true);
    }
}

// Rows past the end of CartArr get an empty cell.
std::shared_ptr<ui::TableViewCell> ShoppingCartViewController::cellForRow(ui::TableView& table,
                                                                          const ui::IndexPath& ip) {
    auto cell = std::static_pointer_cast<ShoppingCartTableViewCell>(
        table.dequeueReusableCell(ShoppingCartTableViewCell::kIdentifier));
    if (!cell) cell = std::make_shared<ShoppingCartTableViewCell>();
    if (ip.row >= CartArr.size()) return cell;
    const MallItem& line = CartArr[ip.row];
    if (line.iconurl()) ui::RemoteImage::shared().setImageWithURL(cell->shopCartMerchandiseImage, *line.iconurl());
    cell->shopCartMerchandiseName->setText(line.title().value_or(""));
    // The line's price in yuan (it is kept in fen).
    double fen = mall::decimalOf(Json(line.price().value_or(""))).value_or(0);
    cell->shopCartMerchandisePrice->setText("￥" + mall::twoDecimals(fen / 100));
    // The count is shown as stored, without parsing.
    cell->shopCartMerchandiseSum->setText(line.sum().value_or(""));
    return cell;
}

}  // namespace app
