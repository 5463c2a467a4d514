#include "PayDemo.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "app/checkout/MyBankListViewController.h"
#include "app/checkout/OrderViewController.h"
#include "app/checkout/QRScanPayViewController.h"
#include "app/checkout/QuickPayOrderViewController.h"
#include "app/data/OrderData.h"
#include "app/data/UserBaseData.h"
#include "app/gateway/Request.h"
#include "app/shell/MarovellTabBarController.h"
#include "app/shell/Placeholders.h"
#include "app/shell/Shell.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "platform/device/Camera.h"
#include "platform/device/PhotoLibrary.h"
#include "platform/device/QrCodeImage.h"
#include "platform/image/Png.h"
#include "platform/net/HttpClient.h"
#include "platform/store/Sandbox.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiDriver.h"
#include "sim/platform/PlatformData.h"

namespace mpos {

namespace {

namespace ui = platform::ui;
using Driver = ui::testing::UiDriver;

class OrderReply : public app::ResponseData {
  public:
    void responseWithDict(const nlohmann::ordered_json& dict, app::RequestTypeCode) override { reply = dict; }
    nlohmann::ordered_json reply;
};

class Walk {
  public:
    Walk(std::ostream& out, std::string outDir, Driver& d) : out_(out), dir_(std::move(outDir)), d_(d) {}

    void shot(const std::string& name) {
        std::string path = (std::filesystem::path(dir_) / name).string();
        bool written = d_.screenshot(path);
        auto problems = d_.layoutProblems();
        out_ << "== pay screen " << d_.topViewController()->className() << (written ? " -> " + path : " (not written)")
             << (problems.empty() ? ", texts clear" : "") << "\n";
        for (auto& p : problems) out_ << "   layout: " << p << "\n";
        ok_ = ok_ && written && problems.empty();
    }
    bool step(const std::string& what, bool done) {
        out_ << "== " << what << ": " << (done ? "ok" : "FAILED") << "\n";
        ok_ = ok_ && done;
        return done;
    }
    void settle() {
        d_.runUntil([] { return platform::HttpClient::inFlight() == 0 && !platform::RunLoop::main().hasReadyWork(); });
    }
    bool ok() const { return ok_; }

  private:
    std::ostream& out_;
    std::string dir_;
    Driver& d_;
    bool ok_ = true;
};

std::shared_ptr<ui::NavigationController> tabNav() {
    auto tab = app::MarovellTabBarController::getMarovellTabBarController();
    return tab ? std::dynamic_pointer_cast<ui::NavigationController>(tab->selectedViewController()) : nullptr;
}

// An order as the service screens create it (pay type 2: account balance; 3: quick pay; 1:
// collected by code).
std::shared_ptr<app::OrderData> newOrder(Walk& w, const std::string& fen, unsigned payType, const std::string& desc) {
    auto reply = std::make_shared<OrderReply>();
    app::Request::initWithDelegate(reply)->applyOrderMobileNo({.mobileNo = sim::SeedMerchant::kMobile,
                                                               .merchantId = "0001000001",
                                                               .productId = "0000000000",
                                                               .orderAmt = fen,
                                                               .orderDesc = desc,
                                                               .payTool = payType == 3   ? "03"
                                                                          : payType == 2 ? "02"
                                                                                         : "01"});
    w.settle();
    auto order = std::make_shared<app::OrderData>(reply->reply);
    order->setOrderAccount(sim::SeedMerchant::kMobile);
    order->setOrderPayType(payType);
    return order;
}

bool orderPaid(SimulatedWorld& world, const std::string& orderId) {
    auto rows = world.platform().db().query("SELECT 1 FROM orders WHERE order_id = ?1 AND status = 'paid'", {orderId});
    return rows && !rows->empty();
}

void fill(Driver& d, const std::vector<std::pair<const char*, std::string>>& fields) {
    for (auto& [name, text] : fields) {
        d.clear(name);
        d.type(name, text);
    }
    d.endEditing();
}

void accountPay(Walk& w, Driver& d, SimulatedWorld& world) {
    auto order = newOrder(w, "3000", 2, "话费充值");
    auto checkout =
        std::dynamic_pointer_cast<app::OrderViewController>(ui::Storyboard::instantiate("Main", "OrderViewController"));
    checkout->setOrderData(order);
    tabNav()->pushViewController(checkout, false);
    w.settle();
    d.tap("getCodeBtn");
    w.settle();
    d.runFor(std::chrono::seconds(3));
    d.type("codeTextField", sim::kSmsCode);
    d.endEditing();
    d.tap("comfirt");
    w.settle();
    auto prompt = d.alert();
    if (!w.step("the trading password is asked for", prompt && !prompt->textFields().empty())) return;
    d.type(prompt->textFields().front(), sim::SeedMerchant::kPassword);
    w.shot("01-account-payment.png");
    prompt->tapAction("确定");
    w.settle();
    w.shot("02-account-paid.png");
    d.runFor(app::OrderViewController::kPaidPause);
    w.step("paid from the account balance, back at the root",
           orderPaid(world, *order->orderId()) && tabNav()->viewControllers().size() == 1);
}

void quickPay(Walk& w, Driver& d, SimulatedWorld& world) {
    // The bound card.
    auto order = newOrder(w, "2500", 3, "话费充值");
    auto list = std::dynamic_pointer_cast<app::MyBankListViewController>(
        ui::Storyboard::instantiate("QuickPay", "MyBankListViewController"));
    list->setOrderData(order);
    list->setHidesBottomBarWhenPushed(true);
    tabNav()->pushViewController(list, false);
    w.settle();
    w.shot("05-quick-pay-bound-cards.png");
    list->bankTableView->selectRowByUser({0, 0});
    w.settle();
    w.shot("06-quick-pay-order-bound-card.png");
    d.tap("comfirt");
    w.settle();
    w.shot("07-quick-pay-paid.png");
    d.runFor(app::QuickPayOrderViewController::kGoBackDelay);
    w.step("quick pay with the bound card: paid, back at the root",
           orderPaid(world, *order->orderId()) && tabNav()->viewControllers().size() == 1);

    // A card entered in the forms: a credit card, so its validity date and CVV2 too.
    auto second = newOrder(w, "8800", 3, "商城订单");
    list = std::dynamic_pointer_cast<app::MyBankListViewController>(
        ui::Storyboard::instantiate("QuickPay", "MyBankListViewController"));
    list->setOrderData(second);
    list->setHidesBottomBarWhenPushed(true);
    tabNav()->pushViewController(list, false);
    w.settle();
    d.tap("addBankCardButton");
    fill(d, {{"cardNum", "4111111111111111"},
             {"name", "李四"},
             {"icCard", "11010119900307123x"},
             {"phone", "13912345678"}});
    w.shot("08-quick-pay-card-form.png");
    d.tap("nextBtn");
    w.settle();
    fill(d, {{"validDate", "0829"}, {"cvv2", "987"}});
    w.shot("09-quick-pay-card-details.png");
    d.tap("comfirt");
    w.settle();
    w.step("the ID number went on with an upper-case X",
           d.top<app::QuickPayOrderViewController>() &&
               d.top<app::QuickPayOrderViewController>()->bankCardItem()->icCard() == "11010119900307123X");
    d.tap("comfirt");
    w.settle();
    auto prompt = d.alert();
    if (w.step("the platform asks for the SMS code", prompt && !prompt->textFields().empty())) {
        d.type(prompt->textFields().front(), sim::kSmsCode);
        w.shot("10-quick-pay-sms-code.png");
        prompt->tapAction("确定");
        w.settle();
    }
    d.runFor(app::QuickPayOrderViewController::kGoBackDelay);
    w.step("quick pay with the entered card: paid, back at the root",
           orderPaid(world, *second->orderId()) && tabNav()->viewControllers().size() == 1);
}

void scanToPay(Walk& w, Driver& d, SimulatedWorld& world) {
    auto order = newOrder(w, "1999", 1, "扫码收款");
    // The payer's payment code, held up to the camera.
    auto code = platform::device::qrCodeImage("283456789012345678", 8);
    auto png = platform::image::encodePNG(code);
    auto path = platform::store::Sandbox::current()->documents() / "payment-code.png";
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));

