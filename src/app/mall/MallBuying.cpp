// The buying half of the mall screen: a goods item's detail and quantity, the in-mall cart and
// its confirmation, the amount the mall asks, the consignee, the way to pay, the order the
// mall files and its hand-off to the checkout.
#include <algorithm>
#include <cstdio>

#include "app/account/AccountSupport.h"
#include "app/checkout/OrderViewController.h"
#include "app/gateway/Request.h"
#include "app/mall/MallCells.h"
#include "app/mall/MallSupport.h"
#include "app/mall/MallViewController.h"
#include "app/shell/FeedbackHUD.h"
#include "platform/log/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RemoteImage.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextMetrics.h"

namespace app {

namespace ui = platform::ui;
using mall::Json;

namespace {

// Red shared by the sale price, the confirmed cart total and the outlined delivery and attribute
// buttons.
const ui::Color kRed = ui::Color::hex("e8453c");

// Builds a named label with a system font of `size` points and adds it to `parent`. It returns the
// label so callers can keep it in a member or style it further. The colour defaults to dark grey
// and the text to empty.
std::shared_ptr<ui::Label> label(ui::View& parent, ui::Rect frame, const std::string& name, double size,
                                 ui::Color colour = ui::Color::hex("333333"), const std::string& text = {}) {
    auto l = std::make_shared<ui::Label>(frame, text);
    l->setName(name);
    l->setFont(ui::Font::system(size));
    l->setTextColor(colour);
    parent.addSubview(l);
    return l;
}

// Builds a named text field the same way: white, with a thin grey border, a 15 point font and
// `placeholder` as its hint.
std::shared_ptr<ui::TextField> field(ui::View& parent, ui::Rect frame, const std::string& name,
                                     const std::string& placeholder) {
    auto f = std::make_shared<ui::TextField>(frame);
    f->setName(name);
    f->setPlaceholder(placeholder);
    f->setFont(ui::Font::system(15));
    f->setBackgroundColor(ui::Color::white());
    f->setBorder(0.5, ui::Color::hex("cccccc"));
    parent.addSubview(f);
    return f;
}

// The first entry of the array `key` when it is an object.
const Json* firstObject(const Json& object, const char* key) {
    const Json& list = mall::entry(object, key);
    // Yields null when the value is not an array, is empty or starts with a non-object, so callers
    // can test the result before dereferencing it.
    if (!list.is_array() || list.empty() || !list[0].is_object()) return nullptr;
    return &list[0];
}

// A detail the screen can show and order from: a picture, a model with its prices, stock and
// attribute id, and a delivery way with its id and charge.
bool usableDetail(const Json& body) {
    // Each of the three lists must start with an object, because layOutDetail and productLine
    // dereference these entries without checking; detailDic is set only after this test passes.
    const Json* image = firstObject(body, "images");
    const Json* model = firstObject(body, "MODEL");
    const Json* way = firstObject(body, "express");
    if (!image || !model || !way || !mall::entry(body, "productId").is_string()) return false;
    // All three model values must read as integers, since layOutDetail dereferences the integerOf
    // results directly.
    for (const char* key : {"original", "marketPrice", "discount"})
        if (!mall::integerOf(mall::entry(*model, key))) return false;
    return !mall::entry(*model, "productAttributeId").is_null() && !mall::entry(*way, "expressId").is_null() &&
           !mall::entry(*way, "amount").is_null();
}

}  // namespace

// prodetailView fills all but the bottom 56 points of the page. The two buttons sit 48 points
// above the bottom and are 40 high: with h = 600 the view is 544 tall and the buttons start at y
// 552.
void MallViewController::buildDetail() {
    double w = mainView->bounds().width, h = mainView->bounds().height;
    prodetailView = std::make_shared<ui::View>(ui::Rect{0, 0, w, h - 56});
    prodetailView->setName("prodetailView");
    prodetailView->setBackgroundColor(ui::Color::white());
    mallDetailView->addSubview(prodetailView);
    auto& d = *prodetailView;
    bigImageView = std::make_shared<ui::ImageView>(ui::Rect{10, 10, w - 20, 160});
    bigImageView->setName("bigImageView");
    d.addSubview(bigImageView);
    // Pointers to the members let one loop create all four thumbnails, each 50 wide at x 10, 70,
    // 130 and 190.
    std::shared_ptr<ui::ImageView>* smalls[] = {&smallImageView1, &smallImageView2, &smallImageView3, &smallImageView4};
    for (int i = 0; i < 4; ++i) {
        *smalls[i] = std::make_shared<ui::ImageView>(ui::Rect{10.0 + i * 60, 176, 50, 50});
        (*smalls[i])->setName("smallImageView" + std::to_string(i + 1));
        d.addSubview(*smalls[i]);
    }
    productName = label(d, {10, 234, w - 20, 22}, "productName", 17);
    original = label(d, {10, 260, (w - 20) / 2, 20}, "original", 15, kRed);
    marketPrice = label(d, {10 + (w - 20) / 2, 260, (w - 20) / 2, 20}, "marketPrice", 14, ui::Color::gray(0.5));
    discount = label(d, {10, 284, w - 20, 20}, "discount", 14);
    // The express and detailattribute labels act as anchors: layOutDetail places the option
    // buttons from 5 points right of their frames, on the same rows.
    express = label(d, {10, 310, 40, 24}, "express", 14, ui::Color::hex("333333"), "配送");
    detailattribute = label(d, {10, 340, 40, 24}, "detailattribute", 14, ui::Color::hex("333333"), "规格");
    label(d, {10, 374, 40, 28}, "quantityTitle", 14, ui::Color::hex("333333"), "数量");
    // Minus and plus change prodetailNum through tapDelete and tapAdd; the buttons themselves are
    // not kept.
    auto minus = action(d, {60, 374, 32, 28}, "-", "tapDelete", &MallViewController::tapDelete);
    detailNum = label(d, {96, 374, 40, 28}, "detailNum", 15, ui::Color::hex("333333"), "1");
    detailNum->setTextAlignment(ui::TextAlignment::Center);
    auto plus = action(d, {140, 374, 32, 28}, "+", "tapAdd", &MallViewController::tapAdd);
    (void)minus;
    (void)plus;
    // The two bottom buttons share the width less 30 points of margins: with w = 320 each is 145
    // wide, and the second starts at x 165.
    action(*mallDetailView, {10, h - 48, (w - 30) / 2, 40}, "立即购买", "buyNowButton",
           &MallViewController::mallDetailToconsigneeView);
    action(*mallDetailView, {20 + (w - 30) / 2, h - 48, (w - 30) / 2, 40}, "加入购物车", "addToCartButton",
           &MallViewController::mallDetailToChoiceView);
}

void MallViewController::buildBuying() {
    // The controller is data source and delegate of the confirmation table. The choice background
    // captures only a weak pointer, so its closure holds no strong reference to the controller.
    auto self = std::static_pointer_cast<MallViewController>(shared_from_this());
    std::weak_ptr<MallViewController> weak = self;
    double w = mainView->bounds().width, h = mainView->bounds().height;

    // The confirmation of the cart.
    surecarttable = std::make_shared<ui::TableView>(ui::Rect{0, 0, w, h - 90});
    surecarttable->setName("surecarttable");
    surecarttable->setTag(kSureTable);
    surecarttable->setDataSource(self);
    surecarttable->setDelegate(self);
    surecarttable->setSeparatorStyle(ui::SeparatorStyle::None);
    surecarttable->setSectionHeaderHeight(0);
    surecarttable->setSectionFooterHeight(120);
    surecarttable->registerCell(ShopCartTableViewCell::kIdentifier,
                                [] { return std::make_shared<ShopCartTableViewCell>(); });
    sureCateView->addSubview(surecarttable);
    // Filled by applyAmount when the cart's amount query answers; shopCartToSureView clears it
    // first.
    lasttotalMoneyLabel = label(*sureCateView, {12, h - 84, w - 24, 24}, "lasttotalMoneyLabel", 15, kRed);
    action(*sureCateView, {w - 132, h - 52, 120, 40}, "确认订单", "sureButton",
           &MallViewController::sureCartToconsigneeView);

    // The consignee.
    label(*consigneeView, {15, 16, w - 30, 22}, "consigneeTitle", 16, ui::Color::hex("333333"), "收货人信息");
    // consigneeViewTopayView requires all three fields to be non-empty, and submit sends the phone
    // text with the order.
    nametext = field(*consigneeView, {15, 48, w - 30, 40}, "nametext", "收货人姓名");
    phonetext = field(*consigneeView, {15, 98, w - 30, 40}, "phonetext", "手机号码");
    phonetext->setKeyboardType(ui::KeyboardType::NumberPad);
    addresstext = field(*consigneeView, {15, 148, w - 30, 40}, "addresstext", "收货地址");
    action(*consigneeView, {15, 206, w - 30, 42}, "下一步", "consigneeNextButton",
           &MallViewController::consigneeViewTopayView);

    // The way to pay.
    label(*payView, {15, 16, w - 30, 22}, "payTitle", 16, ui::Color::hex("333333"), "选择支付方式");
    // Online pay calls submit(3) and card pay calls submit(1). applySubmit picks the merchant and
    // product ids by whether the type is 3.
    action(*payView, {15, 52, w - 30, 42}, "在线支付", "onlinePayButton", &MallViewController::onlinePay);
    action(*payView, {15, 106, w - 30, 42}, "刷卡支付", "cardPayButton", &MallViewController::userCardToPay);

    // The pop-up after adding to the cart, over the whole screen.
    choiceView = std::make_shared<ui::View>(view()->bounds());
    choiceView->setName("choiceView");
    choiceView->setBackgroundColor(ui::Color::black().withAlpha(0.4));
    auto back = std::make_shared<ui::Control>(choiceView->bounds());
    back->setName("choiceBackground");
    back->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto me = weak.lock()) me->controlTap();
    });
    choiceView->addSubview(back);
    // The box is inset 30 points on each side, 150 tall, and its top sits 80 points above the
    // vertical middle.
    auto box = std::make_shared<ui::View>(ui::Rect{30, view()->bounds().height / 2 - 80, w - 60, 150});
    box->setName("choiceBox");
    box->setBackgroundColor(ui::Color::white());
    box->setCornerRadius(6);
    choiceView->addSubview(box);
    auto note = label(*box, {10, 20, w - 80, 24}, "choiceNote", 16, ui::Color::hex("333333"), "已加入购物车");
    note->setTextAlignment(ui::TextAlignment::Center);
    // Both buttons share the box width less 45 points of margins: with w = 320 each is 107.5 wide,
    // at x 15 and 137.5.
    action(*box, {15, 84, (w - 60 - 45) / 2, 40}, "继续购物", "choiceToShopListButton",
           &MallViewController::choiceViewToShopList);
    action(*box, {30 + (w - 60 - 45) / 2, 84, (w - 60 - 45) / 2, 40}, "去购物车", "choiceToCartButton",
           &MallViewController::choiceViewToShopCartView);
    // Stays hidden and at the back until mallDetailToChoiceView brings it to the front; controlTap
    // reverses both steps.
    choiceView->setHidden(true);
    view()->addSubview(choiceView);
    view()->sendSubviewToBack(*choiceView);
}

