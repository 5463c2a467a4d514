/*
 * Walks the mall tab of the running application through the UI driver and writes a picture of each
 * screen. runMallDemo signs in the seed merchant, opens the mall tab and, when its screen is
 * found, runs buying and then cartAndEditor against that same MallViewController. Both walks
 * return to the mall's root screen through backToMall, so each starts from the list. Every check
 * goes through DemoWalk::step, whose results decide the exit status through w.ok(); a failed step
 * that later taps depend on ends that walk early.
 */
#include "MallDemo.h"

#include <memory>

#include "DemoWalk.h"
#include "app/checkout/OrderViewController.h"
#include "app/mall/EditMallViewController.h"
#include "app/mall/MallViewController.h"
#include "app/mall/ShoppingCartViewController.h"
#include "platform/device/Camera.h"
#include "platform/image/Png.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/testing/UiDriver.h"
#include "sim/platform/PlatformData.h"

namespace mpos {

namespace {

namespace ui = platform::ui;
using Driver = ui::testing::UiDriver;

// Takes tab 1's navigation controller and casts its root view controller; the result is null when
// the tab has no navigation controller or its root is not the mall screen.
std::shared_ptr<app::MallViewController> mallScreen() {
    auto nav = tabNavigation(1);
    return nav ? std::dynamic_pointer_cast<app::MallViewController>(nav->viewControllers().front()) : nullptr;
}

// Pops to the mall's root without animation, then waits for the screen to settle so the next tap
// sees the root.
void backToMall(DemoWalk& w) {
    if (auto m = mallScreen(); m && m->navigationController())
        m->navigationController()->popToRootViewController(false);
    w.settled();
}

// A goods photo for the camera: a tea cup on a pale ground.
std::string writePhoto() {
    // A pixel gets one colour when it lies inside an ellipse centred at (180, 200) with half-axes
    // 110 and 90 and its row is below y 150; every other pixel gets the other colour. For example,
    // (180, 200) gives 0 and is inside; (180, 120) fails y > 150; and (290, 200) gives exactly 1,
    // so it is outside.
    auto img = twoColourPicture(360, 360,
                                [](int x, int y) {
                                    double dx = (x - 180) / 110.0, dy = (y - 200) / 90.0;
                                    return dx * dx + dy * dy < 1 && y > 150;
                                },
                                {90, 160, 90}, {240, 236, 220});
    return writeDocument("goods-photo.png", platform::image::encodePNG(img)).string();
}

void buying(DemoWalk& w, Driver& d, app::MallViewController& m) {
    w.shot("01-home.png", "home with the banner and the nine categories");
    m.table->setContentOffset({0, 300});
    d.tap("shopping_food");
    w.settled();
    m.table->setContentOffset({0, 0});
    d.tap("button1");
    w.settled();
    d.tap("shopping_Grain");
    w.settled();
    // Returns early unless the grain category lists exactly two goods items, since the taps after
    // this need the grid.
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
    // The detail's promotion price of 49.00 at quantity 2 makes 98.00, which the cart keeps as the
    // string 9800.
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
    // The order is read only when the checkout screen is on top. Missing fields print as empty
    // text, and the check rests on mallOrder().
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

void cartAndEditor(DemoWalk& w, Driver& d, app::MallViewController& m) {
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
    // Authorizes the simulated camera and queues the written photo before the shutter is tapped,
    // so the capture returns that picture.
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
    // Reloads the editor's list so the saved item shows; the check expects it to be first in
    // mallArr.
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
    DemoApp demo(outDir, DemoClock::own);
    // Resets the simulated camera when the demo ends, so the authorization and fed images set in
    // cartAndEditor do not outlast it.
    demo.atEnd([] { platform::device::Camera::reset(); });
    auto& d = demo.driver();
    // Waits for the exchanges and lets the toasts and HUDs go before each picture.
    DemoWalk w(out, outDir, d, {.prefix = "mall: ", .linger = std::chrono::seconds(3)});

    enterSeedMerchant(d);
    w.settled();
    d.tapTitle("商城");
    w.settled();
    // Both walks run only when the mall screen was found, and they share that one screen object.
    if (auto m = mallScreen(); w.step("signed in, the mall tab open", m != nullptr)) {
        buying(w, d, *m);
        cartAndEditor(w, d, *m);
    }
    (void)world;
    return w.ok() ? 0 : 1;
}

}  // namespace mpos
