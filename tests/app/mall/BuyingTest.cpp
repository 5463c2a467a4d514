// Buying in the mall: a goods item's detail and quantity, buying at once, the in-mall cart and
// its settlement, the consignee, the mall's order handed to the checkout, the failures of the
// mall's replies and the cart emptied after payment.
#include "tests/app/mall/MallFixture.h"

#include "app/checkout/OrderReceiptViewController.h"
#include "app/checkout/OrderViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/DrawingView.h"
#include "platform/ui/Label.h"
#include "tests/app/checkout/AudioJackRig.h"

namespace malltest {
namespace {

class BuyingTest : public MallTest {
  protected:
    using MallTest::MallTest;

    // The mall open on the goods of category C01 (有机大米 P1001, 花生油 P1002).
    std::shared_ptr<app::MallViewController> openGrain() {
        auto m = openMall();
        EXPECT_TRUE(driver().tap("shopping_Grain"));
        settle();
        EXPECT_EQ(m->productListArray.size(), 2u);
        return m;
    }
    void openItem(app::MallViewController& m, std::size_t position) {
        EXPECT_TRUE(m.mallCollectionView->selectItemByUser({0, position}));
        settle();
    }
    std::string text(const std::shared_ptr<ui::Label>& l) { return l ? l->text() : "<none>"; }
    // The body with its date and time checked and taken out.
    static Json withoutTime(Json body) {
        EXPECT_EQ(body.value("TransDate", "").size(), 8u);
        EXPECT_EQ(body.value("TransTime", "").size(), 6u);
        body.erase("TransDate");
        body.erase("TransTime");
        return body;
    }
    void fillConsignee(const std::string& phone = kMerchant) {
        fill("nametext", "张三");
        fill("phonetext", phone);
        fill("addresstext", "广州市天河路1号");
        ASSERT_TRUE(driver().tap("consigneeNextButton"));
    }
    std::shared_ptr<app::OrderViewController> checkout() { return driver().top<app::OrderViewController>(); }
    static Json detail(const char* productId, const Json& model, const Json& express,
                       const Json& images = Json::array({{{"smallImage", "http://127.0.0.1:1/s.png"},
                                                          {"bigImage", "http://127.0.0.1:1/b.png"}}})) {
        Json body = {{"productId", productId}, {"productName", "测试商品"}};
        if (!images.is_null()) body["images"] = images;
        if (!model.is_null()) body["MODEL"] = model;
        if (!express.is_null()) body["express"] = express;
        return body;
    }
};

const Json kModel = Json::array({{{"original", 1250},
                                  {"marketPrice", 1500},
                                  {"discount", 30},
                                  {"productAttributeId", "A1"},
                                  {"attribute2", "红色"}}});

TEST_F(BuyingTest, TheDetailShowsItsPricesStockAndDeliveryWays) {
    auto m = openGrain();
    Json express = Json::array({{{"expressId", "E1"}, {"expressName", "快递甲"}, {"amount", "10"}},
                                {{"expressId", "E2"}, {"expressName", "快递乙"}, {"amount", "12"}},
                                {{"expressId", "E3"}, {"expressName", "自提"}, {"amount", "0"}}});
    mallAnswers("MALL0003.json", mallReply(detail("P1001", kModel, express)));
    mark();
    openItem(*m, 0);
    auto asked = mallSent("MALL0003.json");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(withoutTime(asked[0]), Json::parse(R"({"termId":"99999900","orgId":"000000039","busType":"100061",
        "productId":"P1001","isTerm":"0","traceabilityId":"T1001"})"));
    EXPECT_EQ(m->frontPane(), m->mallDetailView);
    EXPECT_EQ(text(m->original), "促销价：12.50");
    EXPECT_EQ(text(m->marketPrice), "原价：15.00");
    EXPECT_EQ(text(m->discount), "库存量：30");
    std::vector<std::string> titles;
    for (auto& b : m->buttonArray) titles.push_back(b->currentTitle());
    EXPECT_EQ(titles, (std::vector<std::string>{"快递甲", "快递乙", "自提", "红色"}));
    // Side by side, after the delivery label.
    EXPECT_EQ(m->buttonArray[0]->frame().x, m->express->frame().maxX() + 5);
    EXPECT_EQ(m->buttonArray[1]->frame().x, m->buttonArray[0]->frame().maxX());
    EXPECT_TRUE(driver().huds().empty());

    // Quantity: never below 1, no upper bound.
    ASSERT_TRUE(driver().tap("tapDelete"));
    EXPECT_EQ(text(m->detailNum), "1");
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(driver().tap("tapAdd"));
    EXPECT_EQ(text(m->detailNum), "5");
    ASSERT_TRUE(driver().tap("tapDelete"));
    EXPECT_EQ(m->prodetailNum, 4);

    // Another detail: the first one's buttons go.
    mall_->clearFaults();
    openItem(*m, 1);
    EXPECT_EQ(m->prodetailNum, 1);
    ASSERT_EQ(m->buttonArray.size(), 2u);
    EXPECT_FALSE(m->prodetailView->viewNamed("expressButton2"));
    EXPECT_EQ(text(m->original), "促销价：79.00");
    EXPECT_EQ(text(m->discount), "库存量：80");
}

// Buying one goods item at once: the amount, the consignee, the mall's order, the checkout.
TEST_F(BuyingTest, BuyingAtOnceFilesTheMallsOrderAndOpensTheCheckout) {
    auto m = openGrain();
    openItem(*m, 0);
    ASSERT_TRUE(driver().tap("tapAdd"));
    mark();
    ASSERT_TRUE(driver().tap("buyNowButton"));
    settle();
    EXPECT_EQ(m->frontPane(), m->consigneeView);
    auto amount = mallSent("MALL0007.json");
    ASSERT_EQ(amount.size(), 1u);
    EXPECT_EQ(withoutTime(amount[0]), Json::parse(R"({"termId":"99999900","orgId":"000000039","busType":"100061",
        "isTerm":"0","products":[{"productId":"P1001","discount":"120","count":"2","expressId":"E1",
        "expressprice":"0","productAttributeId":"A1"}]})"));

    // The consignee's fields in order; only the phone number leaves the device.
    const char* toasts[] = {"请输入姓名", "请输入手机号码", "请输入收货地址"};
    const char* fields[] = {"nametext", "phonetext", "addresstext"};
    const char* values[] = {"张三", "13800138000", "广州市天河路1号"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(driver().tap("consigneeNextButton"));
        EXPECT_EQ(lastToast(), toasts[i]);
        EXPECT_EQ(m->frontPane(), m->consigneeView);
        fill(fields[i], values[i]);
    }
    ASSERT_TRUE(driver().tap("consigneeNextButton"));
    EXPECT_EQ(m->frontPane(), m->payView);

    // A second pay before the mall answers (the HUD covers the buttons) orders nothing more.
    ASSERT_TRUE(driver().tap("onlinePayButton"));
    m->onlinePay();
    m->userCardToPay();
    settle();
    auto orders = mallSent("MALL0008.json");
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0], Json::parse(R"({"termId":"99999900","orgId":"000000039","busType":"100061",
        "mobile":"13800138000","totalAmount":"9800","products":[{"productId":"P1001","discount":"120",
        "count":"2","expressId":"E1","expressprice":"0","productAttributeId":"A1"}]})"));
    for (const auto& e : mall_->exchanges())
        for (const char* secret : {"张三", "天河路"}) EXPECT_EQ(e.message.dump().find(secret), std::string::npos);

