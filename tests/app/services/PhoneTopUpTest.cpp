// The phone top-up: amounts from the picker, card orders at once, account orders only above the
// balance, numbers from the contacts, one order per confirm, and replies that fail or make no
// sense.
#include "TopUpFixture.h"
#include "app/services/PhoneRechargeViewController.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"

namespace topuptest {
namespace {

using app::PhoneRechargeViewController;

const Json kEntry = {{"image", "serve_phone"}, {"title", "手机充值"}, {"announce", ""}, {"channelID", "0006"}};
constexpr const char* kNumber = "13900139000";

class PhoneTopUpTest : public TopUpTest {
  protected:
    std::shared_ptr<PhoneRechargeViewController> openPhone() {
        return open<PhoneRechargeViewController>("PhoneRechargeViewController", kEntry);
    }
    // Opens the amount picker and turns it to `row`.
    void pickAmount(PhoneRechargeViewController& s, std::size_t row) {
        ASSERT_TRUE(driver().tap("payAmountButton"));
        ASSERT_TRUE(driver().find("pickerViewA"));
        ASSERT_TRUE(s.pickerViewA->selectRowByUser(row, 0));
    }
    void number(const std::string& text) {
        fill("phoneNumberTextField", text);
        driver().endEditing();
    }
    // Taps the item of the pay-way row titled `title`.
    void payBy(const std::string& title) {
        auto label = driver().findByTitle(title);
        ASSERT_TRUE(label);
        ASSERT_TRUE(driver().tap(std::dynamic_pointer_cast<app::ChooseView>(label->superview())->chooseBtn));
    }
    std::shared_ptr<app::OrderData> checkoutOrder() {
        auto checkout = driver().top<app::OrderViewController>();
        return checkout ? checkout->orderData() : nullptr;
    }
};

TEST_F(PhoneTopUpTest, ACardOrderGoesOutAtOnceForThePickedAmountAndReachesTheCheckout) {
    auto screen = openPhone();
    ASSERT_TRUE(screen);
    auto& d = driver();
    EXPECT_TRUE(operations().empty());  // nothing is asked for before a confirm
    EXPECT_EQ(screen->title(), "手机充值");
    EXPECT_EQ(d.text("payLabel"), "50");
    EXPECT_FALSE(d.find("pickerViewA"));
    EXPECT_FALSE(screen->comfirtbtn->isEnabled());
    EXPECT_TRUE(d.layoutProblems().empty()) << d.layoutProblems().front();

    pickAmount(*screen, 1);
    EXPECT_EQ(screen->pickerViewA->visibleTitles(0).size() > 1, true);
    EXPECT_EQ(d.text("payLabel"), "￥100");
    EXPECT_FALSE(d.find("pickerViewA"));
    EXPECT_TRUE(screen->comfirtbtn->isEnabled());

    // Numbers that are not 11 digits starting with 1 send nothing.
    mark();
    for (const char* bad : {"", "1390013900", "23900139000", "139001390001", "1390013900a"}) {
        number(bad);
        ASSERT_TRUE(d.tap("comfirtbtn")) << bad;
        EXPECT_EQ(takeAlert(), L("MobilePhoneNumberIsWrong")) << bad;
    }
    EXPECT_TRUE(operations().empty());

    number(kNumber);
    ASSERT_TRUE(d.tap("comfirtbtn"));
    settle();
    EXPECT_TRUE(since("MezraAcctEnquiry").empty());
    auto orders = since("RequestOrder");
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].value("mobileNo"), kMerchant);
    EXPECT_EQ(orders[0].value("merchantId"), "0001000001");
    EXPECT_EQ(orders[0].value("productId"), "0000000000");
    EXPECT_EQ(orders[0].value("orderAmt"), "10000");
    EXPECT_EQ(orders[0].value("orderDesc"), kNumber);
    EXPECT_EQ(orders[0].value("orderRemark"), "");
    EXPECT_EQ(orders[0].value("commodityIDs"), "");
    EXPECT_EQ(orders[0].value("payTool"), "01");
    auto order = checkoutOrder();
    ASSERT_TRUE(order);
    EXPECT_EQ(order->orderAccount(), kNumber);
    EXPECT_EQ(order->orderPayType(), 1u);
    EXPECT_EQ(order->merchantId(), "0001000001");
    EXPECT_EQ(order->productId(), "0000000000");
    EXPECT_EQ(order->orderAmt(), "10000");
    EXPECT_FALSE(hudShown());

    // Back on the same screen, the choices are still there: 300 yuan goes out as 30000.
    serviceNav()->popViewController(false);
    settle();
    mark();
    pickAmount(*screen, 3);
    EXPECT_EQ(d.text("payLabel"), "￥300");
    ASSERT_TRUE(d.tap("comfirtbtn"));
    settle();
    ASSERT_EQ(since("RequestOrder").size(), 1u);
    EXPECT_EQ(since("RequestOrder")[0].value("orderAmt"), "30000");
    expectCleanLog();
}

