// The mobile-data top-up: the lookup at every appearance, the plans in their slots (prices with
// their decimals), the chosen slot across lookups of other lists, the balance that must cover
// the price, numbers from the contacts, one order per confirm, and replies that make no sense.
#include "TopUpFixture.h"
#include "app/services/FlowRechargeViewController.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

namespace topuptest {
namespace {

using app::FlowRechargeViewController;

const Json kEntry = {{"image", "serve_traffic"}, {"title", "流量充值"}, {"announce", ""}, {"channelID", "0007"}};

Json plan(const char* size, const char* price, const char* desc) {
    return {{"flowsize", size}, {"amount", price}, {"productdesc", desc}};
}
Json lookup(Json plans, Json isp = {{"provincename", "广东"}, {"isptype", "运营商甲"}}) {
    return {{"result", {{"resultCode", "0000"}}}, {"ispinfo", std::move(isp)}, {"tfinfo", std::move(plans)}};
}

class FlowTopUpTest : public TopUpTest {
  protected:
    std::shared_ptr<FlowRechargeViewController> openFlow() {
        return open<FlowRechargeViewController>("FlowRechargeID", kEntry);
    }
    // The size and price texts of the six slots, "size|price" each.
    std::vector<std::string> slots() {
        std::vector<std::string> out;
        for (int i = 1; i <= 6; ++i)
            out.push_back(driver().text("flowLabelA" + std::to_string(i)) + "|" +
                          driver().text("flowLabelB" + std::to_string(i)));
        return out;
    }
    // Types a number into the field and ends the edit (which looks it up); waits for the
    // replies unless told not to.
    void typeNumber(const std::string& text, bool wait = true) {
        auto field = driver().find<ui::TextField>("PhoneNumberTextFild");
        ASSERT_TRUE(field && field->becomeFirstResponder());
        if (!text.empty()) driver().type(field, text);
        driver().endEditing();
        if (wait) settle();
    }
    std::string detail() { return driver().text("FlowDetailLabel"); }
};

TEST_F(FlowTopUpTest, EachAppearanceLooksUpTheNumberAndAPlanTheBalanceCoversIsOrdered) {
    auto screen = openFlow();
    ASSERT_TRUE(screen);
    auto& d = driver();
    auto flows = since("TradeFlow");
    ASSERT_EQ(flows.size(), 1u);
    EXPECT_EQ(flows[0].value("mobileNo"), kMerchant);
    EXPECT_EQ(since("MezraAcctEnquiry").size(), 1u);
    EXPECT_FALSE(hudShown());
    EXPECT_EQ(screen->title(), "流量充值");
    EXPECT_EQ(d.text("PhoneNumberTextFild"), kMerchant);  // the number of the last sign-in
    EXPECT_EQ(d.text("PhoneNumberDetailLabel"), "广东运营商甲");
    EXPECT_EQ(slots(),
              (std::vector<std::string>{"30M|售价5.00元", "100M|售价9.80元", "500M|售价20.00元", "|", "|", "|"}));
    EXPECT_EQ(detail(), "30M全国流量,当月有效");
    EXPECT_FALSE(screen->comfirt->isEnabled());
    EXPECT_TRUE(d.layoutProblems().empty()) << d.layoutProblems().front();

    ASSERT_TRUE(d.tap("button2"));
    EXPECT_EQ(screen->count(), 1);
    EXPECT_EQ(detail(), "100M全国流量,当月有效");
    EXPECT_TRUE(screen->comfirt->isEnabled());
    EXPECT_EQ(d.find<ui::Label>("flowLabelB2")->textColor(), ui::Color::white());
    EXPECT_EQ(d.find<ui::Label>("flowLabelB1")->textColor(), ui::Color::hex("14b9d5"));
    EXPECT_EQ(d.find<ui::Label>("flowCaption")->textColor(), ui::Color::hex("333333"));

    // The 9.80-yuan plan is ordered for 980 fen from the account, under the data merchant; a
    // confirm while it is on its way sends nothing more.
    hold("RequestOrder");
    mark();
    ASSERT_TRUE(d.tap("comfirt"));
    platform::RunLoop::main().drain();
    d.tap("comfirt");
    screen->flowComfirt();
    ASSERT_TRUE(releaseHeldReply());
    sim_->clearFaults();
    settle();
    auto orders = since("RequestOrder");
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].value("mobileNo"), kMerchant);
    EXPECT_EQ(orders[0].value("merchantId"), "0001000006");
    EXPECT_EQ(orders[0].value("productId"), "0000000000");
    EXPECT_EQ(orders[0].value("orderAmt"), "980");
    EXPECT_EQ(orders[0].value("orderDesc"), kMerchant);
    EXPECT_EQ(orders[0].value("orderRemark"), "");
    EXPECT_EQ(orders[0].value("commodityIDs"), "");
    EXPECT_EQ(orders[0].value("payTool"), "02");
    auto checkout = d.top<app::OrderViewController>();
    ASSERT_TRUE(checkout);
    EXPECT_EQ(checkout->orderData()->orderPayType(), 2u);
    EXPECT_EQ(checkout->orderData()->orderAccount(), kMerchant);
    EXPECT_EQ(checkout->orderData()->merchantId(), "0001000006");

