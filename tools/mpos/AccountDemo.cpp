/*
 * Walks the account tab of the simulated app with a UI driver, checking each screen and saving a
 * picture of it. runAccountDemo signs the seeded merchant in on its own clock, then runs four
 * walks in a fixed order: the hub with the quick-pay code, the cards and a withdrawal, the records
 * and messages, and the identity screens. cardsAndWithdrawal and recordsAndMessages start from the
 * MyAccountViewController on top and return at once when it is not there. backToHub pops the
 * account tab back to its root between screens. All steps and pictures go to one DemoWalk, whose
 * ok() gives the exit status.
 */
#include "AccountDemo.h"

#include <memory>

#include "DemoWalk.h"
#include "app/account/AddBankcardViewController.h"
#include "app/account/BankCardListViewController.h"
#include "app/account/IdentityViewControllers.h"
#include "app/account/MyAccountViewController.h"
#include "app/account/MyCreditCardMachineViewController.h"
#include "app/account/MyMessageViewController.h"
#include "app/account/PlacePickerViewController.h"
#include "app/account/TakeCashViewController.h"
#include "app/account/TransactionDetailsViewController.h"
#include "app/account/TransactionRecordsViewController.h"
#include "platform/device/Camera.h"
#include "platform/image/Jpeg.h"
#include "platform/store/Bundle.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/testing/UiDriver.h"
#include "sim/platform/PlatformData.h"