TEST_F(PhoneTopUpTest, AnAccountOrderNeedsABalanceAboveTheAmountAndGoesOutOnce) {
    auto screen = openPhone();
    ASSERT_TRUE(screen);
    auto& d = driver();
    pickAmount(*screen, 1);
    number(kNumber);
    payBy(L("AccountToPay"));
    EXPECT_EQ(screen->payType, 2u);

    // A balance equal to the amount is not enough.
    setBalance(10000);
    mark();
    ASSERT_TRUE(d.tap("comfirtbtn"));
    settle();
    ASSERT_EQ(since("MezraAcctEnquiry").size(), 1u);
    EXPECT_EQ(since("MezraAcctEnquiry")[0].value("acctType"), "00");
    EXPECT_EQ(takeAlert(), L("AccountBalanceIsInsufficient"));
    EXPECT_TRUE(since("RequestOrder").empty());
    EXPECT_FALSE(hudShown());

    // One fen more passes. A confirm while the order is on its way sends nothing more, and
    // another pay way chosen meanwhile does not change the order's.
    setBalance(10001);
    hold("RequestOrder");
    mark();
    ASSERT_TRUE(d.tap("comfirtbtn"));
    ASSERT_TRUE(d.runUntil([&] { return since("MezraAcctEnquiry").size() == 1 && !hudShown(); }));
    d.tap("comfirtbtn");
    payBy(L("CreditCardPayment"));
    ASSERT_TRUE(releaseHeldReply());
    sim_->clearFaults();
    settle();
    EXPECT_EQ(since("MezraAcctEnquiry").size(), 1u);
    auto orders = since("RequestOrder");
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].value("payTool"), "02");
    EXPECT_EQ(orders[0].value("orderAmt"), "10000");
    auto order = checkoutOrder();
    ASSERT_TRUE(order);
    EXPECT_EQ(order->orderPayType(), 2u);
    EXPECT_EQ(order->orderAccount(), kNumber);
}

// The submit action a layout may bind instead of the segue: the same checks and requests, no HUD
// before the balance enquiry, the "order submitted" HUD while a card order is on its way; the
// segmented control sets the pay type by its segment's index (0 goes out as quick pay).
TEST_F(PhoneTopUpTest, TheSubmitActionAndThePayTypeSegmentsSubmitAsTheSegueDoes) {
    auto screen = openPhone();
    ASSERT_TRUE(screen);
    auto& d = driver();
    pickAmount(*screen, 0);
    EXPECT_EQ(screen->payTypeSeg->selectedSegmentIndex(), 1);

    number("1390013900");
    mark();
    screen->phoneRecharge();
    EXPECT_EQ(takeAlert(), L("MobilePhoneNumberIsWrong"));
    EXPECT_TRUE(operations().empty());

    // Account: the balance enquiry goes out without a HUD; the order follows above the balance.
    number(kNumber);
    ASSERT_TRUE(screen->payTypeSeg->selectSegmentByUser(2));
    EXPECT_EQ(screen->payType, 2u);
    setBalance(5001);
    mark();
    screen->phoneRecharge();
    EXPECT_FALSE(hudShown());
    screen->phoneRecharge();  // one submit at a time
    settle();
    EXPECT_EQ(since("MezraAcctEnquiry").size(), 1u);
    ASSERT_EQ(since("RequestOrder").size(), 1u);
    EXPECT_EQ(since("RequestOrder")[0].value("payTool"), "02");
    ASSERT_TRUE(checkoutOrder());
    EXPECT_EQ(checkoutOrder()->orderPayType(), 2u);
    serviceNav()->popViewController(false);
    settle();

    // Segment 0 is quick pay; the card-order HUD shows until the reply and the checkout follows.
    ASSERT_TRUE(screen->payTypeSeg->selectSegmentByUser(0));
    EXPECT_EQ(screen->payType, 0u);
    mark();
    screen->phoneRecharge();
    auto huds = d.huds();
    ASSERT_EQ(huds.size(), 1u);
    EXPECT_TRUE(huds[0]->isShown());
    EXPECT_EQ(huds[0]->labelText(), L("OrderIsSubmitted"));
    settle();
    EXPECT_TRUE(since("MezraAcctEnquiry").empty());
    ASSERT_EQ(since("RequestOrder").size(), 1u);
    EXPECT_EQ(since("RequestOrder")[0].value("payTool"), "03");
    EXPECT_EQ(since("RequestOrder")[0].value("orderAmt"), "5000");
    EXPECT_FALSE(hudShown());
    ASSERT_TRUE(checkoutOrder());
    EXPECT_EQ(checkoutOrder()->orderPayType(), 0u);
}

