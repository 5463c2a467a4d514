/*
 * Drives the application through the smoke road with a UI driver on the demo's own clock. It signs
 * in as the seeded merchant, binds the emulated Dacoria reader by its name, and pays a 12.34 yuan
 * recharge by card on it. Each stage is a DemoWalk step whose result is recorded, and the payment
 * stages run only when sign-in, binding and the recharge order all passed. Two checks use the
 * reader's own trace, for the amount sent to the card, and the platform simulator's exchanges, for
 * the card record. At the end the reader is disconnected and given back its default card, so later
 * demos on the same world start alike.
 */
#include "SmokeDemo.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "DemoWalk.h"
#include "app/account/MyCreditCardMachineViewController.h"
#include "app/checkout/BankCarCheckViewController.h"
#include "app/checkout/HandSignViewController.h"
#include "app/checkout/OrderReceiptViewController.h"
#include "app/checkout/OrderViewController.h"
#include "app/data/UserBaseData.h"
#include "app/services/PaywayView.h"
#include "app/services/RechargeViewController.h"
#include "app/shell/MarovellTabBarController.h"
#include "platform/core/TestLoop.h"
#include "platform/text/Hex.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/DoubleClick.h"
#include "platform/ui/DrawingView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/testing/UiDriver.h"
#include "readers/DCBlueToothManager.h"
#include "readers/PosManager.h"
#include "sim/platform/PlatformData.h"