    auto vc = checkout();
    ASSERT_TRUE(vc);
    auto order = vc->orderData();
    auto reply = Json::parse(mall_->exchanges().back().replyBody)["REP_BODY"];
    EXPECT_EQ(order->orderId(), reply["orderid"].get<std::string>());
    EXPECT_EQ(order->orderAmt(), "9800");
    EXPECT_EQ(order->realAmt(), "9800");
    EXPECT_EQ(order->orderDesc(), reply["mercId"].get<std::string>());
    EXPECT_EQ(order->orderAccount(), kMerchant);
    EXPECT_EQ(order->orderPayType(), 3u);
    // Paid as the cart's orders are, and told back to the mall after any payment.
    EXPECT_EQ(order->merchantId(), "0004000001");
    EXPECT_EQ(order->productId(), "0000000001");
    EXPECT_TRUE(order->mallOrder());
    EXPECT_EQ(vc->delegate(), m);
    EXPECT_TRUE(driver().huds().empty());
    expectCleanLog();
}

// The in-mall cart: one line per goods item, its total, the settlement and a card payment.
TEST_F(BuyingTest, TheCartKeepsOneLinePerGoodsItemAndIsEmptiedAfterPayment) {
    auto m = openGrain();
    openItem(*m, 0);
    ASSERT_TRUE(driver().tap("addToCartButton"));
    EXPECT_EQ(m->frontPane(), m->choiceView);
    ASSERT_TRUE(driver().tap("choiceToShopListButton"));
    EXPECT_EQ(m->frontPane(), m->shoplist1);
    openItem(*m, 0);
    ASSERT_TRUE(driver().tap("tapAdd"));
    ASSERT_TRUE(driver().tap("addToCartButton"));
    EXPECT_EQ(m->HintCount, 2);
    EXPECT_EQ(text(m->shopHint), "2");
    ASSERT_EQ(m->shopCartArr.size(), 1u);
    EXPECT_EQ(m->shopCartArr[0].sum(), "3");
    ASSERT_TRUE(driver().tap("choiceToCartButton"));
    EXPECT_EQ(m->frontPane(), m->segview3);
    EXPECT_EQ(text(m->totalMoneyLabel), "合计（不含运费）：147.00");
    EXPECT_EQ(rowTexts(*m->shopcarttable), std::vector<std::string>{"1、|有机大米|49.00|3|147.00"});

    mark();
    ASSERT_TRUE(driver().tap("settleButton"));
    settle();
    EXPECT_EQ(m->frontPane(), m->sureCateView);
    auto amount = mallSent("MALL0007.json");
    ASSERT_EQ(amount.size(), 1u);
    EXPECT_EQ(amount[0]["products"], Json::parse(R"([{"productId":"P1001","discount":"120","count":"3",
        "expressId":"E1","expressprice":"0","productAttributeId":"A1"}])"));
    EXPECT_EQ(text(m->lasttotalMoneyLabel), "合计：147.00");
    EXPECT_EQ(m->cartTotalMount, "14700");
    // 确认 lies where 结算 was: a tap once the double click of the one on 结算 is over.
    ASSERT_TRUE(driver().runUntil([&] { return driver().tap("sureButton"); }));
    fillConsignee();
    ASSERT_TRUE(driver().tap("cardPayButton"));
    settle();
    auto orders = mallSent("MALL0008.json");
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0]["totalAmount"], "14700");
    auto vc = checkout();
    ASSERT_TRUE(vc);
    EXPECT_EQ(vc->orderData()->orderPayType(), 1u);
    EXPECT_EQ(vc->orderData()->merchantId(), "0002000002");
    EXPECT_EQ(vc->orderData()->productId(), "0000000000");
    EXPECT_TRUE(vc->orderData()->mallOrder());
    ASSERT_EQ(vc->delegate(), m);

    // What the checkout reports after the card payment.
    vc->delegate()->getOrderType(true);
    EXPECT_TRUE(m->shopCartArr.empty());
    EXPECT_FALSE(m->mallOrderType);
    for (const auto& item : m->mallData->mallArr()) EXPECT_EQ(item.sum(), "1");
}