TEST_F(PhoneTopUpTest, AContactGivesItsFirstNumberWithoutDashesAndTheCountryPrefix) {
    auto screen = openPhone();
    ASSERT_TRUE(screen);
    auto& d = driver();
    struct Case {
        std::vector<std::string> numbers;
        std::string field;
    } cases[] = {
        {{"+86 138-0013-8000"}, "13800138000"},
        {{"138-0013-8000", "13900139000"}, "13800138000"},
        {{"010 8888 6666"}, "010 8888 6666"},
    };
    for (const auto& c : cases) {
        Contacts::setPeople({{"联系人", c.numbers}});
        ASSERT_TRUE(d.tap("addressBookButton"));
        settle();
        ASSERT_TRUE(picker());
        ASSERT_TRUE(d.tapTitle("联系人"));
        settle();
        EXPECT_FALSE(picker()) << c.field;
        EXPECT_EQ(screen->phoneNumberTextField->text(), c.field);
    }

    // Without a number: the toast, and the picker stays. A chosen number or cancel change nothing.
    Contacts::setPeople({{"无号码", {}}, {"有号码", {"13700137000"}}});
    ASSERT_TRUE(d.tap("addressBookButton"));
    settle();
    ASSERT_TRUE(d.tapTitle("无号码"));
    EXPECT_EQ(lastToast(), "请选择正确的手机号码");
    ASSERT_TRUE(picker());
    ASSERT_TRUE(picker()->selectProperty(1, ui::PersonProperty::PhoneNumber, 0));
    settle();
    EXPECT_FALSE(picker());
    ASSERT_TRUE(d.tap("addressBookButton"));
    settle();
    ASSERT_TRUE(d.tap("peoplePickerCancel"));
    settle();
    EXPECT_FALSE(picker());
    EXPECT_EQ(screen->phoneNumberTextField->text(), "010 8888 6666");
}

TEST_F(PhoneTopUpTest, FailedOrUnreadableRepliesEndTheSubmitWithAMessage) {
    auto screen = openPhone();
    ASSERT_TRUE(screen);
    auto& d = driver();
    pickAmount(*screen, 0);
    number(kNumber);
    struct Case {
        const char* name;
        bool account;
        std::function<void()> arrange;
        std::string message;
    } cases[] = {
        {"order refused", false, [&] { answer("RequestOrder", "9999"); }, "失败了"},
        {"balance refused", true, [&] { answer("MezraAcctEnquiry", "9999"); }, "失败了"},
        {"order without an id", false, [&] { answer("RequestOrder", "0000"); }, "服务器返回的数据有误,请稍后重试"},
        {"balance of no number", true,
         [&] {
             answer("MezraAcctEnquiry", "0000", nullptr, {{"availableAmt", "abc"}});
         },
         "服务器返回的数据有误,请稍后重试"},
        {"not XML", false,
         [&] {
             auto f = sim::SimFaults::replacedBody("<html>oops</html>");
             f.onlyFor = "RequestOrder";
             sim_->setFaults(f);
         },
         "服务器返回的数据有误,请稍后重试"},
        {"connection dropped", false,
         [&] {
             auto f = sim::SimFaults::dropped();
             f.onlyFor = "RequestOrder";
             sim_->setFaults(f);
         },
         "网络连接失败,请稍后重试"},
    };
    for (const auto& c : cases) {
        payBy(L(c.account ? "AccountToPay" : "CreditCardPayment"));
        c.arrange();
        ASSERT_TRUE(d.tap("comfirtbtn")) << c.name;
        settle();
        EXPECT_FALSE(hudShown()) << c.name;
        EXPECT_EQ(takeAlert(), c.message) << c.name;
        EXPECT_EQ(d.topViewController(), screen) << c.name;
        sim_->clearFaults();
    }

    // No reply in time: the time-out's words after 60 s, and the next confirm goes out again.
    hold("RequestOrder");
    mark();
    ASSERT_TRUE(d.tap("comfirtbtn"));
    ui_.clock().advance(std::chrono::seconds(60));
    ASSERT_TRUE(d.runUntil([&] { return static_cast<bool>(d.alert()); }));
    EXPECT_EQ(takeAlert(), "请求超时,请稍后重试");
    EXPECT_FALSE(hudShown());
    sim_->releaseHeld();
    sim_->clearFaults();
    settle();
    ASSERT_TRUE(d.tap("comfirtbtn"));
    settle();
    EXPECT_FALSE(since("RequestOrder").empty());
    EXPECT_TRUE(driver().top<app::OrderViewController>());

    // A session that ended sends the person to sign-in.
    serviceNav()->popViewController(false);
    settle();
    expireSessions();
    ASSERT_TRUE(d.tap("comfirtbtn"));
    settle();
    EXPECT_FALSE(hudShown());
    EXPECT_TRUE(login());
    EXPECT_EQ(d.topViewController()->className(), "LoginViewController");
}

}  // namespace
}  // namespace topuptest
