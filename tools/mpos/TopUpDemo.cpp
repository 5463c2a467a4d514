/*
 * Walks the phone top-up and the mobile-data top-up of the service tab up to the checkout. For the
 * run the simulated contacts hold three people, and they are reset when the demo ends. Each screen
 * is opened straight from the storyboard with the menu entry the service home would give it. A
 * colleague's number is then picked from the contacts and an amount or plan chosen, and the
 * order's fields are printed once the checkout holds it. Both top-ups run only after sign-in
 * passes, and each pops back to the service tab's root so the next starts from there.
 */
#include "TopUpDemo.h"

#include <memory>

#include "DemoWalk.h"
#include "app/checkout/OrderViewController.h"
#include "app/services/FlowRechargeViewController.h"
#include "app/services/PhoneRechargeViewController.h"
#include "platform/device/Contacts.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PeoplePickerNavigationController.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/testing/UiDriver.h"
#include "sim/platform/PlatformData.h"

namespace mpos {

namespace {

namespace ui = platform::ui;
using Driver = ui::testing::UiDriver;

// The service screens live on the first tab's navigation.
std::shared_ptr<ui::NavigationController> serviceNav() { return tabNavigation(0); }

// Opens a top-up as the service home does: from "Main" by its identifier, with its menu entry.
template <class T>
std::shared_ptr<T> open(DemoWalk& w, const std::string& identifier, const nlohmann::ordered_json& entry) {
    auto vc = std::dynamic_pointer_cast<T>(ui::Storyboard::instantiate("Main", identifier));
    auto nav = serviceNav();
    // Returns null without pushing when the scene is missing, is not a T, or there is no
    // navigation.
    if (!vc || !nav) return nullptr;
    // The menu entry is assigned before the push, so the screen has it when it appears.
    vc->item = entry;
    vc->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(vc, false);
    w.settled();
    return vc;
}

// Prints the order the checkout was handed.
bool reachedCheckout(std::ostream& out, Driver& d) {
    auto checkout = d.top<app::OrderViewController>();
    // A missing checkout or order gives false. Fields the order lacks print as empty.
    auto order = checkout ? checkout->orderData() : nullptr;
    if (!order) return false;
    out << "   order " << order->orderId().value_or("") << ": " << order->orderAmt().value_or("") << " fen for "
        << order->orderAccount().value_or("") << ", merchant " << order->merchantId().value_or("") << ", pay type "
        << order->orderPayType() << "\n";
    return true;
}

// Opens the contacts from `button` and picks `person`.
bool pickContact(DemoWalk& w, Driver& d, const std::string& button, const std::string& person,
                 const std::string& shot) {
    d.tap(button);
    w.settled();
    // The tap must bring up the picker, and picking the person must close it again.
    if (!d.top<ui::PeoplePickerNavigationController>()) return false;
    // An empty shot name skips the picture.
    if (!shot.empty()) w.shot(shot);
    d.tapTitle(person);
    w.settled();
    return !d.top<ui::PeoplePickerNavigationController>();
}

void phoneTopUp(std::ostream& out, DemoWalk& w, Driver& d) {
    auto screen = open<app::PhoneRechargeViewController>(
        w, "PhoneRechargeViewController",
        {{"image", "serve_phone"}, {"title", "手机充值"}, {"announce", ""}, {"channelID", "0006"}});
    if (!w.step("phone top-up opened", screen != nullptr)) return;
    w.step("a colleague's number picked from the contacts",
           pickContact(w, d, "addressBookButton", "同事", "topup-contacts.png") &&
               screen->phoneNumberTextField->text() == "13900139000");
    d.tap("payAmountButton");
    w.shot("topup-phone-amounts.png");
    // Row 1 of component 0 is the choice this step names 100 yuan.
    screen->pickerViewA->selectRowByUser(1, 0);
    // The confirm button being enabled is taken as the amount being accepted. The label text is
    // shown in the step.
    w.step("100 yuan chosen (" + d.text("payLabel") + ")", screen->comfirtbtn->isEnabled());
    w.shot("topup-phone.png");
    d.tap("comfirtbtn");
    w.settled();
    w.step("phone top-up ordered by card and handed to the checkout", reachedCheckout(out, d));
    w.shot("topup-phone-checkout.png");
    serviceNav()->popToRootViewController(false);
    w.settled();
}

void dataTopUp(std::ostream& out, DemoWalk& w, Driver& d) {
    auto screen = open<app::FlowRechargeViewController>(
        w, "FlowRechargeID",
        {{"image", "serve_traffic"}, {"title", "流量充值"}, {"announce", ""}, {"channelID", "0007"}});
    // A non-empty plan list means plans were loaded for the signed-in number before any contact is
    // picked.
    if (!w.step("data top-up opened, plans of the signed-in number listed", screen && !screen->_arrayDate.empty()))
        return;
    w.step("the colleague's number picked and looked up",
           pickContact(w, d, "PeopleBook", "同事", "") && d.text("PhoneNumberTextFild") == "13900139000");
    // This picks the second plan, whose labels are printed next.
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
    DemoApp demo(outDir, DemoClock::own);
    // The three contacts are one with a mobile number, one with a landline and one with no number.
    platform::device::Contacts::setPeople(
        {{"同事", {"+86 139-0013-9000"}}, {"家里", {"010 8888 6666"}}, {"没有号码的人", {}}});
    // The demo app runs this reset when it ends, so later demos see the default contacts.
    demo.atEnd([] { platform::device::Contacts::reset(); });
    auto& d = demo.driver();
    DemoWalk w(out, outDir, d, {.screen = "top-up screen", .linger = std::chrono::seconds(3)});

    enterSeedMerchant(d);
    w.settled();
    // Two presented controllers count as signed in, the same test the smoke road uses.
    if (w.step("signed in for the top-ups", d.presentedChain().size() == 2)) {
        phoneTopUp(out, w, d);
        dataTopUp(out, w, d);
    }
    (void)world;
    return w.ok() ? 0 : 1;
}

}  // namespace mpos