// The mall with the emulated reader on the jack, on the virtual clock.
class MallCardPaymentTest : public BuyingTest {
  protected:
    void SetUp() override {
        BuyingTest::SetUp();
        rig_.setUp();
    }
    void TearDown() override {
        rig_.tearDown();
        BuyingTest::TearDown();
    }
    checkouttest::AudioJackRig rig_;
};

// A goods item bought at once by card while the in-mall cart holds a line: the checkout asks
// for the reader kind, the reader on the jack reads the card, the platform is paid as for a
// mall order, the receipt shows and the slip is printed, the mall empties its cart, and back
// in the mall nothing offers to pay for that purchase again.
TEST_F(MallCardPaymentTest, ACatalogueOrderPaidByCardOnTheJackEndsOnTheReceiptAndIsNotOfferedAgain) {
    auto& d = driver();
    auto m = openGrain();
    openItem(*m, 0);
    ASSERT_TRUE(d.tap("addToCartButton"));
    ASSERT_TRUE(d.tap("choiceToShopListButton"));
    ASSERT_EQ(m->shopCartArr.size(), 1u);
    openItem(*m, 1);
    ASSERT_TRUE(d.tap("buyNowButton"));
    settle();
    fillConsignee();
    ASSERT_TRUE(d.tap("cardPayButton"));
    settle();
    auto vc = checkout();
    ASSERT_TRUE(vc);
    // The printer reader, which takes the PIN itself.
    sim::itavo::ReaderFaults faults;
    faults.onlyFor = 0x0200;
    faults.silent = true;
    auto reader = rig_.plug(d, {}, sim::itavo::ScriptedCard{}, &faults);

    mark();
    ASSERT_TRUE(d.tap("comfirt"));
    settle();
    d.runFor(app::PayWayViewController::kSlideIn);
    ASSERT_TRUE(d.tap("itavoPlugeButton"));
    auto pad = [&] {
        auto p = vc->handSignViewController();
        return p && p->isShow() ? p : nullptr;
    };
    ASSERT_TRUE(rig_.waitFor([&] { return pad() != nullptr; }));
    ASSERT_TRUE(d.drawStroke(pad()->drawingView, {{40, 60}, {160, 120}, {300, 50}}));
    ASSERT_TRUE(d.tap(pad()->view()->viewNamed("confirmBtn")));
    ASSERT_TRUE(rig_.waitFor([&] { return d.top<app::OrderReceiptViewController>() != nullptr; }));
    auto receipt = d.top<app::OrderReceiptViewController>();
    EXPECT_EQ(receipt->order(), vc->orderData());
    EXPECT_EQ(receipt->printInfo(), vc->printInfo());
    EXPECT_EQ(mallNav()->viewControllers().size(), 3u);

    auto pay = platformSent("MezraCardPayforStore");
    ASSERT_EQ(pay.size(), 1u);
    EXPECT_EQ(pay[0].value("orderId"), vc->orderData()->orderId());
    EXPECT_EQ(pay[0].value("orderAmt"), vc->orderData()->orderAmt());
    EXPECT_EQ(pay[0].value("merchantId"), "0002000002");
    EXPECT_EQ(pay[0].value("productId"), "0000000000");
    EXPECT_TRUE(platformSent("MezraCardPay").empty());
    EXPECT_TRUE(m->shopCartArr.empty());
    for (const auto& item : m->mallData->mallArr()) EXPECT_EQ(item.sum(), "1");
    // The slip goes to the reader twice before the reader is unplugged.
    const auto& slip = vc->printInfo();
    const std::size_t lines = std::count(slip.begin(), slip.end(), ',') + 1;
    EXPECT_TRUE(rig_.waitFor([&] { return reader->printed().size() == 2 * lines; }));
    EXPECT_EQ(d.toasts().back(), "正在打印小票");

    // 完成: the mall, at home, with no payment offered for the order just paid.
    ASSERT_TRUE(d.tapTitle("完成"));
    settle();
    EXPECT_EQ(d.topViewController(), m);
    EXPECT_EQ(m->frontPane(), m->segview2);
    EXPECT_FALSE(d.isShown("cardPayButton"));
    EXPECT_FALSE(d.isShown("onlinePayButton"));
    EXPECT_TRUE(m->shopCartArr.empty());
    EXPECT_EQ(platformSent("MezraCardPayforStore").size(), 1u);
    // Nothing of the card or its PIN block in the log.
    const sim::itavo::ScriptedCard card;
    expectCleanLog({card.pan, card.track2, pay[0].value("cardInfo"), pay[0].value("cardPassword")});
}