// ---- the detail ----

void MallViewController::openDetail(std::size_t position) {
    // An out-of-range or non-object position is ignored. Otherwise the row is remembered, the
    // detail page is shown and the option buttons of the previous detail are removed.
    if (position >= productListArray.size() || !productListArray[position].is_object()) return;
    indexRow = position;
    bringToFront(mallDetailView);
    for (auto& b : buttonArray) b->removeFromSuperview();
    buttonArray.clear();
    // The quantity resets to 1, and detailReady_ stays false until this item's detail is applied,
    // so both buy buttons refuse meanwhile.
    prodetailNum = 1;
    detailReady_ = false;
    showLoading(kLoadingGoods, 1.0);
    oneProductDic = productListArray[position];
    std::string productId = mall::textOf(mall::entry(oneProductDic, "productId"));
    // applyDetail shows a reply only when its productId equals this recorded id.
    awaitedDetail_ = productId;
    request_->getDetailInfoWithProductId(productId, mall::textOf(mall::entry(oneProductDic, "traceability")));
}

void MallViewController::applyDetail(const Json& b) {
    // A detail that is not the one open now (an earlier item's, arriving late) is not shown.
    if (!awaitedDetail_ || mall::textOf(mall::entry(b, "productId")) != *awaitedDetail_) {
        if (awaitedDetail_ && !usableDetail(b)) toast(kFailedQuery);
        return;
    }
    // Even the awaited detail is rejected when a list or a model value is unusable, and
    // detailReady_ then stays false.
    if (!usableDetail(b)) {
        toast(kFailedQuery);
        return;
    }
    detailDic = b;
    // detailReady_ takes layOutDetail's result, which is true once the page is laid out.
    detailReady_ = layOutDetail();
    table->reloadData();
}

