// The withdrawal: the minimum amount and the fee, the code and its countdown, the order of the
// checks, and the payment password that goes out once, in its block, while the login password
// stays on the device.
#include "AccountFixture.h"

#include "app/account/TakeCashViewController.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TextField.h"

namespace accounttest {
namespace {

using app::TakeCashViewController;

constexpr const char* kCard = sim::SeedMerchant::kWithdrawalCard;

class WithdrawalTest : public AccountTest {
  protected:
    std::shared_ptr<TakeCashViewController> openTakeCash() {
        openAccount();
        mark();
        return push<TakeCashViewController>("takecashVC", [](TakeCashViewController& t) {
            t.cardNumber = kCard;
            t.cardIdx = "1";
        });
    }
    // Types the amount and ends its editing.
    void amount(const std::string& text) {
        fill("amountTextField", text);
        driver().endEditing();
        settle();
    }
    // 500 yuan, the SMS code asked for and typed, and the sign-in password: ready to submit.
    bool fillForm() {
        amount("500");
        if (!driver().tap("getCodeButton")) return false;
        fill("passwordTextField", "loginSecret9");
        fill("mobileMacTextField", sim::kSmsCode);
        driver().endEditing();
        settle();
        return true;
    }
    // The filled form submitted with the trading password while the platform holds the
    // withdrawal's answer: true once the withdrawal has reached it.
    bool submitHeld() {
        sim::SimFaults held = sim::SimFaults::delayed(std::chrono::hours(1));
        held.onlyFor = "MezraCash";
        sim_->setFaults(held);
        if (!driver().tap("takeCashButton")) return false;
        driver().type("tradePwdField", kPassword);
        if (!driver().tap("tradePwdPay")) return false;
        return driver().runUntil([&] { return sim_->heldReplies() == 1; });
    }
};

TEST_F(WithdrawalTest, AmountsUnderTenYuanAreRefusedAndLargerOnesAskForTheFee) {
    auto screen = openTakeCash();
    ASSERT_TRUE(screen);
    auto& d = driver();
    EXPECT_EQ(since("MezraAcctEnquiry").at(0).value("acctType"), "00");
    EXPECT_EQ(since("UserInfoQuery").size(), 1u);
    EXPECT_EQ(since("GetUserHeadPic").size(), 1u);
    EXPECT_EQ(screen->NameLabel->text(), sim::SeedMerchant::kName);
    EXPECT_EQ(screen->CanCashBalancesLabel->text(), "可提现余额: 1000.00元");
    EXPECT_EQ(screen->amountTextField->placeholder(), "本次最多可转1000.00");
    EXPECT_EQ(screen->newCardNumber, "3446");
    EXPECT_FALSE(screen->takeCashButton->isEnabled());
    EXPECT_TRUE(d.layoutProblems().empty()) << d.layoutProblems().front();

    mark();
    for (const char* low : {"9", "9.99", "abc", ""}) {
        amount(low);
        EXPECT_EQ(d.text("amountTextField"), "") << low;
        ASSERT_TRUE(d.alert()) << low;
        EXPECT_EQ(d.alert()->message(), "提现不能少于10元");
        d.tapAlertButton("确认");
    }
    EXPECT_TRUE(since("GetFeerate").empty());

    amount("10");
    auto fee = since("GetFeerate");
    ASSERT_EQ(fee.size(), 1u);
    EXPECT_EQ(fee[0].value("money"), "1000");
    EXPECT_EQ(fee[0].value("versionStatus"), "1");
    EXPECT_EQ(fee[0].value("tradeDelay"), "1");
    EXPECT_EQ(fee[0].value("mobileNo"), kMerchant);
    EXPECT_EQ(screen->cashForTack->text(), "0.00元");
    amount("10.5");
    EXPECT_EQ(since("GetFeerate").back().value("money"), "1050");

    answer("GetFeerate", "0000", {{"counterFee", 150}});
    amount("200");
    EXPECT_EQ(screen->cashForTack->text(), "1.50元");
    // A fee query that fails shows why, never a fee of nothing.
    answer("GetFeerate", "9008");
    amount("300");
    EXPECT_EQ(screen->cashForTack->text(), "");
    EXPECT_EQ(lastToast(), "失败了");
    // One that never comes: the time-out's words after 60 s, no fee.
    sim::SimFaults late = sim::SimFaults::delayed(std::chrono::seconds(90));
    late.onlyFor = "GetFeerate";
    sim_->setFaults(late);
    fill("amountTextField", "400");
    d.endEditing();
    ui_.clock().advance(std::chrono::seconds(60));
    ASSERT_TRUE(d.runUntil([&] { return lastToast() == "请求超时,请稍后重试"; }));
    EXPECT_EQ(screen->cashForTack->text(), "");
    sim_->releaseHeld();
    settle();
}

TEST_F(WithdrawalTest, TheCodeNeedsAnAmountAndTheChecksComeInOrder) {
    auto screen = openTakeCash();
    ASSERT_TRUE(screen);
    auto& d = driver();
    mark();
    ASSERT_TRUE(d.tap("getCodeButton"));
    EXPECT_EQ(lastToast(), "提款金额不正确");
    settle();
    EXPECT_TRUE(since("GetMobileMac").empty());

    amount("500");
    ASSERT_TRUE(d.tap("getCodeButton"));
    settle();
    ASSERT_EQ(since("GetMobileMac").size(), 1u);
    EXPECT_EQ(since("GetMobileMac")[0].value("appType"), "MezraAcctPay");
    EXPECT_TRUE(screen->takeCashButton->isEnabled());
    d.runFor(std::chrono::seconds(1));
    EXPECT_EQ(screen->second(), 59);

    struct Case {
        const char* amount;
        const char* password;
        const char* code;
        std::string toast;
    } cases[] = {
        {"", "pw", "123456", L("TakeCashAmount")}, {"10.5", "pw", "123456", L("AmountMustBeInteger")},
        {"500", "", "", L("InputLoginPassward")},  {"500", "pw", "", L("InputCode")},
        {"1234567", "pw", "123456", L("Highest")},
    };
    for (const auto& c : cases) {
        fill("amountTextField", c.amount);
        fill("passwordTextField", c.password);
        fill("mobileMacTextField", c.code);
        d.endEditing();
        settle();
        if (d.alert()) d.tapAlertButton("确认");
        ASSERT_TRUE(d.tap("takeCashButton"));
        EXPECT_EQ(lastToast(), c.toast) << c.amount;
        EXPECT_FALSE(d.find("tradePwdPay"));
    }
}

TEST_F(WithdrawalTest, ThePaymentPasswordGoesOutOnceAndTheLoginPasswordNever) {
    auto screen = openTakeCash();
    ASSERT_TRUE(screen);
    auto& d = driver();
    ASSERT_TRUE(fillForm());

    // Cancel sends nothing.
    mark();
    ASSERT_TRUE(d.tap("takeCashButton"));
    EXPECT_EQ(d.text("amountMoney"), "500元");
    ASSERT_TRUE(d.tap("tradePwdCancel"));
    EXPECT_FALSE(d.find("tradePwdPay"));
    settle();
    EXPECT_TRUE(since("MezraCash").empty());

    ASSERT_TRUE(d.tap("takeCashButton"));
    d.type("tradePwdField", kPassword);
    ASSERT_TRUE(d.tap("tradePwdPay"));
    EXPECT_FALSE(d.tap("tradePwdPay"));     // gone with the first tap
    EXPECT_FALSE(d.tap("takeCashButton"));  // and the form covered while the withdrawal is on its way
    EXPECT_FALSE(d.find("tradePwdPay"));
    settle();
    auto cash = since("MezraCash");
    ASSERT_EQ(cash.size(), 1u);
    EXPECT_EQ(cash[0].value("cashAmt"), "50000");
    EXPECT_EQ(cash[0].value("password").size(), 256u);
    EXPECT_EQ(cash[0].value("mobileMac"), sim::kSmsCode);
    EXPECT_EQ(cash[0].value("cashType"), "1");
    EXPECT_EQ(cash[0].value("cardTag"), "3446");
    EXPECT_EQ(cash[0].value("cardIdx"), "1");
    EXPECT_EQ(cash[0].value("encodeType"), "userpassword");
    // The simulator took the block for the typed password: the withdrawal went through.
    EXPECT_EQ(lastToast(), L("TakeCashComplete"));
    auto balance = sim_->db().query("SELECT cash_balance FROM merchants WHERE mobile = ?1", {kMerchant});
    EXPECT_EQ(balance->front()[0].value_or(""), "50000");
    for (const auto& e : sim_->exchanges()) EXPECT_EQ(e.requestXml.find("loginSecret9"), std::string::npos);
    for (const auto& line : log_.lines()) {
        EXPECT_EQ(line.find(kCard), std::string::npos) << line;
        EXPECT_EQ(line.find(cash[0].value("password")), std::string::npos) << line;
    }

    d.runFor(std::chrono::milliseconds(490));
    EXPECT_EQ(d.topViewController(), screen);
    d.runFor(std::chrono::milliseconds(10));
    EXPECT_EQ(d.topViewController()->className(), "MyAccountViewController");
}

// An amount typed and submitted without leaving its field is checked all the same; the payment
// password leaves the overlay's field once used or put away.
TEST_F(WithdrawalTest, SubmittingChecksTheAmountAgainAndThePasswordFieldIsCleared) {
    auto screen = openTakeCash();
    ASSERT_TRUE(screen);
    auto& d = driver();
    ASSERT_TRUE(fillForm());
    mark();
    const struct {
        const char* amount;
        std::string toast;
        const char* message;  // a message box instead
    } cases[] = {
        {"+500", L("AmountMustBeInteger"), ""},
        {"-50000", L("AmountMustBeInteger"), ""},
        {"9", "", "提现不能少于10元"},
        {"0009", "", "提现不能少于10元"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        fill("amountTextField", c.amount);
        std::size_t toasts = d.toasts().size();
        ASSERT_TRUE(d.tap("takeCashButton"));
        if (!c.toast.empty()) EXPECT_EQ(lastToast(), c.toast);
        if (c.toast.empty()) EXPECT_EQ(d.toasts().size(), toasts);
        EXPECT_EQ(d.alert() ? d.alert()->message() : "", c.message);
        if (d.alert()) d.alert()->dismissViewController(false);
        EXPECT_FALSE(d.find("tradePwdPay"));
    }
    settle();
    EXPECT_TRUE(since("MezraCash").empty());

    amount("500");
    ASSERT_TRUE(d.tap("takeCashButton"));
    auto overlay = screen->pwdView;
    ASSERT_TRUE(overlay);
    overlay->inputView->setText(kPassword);
    ASSERT_TRUE(d.tap("tradePwdCancel"));
    EXPECT_EQ(overlay->inputView->text(), "");
    ASSERT_TRUE(d.tap("takeCashButton"));
    overlay = screen->pwdView;
    d.type("tradePwdField", kPassword);
    ASSERT_TRUE(d.tap("tradePwdPay"));
    EXPECT_EQ(overlay->inputView->text(), "");
    EXPECT_FALSE(screen->pwdView);
    settle();
    auto cash = since("MezraCash");
    ASSERT_EQ(cash.size(), 1u);
    EXPECT_EQ(cash[0].value("cashAmt"), "50000");
}

// A refusal leaves the form as it was. A reply that cannot be read says so, and since the
// withdrawal may have gone through, the form sends again only once a balance asked for after it
// has come.
TEST_F(WithdrawalTest, AnUnreadableReplyIsToldAndTheFormSendsAgainOnceTheBalanceIsKnown) {
    auto screen = openTakeCash();
    ASSERT_TRUE(screen);
    auto& d = driver();
    ASSERT_TRUE(fillForm());
    auto withdraw = [&](const std::string& password) {
        ASSERT_TRUE(d.tap("takeCashButton"));
        d.type("tradePwdField", password);
        ASSERT_TRUE(d.tap("tradePwdPay"));
        settle();
    };
    mark();
    withdraw("wrong-one");
    EXPECT_EQ(lastToast(), "支付密码错误");
    EXPECT_TRUE(since("MezraAcctEnquiry").empty());
    ASSERT_TRUE(d.tap("takeCashButton"));
    ASSERT_TRUE(d.tap("tradePwdCancel"));

    // Every reply unreadable: the withdrawal goes through unseen, and so does the balance.
    sim_->setFaults(sim::SimFaults::replacedBody("not xml"));
    withdraw(kPassword);
    EXPECT_EQ(lastToast(), app::kUnreadableReply);
    EXPECT_EQ(since("MezraCash").size(), 2u);
    EXPECT_EQ(since("MezraAcctEnquiry").size(), 1u);
    EXPECT_EQ(screen->CanCashBalancesLabel->text(), "可提现余额: 1000.00元");
    // Submit asks again and opens nothing.
    ASSERT_TRUE(d.tap("takeCashButton"));
    EXPECT_FALSE(d.find("tradePwdPay"));
    settle();
    EXPECT_EQ(since("MezraAcctEnquiry").size(), 2u);

    sim_->clearFaults();
    ASSERT_TRUE(d.tap("takeCashButton"));
    EXPECT_FALSE(d.find("tradePwdPay"));
    settle();
    EXPECT_EQ(since("MezraAcctEnquiry").size(), 3u);
    EXPECT_EQ(screen->CanCashBalancesLabel->text(), "可提现余额: 500.00元");
    EXPECT_EQ(since("MezraCash").size(), 2u);
    ASSERT_TRUE(d.tap("takeCashButton"));
    EXPECT_TRUE(d.find("tradePwdPay"));
}

// While a withdrawal is unanswered a HUD covers the tabs and no withdrawal screen sends another,
// not even one opened anew. When it ends without a readable answer, a screen whose balance was
// asked for before that shows a balance asked for afterwards before it sends.
TEST_F(WithdrawalTest, AWithdrawalOnItsWayIsShownAndNoOtherGoesOutMeanwhile) {
    auto first = openTakeCash();
    ASSERT_TRUE(first);
    auto& d = driver();
    ASSERT_TRUE(fillForm());
    mark();
    ASSERT_TRUE(submitHeld());
    auto submitting = [&] {
        for (const auto& h : d.huds())
            if (h->isShown() && h->labelText() == L("IsSubmitRequest")) return true;
        return false;
    };
    EXPECT_TRUE(submitting());
    EXPECT_FALSE(d.tap("takeCashButton"));

    // A withdrawal screen opened anew meanwhile, its form filled: nothing goes out from it.
    auto again = std::dynamic_pointer_cast<TakeCashViewController>(ui::Storyboard::instantiate("Main", "takecashVC"));
    ASSERT_TRUE(again);
    again->cardNumber = kCard;
    again->cardIdx = "1";
    accountNav()->pushViewController(again, false);
    ASSERT_TRUE(d.runUntil([&] { return !again->CanCashBalancesLabel->text().empty(); }));
    again->amountTextField->setText("500");
    again->passwordTextField->setText("loginSecret9");
    again->mobileMacTextField->setText(sim::kSmsCode);
    again->takeCashAct();
    EXPECT_EQ(lastToast(), "上笔提现尚未完成,请稍候");
    EXPECT_FALSE(again->pwdView);
    again->tradePwdfinish(kPassword);
    EXPECT_EQ(lastToast(), "上笔提现尚未完成,请稍候");

    // No answer within the time-out: whether the money left is unknown (here it has).
    ui_.clock().advance(std::chrono::seconds(60));
    ASSERT_TRUE(d.runUntil([&] { return lastToast() == "请求超时,请稍后重试"; }));
    EXPECT_FALSE(submitting());
    sim_->releaseHeld();
    sim_->clearFaults();
    ASSERT_TRUE(d.runUntil([&] { return since("MezraCash").size() == 1; }));
    settle();
    // The screen on top asked for its balance before that: it asks again before it sends.
    mark();
    again->takeCashAct();
    EXPECT_EQ(lastToast(), "上笔提现结果未知,正在查询账户余额,请稍候");
    EXPECT_FALSE(again->pwdView);
    settle();
    EXPECT_EQ(since("MezraAcctEnquiry").size(), 1u);
    EXPECT_EQ(again->CanCashBalancesLabel->text(), "可提现余额: 500.00元");
    again->takeCashAct();
    EXPECT_TRUE(again->pwdView);
    EXPECT_TRUE(since("MezraCash").empty());
}

// A screen opened after a withdrawal that got no readable answer knows the balance only once
// its own enquiry has answered: while that enquiry fails, nothing goes out from it.
TEST_F(WithdrawalTest, AScreenOpenedAfterAnUnknownOutcomeSendsNothingBeforeItsOwnBalanceHasCome) {
    auto first = openTakeCash();
    ASSERT_TRUE(first);
    auto& d = driver();
    ASSERT_TRUE(fillForm());
    // The withdrawal gets no answer within the time-out, and is booked afterwards.
    ASSERT_TRUE(submitHeld());
    ui_.clock().advance(std::chrono::seconds(60));
    ASSERT_TRUE(d.runUntil([&] { return lastToast() == "请求超时,请稍后重试"; }));
    sim_->releaseHeld();
    sim_->clearFaults();
    settle();
    accountNav()->popViewController(false);
    settle();

    // A new screen whose balance enquiry is refused.
    answer("MezraAcctEnquiry", "9999");
    auto second = push<TakeCashViewController>("takecashVC", [](TakeCashViewController& t) {
        t.cardNumber = kCard;
        t.cardIdx = "1";
    });
    ASSERT_TRUE(second);
    settle();
    EXPECT_EQ(second->CanCashBalancesLabel->text(), "");
    ASSERT_TRUE(fillForm());
    mark();
    for (int tap = 0; tap < 2; ++tap) {
        ASSERT_TRUE(d.tap("takeCashButton"));
        EXPECT_FALSE(d.find("tradePwdPay"));
        EXPECT_EQ(lastToast(), "上笔提现结果未知,正在查询账户余额,请稍候");
        settle();
        EXPECT_EQ(lastToast(), "失败了");
    }
    EXPECT_EQ(since("MezraAcctEnquiry").size(), 2u);

    // Its balance comes: the form opens the password overlay.
    sim_->clearFaults();
    ASSERT_TRUE(d.tap("takeCashButton"));
    EXPECT_FALSE(d.find("tradePwdPay"));
    settle();
    EXPECT_EQ(second->CanCashBalancesLabel->text(), "可提现余额: 500.00元");
    ASSERT_TRUE(d.tap("takeCashButton"));
    EXPECT_TRUE(d.find("tradePwdPay"));
    EXPECT_TRUE(since("MezraCash").empty());
}

}  // namespace
}  // namespace accounttest
