// A test world for the top-ups: the account area's world (shell, simulator on loopback, reply
// scripting) with the checkout and the top-ups in the storyboard, a person signed in, and the
// simulated address book.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/checkout/CheckoutScenes.h"
#include "app/checkout/OrderViewController.h"
#include "app/services/TopUpScenes.h"
#include "platform/device/Contacts.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/PeoplePickerNavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RadioButton.h"
#include "tests/app/account/AccountFixture.h"

namespace topuptest {

using accounttest::L;
using Json = nlohmann::ordered_json;
namespace ui = platform::ui;
using platform::device::Contacts;
using shelltest::kMerchant;

class TopUpTest : public accounttest::AccountTest {
  protected:
    void SetUp() override {
        app::addSceneRegistrar(app::registerCheckoutScenes);
        app::addSceneRegistrar(app::registerTopUpScenes);
        AccountTest::SetUp();
        Contacts::reset();
        signIn(kMerchant, shelltest::kPassword);
        settle();
    }
    void TearDown() override {
        Contacts::reset();
        AccountTest::TearDown();
    }

    // The service tab's navigation.
    std::shared_ptr<ui::NavigationController> serviceNav() {
        auto tab = app::MarovellTabBarController::getMarovellTabBarController();
        return tab ? std::dynamic_pointer_cast<ui::NavigationController>(tab->viewControllers().at(0)) : nullptr;
    }
    // Opens a top-up as the service home does: from "Main" by its identifier, with the menu
    // entry, pushed without the bottom bar; waits for its first exchanges.
    template <class T>
    std::shared_ptr<T> open(const std::string& identifier, const Json& entry) {
        auto vc = std::dynamic_pointer_cast<T>(ui::Storyboard::instantiate("Main", identifier));
        if (!vc) return nullptr;
        vc->item = entry;
        vc->setHidesBottomBarWhenPushed(true);
        mark();
        serviceNav()->pushViewController(vc, false);
        settle();
        return vc;
    }
    // The message of the alert on screen, closed with its button; empty when none is shown.
    std::string takeAlert() {
        auto a = driver().alert();
        if (!a) return {};
        std::string message = a->message();
        driver().tapAlertButton("确认");
        settle();
        return message;
    }
    bool hudShown() {
        for (const auto& h : driver().huds())
            if (h->isShown()) return true;
        return false;
    }
    std::shared_ptr<ui::PeoplePickerNavigationController> picker() {
        return driver().top<ui::PeoplePickerNavigationController>();
    }
    void setBalance(long long fen) {
        sim_->db().query("UPDATE merchants SET balance = ?1 WHERE mobile = ?2", {std::to_string(fen), kMerchant});
    }
    // Holds the replies to `operation` until releaseHeld().
    void hold(const std::string& operation) {
        sim::SimFaults f = sim::SimFaults::delayed(std::chrono::hours(1));
        f.onlyFor = operation;
        sim_->setFaults(f);
    }
    // The log holds no session token.
    void expectCleanLog() {
        std::string token = app::UserBaseData::current()->token().value_or("");
        ASSERT_FALSE(token.empty());
        for (const auto& line : log_.lines()) EXPECT_EQ(line.find(token), std::string::npos) << line;
    }
};

}  // namespace topuptest