bool MallViewController::layOutDetail() {
    prodetailView->setBorder(0.5, ui::Color::black());
    // These dereferences hold only because applyDetail ran usableDetail on detailDic before
    // storing it.
    const Json& image = *firstObject(detailDic, "images");
    const Json& model = *firstObject(detailDic, "MODEL");
    auto placeholder = ui::Image::named("banner_default_image");
    // An empty URL sets the placeholder at once; otherwise the placeholder is passed along with
    // the URL to the remote loader.
    auto load = [&](const std::shared_ptr<ui::ImageView>& v, const char* key) {
        std::string url = mall::textOf(mall::entry(image, key));
        if (url.empty())
            v->setImage(placeholder);
        else
            ui::RemoteImage::shared().setImageWithURL(v, url, placeholder);
    };
    load(bigImageView, "smallImage");
    for (auto& v : {smallImageView1, smallImageView2, smallImageView3, smallImageView4}) load(v, "bigImage");
    productName->setText(mall::textOf(mall::entry(detailDic, "productName")));
    // Both prices are integers divided by 100 before formatting, so 1999 is shown as 19.99.
    long long sale = *mall::integerOf(model["original"]);
    long long list = *mall::integerOf(model["marketPrice"]);
    original->setText("促销价：" + mall::twoDecimals(static_cast<double>(sale) / 100));
    marketPrice->setText("原价：" + mall::twoDecimals(static_cast<double>(list) / 100));
    // The model's discount value is shown under the stock caption, and productLine later sends it
    // as the stock too.
    discount->setText("库存量：" + mall::textOf(model["discount"]));

    // Each button is as wide as its title in a 13 point font plus 10 points, on the row's y and
    // height. It is collected in buttonArray so openDetail can remove it for the next item.
    auto styled = [&](const std::string& title, double x, const ui::Rect& row, const std::string& name) {
        ui::Font font = ui::Font::system(13);
        double width = ui::TextMetrics::measure(title, font).width + 10;
        auto b = std::make_shared<ui::Button>(ui::Rect{x, row.y, width, row.height}, title);
        b->setName(name);
        b->setTitleFont(font);
        b->setTitleColor(kRed);
        b->setBorder(0.5, kRed);
        b->setCornerRadius(3);
        prodetailView->addSubview(b);
        buttonArray.push_back(b);
        return b;
    };
    // Delivery buttons run left to right with no gap, each starting at the previous one's maxX;
    // the first starts 5 points after the express label.
    double x = express->frame().maxX() + 5;
    int i = 0;
    for (const auto& way : detailDic["express"]) {
        auto b = styled(mall::textOf(mall::entry(way, "expressName")), x, express->frame(),
                        "expressButton" + std::to_string(i++));
        x = b->frame().maxX();
    }
    // value() gives a null default when the model has no attribute2.
    styled(mall::textOf(model.value("attribute2", Json())), detailattribute->frame().maxX() + 5,
           detailattribute->frame(), "attributeButton");
    detailNum->setText(std::to_string(prodetailNum));
    return true;
}

