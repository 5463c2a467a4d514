#include "TopUpDemo.h"

#include <filesystem>
#include <memory>

#include "app/checkout/OrderViewController.h"
#include "app/data/UserBaseData.h"
#include "app/gateway/Request.h"
#include "app/services/FlowRechargeViewController.h"
#include "app/services/PhoneRechargeViewController.h"
#include "app/shell/MarovellTabBarController.h"
#include "app/shell/Shell.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "platform/device/Contacts.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PeoplePickerNavigationController.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiDriver.h"
#include "sim/platform/PlatformData.h"

namespace mpos {

namespace {

namespace ui = platform::ui;
using Driver = ui::testing::UiDriver;

class Walk {
  public:
    Walk(std::ostream& out, std::string outDir, Driver& d) : out_(out), dir_(std::move(outDir)), d_(d) {}

    // Waits for the exchanges, lets the toasts go, then draws the screen and checks its texts.
    void shot(const std::string& name) {
        settled();
        d_.runFor(std::chrono::seconds(3));
        std::string path = (std::filesystem::path(dir_) / name).string();
        bool written = d_.screenshot(path);
        auto problems = d_.layoutProblems();
        out_ << "== top-up screen " << d_.topViewController()->className()
             << (written ? " -> " + path : " (not written)") << (problems.empty() ? ", texts clear" : "") << "\n";
        for (auto& p : problems) out_ << "   layout: " << p << "\n";
        ok_ = ok_ && written && problems.empty();
    }
    bool step(const std::string& what, bool done) {
        out_ << "== " << what << ": " << (done ? "ok" : "FAILED") << "\n";
        ok_ = ok_ && done;
        return done;
    }
    void settled() {
        d_.runUntil([] { return platform::HttpClient::inFlight() == 0; });
    }
    bool ok() const { return ok_; }

  private:
    std::ostream& out_;
    std::string dir_;
    Driver& d_;
    bool ok_ = true;
};

std::shared_ptr<ui::NavigationController> serviceNav() {
    auto tab = app::MarovellTabBarController::getMarovellTabBarController();
    return tab ? std::dynamic_pointer_cast<ui::NavigationController>(tab->viewControllers().at(0)) : nullptr;
}

// Opens a top-up as the service home does: from "Main" by its identifier, with its menu entry.
template <class T>
std::shared_ptr<T> open(Walk& w, const std::string& identifier, const nlohmann::ordered_json& entry) {
    auto vc = std::dynamic_pointer_cast<T>(ui::Storyboard::instantiate("Main", identifier));
    auto nav = serviceNav();
    if (!vc || !nav) return nullptr;
    vc->item = entry;
    vc->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(vc, false);
    w.settled();
    return vc;
}

// Prints the order the checkout was handed.
bool reachedCheckout(std::ostream& out, Driver& d) {
    auto checkout = d.top<app::OrderViewController>();
    auto order = checkout ? checkout->orderData() : nullptr;
    if (!order) return false;
    out << "   order " << order->orderId().value_or("") << ": " << order->orderAmt().value_or("") << " fen for "
        << order->orderAccount().value_or("") << ", merchant " << order->merchantId().value_or("") << ", pay type "
        << order->orderPayType() << "\n";
    return true;
}

// Opens the contacts from `button` and picks `person`.
bool pickContact(Walk& w, Driver& d, const std::string& button, const std::string& person, const std::string& shot) {
    d.tap(button);
    w.settled();
    if (!d.top<ui::PeoplePickerNavigationController>()) return false;
    if (!shot.empty()) w.shot(shot);
    d.tapTitle(person);
    w.settled();
    return !d.top<ui::PeoplePickerNavigationController>();
}

void phoneTopUp(std::ostream& out, Walk& w, Driver& d) {
    auto screen = open<app::PhoneRechargeViewController>(
        w, "PhoneRechargeViewController",
        {{"image", "serve_phone"}, {"title", "手机充值"}, {"announce", ""}, {"channelID", "0006"}});
    if (!w.step("phone top-up opened", screen != nullptr)) return;
    w.step("a colleague's number picked from the contacts",
           pickContact(w, d, "addressBookButton", "同事", "topup-contacts.png") &&
               screen->phoneNumberTextField->text() == "13900139000");
    d.tap("payAmountButton");
    w.shot("topup-phone-amounts.png");
    screen->pickerViewA->selectRowByUser(1, 0);
    w.step("100 yuan chosen (" + d.text("payLabel") + ")", screen->comfirtbtn->isEnabled());
    w.shot("topup-phone.png");
    d.tap("comfirtbtn");
    w.settled();
    w.step("phone top-up ordered by card and handed to the checkout", reachedCheckout(out, d));
    w.shot("topup-phone-checkout.png");
    serviceNav()->popToRootViewController(false);
    w.settled();
}

void dataTopUp(std::ostream& out, Walk& w, Driver& d) {
    auto screen = open<app::FlowRechargeViewController>(
        w, "FlowRechargeID",
        {{"image", "serve_traffic"}, {"title", "流量充值"}, {"announce", ""}, {"channelID", "0007"}});
    if (!w.step("data top-up opened, plans of the signed-in number listed", screen && !screen->_arrayDate.empty()))
        return;
    w.step("the colleague's number picked and looked up",
           pickContact(w, d, "PeopleBook", "同事", "") && d.text("PhoneNumberTextFild") == "13900139000");
    d.tap("button2");
    out << "   plan: " << d.text("flowLabelA2") << " " << d.text("flowLabelB2") << ", "
        << d.text("PhoneNumberDetailLabel") << "\n";
    w.shot("topup-data.png");
    d.tap("comfirt");
    w.settled();
    w.step("data plan ordered from the account and handed to the checkout", reachedCheckout(out, d));
    w.shot("topup-data-checkout.png");
    serviceNav()->popToRootViewController(false);
    w.settled();
}

}  // namespace

int runTopUpDemo(std::ostream& out, const std::string& outDir, SimulatedWorld& world) {
    platform::RunLoop::bindMainThread();
    platform::RunLoop::main().clear();
    auto clock = std::make_shared<platform::VirtualClock>();
    platform::ScopedClock scoped(clock);
    auto before = app::UserBaseData::current();
    auto fresh = std::make_shared<app::UserBaseData>();
    fresh->setDevice(before->device());
    app::UserBaseData::setCurrent(fresh);
    std::filesystem::create_directories(outDir);
    platform::device::Contacts::setPeople(
        {{"同事", {"+86 139-0013-9000"}}, {"家里", {"010 8888 6666"}}, {"没有号码的人", {}}});
    app::installShell();
    auto window = app::makeMainWindow();
    Driver d(window);
    Walk w(out, outDir, d);

    d.type("accountTextField", sim::SeedMerchant::kMobile);
    d.type("passwordTextField", sim::SeedMerchant::kPassword);
    d.tap("LogintoButton");
    w.settled();
    if (w.step("signed in for the top-ups", d.presentedChain().size() == 2)) {
        phoneTopUp(out, w, d);
        dataTopUp(out, w, d);
    }
    (void)world;

    window->setRootViewController(nullptr);
    platform::device::Contacts::reset();
    platform::ui::Application::shared().reset();
    platform::ui::Storyboard::reset();
    app::Request::setSessionEndHandler(nullptr);
    platform::runMainUntil([] { return platform::HttpClient::inFlight() == 0; });
    platform::RunLoop::main().clear();
    app::UserBaseData::setCurrent(before);
    return w.ok() ? 0 : 1;
}

}  // namespace mpos
