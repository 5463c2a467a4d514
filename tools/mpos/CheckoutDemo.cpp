#include "CheckoutDemo.h"

#include <cmath>
#include <filesystem>
#include <memory>

#include "DemoReader.h"
#include "DemoWalk.h"
#include "app/checkout/BalanceEnquiryViewController.h"
#include "app/checkout/BankCarCheckViewController.h"
#include "app/checkout/HandSignViewController.h"
#include "app/checkout/OrderReceiptViewController.h"
#include "app/checkout/OrderViewController.h"
#include "app/data/UserBaseData.h"
#include "platform/core/TestLoop.h"
#include "platform/device/Location.h"
#include "platform/device/PhotoAlbum.h"
#include "platform/net/Reachability.h"
#include "platform/store/Bundle.h"
#include "platform/text/Hex.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/DrawingView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/testing/UiDriver.h"
#include "sim/platform/PlatformData.h"

namespace mpos {

namespace {

using Driver = platform::ui::testing::UiDriver;

// A signature across the pad, in its own (landscape) coordinates: a looping name and a
// flourish under it.
void signOn(Driver& d, const std::shared_ptr<platform::ui::DrawingView>& pad) {
    platform::ui::Rect b = pad->bounds();
    std::vector<platform::ui::Point> name, flourish;
    for (int i = 0; i <= 120; ++i) {
        double t = i / 120.0;
        // Five loops drifting right: a circle's motion on top of a steady pull.
        double x = 0.12 + 0.62 * t + 0.045 * std::cos(10 * M_PI * t);
        double y = 0.48 - 0.16 * std::sin(10 * M_PI * t) * (0.6 + 0.4 * std::sin(M_PI * t));
        name.push_back({b.width * x, b.height * y});
    }
    for (int i = 0; i <= 40; ++i) {
        double t = i / 40.0;
        flourish.push_back({b.width * (0.16 + 0.7 * t), b.height * (0.78 + 0.05 * std::sin(2 * M_PI * t))});
    }
    d.drawStroke(pad, name);
    d.drawStroke(pad, flourish);
}

}  // namespace

int runCheckoutDemo(std::ostream& out, const std::string& outDir, const std::string& payDir, SimulatedWorld&) {
    // On a virtual clock of its own: the reader's answers are audio through the jack, and the
    // clock moves only while every thread is idle or waits on it, so the reader's and the
    // platform's time-outs hold however busy the machine is.
    DemoApp demo(outDir, DemoClock::own);
    demo.atEnd([] {
        platform::device::LocationSource::reset();
        platform::Reachability::sharedManager().reset();
    });
    auto& d = demo.driver();
    bool ok = true;
    // The payment's pictures, and the balance enquiry's among the other ways to pay.
    const DemoWalk::Style style{.settleFirst = false, .sayTextsClear = false};
    DemoWalk pictures(out, outDir, d, style);
    DemoWalk payPictures(out, payDir, d, style);
    // The reader on the jack, identified over the allowed kinds.
    JackWithReader jack;

    // A failure's line also says what the screen shows and what the reader heard, so a failed
    // run tells where the road stopped.
    auto fail = [&](const std::string& what) {
        auto top = d.topViewController();
        out << "   " << what << " (on screen: " << (top ? top->className() : "nothing");
        if (std::string alert = d.alertText(); !alert.empty()) out << ", alert \"" << alert << "\"";
        if (auto toasts = d.visibleToasts(); !toasts.empty()) out << ", toast \"" << toasts.back() << "\"";
        if (!d.huds().empty()) out << ", a HUD";
        out << "; the reader heard";
        for (const auto& command : jack.reader->commands())
            out << " " << platform::text::toHex(platform::Bytes{command.cls, command.sub});
        out << ", refused " << jack.reader->refusedFrames() << " bursts)\n";
        ok = false;
    };

    // Signed in, at a position.
    enterSeedMerchant(d);
    if (!settled(d, [&] { return d.presentedChain().size() == 2; })) {
        fail("sign-in failed");
        return 1;
    }
    platform::device::LocationSource::deliver({{39.90421, 116.40741, 40.0, 0.0, 0.0}});
    settled(d, [] { return app::UserBaseData::current()->lat() != 0; });

    // The order, as the recharge screen creates it.
    auto asked = requestOrder("1234", 1, "手机充值");
    settled(d, [&] { return asked->arrived(); });
    auto order = asked->order();
    out << "== order " << order->orderId().value_or("(none)") << " of " << order->orderAmt().value_or("?")
        << " fen, paid by card on the audio-jack reader\n";

    auto checkout = std::dynamic_pointer_cast<app::OrderViewController>(
        platform::ui::Storyboard::instantiate("Main", "OrderViewController"));
    checkout->setOrderData(order);
    checkout->setPayWay(app::OrderViewController::kPayWayAudio);
    auto nav = selectedTabNavigation();
    nav->pushViewController(checkout, true);
    settled(d, [&] { return d.alert() != nullptr; });
    pictures.shot("01-order-reminder.png");
    d.tapAlertButton("取消");

    auto& reader = jack.reader;
    if (!settled(d, jack.plugged())) fail("the reader was not identified");
    platform::runMainFor(std::chrono::milliseconds(500), std::chrono::minutes(3));
    pictures.shot("02-order.png");

    // A card the platform has not seen: its holder is verified first.
    auto card = unseenChipCard();
    reader->insertCard(card);
    d.tap("comfirt");
    if (settled(d, [&] { return d.isShown("swiperingView"); })) pictures.shot("03-swipe.png");
    out << "-> card read on the emulated reader; the platform is asked about the card\n";

    if (!settled(d, [&] { return d.top<app::BankCarCheckViewController>() != nullptr; })) {
        fail("no verification form");
        return 1;
    }
    d.type("name", sim::SeedMerchant::kName);
    d.type("idcard", sim::SeedMerchant::kCertPid);
    d.type("phone", "13800138000");
    d.endEditing();
    pictures.shot("04-verification.png");
    d.tap("comfirt");
    if (!settled(d, [&] { return d.alert() != nullptr; })) {
        fail("no PIN prompt after the verification");
        return 1;
    }
    out << "<- the card-holder is verified; the PIN is asked for\n";
    auto prompt = d.alert();
    d.type(prompt->textFields().front(), sim::SeedMerchant::kCardPin);
    pictures.shot("05-pin.png");
    prompt->tapAction(platform::store::localizedString("Confirm"));
    d.runUntil([&] { return checkout->handSignViewController() && checkout->handSignViewController()->isShow(); });

    auto pad = checkout->handSignViewController();
    if (!pad || !pad->isShow()) {
        fail("no signature pad");
        return 1;
    }
    signOn(d, pad->drawingView);
    pictures.shot("06-signature.png");
    d.tap(pad->view()->viewNamed("confirmBtn"));
    if (!settled(d, [&] { return d.top<app::OrderReceiptViewController>() != nullptr; })) {
        fail("the payment did not go through: " + d.alertText());
        return 1;
    }
    out << "<- signature uploaded, card payment accepted\n";
    pictures.shot("07-receipt.png");

    auto receipt = d.top<app::OrderReceiptViewController>();
    receipt->leftBarButtonTapped();
    settled(d, [&] { return nav->viewControllers().size() == 1; });
    auto saved = platform::device::PhotoAlbum::savedFiles();
    if (saved.empty()) {
        fail("the receipt was not saved");
    } else {
        auto copy = std::filesystem::path(outDir) / "08-receipt-picture.png";
        std::error_code ec;
        std::filesystem::copy_file(saved.back(), copy, std::filesystem::copy_options::overwrite_existing, ec);
        out << "== receipt saved in the photo album (" << saved.back().filename().string() << "), copied to "
            << copy.string() << "; back at the root screen\n";
        ok = ok && !ec;
    }

    // The same card's balance, enquired on the same reader as the service menu opens it.
    std::filesystem::create_directories(payDir);
    auto enquiry = std::dynamic_pointer_cast<app::BalanceEnquiryViewController>(
        platform::ui::Storyboard::instantiate("Main", "BalanceEnquiryViewController"));
    enquiry->setItem({{"title", "余额查询"}, {"announce", "插入银行卡并输入密码,即可查询卡内余额"}});
    nav->pushViewController(enquiry, true);
    settled(d, [] { return true; });
    d.runFor(app::PayWayViewController::kSlideIn);  // the reader kinds slide up
    payPictures.shot("03-balance-enquiry.png");
    d.tap("itavoPlugeButton");
    reader->insertCard(card);
    d.tap("comfirt");
    if (settled(d, [&] { return d.alert() != nullptr; })) {
        prompt = d.alert();
        d.type(prompt->textFields().front(), sim::SeedMerchant::kCardPin);
        prompt->tapAction(platform::store::localizedString("Confirm"));
    }
    if (settled(d, [&] { return d.text("balanceMoneyLab").starts_with("￥"); })) {
        out << "<- the card's balance on the emulated reader: " << d.text("balanceMoneyLab") << "\n";
        payPictures.shot("04-balance.png");
    } else {
        fail("no card balance: " + d.alertText());
    }
    nav->popToRootViewController(false);
    settled(d, [] { return true; });

    return ok && pictures.ok() && payPictures.ok() ? 0 : 1;
}

}  // namespace mpos
