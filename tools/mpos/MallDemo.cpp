#include "MallDemo.h"

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/checkout/OrderViewController.h"
#include "app/data/UserBaseData.h"
#include "app/gateway/Request.h"
#include "app/mall/EditMallViewController.h"
#include "app/mall/MallViewController.h"
#include "app/mall/ShoppingCartViewController.h"
#include "app/shell/MarovellTabBarController.h"
#include "app/shell/Shell.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/device/Camera.h"
#include "platform/image/Png.h"
#include "platform/net/HttpClient.h"
#include "platform/store/Sandbox.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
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

    // Waits for the exchanges, lets the toasts and HUDs go, then draws the screen and checks its texts.
    void shot(const std::string& name, const std::string& what) {
        settled();
        d_.runFor(std::chrono::seconds(3));
        std::string path = (std::filesystem::path(dir_) / name).string();
        bool written = d_.screenshot(path);
        auto problems = d_.layoutProblems();
        out_ << "== mall: " << what << (written ? " -> " + path : " (not written)")
             << (problems.empty() ? ", texts clear" : "") << "\n";
        for (auto& p : problems) out_ << "   layout: " << p << "\n";
        ok_ = ok_ && written && problems.empty();
    }
    bool step(const std::string& what, bool done) {
        out_ << "== mall: " << what << ": " << (done ? "ok" : "FAILED") << "\n";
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

void fill(Driver& d, const std::string& field, const std::string& text) {
    d.clear(field);
    d.type(field, text);
}

std::shared_ptr<app::MallViewController> mallScreen() {
    auto tab = app::MarovellTabBarController::getMarovellTabBarController();
    auto nav = tab ? std::dynamic_pointer_cast<ui::NavigationController>(tab->viewControllers().at(1)) : nullptr;
    return nav ? std::dynamic_pointer_cast<app::MallViewController>(nav->viewControllers().front()) : nullptr;
}

void backToMall(Walk& w) {
    if (auto m = mallScreen(); m && m->navigationController())
        m->navigationController()->popToRootViewController(false);
    w.settled();
}

// A goods photo for the camera: a tea cup on a pale ground.
std::string writePhoto() {
    platform::image::Image img;
    img.width = 360;
    img.height = 360;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            double dx = (x - 180) / 110.0, dy = (y - 200) / 90.0;
            bool cup = dx * dx + dy * dy < 1 && y > 150;
            img.rgba.insert(img.rgba.end(), {std::uint8_t(cup ? 90 : 240), std::uint8_t(cup ? 160 : 236),
                                             std::uint8_t(cup ? 90 : 220), 255});
        }
    auto png = platform::image::encodePNG(img);
    auto path = platform::store::Sandbox::current()->documents() / "goods-photo.png";
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    return path.string();
}

void buying(Walk& w, Driver& d, app::MallViewController& m) {
    w.shot("01-home.png", "home with the banner and the nine categories");
    m.table->setContentOffset({0, 300});
    d.tap("shopping_food");
    w.settled();
    m.table->setContentOffset({0, 0});
    d.tap("button1");
    w.settled();
    d.tap("shopping_Grain");
    w.settled();
    if (!w.step("goods of a category", m.productListArray.size() == 2)) return;
    w.shot("02-goods.png", "the goods grid");
    m.mallCollectionView->selectItemByUser({0, 0});
    w.settled();
    d.tap("tapAdd");
    w.step("detail: " + m.original->text() + ", " + m.marketPrice->text() + ", " + m.discount->text(),
           m.original->text() == "促销价：49.00");
    w.shot("03-detail.png", "a goods item's detail, quantity 2");
    d.tap("addToCartButton");
    w.shot("04-added.png", "added to the cart");
    d.tap("choiceToCartButton");
    w.step("in-mall cart: " + m.totalMoneyLabel->text(), m.shopCartArr.size() == 1);
    w.shot("05-cart.png", "the in-mall cart");
    d.tap("settleButton");
    w.settled();
    w.step("confirmation: " + m.lasttotalMoneyLabel->text(), m.cartTotalMount == "9800");
    w.shot("06-confirm.png", "the cart's confirmation with the mall's amount");
    d.tap("sureButton");
    fill(d, "nametext", "张三");
    fill(d, "phonetext", sim::SeedMerchant::kMobile);
    fill(d, "addresstext", "广州市天河路1号");
    w.shot("07-consignee.png", "the consignee");
    d.tap("consigneeNextButton");
    w.shot("08-pay.png", "the way to pay");
    d.tap("cardPayButton");
    w.settled();
    auto checkout = d.top<app::OrderViewController>();
    if (w.step("the mall's order at the checkout", checkout != nullptr)) {
        auto order = checkout->orderData();
        w.step("order " + order->orderId().value_or("") + " of " + order->orderAmt().value_or("") +
                   " fen, mall order, paid under " + order->merchantId().value_or(""),
               order->mallOrder());
    }
    backToMall(w);
    d.tap("button3");
    w.shot("09-orders.png", "the signed-in merchant's mall orders");
}

