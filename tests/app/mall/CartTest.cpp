// The cart screen: its total from lines in fen, the amount rule, the ways to pay and buy
// types with their identifiers, the platform order and the checkout with the mall as its
// delegate.
#include "tests/app/mall/MallFixture.h"

#include "app/checkout/OrderViewController.h"
#include "app/controls/ChooseView.h"
#include "app/mall/ShoppingCartViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"

namespace malltest {
namespace {

// Fixture that opens the cart screen from the mall with the cart lines set directly, and picks a
// way to pay from the choice row.
class CartTest : public MallTest {
  protected:
    // The mall with two lines in its cart (12.50 yuan x 2 with a picture on the mall's address,
    // and 3.00 yuan x 1, in fen), and the cart screen opened from it.
    std::shared_ptr<app::ShoppingCartViewController> openCart() {
        // Prices are in fen: 1250 × 2 plus 300 × 1 (b keeps a count of 1 without setSum) gives the
        // 2800 checked below. Only a carries an image address, on the mall's own port.
        app::MallItem a(Json{{"productId", "11"},
                             {"name", "茶"},
                             {"marketPrice", "1250"},
                             {"image", "http://127.0.0.1:" + std::to_string(mall_->port()) + "/pic/mall/P2001.png"}});
        a.setSum("2");
        app::MallItem b(Json{{"productId", "12"}, {"name", "水"}, {"marketPrice", "300"}});
        return openCart({a, b});
    }
    // The cart screen for `lines`, from the mall opened first unless it is open already.
    std::shared_ptr<app::ShoppingCartViewController> openCart(std::vector<app::MallItem> lines, bool mallOpen = false) {
        // With mallOpen set, the mall already shown is reused rather than opened a second time.
        auto m = mallOpen ? mall() : openMall();
        // The lines replace the cart outright, so HintCount is not raised by them.
        m->shopCartArr = std::move(lines);
        mark();
        EXPECT_TRUE(driver().tap("shoppingCartButton"));
        settle();
        return driver().top<app::ShoppingCartViewController>();
    }
    void choose(int index) {
        auto row = driver().find("chooseRow");
        ASSERT_TRUE(row);
        // A tag that matches no ChooseView taps nothing and fails nothing, so a wrong index passes
        // silently.
        for (auto& v : row->subviews())
            if (auto item = std::dynamic_pointer_cast<app::ChooseView>(v); item && item->tag() == index)
                ASSERT_TRUE(driver().tap(item->chooseBtn));
    }
};

TEST_F(CartTest, LinesInFenAddUpAndBecomeOneOrderForTheCheckout) {
    auto cart = openCart();
    ASSERT_TRUE(cart);
    // Sumprice holds fen; the field and the label show it as yuan with two decimals.
    EXPECT_EQ(cart->Sumprice, 2800);
    EXPECT_EQ(driver().text("finalPrice"), "28.00");
    EXPECT_EQ(cart->totalPrice->text(), "28.00");
    // Product ids are joined by commas in cart order.
    EXPECT_EQ(cart->commodityIDs, "11,12");
    EXPECT_EQ(mall()->HintCount, 0);
    // One row per line: its picture, title, price in yuan and count.
    ASSERT_EQ(cart->sTableView->numberOfRows(0), 2u);
    const char* rows[][3] = {{"茶", "￥12.50", "2"}, {"水", "￥3.00", "1"}};
    for (std::size_t i = 0; i < 2; ++i) {
        auto cell = std::dynamic_pointer_cast<app::ShoppingCartTableViewCell>(cart->sTableView->cellForRow({0, i}));
        ASSERT_TRUE(cell) << i;
        EXPECT_EQ(cell->shopCartMerchandiseName->text(), rows[i][0]);
        EXPECT_EQ(cell->shopCartMerchandisePrice->text(), rows[i][1]);
        EXPECT_EQ(cell->shopCartMerchandiseSum->text(), rows[i][2]);
        // Only the first line has an image address, so only its cell gets a picture.
        EXPECT_EQ(cell->shopCartMerchandiseImage->image() != nullptr, i == 0) << i;
    }

    ASSERT_TRUE(driver().tap("pushToOrder"));
    // Called directly while the first request is in flight: it raises no toast, and exactly one
    // RequestOrder is counted below.
    cart->pushToOrder();  // a second confirm while the order is made sends nothing
    EXPECT_EQ(lastToast(), "");
    settle();
    auto sent = platformSent("RequestOrder");
    ASSERT_EQ(sent.size(), 1u);
    // orderDesc repeats the merchant's number, orderRemark is empty, and payTool 01 is the way to
    // pay before any choice is made.
    const std::pair<const char*, std::string> expected[] = {
        {"mobileNo", kMerchant},  {"merchantId", "0002000002"}, {"productId", "0000000000"}, {"orderAmt", "2800"},
        {"orderDesc", kMerchant}, {"orderRemark", ""},          {"commodityIDs", "11,12"},   {"payTool", "01"},
    };
    for (auto& [key, value] : expected) EXPECT_EQ(sent[0].value(key), value) << key;
    auto vc = driver().top<app::OrderViewController>();
    ASSERT_TRUE(vc);
    EXPECT_TRUE(vc->orderData()->mallOrder());
    EXPECT_EQ(vc->orderData()->orderAccount(), kMerchant);
    EXPECT_EQ(vc->orderData()->orderPayType(), 1u);
    EXPECT_EQ(vc->orderData()->merchantId(), "0002000002");
    EXPECT_EQ(vc->delegate(), mall());
    EXPECT_TRUE(driver().huds().empty());
    // The cart stays under the checkout; the mall's cart empties once the checkout reports.
    EXPECT_EQ(mallNav()->viewControllers().size(), 3u);
    // Reporting a finished payment with true is what empties the mall's cart.
    vc->delegate()->getOrderType(true);
    EXPECT_TRUE(mall()->shopCartArr.empty());
    // The session token must appear in no log line.
    const std::string token = *app::UserBaseData::current()->token();
    for (const auto& line : log_.lines()) EXPECT_EQ(line.find(token), std::string::npos) << line;
}

TEST_F(CartTest, TheAmountRule) {
    auto cart = openCart();
    // Refused amounts are zero in two spellings, three decimals, seven integer digits, empty,
    // letters, a minus sign and a bare trailing dot. Each must toast CorrectPrice and send no
    // order.
    for (const char* typed : {"0", "0.00", "12.345", "1234567.0", "", "abc", "-5", "12."}) {
        SCOPED_TRACE(typed);
        fill("finalPrice", typed);
        ASSERT_TRUE(driver().tap("pushToOrder"));
        settle();
        EXPECT_EQ(lastToast(), L("CorrectPrice"));
        EXPECT_TRUE(platformSent("RequestOrder").empty());
    }
    // The largest amount the rule takes, 999999.99, is sent in fen as 99999999.
    fill("finalPrice", "999999.99");
    ASSERT_TRUE(driver().tap("pushToOrder"));
    settle();
    auto sent = platformSent("RequestOrder");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("orderAmt"), "99999999");

