// A test world for the other ways to pay: the checkout's world (CheckoutFixture.h), with orders
// created for quick pay unless said otherwise, and the few helpers the quick-pay, scan and
// chooser screens' tests add.
#pragma once

#include <memory>
#include <string>

#include "tests/app/checkout/CheckoutFixture.h"

namespace paytest {

class PaymentTest : public checkouttest::CheckoutTest {
  protected:
    // Pushes `vc` on the current tab and lets it settle.
    template <class T>
    std::shared_ptr<T> push(std::shared_ptr<T> vc) {
        nav()->pushViewController(vc, true);
        settle();
        return vc;
    }

    // An order created on the platform as the service screens create it (quick pay unless
    // said otherwise).
    std::shared_ptr<app::OrderData> newOrder(const std::string& fen, unsigned payType = 3) {
        return CheckoutTest::newOrder(fen, payType);
    }
    // An order of the collection by the payer's code, which scan-to-pay pays.
    std::shared_ptr<app::OrderData> scanOrder(const std::string& fen) {
        return CheckoutTest::newOrder(fen, 3, false, "11");
    }

    bool orderPaid(const std::string& orderId) { return platformDid(checkouttest::Step::pay, orderId); }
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
    void closeAlert() { closeMessage(); }
};

}  // namespace paytest