void cartAndEditor(Walk& w, Driver& d, app::MallViewController& m) {
    d.tap("shoppingCartButton");
    w.settled();
    auto cart = d.top<app::ShoppingCartViewController>();
    if (w.step("the cart screen", cart != nullptr))
        w.shot("10-cart-screen.png", "the cart screen, " + cart->totalPrice->text() + " yuan");
    backToMall(w);

    m.setUpCollection();
    w.settled();
    d.tap("editAction");
    w.settled();
    auto editor = d.top<app::EditMallViewController>();
    if (!w.step("the goods editor with the merchant's goods", editor != nullptr)) return;
    w.shot("11-editor.png", "the goods editor");
    platform::device::Camera::setAuthorizationStatus(platform::device::CameraAuthorization::Authorized);
    platform::device::Camera::feedImageFiles({writePhoto()});
    d.tapTitle("添加");
    d.tap("editMerchandiseImageView");
    w.settled();
    d.tap("shutterButton");
    w.settled();
    fill(d, "editMerchandiseName", "绿茶礼盒");
    fill(d, "editMerchandisePrice", "12.3");
    w.shot("12-editor-form.png", "a new goods item with its photo");
    d.tap("editClickAction");
    w.settled();
    editor->headerRereshing();
    w.settled();
    w.step("the new goods item listed: " + editor->mallData->mallArr().front().title().value_or("") + " " +
               editor->mallData->mallArr().front().price().value_or(""),
           editor->mallData->mallArr().front().title() == "绿茶礼盒");
    w.shot("13-editor-added.png", "the goods editor after the new goods item");
    backToMall(w);
}

}  // namespace

int runMallDemo(std::ostream& out, const std::string& outDir, SimulatedWorld& world) {
    // This part runs on a clock of its own, so HUD delays take no real time.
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
    auto window = app::makeMainWindow();
    Driver d(window);
    Walk w(out, outDir, d);

    d.type("accountTextField", sim::SeedMerchant::kMobile);
    d.type("passwordTextField", sim::SeedMerchant::kPassword);
    d.tap("LogintoButton");
    w.settled();
    d.tapTitle("商城");
    w.settled();
    if (auto m = mallScreen(); w.step("signed in, the mall tab open", m != nullptr)) {
        buying(w, d, *m);
        cartAndEditor(w, d, *m);
    }
    (void)world;

    window->setRootViewController(nullptr);
    platform::device::Camera::reset();
    platform::ui::Application::shared().reset();
    platform::ui::Storyboard::reset();
    app::Request::setSessionEndHandler(nullptr);
    platform::runMainUntil([] { return platform::HttpClient::inFlight() == 0; });
    platform::RunLoop::main().clear();
    app::UserBaseData::setCurrent(before);
    return w.ok() ? 0 : 1;
}

}  // namespace mpos