TEST_F(BuyingTest, TheNoticeAfterAnAccountOrQuickPaymentEmptiesTheCart) {
    auto m = openGrain();
    openItem(*m, 1);
    ASSERT_TRUE(driver().tap("addToCartButton"));
    auto& center = platform::events::NotificationCenter::defaultCenter();
    center.post("ClearShoppingCartNotification", std::string("0"));
    EXPECT_EQ(m->shopCartArr.size(), 1u);  // recorded only
    center.post("ClearShoppingCartNotification", std::string("1"));
    EXPECT_TRUE(m->shopCartArr.empty());
    m->getOrderType(false);
    EXPECT_FALSE(m->mallOrderType);
}

// The cart line is the goods item the detail shows, even after the merchant's goods replaced
// the goods records by position.
TEST_F(BuyingTest, TheCartLineIsTheGoodsItemShown) {
    auto m = openGrain();
    openItem(*m, 1);
    m->setUpCollection();  // the merchant's own goods arrive meanwhile
    settle();
    ASSERT_EQ(m->mallData->mallArr().size(), 2u);
    ASSERT_TRUE(driver().tap("addToCartButton"));
    ASSERT_EQ(m->shopCartArr.size(), 1u);
    EXPECT_EQ(m->shopCartArr[0].commodityID(), "P1002");
    EXPECT_EQ(m->shopCartArr[0].title(), "花生油");
    EXPECT_EQ(m->shopCartArr[0].price(), "7900");
}

