// The checkout's account payment against the simulated platform: the code request and its
// countdown, the local checks, the payment with its password block, the cart's notice and the
// return to the root; refusals, a time-out and an ended session; one payment however often
// the person presses.
#include <gtest/gtest.h>

#include "platform/log/Capture.h"
#include "platform/store/Bundle.h"
#include "platform/ui/ProgressHUD.h"
#include "tests/app/checkout/CheckoutFixture.h"

namespace checkouttest {
namespace {

using namespace std::chrono_literals;
using platform::store::localizedString;

class AccountPayTest : public CheckoutTest {
  protected:
    std::shared_ptr<platform::ui::Button> codeButton(const std::shared_ptr<app::OrderViewController>& vc) {
        return vc->getCodeBtn;
    }
    // Asks for a code (the platform keeps it for the merchant), types `code`, presses pay and
    // confirms `password` in the prompt.
    void pay(const std::string& code, const std::string& password) {
        auto& d = driver();
        if (d.tap("getCodeBtn")) settle();
        d.clear("codeTextField");
        if (!code.empty()) ASSERT_TRUE(d.type("codeTextField", code));
        ASSERT_TRUE(d.tap("comfirt"));
        settle();
        auto prompt = d.alert();
        ASSERT_TRUE(prompt);
        ASSERT_EQ(prompt->textFields().size(), 1u);
        if (!password.empty()) ASSERT_TRUE(d.type(prompt->textFields().front(), password));
        ASSERT_TRUE(prompt->tapAction("确定"));
    }
};

TEST_F(AccountPayTest, TheCodeButtonCountsDownAndRestartsOnASecondRequest) {
    auto& d = driver();
    auto vc = open(newOrder("1234", 2), std::nullopt);
    auto button = codeButton(vc);
    ASSERT_TRUE(d.tap("getCodeBtn"));
    settle();
    auto asked = requests("GetMobileMac");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].value("mobileNo"), shelltest::kMerchant);
    EXPECT_EQ(asked[0].value("appType"), "MezraAcctPay");
    EXPECT_EQ(d.toasts().back(), localizedString("VerificationCodeSentSuccessfully"));

    const std::string format = localizedString("ToResendToSecond");
    d.runFor(1s);
    EXPECT_EQ(button->currentTitle(), app::CodeCountdown::formatCount(format, 59));
    EXPECT_FALSE(button->isEnabled());
    d.runFor(59s);
    EXPECT_EQ(button->currentTitle(), app::CodeCountdown::formatCount(format, 0));
    EXPECT_FALSE(button->isEnabled());
    d.runFor(1s);
    EXPECT_EQ(button->currentTitle(), localizedString("ToResend"));
    EXPECT_TRUE(button->isEnabled());

    // A second request within a new count (the button is disabled meanwhile; a late event
    // may still bring one) starts again at 60.
    ASSERT_TRUE(d.tap("getCodeBtn"));
    settle();
    d.runFor(10s);
    vc->getMobileMacCode(*button);
    settle();
    d.runFor(1s);
    EXPECT_EQ(button->currentTitle(), app::CodeCountdown::formatCount(format, 59));
    EXPECT_EQ(requests("GetMobileMac").size(), 3u);

    // Gone: the count stops with the screen.
    nav()->popToRootViewController(false);
    settle();
    std::string title = button->currentTitle();
    d.runFor(5s);
    EXPECT_EQ(button->currentTitle(), title);

    // Card and quick-pay orders have no code to ask for.
    for (unsigned payType : {1u, 3u}) {
        auto other = open(newOrder("1234", payType), std::nullopt);
        other->getMobileMacCode(*other->getCodeBtn);
        settle();
        EXPECT_EQ(requests("GetMobileMac").size(), 3u);
        nav()->popToRootViewController(false);
        settle();
    }
}