    // Back from the checkout: looked up again, the chosen plan still chosen.
    mark();
    serviceNav()->popViewController(false);
    settle();
    EXPECT_EQ(since("TradeFlow").size(), 1u);
    EXPECT_EQ(since("MezraAcctEnquiry").size(), 1u);
    EXPECT_EQ(screen->count(), 1);
    EXPECT_TRUE(screen->comfirt->isEnabled());
    expectCleanLog();
}

TEST_F(FlowTopUpTest, TheBalanceMustCoverThePriceAndNothingIsBoughtBeforeItIsKnown) {
    answer("MezraAcctEnquiry", "9999");
    script("TradeFlow", "0000", lookup({plan("100", "10", "d1"), plan("101", "10.01", "d2")}));
    auto screen = openFlow();
    ASSERT_TRUE(screen);
    auto& d = driver();
    EXPECT_EQ(lastToast(), "失败了");  // the balance enquiry failed: no balance is known
    ASSERT_TRUE(d.tap("button1"));
    mark();
    ASSERT_TRUE(d.tap("comfirt"));
    EXPECT_EQ(takeAlert(), "账户余额不足");

    sim_->clearFaults();
    answer("MezraAcctEnquiry", "0000", nullptr, {{"availableAmt", "1000"}, {"cashAvailableAmt", "1000"}});
    serviceNav()->popViewController(false);
    serviceNav()->pushViewController(screen, false);
    settle();
    EXPECT_EQ(screen->accountMoney(), 1000);
    ASSERT_TRUE(d.tap("button2"));
    ASSERT_TRUE(d.tap("comfirt"));
    EXPECT_EQ(takeAlert(), "账户余额不足");
    ASSERT_TRUE(d.tap("button1"));
    ASSERT_TRUE(d.tap("comfirt"));  // equal to the balance: enough
    settle();
    ASSERT_EQ(since("RequestOrder").size(), 1u);
    EXPECT_EQ(since("RequestOrder")[0].value("orderAmt"), "1000");
}