TEST_F(BuyingTest, BadOrFailedRepliesShowTheFailureAndOrderNothing) {
    auto m = openGrain();
    Json express = Json::array({{{"expressId", "E1"}, {"expressName", "快递"}, {"amount", "0"}}});
    struct Case {
        const char* name;
        std::string body;
    } details[] = {
        {"no MODEL", mallReply(detail("P1001", nullptr, express))},
        {"empty MODEL", mallReply(detail("P1001", Json::array(), express))},
        {"no express", mallReply(detail("P1001", kModel, nullptr))},
        {"empty express", mallReply(detail("P1001", kModel, Json::array()))},
        {"no images", mallReply(detail("P1001", kModel, express, nullptr))},
        {"price of the wrong kind",
         mallReply(detail(
             "P1001",
             Json::array(
                 {{{"original", {{"x", 1}}}, {"marketPrice", 1500}, {"discount", 30}, {"productAttributeId", "A1"}}}),
             express))},
        {"MODEL not a list", mallReply(detail("P1001", "A1", express))},
        {"refused", Json{{"REP_HEAD", {{"TRAN_CODE", "0002"}}}, {"REP_BODY", detail("P1001", kModel, express)}}.dump()},
        {"time-out shape", R"({"respCode":"1001","respDesc":"请求超时,请稍后重试"})"},
    };
    for (const auto& c : details) {
        SCOPED_TRACE(c.name);
        mallAnswers("MALL0003.json", c.body);
        std::size_t toasts = driver().toasts().size();
        openItem(*m, 0);
        EXPECT_TRUE(driver().huds().empty());
        ASSERT_EQ(driver().toasts().size(), toasts + 1);
        EXPECT_EQ(lastToast(), "查询失败！");
        mark();
        ASSERT_TRUE(driver().tap("buyNowButton"));
        ASSERT_TRUE(driver().tap("addToCartButton"));
        settle();
        EXPECT_TRUE(mallSent("MALL0007.json").empty());
        EXPECT_TRUE(m->shopCartArr.empty());
        EXPECT_EQ(m->frontPane(), m->mallDetailView);
    }

    // An amount without its total, then a refused order: nothing goes to the checkout.
    mall_->clearFaults();
    openItem(*m, 0);
    mallAnswers("MALL0007.json", mallReply({{"total", "1"}}));
    ASSERT_TRUE(driver().tap("buyNowButton"));
    settle();
    EXPECT_EQ(lastToast(), "查询失败！");
    fillConsignee();
    mark();
    ASSERT_TRUE(driver().tap("onlinePayButton"));
    settle();
    EXPECT_TRUE(mallSent("MALL0008.json").empty());  // no amount for this purchase
    EXPECT_EQ(lastToast(), "提交失败！");

    mall_->clearFaults();
    m->mallDetailToconsigneeView();  // the amount again
    settle();
    fillConsignee();
    // Refused, incomplete or unreadable: the submit's HUD goes and the merchant is told.
    for (const std::string& body :
         {mallReply({{"totalAmount", "9800"}}), Json{{"REP_HEAD", {{"TRAN_CODE", "999999"}}}}.dump(),
          std::string("<html>"), std::string("{}"), std::string("[]")}) {
        SCOPED_TRACE(body);
        mallAnswers("MALL0008.json", body);
        ASSERT_TRUE(driver().tap("onlinePayButton"));
        settle();
        EXPECT_EQ(lastToast(), "提交失败！");
        EXPECT_EQ(m->frontPane(), m->payView);
        EXPECT_FALSE(checkout());
        EXPECT_TRUE(driver().huds().empty());
    }
    // The merchant may try again.
    mall_->clearFaults();
    mark();
    ASSERT_TRUE(driver().tap("onlinePayButton"));
    settle();
    EXPECT_EQ(mallSent("MALL0008.json").size(), 1u);
    EXPECT_TRUE(checkout());
}