TEST_F(AccountPayTest, TheBalancePaysTheOrderOnceWithTheCodeAndTheTradingPassword) {
    auto& d = driver();
    auto& center = platform::events::NotificationCenter::defaultCenter();
    platform::log::Capture log;
    std::vector<std::string> cartNotices;
    auto token = center.addObserver("ClearShoppingCartNotification", [&](const platform::events::Notification& n) {
        auto text = std::any_cast<std::string>(&n.object);
        cartNotices.push_back(text ? *text : "?");
    });
    long long before = balance();
    auto vc = open(newOrder("1234", 2), std::nullopt);
    ASSERT_TRUE(d.tap("getCodeBtn"));
    settle();

    // Nothing goes without a code or a password.
    ASSERT_TRUE(d.tap("comfirt"));
    settle();
    EXPECT_EQ(alertMessage(), localizedString("VerificationCodeCannotBeEmpty"));
    closeMessage();
    pay(sim::kSmsCode, "");
    settle();
    EXPECT_EQ(alertMessage(), localizedString("PasswordCannotBeEmpty"));
    closeMessage();
    EXPECT_TRUE(requests("MezraAcctPay").empty());

    // The prompt's confirm pressed twice and pay pressed while the payment runs: one payment.
    d.clear("codeTextField");
    ASSERT_TRUE(d.type("codeTextField", sim::kSmsCode));
    ASSERT_TRUE(d.tap("comfirt"));
    settle();
    auto prompt = d.alert();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->title(), "");
    EXPECT_EQ(prompt->message(), localizedString("PleaseEnterTradingPassword"));
    EXPECT_TRUE(prompt->textFields().front()->isSecureTextEntry());
    EXPECT_GE(alertButtonX(prompt, "取消"), 0);
    EXPECT_LT(alertButtonX(prompt, "取消"), alertButtonX(prompt, "确定"));
    ASSERT_TRUE(d.type(prompt->textFields().front(), shelltest::kPassword));
    ASSERT_TRUE(prompt->tapAction("确定"));
    ASSERT_TRUE(prompt->tapAction("确定"));
    ASSERT_EQ(d.huds().size(), 1u);
    EXPECT_EQ(d.huds()[0]->labelText(), "正在交易中，请稍后");
    vc->actionPay(*vc->comfirt);  // under the dimmed HUD only a late event could press it
    EXPECT_FALSE(d.alert());
    settle();

    auto paid = requests("MezraAcctPay");
    ASSERT_EQ(paid.size(), 1u);
    const auto& p = paid[0];
    EXPECT_EQ(p.value("mobileNo"), shelltest::kMerchant);
    EXPECT_EQ(p.value("acctType"), "00");
    EXPECT_EQ(p.value("payType"), "02");
    EXPECT_EQ(p.value("mobileMac"), sim::kSmsCode);
    EXPECT_EQ(p.value("orderId"), vc->orderData()->orderId());
    EXPECT_EQ(p.value("orderAmt"), "1234");
    EXPECT_EQ(p.value("merchantId"), vc->orderData()->merchantId());
    EXPECT_EQ(p.value("productId"), vc->orderData()->productId());
    auto block = sim_->keys().decrypt(sim::SimKeys::kPassword, p.value("password"));
    ASSERT_TRUE(block);
    EXPECT_EQ(sim::readPasswordBlock(*block, p.value("orderId")), shelltest::kPassword);

    // Paid: the cart hears it, the deal is shown, and 2 s later the root.
    EXPECT_EQ(cartNotices, std::vector<std::string>{"1"});
    auto hud = platform::ui::ProgressHUD::HUDForView(vc->view());
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->labelText(), localizedString("SuccessfulDeal"));
    EXPECT_EQ(hud->mode(), platform::ui::HUDMode::Text);  // no spinner on a finished deal
    d.runFor(1900ms);
    EXPECT_EQ(topClass(), "OrderViewController");
    d.runFor(100ms);
    EXPECT_EQ(nav()->viewControllers().size(), 1u);
    EXPECT_EQ(balance(), before - 1234);
    for (const auto& line : log.lines()) EXPECT_EQ(line.find(shelltest::kPassword), std::string::npos) << line;
}

TEST_F(AccountPayTest, RefusalsAndATimeOutReturnToTheRootWithTheReasonAndAnEndedSessionSignsOut) {
    auto& d = driver();
    struct Case {
        const char* password;
        std::optional<sim::SimFaults> fault;
        std::string message;
    } cases[] = {
        {"wrong-one", std::nullopt, "支付密码错误"},
        {shelltest::kPassword, sim::SimFaults::delayed(61s), "请求超时,请稍后重试"},
        {shelltest::kPassword, sim::SimFaults::dropped(), "网络连接失败,请稍后重试"},
    };
    std::shared_ptr<app::OrderData> heldOrder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        auto order = newOrder("1234", 2);
        open(order, std::nullopt);
        if (c.fault) {
            auto fault = *c.fault;
            fault.onlyFor = "MezraAcctPay";
            sim_->setFaults(fault);
        }
        pay(sim::kSmsCode, c.password);
        if (c.fault && c.fault->delay) {
            heldOrder = order;
            ASSERT_TRUE(waitFor([&] { return platformDid(Step::pay, *order->orderId()); }));
            timeOutHeldRequest();
        } else {
            settle();
        }
        sim_->clearFaults();
        settle();
        EXPECT_TRUE(d.huds().empty());
        EXPECT_EQ(nav()->viewControllers().size(), 1u);
        EXPECT_EQ(alertMessage(), c.message);
        closeMessage();
    }
    // The payment whose reply came too late went through at the platform: paying that order
    // again is refused and said, and it was paid once.
    ASSERT_TRUE(heldOrder);
    long long before = balance();
    open(heldOrder, std::nullopt);
    pay(sim::kSmsCode, shelltest::kPassword);
    settle();
    EXPECT_EQ(nav()->viewControllers().size(), 1u);
    EXPECT_EQ(alertMessage(), "订单已支付");
    EXPECT_EQ(balance(), before);
    closeMessage();

    // A refused code request stays on the screen with its reason, the count running on.
    auto vc = open(newOrder("1234", 2), std::nullopt);
    auto refused = sim::SimFaults::dropped();
    refused.onlyFor = "GetMobileMac";
    sim_->setFaults(refused);
    ASSERT_TRUE(d.tap("getCodeBtn"));
    settle();
    sim_->clearFaults();
    EXPECT_EQ(alertMessage(), "网络连接失败,请稍后重试");
    closeMessage();
    EXPECT_EQ(topClass(), "OrderViewController");
    d.runFor(1s);
    EXPECT_FALSE(vc->getCodeBtn->isEnabled());

    // The session ends before the payment: sign-in, nothing left running.
    expireSessions();
    pay(sim::kSmsCode, shelltest::kPassword);
    settle();
    d.runFor(3s);
    EXPECT_EQ(topClass(), "LoginViewController");
    EXPECT_TRUE(d.huds().empty());
    EXPECT_FALSE(platform::RunLoop::main().nextTimerDeadline());
}

TEST_F(AccountPayTest, AnUnreadableReplyIsToldNotLeftBlank) {
    open(newOrder("1234", 2), std::nullopt);
    auto unreadable = sim::SimFaults::replacedBody("not xml");
    unreadable.onlyFor = "MezraAcctPay";
    sim_->setFaults(unreadable);
    pay(sim::kSmsCode, shelltest::kPassword);
    settle();
    sim_->clearFaults();
    EXPECT_EQ(nav()->viewControllers().size(), 1u);
    EXPECT_EQ(alertMessage(), app::kUnreadableReply);
}

}  // namespace
}  // namespace checkouttest