namespace mpos {

namespace {

namespace ui = platform::ui;
using Driver = ui::testing::UiDriver;
using namespace std::chrono_literals;

// A chip card the platform has not verified yet (its number passes the check digit).
constexpr const char* kCard = "6222021234567890128";

// Runs the main loop until `done` holds, for two minutes of the part's clock at most.
bool waitFor(Driver& d, const std::function<bool()>& done) {
    platform::RunLimits limits;
    limits.virtualLimit = 120s;
    // Returns true only when `done` held within 120 s of virtual time.
    return d.runUntil(done, limits);
}

std::shared_ptr<ui::NavigationController> tabNav(std::size_t i) { return tabNavigation(i); }

std::shared_ptr<ui::AlertController> pinPrompt(Driver& d) {
    auto a = d.alert();
    // The PIN prompt is recognised by its title, so any other alert gives null.
    return a && a->title() == "请输入银行卡密码" ? a : nullptr;
}

bool bindReader(DemoWalk& w, Driver& d, const std::string& serial) {
    // This selects the third tab (index 2) and opens the reader list on that tab's navigation.
    app::MarovellTabBarController::getMarovellTabBarController()->setSelectedIndex(2);
    auto list = ui::Storyboard::instantiate("Main", "MyCreditCardMachineVC");
    if (!list) return false;
    tabNav(2)->pushViewController(list, false);
    w.settled();
    if (!d.tapTitle("添加")) return false;
    d.type("serialField", serial);
    // The serial typed into the add dialog is confirmed with its bind button.
    d.tapAlertButton("绑定");
    w.settled();
    w.shot("01-reader-bound.png");
    // Popping back lets the recharge start from a tab root.
    tabNav(2)->popToRootViewController(false);
    return true;
}

std::shared_ptr<app::OrderViewController> recharge(DemoWalk& w, Driver& d) {
    app::MarovellTabBarController::getMarovellTabBarController()->setSelectedIndex(0);
    // The cast gives null when the scene is not a recharge screen, which fails the step.
    auto form = std::dynamic_pointer_cast<app::RechargeViewController>(
        ui::Storyboard::instantiate("Main", "RechargeViewController"));
    if (!form) return nullptr;
    form->setIsRechargeViewController(true);
    tabNav(0)->pushViewController(form, false);
    w.settled();
    // Each wait lasts the screen's own delay, so the next tap lands after the previous change has
    // finished.
    d.runFor(app::RechargeViewController::kKeyboardDelay);
    d.tap("paywayBtn");
    d.runFor(app::PaywayView::kSlide);
    d.tap("payway1001");
    d.runFor(app::PaywayView::kRemoveAfterChoice);
    d.tap("dcBTButton");
    // Clearing first makes the amount exactly 12.34 rather than appended to a default.
    d.clear("finalPrice");
    d.type("finalPrice", "12.34");
    d.endEditing();
    w.shot("02-recharge.png");
    // 确认 lies where 达科蓝牙 was: a click on it at once would be the rest of the choice's
    // double click. The merchant confirms after typing the amount.
    d.runFor(ui::doubleClickSettings().interval);
    d.tap("comfirt");
    w.settled();
    // Null when the order did not reach the checkout.
    return d.top<app::OrderViewController>();
}

}  // namespace

int runSmokeDemo(std::ostream& out, const std::string& outDir, SimulatedWorld& world) {
    DemoApp demo(outDir, DemoClock::own);
    auto reader = world.dacoriaReader();
    const std::string bound = reader->name().value_or("");
    // The card's track data begins with kCard, so the reader holds the card number the demo
    // expects. The trace is cleared so that only this run's frames are searched.
    reader->setCard({sim::dacoria::Card::Kind::chip, kCard, "2612", "001", std::string(kCard) + "D26122011234500000"});
    reader->clearTrace();
    auto& d = demo.driver();
    DemoWalk w(out, outDir, d, {});
    out << "== smoke road: sign-in, reader " << bound << " bound, a recharge of 12.34 yuan by card on it\n";

    enterSeedMerchant(d);
    w.settled();
    demo.session()->setLon(116.40741f);
    demo.session()->setLat(39.90421f);
    std::shared_ptr<app::OrderViewController> checkout;
    // The steps short-circuit: binding runs only after sign-in, and the recharge only after
    // binding. `checkout` is assigned inside the condition.
    if (w.step("signed in", d.presentedChain().size() == 2) && w.step("reader bound", bindReader(w, d, bound)) &&
        w.step("recharge ordered for the Dacoria reader", (checkout = recharge(w, d)) != nullptr)) {
        // An alert over the checkout is dismissed so the confirm tap reaches the checkout itself.
        if (auto a = d.alert()) a->dismissViewController(false);
        w.settled();
        d.tap("comfirt");
        // A card the platform has not seen is verified first; one it knows goes to the PIN.
        bool read =
            waitFor(d, [&] { return d.top<app::BankCarCheckViewController>() != nullptr || pinPrompt(d) != nullptr; });
        auto trace = reader->trace();
        auto process = std::find_if(trace.begin(), trace.end(), [](const auto& e) { return e.code == 0x1C05; });
        std::string hex = process != trace.end() ? platform::text::toHex(process->frame) : "";
        // The 12 hex digits after the 6-character tag-and-length are read. For example, 12.34 yuan
        // is 1234 fen, which must appear as "000000001234".
        auto at = hex.find("9F0206");
        w.step("chip card read on " + bound + ", the reader's amount 9F02 = " +
                   (at == std::string::npos ? std::string("?") : hex.substr(at + 6, 12)),
               read && at != std::string::npos && hex.substr(at + 6, 12) == "000000001234");
        // Only a card the platform has not verified shows the card-holder form, which is filled
        // with the seeded merchant's details.
        if (d.top<app::BankCarCheckViewController>()) {
            w.shot("03-card-holder.png");
            d.type("name", sim::SeedMerchant::kName);
            d.type("idcard", sim::SeedMerchant::kCertPid);
            d.type("phone", sim::SeedMerchant::kMobile);
            d.tap("comfirt");
        }
        if (w.step("card checked, PIN asked for", waitFor(d, [&] { return pinPrompt(d) != nullptr; }))) {
            w.shot("03-pin.png");
            auto prompt = pinPrompt(d);
            d.type(prompt->textFields().front(), sim::SeedMerchant::kCardPin);
            prompt->tapAction("确定");
            w.settled();
        }
        auto pad = checkout->handSignViewController();
        // The pad is fetched again inside the predicate, because the checkout may create it only
        // after the PIN.
        if (w.step("signature pad", waitFor(d, [&] {
                       pad = checkout->handSignViewController();
                       return pad && pad->isShow();
                   }))) {
            d.drawStroke(pad->drawingView, {{40, 60}, {160, 120}, {300, 50}, {420, 140}});
            d.tap(pad->view()->viewNamed("confirmBtn"));
            w.settled();
        }
        bool paid = waitFor(d, [&] { return d.top<app::OrderReceiptViewController>() != nullptr; });
        std::string record;
        // Each matching request overwrites `record`, so the last MezraCardPay's cardInfo is the
        // one checked.
        for (const auto& e : world.platform().exchanges())
            if (e.operation == "MezraCardPay" && e.request) record = e.request->value("cardInfo");
        // cardInfo is hex, so half its length is the byte count. An empty record prints as empty
        // and fails the step.
        w.step("paid with the reader's record (" + record.substr(0, 4) + "…, " + std::to_string(record.size() / 2) +
                   " bytes) and a PIN block",
               paid && record.starts_with("FF00"));
        w.shot("04-receipt.png");
    }

    // Cleanup runs whatever the steps gave. One second of main loop lets the disconnect finish
    // before the card is reset.
    readers::DCBlueToothManager::getDCBlueToothManager()->disConnectDCBlueTooth();
    platform::runMainFor(1s);
    reader->setCard(sim::dacoria::Card::chip());
    reader->clearTrace();
    return w.ok() ? 0 : 1;
}

}  // namespace mpos