void MallViewController::tapAdd() {
    // No upper bound is applied to the quantity here.
    ++prodetailNum;
    detailNum->setText(std::to_string(prodetailNum));
}

void MallViewController::tapDelete() {
    // The floor is 1: tapping minus at 1 keeps 1.
    prodetailNum = std::max(1, prodetailNum - 1);
    detailNum->setText(std::to_string(prodetailNum));
}

// The product line of the detail shown, for `count` pieces.
static Json productLine(const Json& detail, int count) {
    // Only the first model and the first delivery way are used. Both callers check detailReady_,
    // so the entries were already validated.
    const Json& model = *firstObject(detail, "MODEL");
    const Json& way = *firstObject(detail, "express");
    char stock[32];
    // The stock goes out as decimal text, or 0 when it is unreadable; the count is text as well.
    std::snprintf(stock, sizeof stock, "%lli", mall::integerOf(model["discount"]).value_or(0));
    return Json{{"productId", detail["productId"]}, {"discount", stock},
                {"count", std::to_string(count)},   {"expressId", way["expressId"]},
                {"expressprice", way["amount"]},    {"productAttributeId", model["productAttributeId"]}};
}

// Buy-now sends a one-line product list and marks the purchase as "detail". It clears the previous
// amount so submit has no total until this query answers.
void MallViewController::mallDetailToconsigneeView() {
    if (!detailReady_) return toast(kFailedQuery);
    bringToFront(consigneeView);
    showLoading("正在计算金额.", 1.0);
    productlistDic = productLine(detailDic, prodetailNum);
    fromType = "detail";
    oneProductMoneyDic = Json();
    queryAmount(Json::array({productlistDic}));
}