    // Lines whose total no order can carry leave the amount to be typed.
    auto line = [](const char* price, const char* sum) {
        app::MallItem item(Json{{"productId", "13"}, {"name", "表"}, {"marketPrice", price}});
        item.setSum(sum);
        return item;
    };
    // Totals in fen: 5e18 × 3 is 1.5e19, two lines of 9e18 make 1.8e19, 5e9 × 99999999999 is about
    // 5e20, and 1e300 exceeds them all. Each is far above 99999999, so the total stays blank and
    // confirming is refused.
    const std::vector<app::MallItem> huge[] = {
        {line("5e18", "3")},
        {line("1e300", "1")},
        {line("9000000000000000000", "1"), line("9000000000000000000", "1")},
        {line("5000000000", "99999999999")},
    };
    for (const auto& lines : huge) {
        SCOPED_TRACE(lines.front().price().value_or("") + " x " + lines.front().sum().value_or(""));
        // Back to the mall first, so that each set of lines opens a fresh cart screen.
        mallNav()->popToRootViewController(false);
        settle();
        cart = openCart(lines, true);
        ASSERT_TRUE(cart);
        EXPECT_EQ(cart->totalPrice->text(), "");
        EXPECT_EQ(driver().text("finalPrice"), "");
        ASSERT_TRUE(driver().tap("pushToOrder"));
        settle();
        EXPECT_EQ(lastToast(), L("CorrectPrice"));
        EXPECT_TRUE(platformSent("RequestOrder").empty());
    }
}

TEST_F(CartTest, WaysToPayAndBuyTypesGiveTheirIdentifiers) {
    auto cart = openCart();
    // Way 2 hides the card-type segments and sets its own merchant and product ids.
    choose(2);
    EXPECT_TRUE(cart->segmentCl->isHidden());
    EXPECT_EQ(cart->payTool, "02");
    EXPECT_EQ(cart->merchantId, "0002000002");
    EXPECT_EQ(cart->productId, "0000000004");
    choose(1);
    EXPECT_FALSE(cart->segmentCl->isHidden());
    EXPECT_EQ(cart->segmentCl->selectedSegmentIndex(), 0);
    // The merchant and product ids for way 1, indexed by segment.
    const char* card[][2] = {{"0002000002", "0000000000"}, {"0005000001", "0000000000"}, {"0002000002", "0000000002"}};
    for (int segment : {1, 2, 0}) {
        ASSERT_TRUE(cart->segmentCl->selectSegmentByUser(segment));
        EXPECT_EQ(cart->merchantId, card[segment][0]);
        EXPECT_EQ(cart->productId, card[segment][1]);
    }
    ASSERT_TRUE(cart->segmentCl->selectSegmentByUser(2));
    // Way 3 resets the segment to 0 although 2 was selected. It keeps one merchant, while the
    // product id ends in segment + 1: 0000000001, 0000000002, 0000000003.
    choose(3);
    EXPECT_EQ(cart->segmentCl->selectedSegmentIndex(), 0);
    EXPECT_EQ(cart->merchantId, "0004000001");
    EXPECT_EQ(cart->productId, "0000000001");
    for (int segment : {1, 2, 0}) {
        ASSERT_TRUE(cart->segmentCl->selectSegmentByUser(segment));
        EXPECT_EQ(cart->merchantId, "0004000001");
        EXPECT_EQ(cart->productId, std::string("000000000") + char('1' + segment));
    }
    ASSERT_TRUE(driver().tap("pushToOrder"));
    settle();
    auto sent = platformSent("RequestOrder");
    ASSERT_EQ(sent.size(), 1u);
    // The last choice, way 3 on segment 0, is sent as payTool 03 and becomes pay type 3.
    EXPECT_EQ(sent[0].value("payTool"), "03");
    auto vc = driver().top<app::OrderViewController>();
    ASSERT_TRUE(vc);
    EXPECT_EQ(vc->orderData()->orderPayType(), 3u);
}

TEST_F(CartTest, ARefusedOrLostOrderShowsWhyAndMayBeConfirmedAgain) {
    auto cart = openCart();
    // Refused, or accepted without an order the checkout could pay.
    for (const char* code : {"9999", "0000"}) {
        platformAnswers("RequestOrder", code);
        ASSERT_TRUE(driver().tap("pushToOrder"));
        settle();
        EXPECT_EQ(lastToast(), std::string(code) == "0000" ? "服务器返回的数据有误,请稍后重试" : "失败了");
        EXPECT_EQ(driver().topViewController(), cart) << code;
    }
    // A dropped request must still take down the HUD and leave the cart in place.
    sim::SimFaults lost = sim::SimFaults::dropped();
    lost.onlyFor = "RequestOrder";
    sim_->setFaults(lost);
    ASSERT_TRUE(driver().tap("pushToOrder"));
    settle();
    EXPECT_TRUE(driver().huds().empty());
    EXPECT_EQ(driver().topViewController(), cart);
    sim_->clearFaults();
    // Once requests go through again, the same cart can confirm and reach the checkout.
    ASSERT_TRUE(driver().tap("pushToOrder"));
    settle();
    EXPECT_TRUE(driver().top<app::OrderViewController>());
}

}  // namespace
}  // namespace malltest
