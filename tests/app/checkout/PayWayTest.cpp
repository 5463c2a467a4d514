// The reader-kind chooser: every press reaches the installed receiver with its text and the
// panel, a press without a receiver only records the choice, and each appearance forgets it.
#include <gtest/gtest.h>

#include "app/checkout/PayWayViewController.h"
#include "platform/ui/DoubleClick.h"
#include "platform/ui/Storyboard.h"
#include "tests/app/checkout/PaymentFixture.h"

namespace paytest {
namespace {

using app::PayWayViewController;

TEST_F(PaymentTest, ThePayWayChooserHandsEachPressToItsReceiverAndForgetsOnAppearing) {
    auto host = push(std::make_shared<platform::ui::ViewController>());
    auto chooser = std::dynamic_pointer_cast<PayWayViewController>(
        platform::ui::Storyboard::instantiate("Main", "PayWayViewController"));
    ASSERT_TRUE(chooser);
    host->addChildViewController(chooser);
    host->view()->addSubview(chooser->view());
    chooser->setAppearance(true, false);
    EXPECT_EQ(chooser->title(), "刷卡方式");
    EXPECT_EQ(chooser->payWay(), "");

    // Without a receiver a press only records the choice.
    ASSERT_TRUE(driver().tap("dcBTButton"));
    EXPECT_EQ(chooser->payWay(), PayWayViewController::kDacoriaBluetooth);

    std::vector<std::string> got;
    chooser->getpayWayTypeWithBlock([&](const std::string& way, const std::shared_ptr<platform::ui::View>& panel) {
        got.push_back(way);
        EXPECT_EQ(panel, chooser->view());
    });
    // Deliberate presses, each after the last one's double click.
    for (const char* button : {"itavoBTButton", "itavoBTButton", "dcBTButton", "itavoPlugeButton"}) {
        driver().runFor(platform::ui::doubleClickSettings().interval);
        ASSERT_TRUE(driver().tap(button)) << button;
    }
    EXPECT_EQ(got, (std::vector<std::string>{"itavo蓝牙", "itavo蓝牙", "达科蓝牙", "音频"}));
    EXPECT_EQ(chooser->payWay(), "音频");

    // A receiver installed later replaces the first.
    int second = 0;
    chooser->getpayWayTypeWithBlock([&](const std::string&, const std::shared_ptr<platform::ui::View>&) { ++second; });
    driver().runFor(platform::ui::doubleClickSettings().interval);
    ASSERT_TRUE(driver().tap("dcBTButton"));
    EXPECT_EQ(second, 1);
    EXPECT_EQ(got.size(), 4u);

    chooser->setAppearance(false, false);
    chooser->setAppearance(true, false);
    EXPECT_EQ(chooser->payWay(), "");
}

}  // namespace
}  // namespace paytest