// The merchant turns to another goods item while the first one's price is still on its way: the
// late price is not the new purchase's.
TEST_F(BuyingTest, ALatePriceOfAnEarlierPurchaseIsIgnored) {
    auto m = openGrain();
    openItem(*m, 0);
    mark();
    auto held = sim::SimFaults::delayed(std::chrono::seconds(50));
    held.onlyFor = "MALL0007.json";
    mall_->setFaults(held);
    m->mallDetailToconsigneeView();  // the first item's price: held
    mall_->clearFaults();
    ASSERT_TRUE(m->mallCollectionView->selectItemByUser({0, 1}));
    ASSERT_TRUE(platform::runMainUntil([&] { return m->detailDic.value("productId", "") == "P1002"; }));
    m->mallDetailToconsigneeView();
    ASSERT_TRUE(platform::runMainUntil([&] { return !m->oneProductMoneyDic.is_null(); }));
    const Json second = m->oneProductMoneyDic;
    mall_->releaseHeld();
    settle();
    std::vector<std::string> totals;
    for (const auto& e : mall_->exchanges())
        if (e.path == "MALL0007.json") totals.push_back(Json::parse(e.replyBody)["REP_BODY"]["totalAmount"].dump());
    ASSERT_EQ(totals.size(), 2u);
    ASSERT_NE(totals[0], totals[1]);
    EXPECT_EQ(m->oneProductMoneyDic, second);
}

// A mall reply that ends the session, sent under a type the mall path does not read, returns
// the merchant to sign-in like any other lost session; the submit's HUD goes with the mall.
TEST_F(BuyingTest, ASessionEndingReplyToTheSubmitReturnsToSignIn) {
    auto m = openGrain();
    openItem(*m, 0);
    ASSERT_TRUE(driver().tap("buyNowButton"));
    settle();
    fillConsignee();
    sim::SimFaults f = sim::SimFaults::replacedBody(R"({"respCode":"0002","respDesc":"登录已失效"})");
    f.onlyFor = "MALL0008.json";
    f.contentType = "application/octet-stream";
    mall_->setFaults(f);
    ASSERT_TRUE(driver().tap("onlinePayButton"));
    settle();
    EXPECT_EQ(mallSent("MALL0008.json").size(), 1u);
    EXPECT_EQ(lastToast(), "登录已失效");
    EXPECT_TRUE(driver().top<app::LoginViewController>());
    EXPECT_FALSE(app::UserBaseData::current()->isSignedIn());
    EXPECT_FALSE(checkout());
}

}  // namespace
}  // namespace malltest