TEST_F(FlowTopUpTest, TheChosenSlotOutlivesNewListsAndSlotsWithoutAPlanChooseNothing) {
    // Taps and a confirm before any list has arrived choose and send nothing.
    hold("TradeFlow");
    auto vc =
        std::dynamic_pointer_cast<FlowRechargeViewController>(ui::Storyboard::instantiate("Main", "FlowRechargeID"));
    ASSERT_TRUE(vc);
    mark();
    serviceNav()->pushViewController(vc, false);
    ASSERT_TRUE(driver().runUntil([&] { return static_cast<bool>(driver().find("button3")); }));
    auto& d = driver();
    vc->btnClick(*vc->buttons[2]);
    vc->flowComfirt();
    EXPECT_FALSE(vc->comfirt->isEnabled());
    EXPECT_EQ(vc->count(), 0);
    sim_->releaseHeld();
    sim_->clearFaults();
    settle();
    EXPECT_TRUE(since("RequestOrder").empty());

    // Slot 3 chosen; another number's list keeps it and shows its new description.
    script("TradeFlow", "0000",
           lookup({plan("1", "1", "a1"), plan("2", "2", "a2"), plan("3", "3", "a3"), plan("4", "4", "a4")}));
    typeNumber("13900139000");
    ASSERT_TRUE(d.tap("button3"));
    EXPECT_EQ(detail(), "a3");
    script("TradeFlow", "0000",
           lookup({plan("10", "1", "b1"), plan("20", "2", "b2"), plan("30", "3", "b3")}, {{"isptype", "运营商乙"}}));
    typeNumber("13900139001");
    EXPECT_EQ(vc->count(), 2);
    EXPECT_EQ(detail(), "b3");
    EXPECT_EQ(d.text("PhoneNumberDetailLabel"), "运营商乙");  // the missing province shows as nothing

    // A shorter list: the choice moves to its last plan; slots past it are empty and choose nothing.
    script("TradeFlow", "0000", lookup({plan("10", "1", "c1"), plan("20", "2", "c2")}, Json::object()));
    typeNumber("13900139002");
    EXPECT_EQ(vc->count(), 1);
    EXPECT_EQ(detail(), "c2");
    EXPECT_EQ(d.text("PhoneNumberDetailLabel"), "");
    EXPECT_EQ(slots()[2], "|");
    ASSERT_TRUE(d.tap("button4"));
    EXPECT_EQ(vc->count(), 1);
    EXPECT_EQ(d.find<ui::Label>("flowLabelB2")->textColor(), ui::Color::white());
    EXPECT_TRUE(vc->comfirt->isEnabled());

    // More than six plans: the first six; entries of the wrong kind, and prices below a fen or
    // beyond what an order can carry, are skipped.
    Json many = Json::array();
    many.push_back("not a plan");
    for (const char* price : {"abc", "0.001", "0.0099", "1e20", "99999999999999999999", "1000000", "inf", "nan"})
        many.push_back(plan("0", price, "no price"));
    many.push_back(plan("10", "0.01", "m"));
    many.push_back(plan("20", "999999.99", "m"));
    for (int i = 1; i <= 8; ++i) many.push_back(plan(std::to_string(i).c_str(), std::to_string(i).c_str(), "m"));
    script("TradeFlow", "0000", lookup(many));
    typeNumber("13900139003");
    auto shown = slots();
    EXPECT_EQ(shown[0], "10M|售价0.01元");
    EXPECT_EQ(shown[1], "20M|售价999999.99元");
    EXPECT_EQ(shown.back(), "4M|售价4.00元");
    EXPECT_EQ(vc->_arrayDate.size(), 6u);

    // An empty list, or none at all: nothing can be ordered.
    for (const Json& data : {lookup(Json::array()), Json{{"tfinfo", "none"}}, Json("text")}) {
        script("TradeFlow", "0000", data);
        typeNumber("13900139004");
        EXPECT_FALSE(vc->comfirt->isEnabled()) << data.dump();
        EXPECT_EQ(detail(), "") << data.dump();
        mark();
        vc->flowComfirt();
        settle();
        EXPECT_TRUE(since("RequestOrder").empty());
    }
}

// The plans shown are those of the number in the field: the late answer to an earlier lookup
// (another operator's prices) is dropped, and while the field's own lookup is out the slots are
// empty and nothing can be confirmed.
TEST_F(FlowTopUpTest, ALateAnswerForAnotherNumberNeverPricesTheOneInTheField) {
    setBalance(100000);
    hold("TradeFlow");
    auto vc =
        std::dynamic_pointer_cast<FlowRechargeViewController>(ui::Storyboard::instantiate("Main", "FlowRechargeID"));
    ASSERT_TRUE(vc);
    serviceNav()->pushViewController(vc, false);
    auto& d = driver();
    // The appearance's lookup of the merchant's own number is held; the balance comes.
    ASSERT_TRUE(d.runUntil([&] { return sim_->heldReplies() == 1 && vc->accountMoney() == 100000; }));
    sim_->clearFaults();
    const std::vector<std::string> empty(6, "|");
    EXPECT_EQ(slots(), empty);
    vc->btnClick(*vc->buttons[0]);
    EXPECT_FALSE(vc->comfirt->isEnabled());

    typeNumber("13900139000", false);
    ASSERT_TRUE(d.runUntil([&] { return d.text("PhoneNumberDetailLabel") == "北京运营商乙"; }));
    const std::vector<std::string> own = {"50M|售价9.00元", "1024M|售价30.00元", "|", "|", "|", "|"};
    EXPECT_EQ(slots(), own);
    sim_->releaseHeld();
    settle();
    EXPECT_EQ(d.text("PhoneNumberDetailLabel"), "北京运营商乙");
    EXPECT_EQ(slots(), own);

    // Editing the number drops its plans at once.
    typeNumber("13900139001", false);
    EXPECT_EQ(slots(), empty);
    EXPECT_FALSE(vc->comfirt->isEnabled());
    settle();
    ASSERT_TRUE(d.tap("button1"));
    mark();
    ASSERT_TRUE(d.tap("comfirt"));
    settle();
    auto orders = since("RequestOrder");
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].value("orderDesc"), "13900139001");
    EXPECT_EQ(orders[0].value("orderAmt"), "900");

    // Back from the checkout with the field showing another sign-in's number while the signed-in
    // number is looked up: a confirm looks the field's number up instead of ordering it.
    platform::store::UserDefaults::standard().setObject(std::string("13900139002"), "phoneNumber");
    serviceNav()->popViewController(false);
    settle();
    EXPECT_EQ(d.text("PhoneNumberTextFild"), "13900139002");
    EXPECT_EQ(d.text("PhoneNumberDetailLabel"), "广东运营商甲");
    mark();
    ASSERT_TRUE(d.tap("comfirt"));
    settle();
    EXPECT_TRUE(since("RequestOrder").empty());
    ASSERT_EQ(since("TradeFlow").size(), 1u);
    EXPECT_EQ(since("TradeFlow")[0].value("mobileNo"), "13900139002");
    EXPECT_EQ(slots(), own);
}