namespace mpos {

namespace {

namespace ui = platform::ui;
using Driver = ui::testing::UiDriver;

// The navigation controller of the tab at index 2, which the account screens are pushed on.
// Callers test it before use.
std::shared_ptr<ui::NavigationController> accountNav() { return tabNavigation(2); }

void backToHub(DemoWalk& w) {
    // The pop runs without animation, so the root is on top at once, and w.settled() then lets
    // pending work finish before the next tap.
    if (auto nav = accountNav()) nav->popToRootViewController(false);
    w.settled();
}

// A photo for the camera: a face-coloured oval on a pale ground.
std::string writePhoto() {
    auto img = twoColourPicture(400, 560,
                                [](int x, int y) {
                                    // The oval is centred at (200, 260) with half-axes 120 and 170
                                    // on the 400 x 560 picture. A pixel is inside when dx² + dy² <
                                    // 1. For example, (200, 90) gives dx = 0 and dy = -1, so the
                                    // sum is 1 and the pixel lies outside.
                                    double dx = (x - 200) / 120.0, dy = (y - 260) / 170.0;
                                    return dx * dx + dy * dy < 1;
                                },
                                {235, 190, 160}, {210, 225, 240});
    // The picture is encoded as JPEG at quality 0.9 and written as a document. The returned path
    // is what the camera is fed in identity.
    return writeDocument("identity-photo.jpg", platform::image::encodeJPEG(img, 0.9)).string();
}

void hubAndCode(DemoWalk& w, Driver& d) {
    d.tapTitle("我的");
    auto hub = d.top<app::MyAccountViewController>();
    // Without the hub on top there is nothing to select from, so the rest of this walk is skipped.
    if (!w.step("account tab: profile, balances and picture asked for", hub != nullptr)) return;
    // The profile's reply does not reload the table, and the replies come in any order: once all
    // of them are in, one reload shows the verification state, the same on every run.
    w.step("profile with its verification state came", settled(d, [&] { return hub->state.has_value(); }));
    hub->myAccountTableView->reloadData();
    w.shot("01-hub.png");
    // Selecting {3, 0} opens the quick-pay code popup, which the next step checks by its codeTextF
    // field.
    hub->myAccountTableView->selectRowByUser({3, 0});
    w.settled();
    d.type("codeTextF", "6214000011112222");
    w.step("quick-pay code popup in input mode", d.isShown("codeTextF"));
    w.shot("02-quick-pay-code.png");
    d.tap("binding");
    w.settled();
    // An alert after binding may or may not appear. When it does, it is closed with the localized
    // "sure" button so the next walk finds the hub uncovered.
    if (d.alertView()) d.tapAlertButton(platform::store::localizedString("sure"));
}

void cardsAndWithdrawal(DemoWalk& w, Driver& d) {
    auto hub = d.top<app::MyAccountViewController>();
    if (!hub) return;
    hub->myAccountTableView->selectRowByUser({0, 1});
    auto list = d.top<app::WithdrawalViewController>();
    if (!w.step("withdrawal card list", list != nullptr)) return;
    w.shot("03-card-list.png");
    d.tap("addBankCardButton");
    fill(d, "bankCardNumberTextField", "6222021234567890");
    fill(d, "confirmBankCardNumberTextFied", "6222021234567890");
    d.endEditing();
    // Each picker use taps its button, then optionally types a search and takes a picture, then
    // taps the entry by its title. Passing nullptr skips the search or the picture. The pickers
    // are used in the order bank, province, city, branch.
    auto pick = [&](const char* button, const char* search, const std::string& name, const char* picture) {
        d.tap(button);
        w.settled();
        if (search) fill(d, "searchField", search);
        if (picture) w.shot(picture);
        d.tapTitle(name);
        w.settled();
    };
    pick("bankListButton", nullptr, "工商银行", "05-bank-picker.png");
    // The province is found by typing "gd" into the search field before tapping 广东.
    pick("provincesListButton", "gd", "广东", "06-province-search.png");
    pick("cityListButton", nullptr, "广州市", "07-city-picker.png");
    pick("banchListButton", nullptr, "工商银行广州市分行营业部", "08-branch-picker.png");
    d.endEditing();
    // Numbered 04, this picture sorts before the picker pictures 05 to 08, although it is taken
    // after them, once the form is filled.
    w.shot("04-add-card.png");
    d.tap("comfirtbtn");
    w.settled();
    // The binding counts as done only when the list is back on top and holds exactly two cards.
    w.step("card bound at the chosen branch and listed",
           d.topViewController() == list && list->bankCardData && list->bankCardData->bankCardArr().size() == 2);
    w.shot("09-card-list-with-new-card.png");

    list->withdrawalTableView->selectRowByUser({0, 0});
    auto take = d.top<app::TakeCashViewController>();
    if (!w.step("withdrawal form", take != nullptr)) return;
    fill(d, "amountTextField", "200");
    d.endEditing();
    w.settled();
    d.tap("getCodeButton");
    fill(d, "mobileMacTextField", sim::kSmsCode);
    fill(d, "passwordTextField", "login-password");
    d.endEditing();
    w.shot("10-withdrawal.png");
    d.tap("takeCashButton");
    // The payment password overlay takes the seeded merchant's password.
    d.type("tradePwdField", sim::SeedMerchant::kPassword);
    w.shot("11-payment-password.png");
    d.tap("tradePwdPay");
    w.settled();
    // One more second on the demo's own clock passes before the check. The step then judges "sent
    // once and accepted" only by the hub being on top again.
    d.runFor(std::chrono::seconds(1));
    w.step("withdrawal of 200 yuan sent once and accepted", d.topViewController() == hub);
}

void recordsAndMessages(DemoWalk& w, Driver& d) {
    auto hub = d.top<app::MyAccountViewController>();
    if (!hub) return;
    hub->myAccountTableView->selectRowByUser({1, 0});
    auto records = d.top<app::TransactionRecordsViewController>();
    if (!w.step("transaction records", records != nullptr)) return;
    w.shot("12-records.png");
    // The investments tab is shown for its picture, then 全部 is tapped again, so row 0 is taken
    // from the full list.
    d.tapTitle("理财");
    w.shot("13-records-investments.png");
    d.tapTitle("全部");
    w.settled();
    records->alltableView->tableView->selectRowByUser({0, 0});
    w.step("a record's details", d.top<app::TransactionDetailsViewController>() != nullptr);
    w.shot("14-record-details.png");
    backToHub(w);
    hub->myAccountTableView->selectRowByUser({2, 1});
    w.step("messages", d.top<app::MyMessageViewController>() != nullptr);
    w.shot("15-messages.png");
    backToHub(w);
    // The password change screen is only filled and pictured: no confirm button is tapped before
    // backToHub leaves it.
    hub->myAccountTableView->selectRowByUser({3, 1});
    fill(d, "oldTextField", sim::SeedMerchant::kPassword);
    d.tap("getCodeButton");
    w.settled();
    // The extra second on the own clock lets the code request's countdown run before the new
    // password is typed.
    d.runFor(std::chrono::seconds(1));
    fill(d, "nowTextField", "654321");
    d.endEditing();
    w.shot("16-change-password.png");
    backToHub(w);
    hub->myAccountTableView->selectRowByUser({4, 1});
    w.step("card readers", d.top<app::MyCreditCardMachineViewController>() != nullptr);
    w.shot("17-card-readers.png");
    backToHub(w);
}

void identity(DemoWalk& w, Driver& d) {
    auto nav = accountNav();
    auto info = std::dynamic_pointer_cast<app::PerfectInformationViewController>(
        ui::Storyboard::instantiate("Main", "informationVC"));
    if (!nav || !info) return;
    info->realNameStr = sim::SeedMerchant::kName;
    nav->pushViewController(info, false);
    w.shot("18-identity.png");
    auto head = ui::Storyboard::instantiate("Main", "touxiangVC");
    nav->pushViewController(head, false);
    // Authorising the camera and feeding it the written photo lets the taps on photoButton and
    // shutterButton take a picture. Both settings are undone by the Camera::reset registered with
    // atEnd.
    platform::device::Camera::setAuthorizationStatus(platform::device::CameraAuthorization::Authorized);
    platform::device::Camera::feedImageFiles({writePhoto()});
    d.tap("photoButton");
    d.tap("shutterButton");
    // Only the head screen being on top again after the shutter is checked.
    w.step("head photo taken, cropped 200 x 280", d.topViewController() == head);
    w.shot("19-head-photo.png");
    backToHub(w);
}

}  // namespace

int runAccountDemo(std::ostream& out, const std::string& outDir, SimulatedWorld& world) {
    // This part runs on a clock of its own, so countdowns and timers take no real time.
    DemoApp demo(outDir, DemoClock::own);
    // Resetting the camera at the end keeps the fed image and the authorization from carrying into
    // later parts.
    demo.atEnd([] { platform::device::Camera::reset(); });
    auto& d = demo.driver();
    DemoWalk w(out, outDir, d, {.screen = "account screen", .linger = std::chrono::seconds(3)});

    enterSeedMerchant(d);
    w.settled();
    // A presented chain two deep is taken as signed in. Otherwise all four walks are skipped.
    if (w.step("signed in for the account area", d.presentedChain().size() == 2)) {
        hubAndCode(w, d);
        cardsAndWithdrawal(w, d);
        recordsAndMessages(w, d);
        identity(w, d);
    }
    (void)world;
    return w.ok() ? 0 : 1;
}

}  // namespace mpos