void MallViewController::mallDetailToChoiceView() {
    if (!detailReady_) return toast(kFailedQuery);
    bringToFront(choiceView);
    productlistDic = productLine(detailDic, prodetailNum);
    // The badge counts taps on add-to-cart, not distinct goods items.
    ++HintCount;
    shopHint->setHidden(false);
    shopHint->setText(std::to_string(HintCount));
    // The line is the goods item the detail was opened for.
    MallItem item(oneProductDic);
    // Lines merge by commodityID: a line holding 2 plus a quantity of 3 becomes 5, and its stored
    // product line is left as it was.
    for (auto& line : shopCartArr) {
        if (line.commodityID() == item.commodityID()) {
            long long sum = mall::integerOf(Json(line.sum().value_or("0"))).value_or(0);
            line.setSum(std::to_string(sum + prodetailNum));
            return;
        }
    }
    // A new line stores the quantity and the product line built above, which cartProducts sends
    // later.
    item.setSum(std::to_string(prodetailNum));
    item.setDic(productlistDic);
    shopCartArr.push_back(std::move(item));
}

void MallViewController::controlTap() {
    choiceView->setHidden(true);
    view()->sendSubviewToBack(*choiceView);
}

void MallViewController::choiceViewToShopList() {
    controlTap();
    bringToFront(shoplist1);
}

void MallViewController::choiceViewToShopCartView() {
    controlTap();
    // The cart page may be hidden, so it is shown before being brought forward.
    segview3->setHidden(false);
    bringToFront(segview3);
    showCartTotal();
    shopcarttable->reloadData();
}

// The total is the sum of price times count for each line, with unreadable values as 0, divided by
// 100: a price of 250 taken twice gives 500, shown as 5.00. The caption says freight is not
// included.
void MallViewController::showCartTotal() {
    float total = 0;
    for (const auto& line : shopCartArr) {
        float price = static_cast<float>(mall::decimalOf(Json(line.price().value_or(""))).value_or(0));
        auto sum = static_cast<float>(mall::integerOf(Json(line.sum().value_or(""))).value_or(0));
        total += price * sum;
    }
    totalMoneyLabel->setText("合计（不含运费）：" + mall::twoDecimals(total / 100));
}

// ---- settling the cart ----

Json MallViewController::cartProducts() const {
    // Each line sends its stored product line with count replaced by the line's current sum, or
    // "1" when it has none.
    Json products = Json::array();
    for (const auto& line : shopCartArr) {
        Json l = line.dic();
        l["count"] = line.sum().value_or("1");
        products.push_back(std::move(l));
    }
    return products;
}

void MallViewController::shopCartToSureView() {
    // An empty cart only toasts; no amount query is sent.
    if (shopCartArr.empty()) return toast(kEmptyCart);
    bringToFront(sureCateView);
    surecarttable->reloadData();
    fromType = "cart";
    // Clearing the total makes submit refuse until this query's answer arrives.
    cartTotalMount.clear();
    lasttotalMoneyLabel->setText("");
    queryAmount(cartProducts());
}

void MallViewController::sureCartToconsigneeView() { bringToFront(consigneeView); }

void MallViewController::queryAmount(const Json& products) {
    // Each purchase's total comes from its own query: a late answer to an earlier one is dropped.
    const unsigned query = ++amountQuery_;
    // The weak pointer means a pending request does not keep the controller alive.
    std::weak_ptr<MallViewController> weak = std::static_pointer_cast<MallViewController>(shared_from_this());
    requestWithBlock([weak, query](const Json& reply, RequestTypeCode requestType) {
        auto me = weak.lock();
        // Only the newest query's answer is applied: if query 2 went out after query 1, the late
        // answer to 1 sees amountQuery_ = 2 and is dropped.
        if (me && query == me->amountQuery_) me->responseWithDict(reply, requestType);
    })
        ->getMoneyInfoWithProductId(
            fromType == "detail" ? mall::textOf(mall::entry(oneProductDic, "productId")) : std::string(), products);
}

