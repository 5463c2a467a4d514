/*
 * Drives the service screens that create orders on a clock of its own: a personal recharge paid on
 * the audio-jack reader, three transfers, and a collection by shown code and by scanned code. Walk
 * prints each step as done or failed and hands pictures to DemoWalk, and each RequestOrder the
 * platform received is read back from its exchanges and printed. Every section pushes its screen
 * onto the selected tab's navigation, waits with settled until what the next picture shows is in
 * place, and returns to the root; some stop early when a step they depend on fails. Location,
 * camera and reachability are reset when the demo ends.
 */
#include "ServiceOrdersDemo.h"

#include <cmath>
#include <filesystem>
#include <memory>

#include "DemoReader.h"
#include "DemoWalk.h"
#include "app/account/BankCardListViewController.h"
#include "app/checkout/BankCarCheckViewController.h"
#include "app/checkout/HandSignViewController.h"
#include "app/checkout/OrderReceiptViewController.h"
#include "app/checkout/OrderViewController.h"
#include "app/checkout/QRScanPayViewController.h"
#include "app/data/UserBaseData.h"
#include "app/services/CreditCardPayViewController.h"
#include "app/services/JingDongCodeViewController.h"
#include "app/services/JingDongFViewController.h"
#include "app/services/PVAvatarBrowser.h"
#include "app/services/PaywayView.h"
#include "app/services/RechargeFixedViewControllers.h"
#include "app/services/RechargeViewController.h"
#include "app/services/TransferViewController.h"
#include "app/shell/JingDongResultViewController.h"
#include "platform/device/Camera.h"
#include "platform/device/Location.h"
#include "platform/device/QrCodeImage.h"
#include "platform/image/Png.h"
#include "platform/net/Reachability.h"
#include "platform/store/Bundle.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/DrawingView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ScanViewController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiDriver.h"
#include "sim/platform/PlatformData.h"
#include "sim/readers/itavo_audio/ItavoAudioReader.h"

namespace mpos {

namespace {

using Driver = platform::ui::testing::UiDriver;
namespace ui = platform::ui;

bool noHudShown(Driver& d) {
    // True when there are no HUDs at all; false at the first one still shown.
    for (const auto& hud : d.huds())
        if (hud->isShown()) return false;
    return true;
}

// The last request of `operation` the platform received.
std::optional<sim::Envelope> lastRequest(SimulatedWorld& world, const std::string& operation) {
    std::optional<sim::Envelope> out;
    // Every exchange is scanned and later matches overwrite earlier ones, so the latest request
    // wins; exchanges without a request are skipped, and no match gives an empty result.
    for (auto& e : world.platform().exchanges())
        if (e.operation == operation && e.request) out = e.request;
    return out;
}

// Prints each step as done or failed, and the pictures' lines without the note of clear texts.
class Walk {
  public:
    Walk(std::ostream& out, std::string dir, Driver& d)
        : out_(out), pictures_(out, std::move(dir), d, {.settleFirst = false, .sayTextsClear = false}) {}
    void shot(const std::string& name) { pictures_.shot(name); }
    void shot(const std::string& name, const std::string& what) { pictures_.shot(name, what); }
    bool step(const std::string& what, bool done) {
        out_ << (done ? "-> " : "   FAILED: ") << what << "\n";
        // Once a step fails, ok_ stays false for the rest of the walk.
        ok_ = ok_ && done;
        return done;
    }
    void order(SimulatedWorld& world) {
        auto r = lastRequest(world, "RequestOrder");
        // Prints nothing when the platform has received no order request.
        if (!r) return;
        out_ << "   RequestOrder merchantId " << r->value("merchantId") << ", productId " << r->value("productId")
             << ", orderAmt " << r->value("orderAmt") << ", payTool " << r->value("payTool") << "\n";
    }
    // Both the steps and the pictures must have succeeded.
    bool ok() const { return ok_ && pictures_.ok(); }
    std::ostream& out() { return out_; }