TEST_F(FlowTopUpTest, NumbersAreCheckedLookedUpAndTakenFromTheContacts) {
    auto screen = openFlow();
    ASSERT_TRUE(screen);
    auto& d = driver();
    mark();
    typeNumber("");
    EXPECT_EQ(takeAlert(), L("InputNumber"));
    typeNumber("12345");
    EXPECT_EQ(takeAlert(), L("MobilePhoneNumberIsWrong"));
    EXPECT_TRUE(since("TradeFlow").empty());

    // A number the platform does not serve.
    typeNumber("17012345678");
    ASSERT_EQ(since("TradeFlow").size(), 1u);
    EXPECT_EQ(since("TradeFlow")[0].value("mobileNo"), "17012345678");
    EXPECT_EQ(takeAlert(), "暂不支持该号码");
    EXPECT_EQ(d.text("PhoneNumberTextFild"), "");

    // A contact's number is shown and looked up when the screen appears again.
    Contacts::setPeople({{"无号码", {}}, {"同事", {"+86 139-0013-9000"}}});
    ASSERT_TRUE(d.tap("PeopleBook"));
    settle();
    ASSERT_TRUE(d.tapTitle("无号码"));
    EXPECT_EQ(lastToast(), "请选择正确的手机号码");
    ASSERT_TRUE(picker());
    mark();
    ASSERT_TRUE(d.tapTitle("同事"));
    settle();
    EXPECT_FALSE(picker());
    ASSERT_EQ(since("TradeFlow").size(), 1u);
    EXPECT_EQ(since("TradeFlow")[0].value("mobileNo"), "13900139000");
    EXPECT_EQ(d.text("PhoneNumberTextFild"), "13900139000");
    EXPECT_EQ(screen->mobileNo, "13900139000");
    EXPECT_EQ(screen->saveNumber, "");

    // A cancelled picker: the next appearance looks the signed-in number up again.
    mark();
    ASSERT_TRUE(d.tap("PeopleBook"));
    settle();
    ASSERT_TRUE(d.tap("peoplePickerCancel"));
    settle();
    ASSERT_EQ(since("TradeFlow").size(), 1u);
    EXPECT_EQ(since("TradeFlow")[0].value("mobileNo"), kMerchant);
}

TEST_F(FlowTopUpTest, FailedRepliesLeaveNoHudAndSaySo) {
    auto screen = openFlow();
    ASSERT_TRUE(screen);
    auto& d = driver();
    ASSERT_TRUE(d.tap("button1"));
    // An order refused, or answered without an id, is told; the screen stays.
    for (const char* code : {"9999", "0000"}) {
        answer("RequestOrder", code);
        ASSERT_TRUE(d.tap("comfirt"));
        settle();
        EXPECT_FALSE(hudShown()) << code;
        EXPECT_EQ(takeAlert(), std::string(code) == "0000" ? "服务器返回的数据有误,请稍后重试" : "失败了");
        EXPECT_EQ(d.topViewController(), screen);
    }
    sim_->clearFaults();
    // A lookup that never comes: the HUDs go with the time-out.
    hold("TradeFlow");
    typeNumber("13900139000", false);
    ui_.clock().advance(std::chrono::seconds(60));
    ASSERT_TRUE(d.runUntil([&] { return !hudShown(); }));
    EXPECT_EQ(lastToast(), "请求超时,请稍后重试");
    sim_->releaseHeld();
    sim_->clearFaults();
    settle();
    // An ended session goes back to sign-in.
    expireSessions();
    serviceNav()->popViewController(false);
    serviceNav()->pushViewController(screen, false);
    settle();
    EXPECT_FALSE(hudShown());
    EXPECT_EQ(d.topViewController()->className(), "LoginViewController");
}

}  // namespace
}  // namespace topuptest