void MallViewController::applyAmount(const Json& b) {
    // A reply without an integer totalAmount toasts and leaves the cleared state, so submit still
    // refuses.
    auto total = mall::integerOf(mall::entry(b, "totalAmount"));
    if (!total) return toast(kFailedQuery);
    // For a detail purchase the whole reply is kept, and submit and applySubmit read its
    // totalAmount.
    if (fromType == "detail") {
        oneProductMoneyDic = b;
        return;
    }
    // The cart total is kept as integer text for submit and for the order.
    cartTotalMount = std::to_string(*total);
    lasttotalMoneyLabel->setText("合计：" + mall::twoDecimals(static_cast<double>(*total) / 100));
}

// ---- consignee, payment and the order ----

void MallViewController::consigneeViewTopayView() {
    // The name, phone and address are checked in that order, and only the first empty one is
    // reported.
    if (nametext->text().empty()) return toast("请输入姓名");
    if (phonetext->text().empty()) return toast("请输入手机号码");
    if (addresstext->text().empty()) return toast("请输入收货地址");
    bringToFront(payView);
}

void MallViewController::onlinePay() { submit(3); }

void MallViewController::userCardToPay() { submit(1); }

void MallViewController::submit(unsigned type) {
    // One order at a time: a second tap while the mall files one sends nothing.
    if (submitting_) return;
    // payType is stored before the checks, and applySubmit reads it when the reply arrives.
    payType = type;
    Json products;
    std::string total;
    if (fromType == "detail") {
        products = Json::array({productlistDic});
        if (auto t = mall::integerOf(mall::entry(oneProductMoneyDic, "totalAmount"))) total = std::to_string(*t);
    } else {
        products = cartProducts();
        total = cartTotalMount;
    }
    // Without the amount of this purchase there is nothing the mall would accept.
    if (total.empty() || products.empty()) return toast(kFailedSubmit);
    submitting_ = true;
    FeedbackHUD::showHUDAddedTo(view(), true, "正在提交订单.");
    // The phone field's current text is sent with the products and the total.
    request_->gettotalMoneyWithProductLists(products, phonetext->text(), total);
}

void MallViewController::applySubmit(const Json& b) {
    std::string orderId = mall::textOf(mall::entry(b, "orderid"));
    auto real = mall::integerOf(mall::entry(b, "totalAmount"));
    // The reply must carry an order id and an integer totalAmount, or nothing is handed on.
    if (orderId.empty() || !real) return toast(kFailedSubmit);
    auto order = std::make_shared<OrderData>();
    order->setOrderId(orderId);
    // The order amount is the one the amount query returned; the real amount comes from this
    // reply.
    if (fromType == "detail")
        order->setOrderAmt(std::to_string(mall::integerOf(mall::entry(oneProductMoneyDic, "totalAmount")).value_or(0)));
    else
        order->setOrderAmt(cartTotalMount);
    order->setOrderDesc(mall::textOf(mall::entry(b, "mercId")));
    order->setRealAmt(std::to_string(*real));
    order->setOrderAccount(mobileNO);
    order->setOrderPayType(payType);
    // Paid under the same identifiers as the cart's orders, and marked as a mall order so the
    // checkout reports every payment back and the cart empties.
    order->setMerchantId(payType == 3 ? kQuickPayMerchantId : kCardMerchantId);
    order->setProductId(payType == 3 ? kQuickPayProductId : kCardProductId);
    order->setMallOrder(true);
    toordViewwith(order);
}

void MallViewController::toordViewwith(std::shared_ptr<OrderData> order) {
    // The HUD is hidden before the cast is checked, so the HUD submit showed is removed even when
    // no checkout screen results.
    auto checkout =
        std::dynamic_pointer_cast<OrderViewController>(ui::Storyboard::instantiate("Main", "OrderViewController"));
    ui::ProgressHUD::hideHUDForView(view(), true);
    if (!checkout) return;
    checkout->setOrderData(std::move(order));
    if (auto nav = navigationController()) {
        // Each MallViewController found in the navigation stack is passed to setDelegate in stack
        // order; without a navigation controller nothing is pushed.
        for (auto& vc : nav->viewControllers())
            if (auto m = std::dynamic_pointer_cast<MallViewController>(vc)) checkout->setDelegate(m);
        nav->pushViewController(checkout, true);
    }
}

}  // namespace app