    auto scan = std::make_shared<app::QRScanPayViewController>();
    scan->setOrderData(order);
    scan->setHidesBottomBarWhenPushed(true);
    tabNav()->pushViewController(scan, false);
    w.settle();
    w.shot("11-scan-to-pay.png");
    platform::device::Camera::feedImageFiles({path.string()});
    d.runUntil([&] { return !scan->isScanning(); });
    w.settle();
    auto result = d.top<app::JingDongResultViewController>();
    w.step("the code read by the camera collects the order once",
           result && result->stateinfo == "收款成功" && orderPaid(world, *order->orderId()));
    w.shot("12-scan-to-pay-result.png");
    tabNav()->popViewController(false);
    w.settle();
    // The same code from the photo library: the order is paid already.
    platform::device::PhotoLibrary::setPickedImageFile(path.string());
    d.tap("btnPhoto");
    w.settle();
    result = d.top<app::JingDongResultViewController>();
    w.step("the same code again is refused and shown", result && result->stateinfo == "订单已支付");
    w.shot("13-scan-to-pay-paid-already.png");
    tabNav()->popToRootViewController(false);
    w.settle();
}

}  // namespace

int runPayDemo(std::ostream& out, const std::string& outDir, SimulatedWorld& world) {
    // This part runs on a clock of its own, so countdowns and pauses take no real time.
    platform::RunLoop::bindMainThread();
    platform::RunLoop::main().clear();
    auto clock = std::make_shared<platform::VirtualClock>();
    platform::ScopedClock scoped(clock);
    auto before = app::UserBaseData::current();
    auto fresh = std::make_shared<app::UserBaseData>();
    fresh->setDevice(before->device());
    app::UserBaseData::setCurrent(fresh);
    std::filesystem::create_directories(outDir);
    app::installShell();
    platform::device::Camera::reset();
    platform::device::PhotoLibrary::reset();
    auto window = app::makeMainWindow();
    Driver d(window);
    Walk w(out, outDir, d);

    d.type("accountTextField", sim::SeedMerchant::kMobile);
    d.type("passwordTextField", sim::SeedMerchant::kPassword);
    d.tap("LogintoButton");
    w.settle();
    if (w.step("signed in", d.presentedChain().size() == 2 && tabNav())) {
        accountPay(w, d, world);
        quickPay(w, d, world);
        scanToPay(w, d, world);
    }

    window->setRootViewController(nullptr);
    platform::device::Camera::reset();
    platform::device::PhotoLibrary::reset();
    platform::ui::Application::shared().reset();
    platform::ui::Storyboard::reset();
    app::Request::setSessionEndHandler(nullptr);
    platform::runMainUntil([] { return platform::HttpClient::inFlight() == 0; });
    platform::RunLoop::main().clear();
    app::UserBaseData::setCurrent(before);
    return w.ok() ? 0 : 1;
}

}  // namespace mpos