  private:
    std::ostream& out_;
    DemoWalk pictures_;
    bool ok_ = true;
};

// The personal recharge: both choosers, then the card paid on the reader in the jack.
void recharge(Walk& w, Driver& d, SimulatedWorld& world, const std::shared_ptr<ui::NavigationController>& nav,
              const std::shared_ptr<sim::itavo::ItavoAudioReader>& reader) {
    auto form = std::dynamic_pointer_cast<app::RechargeViewController>(
        ui::Storyboard::instantiate("Main", "RechargeViewController"));
    form->setIsRechargeViewController(true);
    nav->pushViewController(form, false);
    // The keyboard delay must pass before the amount field takes typing.
    d.runFor(app::RechargeViewController::kKeyboardDelay);
    d.type("finalPrice", "12.34");
    d.endEditing();
    w.shot("01-recharge.png");
    d.tap("paywayBtn");
    // Each picture waits for what it shows: the sheet slides in over the clock's time.
    settled(d, [&] {
        auto panel = d.find("whileView");
        // The panel counts as settled only when it exists and is no longer moving at the clock's
        // current time.
        return panel && !panel->isMoving(platform::now());
    });
    w.shot("02-recharge-pay-way-sheet.png");
    d.tap("payway1001");
    settled(d, [&] { return !d.find("PaywayView") && d.find("itavoPlugeButton"); });
    w.shot("03-recharge-reader-kind.png");
    d.tap("itavoPlugeButton");
    // The sheet must have set pay tool "01" and the chooser the pay way "音频".
    w.step("card chosen on the sheet, the audio-jack reader on the reader-kind chooser",
           form->payTool == "01" && form->payWay == std::optional<std::string>("音频"));
    d.tap("comfirt");
    // Re-read on each call: null whenever the top of the stack is not a checkout.
    auto checkout = [&] { return std::dynamic_pointer_cast<app::OrderViewController>(nav->viewControllers().back()); };
    // The checkout comes up with an alert, cancelled next before the picture is taken.
    if (!w.step("the order reaches the checkout", settled(d, [&] { return checkout() && d.alert(); }))) return;
    w.order(world);
    d.tapAlertButton("取消");
    settled(d, [&] { return d.huds().empty(); });
    w.shot("04-recharge-checkout.png");

    reader->insertCard(unseenChipCard());
    d.tap("comfirt");
    // The checkout either opens a card-check form first or goes straight to an alert; after the
    // form is filled with the seed merchant's name, ID and mobile, both paths end at the PIN
    // prompt checked below.
    settled(d, [&] { return d.top<app::BankCarCheckViewController>() || d.alert(); });
    if (d.top<app::BankCarCheckViewController>()) {
        d.type("name", sim::SeedMerchant::kName);
        d.type("idcard", sim::SeedMerchant::kCertPid);
        d.type("phone", sim::SeedMerchant::kMobile);
        d.endEditing();
        d.tap("comfirt");
        settled(d, [&] { return d.alert() != nullptr; });
    }
    auto prompt = d.alert();
    if (!w.step("the card is read and its PIN asked for", prompt && !prompt->textFields().empty())) return;
    d.type(prompt->textFields().front(), sim::SeedMerchant::kCardPin);
    prompt->tapAction(platform::store::localizedString("Confirm"));
    auto padShown = [&] {
        auto c = checkout();
        return c && c->handSignViewController() && c->handSignViewController()->isShow();
    };
    settled(d, padShown);
    // Null when no checkout is on top; the step that follows returns before the pad is used.
    auto pad = checkout() ? checkout()->handSignViewController() : nullptr;
    if (!w.step("the signature pad opens", padShown())) return;
    auto b = pad->drawingView->bounds();
    // The stroke's points are fractions of the drawing view: for 300 by 200 they are (45,100),
    // (120,60), (180,120) and (255,80).
    d.drawStroke(pad->drawingView, {{b.width * 0.15, b.height * 0.5},
                                    {b.width * 0.4, b.height * 0.3},
                                    {b.width * 0.6, b.height * 0.6},
                                    {b.width * 0.85, b.height * 0.4}});
    d.tap(pad->view()->viewNamed("confirmBtn"));
    if (!w.step("the recharge is paid by card",
                settled(d, [&] { return d.top<app::OrderReceiptViewController>() != nullptr; })))
        return;
    w.shot("05-recharge-receipt.png");
    d.top<app::OrderReceiptViewController>()->leftBarButtonTapped();
    // Leaving the receipt must bring the stack back to its root, where the transfers start.
    settled(d, [&] { return nav->viewControllers().size() == 1; });
}

void transfers(Walk& w, Driver& d, SimulatedWorld& world, const std::shared_ptr<ui::NavigationController>& nav) {
    auto checkout = [&] { return std::dynamic_pointer_cast<app::OrderViewController>(nav->viewControllers().back()); };
    // The balance to another merchant.
    auto account = std::dynamic_pointer_cast<app::TransferAccountViewController>(
        ui::Storyboard::instantiate("Main", "TransferAccountViewController"));
    nav->pushViewController(account, false);
    // An always-true condition: only lets pending work run before typing.
    settled(d, [] { return true; });
    d.type("finalPrice", "50");
    d.type("phone", sim::NewMerchant::kMobile);
    d.endEditing();
    w.shot("06-transfer-account.png");
    d.tap("comfirt");
    // The account transfer must arrive at the checkout as a mall order.
    if (w.step("the account transfer reaches the checkout as a mall order",
               settled(d, [&] { return checkout() && checkout()->orderData()->mallOrder(); }))) {
        w.order(world);
        w.shot("07-transfer-account-checkout.png");
    }
    nav->popToRootViewController(false);
    settled(d, [] { return true; });

    // To a bank card handed over by the account area.
    app::BankCardItem card;
    card.setName(std::string(sim::SeedMerchant::kName));
    card.setAccountNo(std::string(sim::SeedMerchant::kTransferCard));
    card.setBankCityId(std::string("110100"));
    card.setCardIdx(std::string("2"));
    card.setBranchBankId(std::string("105310000002"));
    auto transfer = std::dynamic_pointer_cast<app::TransferViewController>(
        ui::Storyboard::instantiate("Main", "TransferViewController"));
    transfer->setBankCardItem(card);
    nav->pushViewController(transfer, false);
    settled(d, [] { return true; });
    // The third input field takes the amount.
    transfer->inputTextFields.at(2)->setText("100");
    d.tap("choosePayTimeBtn");
    w.shot("08-transfer-card-speed.png");
    // The first speed row, the real-time choice checked below through the order's product id.
    transfer->speedPicker->selectRowByUser(0, 0);
    w.shot("09-transfer-card.png");
    d.tap("transferToHim");
    if (w.step("the transfer to a card reaches the checkout (real time)",
               settled(d, [&] { return checkout() && checkout()->orderData()->productId() == "0000000001"; }))) {
        w.order(world);
        w.shot("10-transfer-card-checkout.png");
    }
    nav->popToRootViewController(false);
    settled(d, [] { return true; });

    // A credit card repaid.
    auto list = std::dynamic_pointer_cast<app::CreditCardPayViewController>(
        ui::Storyboard::instantiate("Main", "CreditCardPayViewController"));
    list->item = {{"title", "信用卡还款"}, {"announce", "信用卡还款,实时到账"}};
    nav->pushViewController(list, false);
    settled(d, [&] { return list->numberOfRows(*list->tableView, 0) > 0; });
    // The list's own HUD is dropped and all HUDs waited out, so the picture shows only the cards.
    list->hud.reset();
    settled(d, [&] { return noHudShown(d); });
    w.shot("11-repayment-cards.png");
    list->tableView->selectRowByUser({0, 0});
    settled(d, [] { return true; });
    auto form = d.top<app::CreditCardPayDetailViewController>();
    if (!w.step("a credit card opens its repayment form", form != nullptr)) return;
    form->sumTextField->setText("1500");
    w.shot("12-repayment.png");
    d.tap("creditPayBtn");
    if (w.step("the repayment reaches the checkout",
               settled(d, [&] { return checkout() && checkout()->orderData()->merchantId() == "0002000001"; }))) {
        w.order(world);
        w.shot("13-repayment-checkout.png");
    }
    nav->popToRootViewController(false);
    settled(d, [] { return true; });
}

void collection(Walk& w, Driver& d, SimulatedWorld& world, const std::shared_ptr<ui::NavigationController>& nav) {
    // The payment code shown to the customer.
    auto code = std::make_shared<app::JingDongFViewController>();
    code->type = app::JingDongFViewController::kCodeType;
    code->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(code, false);
    settled(d, [] { return true; });
    d.tap("bankBtn");
    settled(d, [&] { return d.top<app::chooseBankCardListController>() != nullptr; });
    // A row is chosen only if the card chooser opened; the next wait needs the kind label filled
    // from that choice.
    if (auto chooser = d.top<app::chooseBankCardListController>())
        chooser->withdrawalTableView->selectRowByUser({0, 0});
    settled(d, [&] { return !code->kindLab->text().empty(); });
    settled(d, [&] { return noHudShown(d); });
    d.tap("JingDongbtn");
    code->money->setText("100");
    w.shot("14-collection.png");
    d.tap("comfirt");
    auto shown = [&] { return d.top<app::JingDongCodeViewController>(); };
    if (!w.step("the collection order opens the payment code",
                settled(d, [&] { return shown() && shown()->Qcode->image(); })))
        return;
    w.order(world);
    w.shot("15-collection-code.png");
    d.tap("Qcode");
    settled(d, [&] {
        // The shade must be fully opaque and the enlarged image at rest before the picture.
        auto shade = d.find("avatarBrowser"), image = d.find("avatarBrowserImage");
        return shade && image && shade->alpha() >= 1 && !image->isMoving(platform::now());
    });
    w.step("a tap enlarges the code over the window", d.find("avatarBrowser") != nullptr);
    w.shot("16-collection-code-enlarged.png", "the payment code enlarged over the window");
    d.tap("avatarBrowser");
    // Gone from the window, not only faded: until then it takes the taps meant for the screen.
    settled(d, [&] { return !d.window()->viewNamed("avatarBrowser"); });
    nav->popToRootViewController(false);
    settled(d, [] { return true; });

    // The customer's code scanned: the collection's result.
    auto scan = std::make_shared<app::JingDongFViewController>();
    scan->type = app::JingDongFViewController::kScanType;
    scan->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(scan, false);
    settled(d, [] { return true; });
    d.tap("JingDongbtn");
    scan->money->setText("100");
    d.tap("comfirt");
    if (!w.step("the scan collection opens scan-to-pay",
                settled(d, [&] { return d.top<app::QRScanPayViewController>() != nullptr; })))
        return;
    // The shot is taken before the code is fed, so it shows the scanner waiting.
    auto path = writeDocument("collection-code.png",
                              platform::image::encodePNG(platform::device::qrCodeImage("284567890123456789", 8)));
    w.shot("17-collection-scan.png");
    platform::device::Camera::feedImageFiles({path.string()});
    auto result = [&] { return d.top<app::JingDongResultViewController>(); };
    if (w.step("the scanned code collects the order", settled(d, [&] { return result() != nullptr; }))) {
        // Prints the amount, time and state the result screen shows.
        w.out() << "   result " << result()->moneyLab->text() << " yuan at " << result()->timeLab->text() << ": "
                << result()->stateinfo << "\n";
        w.shot("18-collection-result.png");
        d.tap("comfirt");
        settled(d, [&] { return nav->viewControllers().size() == 1; });
    }
}

}  // namespace

int runServiceOrdersDemo(std::ostream& out, const std::string& outDir, SimulatedWorld& world) {
    // On a virtual clock of its own, as the checkout's part: the recharge reads a card from the
    // reader in the jack, whose answers are audio the clock waits for.
    DemoApp demo(outDir, DemoClock::own);
    demo.atEnd([] {
        // Each source fed or set during the walk is reset so the next part starts without them.
        platform::device::LocationSource::reset();
        platform::device::Camera::reset();
        platform::Reachability::sharedManager().reset();
    });
    auto& d = demo.driver();
    Walk w(out, outDir, d);

    // The audio reader in the jack, identified over the allowed kinds.
    JackWithReader jack;

    enterSeedMerchant(d);
    if (!w.step("signed in", settled(d, [&] { return d.presentedChain().size() == 2; }))) return 1;
    // A location is delivered, then the wait holds until the user data carries a nonzero latitude.
    platform::device::LocationSource::deliver({{39.90421, 116.40741, 40.0, 0.0, 0.0}});
    settled(d, [] { return app::UserBaseData::current()->lat() != 0; });
    // A failed identification is recorded, but the sections still run.
    w.step("the audio reader is identified", settled(d, jack.plugged()));

    auto nav = selectedTabNavigation();
    // The sections share one navigation, each starting from its root in this order.
    recharge(w, d, world, nav, jack.reader);
    transfers(w, d, world, nav);
    collection(w, d, world, nav);
    return w.ok() ? 0 : 1;
}

}  // namespace mpos
