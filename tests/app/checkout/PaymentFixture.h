// A test world for the other ways to pay: the shell's world (simulated platform, virtual
// clock, sandbox) with the payment scenes, the seeded merchant signed in through the sign-in
// screen, and orders created on the platform as the service screens create them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/checkout/CheckoutScenes.h"
#include "app/shell/MarovellTabBarController.h"
#include "app/shell/Placeholders.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "sim/platform/Credentials.h"
#include "sim/platform/SimKeys.h"
#include "tests/app/shell/ShellFixture.h"

namespace paytest {

class PaymentTest : public shelltest::ShellTest {
  protected:
    void SetUp() override {
        app::addSceneRegistrar(app::registerCheckoutScenes);
        ShellTest::SetUp();
        signIn(shelltest::kMerchant, shelltest::kPassword);
        settle();
        ASSERT_TRUE(tab());
    }

    std::shared_ptr<app::MarovellTabBarController> tab() {
        return app::MarovellTabBarController::getMarovellTabBarController();
    }
    std::shared_ptr<platform::ui::NavigationController> nav() {
        auto t = tab();
        return t ? std::dynamic_pointer_cast<platform::ui::NavigationController>(t->selectedViewController()) : nullptr;
    }
    // Pushes `vc` on the current tab and lets it settle.
    template <class T>
    std::shared_ptr<T> push(std::shared_ptr<T> vc) {
        nav()->pushViewController(vc, true);
        settle();
        return vc;
    }

    // An order created on the platform as the service screens create it.
    std::shared_ptr<app::OrderData> newOrder(const std::string& fen, unsigned payType = 3) {
        auto recorder = std::make_shared<Recorder>();
        app::Request::initWithDelegate(recorder)->applyOrderMobileNo({.mobileNo = shelltest::kMerchant,
                                                                      .merchantId = "0001000001",
                                                                      .productId = "0000000000",
                                                                      .orderAmt = fen,
                                                                      .orderDesc = "手机充值",
                                                                      .payTool = payType == 2 ? "02" : "03"});
        settle();
        EXPECT_EQ(recorder->replies.size(), 1u);
        if (recorder->replies.empty()) return nullptr;
        auto order = std::make_shared<app::OrderData>(recorder->replies.front());
        order->setOrderAccount(shelltest::kMerchant);
        order->setOrderPayType(payType);
        return order;
    }

    // Runs until no exchange is in flight and no work is queued, however often one leads to
    // the other.
    void settle() {
        platform::runMainUntil(
            [] { return platform::HttpClient::inFlight() == 0 && !platform::RunLoop::main().hasReadyWork(); });
        platform::RunLoop::main().drain();
    }

    // The requests of `operation` the platform saw (of its recent ones), oldest first.
    std::vector<sim::Envelope> requests(const std::string& operation) const {
        std::vector<sim::Envelope> out;
        for (auto& e : sim_->exchanges())
            if (e.operation == operation && e.request) out.push_back(*e.request);
        return out;
    }
    bool orderPaid(const std::string& orderId) {
        auto rows = sim_->db().query("SELECT 1 FROM orders WHERE order_id = ?1 AND status = 'paid'", {orderId});
        return rows && !rows->empty();
    }
    // The message of the alert on top, empty when none.
    std::string alertMessage() {
        auto a = driver().alert();
        return a ? a->message() : std::string();
    }
    // Types `text` into the alert's first field and taps `button`.
    void answerAlert(const std::string& text, const std::string& button) {
        auto a = driver().alert();
        ASSERT_TRUE(a);
        ASSERT_FALSE(a->textFields().empty());
        if (!text.empty()) ASSERT_TRUE(driver().type(a->textFields().front(), text));
        ASSERT_TRUE(a->tapAction(button));
        settle();
    }
    // Puts away the alert on top.
    void closeAlert() {
        if (auto a = driver().alert()) a->dismissViewController(false);
    }
    std::string topClass() {
        auto top = driver().topViewController();
        return top ? top->className() : std::string();
    }

    struct Recorder : app::ResponseData {
        void responseWithDict(const nlohmann::ordered_json& dict, app::RequestTypeCode) override {
            replies.push_back(dict);
        }
        std::vector<nlohmann::ordered_json> replies;
    };
};

}  // namespace paytest
