// The account hub: what it asks for on each appearance and shows, the real-name row, the menu's
// routes, the quick-pay code popup and the log-out.
#include "AccountFixture.h"

#include "app/account/BankCardListViewController.h"
#include "app/account/CodeView.h"
#include "app/account/MyChangePasswordViewController.h"
#include "app/account/MyCreditCardMachineViewController.h"
#include "app/shell/WebViewController.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TouchInput.h"
#include "platform/ui/Window.h"

namespace accounttest {
namespace {

using app::MyAccountViewController;

// Moving to another tab first lets the hub appear afresh after sign-in has been cleared.
TEST_F(AccountTest, SignedOutTheHubPresentsSignInAndSendsNothing) {
    openAccount();
    ASSERT_TRUE(driver().tapTitle("服务"));
    settle();
    app::UserBaseData::current()->clearSignIn();
    mark();
    ASSERT_TRUE(driver().tapTitle("我的"));
    settle();
    // A signed-out appearance sends no request at all. It presents the sign-in screen instead.
    EXPECT_TRUE(operations().empty());
    EXPECT_EQ(driver().topViewController()->className(), "LoginViewController");
}

TEST_F(AccountTest, EachAppearanceAsksForProfileBalanceAndPictureAndShowsThem) {
    // Balances are stored in cents. 12345 is shown as "123.45元" and 500 as "5.00元".
    sim_->db().query("UPDATE merchants SET balance = 12345, cash_balance = 500 WHERE mobile = ?1", {kMerchant});
    signIn(kMerchant, kPassword);
    settle();
    mark();
    ASSERT_TRUE(driver().tapTitle("我的"));
    auto hub = driver().top<MyAccountViewController>();
    ASSERT_TRUE(hub);
    // Row 0 may use the second cell type. dynamic_pointer_cast gives null for any other type, and
    // the other rows fall back to the first cell type.
    auto amount = [&](std::size_t row) {
        auto cell = hub->myAccountTableView->cellForRow({0, row});
        if (auto balance = std::dynamic_pointer_cast<app::MyAccount2TableViewCell>(cell))
            return balance->titleLabel2->text();
        return std::static_pointer_cast<app::MyAccountTableViewCell>(cell)->titleLabel2->text();
    };
    // Nothing is shown before the replies arrive. No stale or zero amount is displayed.
    EXPECT_EQ(amount(0), "");  // before the balance reply
    EXPECT_EQ(amount(1), "");
    settle();

    // Sent in this order (the gateway's log says what left, in order; the simulator may take
    // them in any order).
    std::vector<std::string> sentCodes;
    // Each code carries a trailing space, so "request 6 " cannot match a longer code such as
    // "request 60". Lines are read in log order, so the vector gives the order in which the
    // requests were sent.
    for (auto& line : log_.lines())
        for (const char* code : {"request 6 ", "request 12 ", "request 15 "})
            if (line.find(code) != std::string::npos) sentCodes.push_back(code);
    EXPECT_EQ(sentCodes, (std::vector<std::string>{"request 6 ", "request 12 ", "request 15 "}));
    EXPECT_EQ(since("UserInfoQuery").at(0).value("mobileNo"), kMerchant);
    EXPECT_EQ(since("MezraAcctEnquiry").at(0).value("acctType"), "00");
    EXPECT_EQ(since("GetUserHeadPic").at(0).value("mobileNo"), kMerchant);
    EXPECT_EQ(amount(0), "123.45元");
    EXPECT_EQ(amount(1), "5.00元");
    EXPECT_EQ(hub->usernameLabel->text(), sim::SeedMerchant::kName);
    // With no picture on record, the head view shows the default image.
    EXPECT_EQ(hub->headImageView()->imageName(), "VW_UserCenter_HeadImage");  // no picture on record
    // The streamed message is built only when the EXPECT fails, so front() is reached only when
    // the list is not empty.
    EXPECT_TRUE(driver().layoutProblems().empty()) << driver().layoutProblems().front();

    // Shown again: asked again. A picture reply without "pic" leaves no picture, not the default.
    answer("GetUserHeadPic", "0000", Json::object());
    mark();
    ASSERT_TRUE(driver().tapTitle("服务"));
    ASSERT_TRUE(driver().tapTitle("我的"));
    settle();
    EXPECT_EQ(since("MezraAcctEnquiry").size(), 1u);
    EXPECT_FALSE(hub->headImageView()->image());
}

TEST_F(AccountTest, TheRealNameRowFollowsTheVerificationState) {
    struct Case {
        std::optional<std::string> flag;
        std::string remark;
        std::string text;
        bool selectable;
    } cases[] = {
        {"0", "", L("ImproveInformationForUnauthorized"), true},
        {"", "", L("ImproveInformationForUnauthorized"), true},
        {"1", "", L("ImproveInformationForLackOfPhotos"), true},
        {"2", "", L("ImproveInformationForReviewing"), false},
        {"3", "", L("ImproveInformationForCertified"), false},
        {"4", "", L("ImproveInformationForNotThrough"), true},
        {"4", "照片模糊", L("ImproveInformationForNotThrough") + "-[照片模糊]", true},
        {"5", "", L("ImproveInformationForCross"), true},
        {std::nullopt, "", "", false},  // before the profile arrived
        {"9", "", "", false},
    };
    for (const auto& c : cases) {
        auto row = MyAccountViewController::realNameRow(c.flag, c.remark);
        EXPECT_EQ(row.text, c.text) << c.flag.value_or("(none)");
        EXPECT_EQ(row.selectable, c.selectable) << c.flag.value_or("(none)");
    }
    // The seeded merchant is under review: the row leads nowhere.
    auto hub = openAccount();
    ASSERT_TRUE(hub);
    hub->myAccountTableView->selectRowByUser({2, 0});
    EXPECT_EQ(driver().topViewController(), hub);
}

// The profile may come after the balance and the picture: the real-name row shows it then.
TEST_F(AccountTest, TheRealNameRowShowsTheProfileThatCameLast) {
    // Only the profile query is delayed. The balance and picture replies come through at once.
    signIn(kMerchant, kPassword);
    settle();
    sim::SimFaults late = sim::SimFaults::delayed(std::chrono::hours(1));
    late.onlyFor = "UserInfoQuery";
    sim_->setFaults(late);
    ASSERT_TRUE(driver().tapTitle("我的"));
    auto hub = driver().top<MyAccountViewController>();
    ASSERT_TRUE(hub);
    auto realNameText = [&] {
        auto cell = std::dynamic_pointer_cast<app::MyAccountTableViewCell>(hub->myAccountTableView->cellForRow({2, 0}));
        return cell ? cell->titleLabel->text() : std::string("(no cell)");
    };
    // The balance and the picture are in; only the profile is still on its way.
    ASSERT_TRUE(driver().runUntil([&] { return sim_->heldReplies() == 1 && platform::HttpClient::inFlight() == 1; }));
    EXPECT_EQ(realNameText(), "");
    // Releasing the held reply lets the profile arrive last. The real-name row must then update
    // from it.
    ASSERT_TRUE(releaseHeldReply());
    settle();
    EXPECT_EQ(realNameText(), L("ImproveInformationForCertified"));
}

// Each case opens a row's screen, checks it, and then pops back to the hub before the next case.
TEST_F(AccountTest, TheMenuOpensEachScreenWithItsInputsAndHidesTheTabBar) {
    auto hub = openAccount();
    ASSERT_TRUE(hub);
    auto tab = app::MarovellTabBarController::getMarovellTabBarController();
    struct Case {
        ui::IndexPath row;
        const char* className;
    } cases[] = {
        {{0, 1}, "WithdrawalViewController"}, {{1, 0}, "TransactionRecordsViewController"},
        {{2, 1}, "MyMessageViewController"},  {{3, 1}, "MyChangePasswordViewController"},
        {{4, 0}, "HelpViewController"},       {{4, 1}, "MyCreditCardMachineViewController"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.className);
        ASSERT_TRUE(hub->myAccountTableView->selectRowByUser(c.row));
        auto top = driver().topViewController();
        EXPECT_EQ(top->className(), c.className);
        // The tab bar is hidden while any of these screens is pushed, and it is shown again once
        // the hub is back on top.
        EXPECT_TRUE(tab->isTabBarHidden());
        if (auto list = std::dynamic_pointer_cast<app::WithdrawalViewController>(top)) {
            EXPECT_EQ(list->destinationType, 2u);
            EXPECT_EQ(list->title(), L("Withdrawal"));
        }
        settle();
        accountNav()->popToRootViewController(false);
        settle();
        EXPECT_FALSE(tab->isTabBarHidden());
    }
    // Every storyboard lookup the menu made found its screen.
    EXPECT_TRUE(platform::ui::Storyboard::misses().empty());
}

TEST_F(AccountTest, TheQuickPayCodeBindsSixteenDigitsOnlyAndThenShowsTheCode) {
    auto hub = openAccount();
    ASSERT_TRUE(hub);
    auto& d = driver();
    // Row (3,0) opens the quick-pay popup. Returns its code field, or null once the popup has
    // closed.
    auto openPopup = [&] {
        hub->myAccountTableView->selectRowByUser({3, 0});
        settle();
        return d.find<ui::TextField>("codeTextF");
    };
    // Nothing bound: the field takes a code.
    auto field = openPopup();
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->isEditable());
    EXPECT_EQ(field->placeholder(), L("InputSixteenCode"));
    mark();
    // Fifteen digits, and fifteen digits with a letter on the end, are both refused with an alert
    // and send nothing. The popup is reopened whenever it closed after the alert.
    for (const char* wrong : {"123456789012345", "123456789012345a"}) {
        if (!d.find("codeTextF")) field = openPopup();
        d.type("codeTextF", wrong);
        ASSERT_TRUE(d.tap("binding"));
        settle();
        ASSERT_TRUE(d.alertView());
        EXPECT_EQ(d.alertView()->title(), L("InputRightCode"));
        d.tapAlertButton(L("sure"));
    }
    EXPECT_TRUE(since("BindQuickPayPSAM").empty());

    // The keyboard types into the panel's field as it shows, without a tap on it, and the
    // typing goes with the panel.
    field = openPopup();
    ASSERT_TRUE(field);
    auto window = ui::Application::shared().keyWindow();
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(ui::KeyboardInput::typeText(*window, "1234567890123456"));
    ASSERT_TRUE(d.tap("binding"));
    // The popup closes at the tap, before the reply arrives. After settling, the window has no
    // first responder left.
    EXPECT_FALSE(d.find("codeTextF"));  // closed at once
    settle();
    EXPECT_FALSE(window->firstResponder());
    ASSERT_EQ(since("BindQuickPayPSAM").size(), 1u);
    EXPECT_EQ(since("BindQuickPayPSAM")[0].value("organization"), "1234567890123456");
    ASSERT_TRUE(d.alertView());
    EXPECT_EQ(d.alertView()->title(), L("BindingSuccess"));
    d.tapAlertButton(L("sure"));

    // Bound: shown read-only; the button only closes.
    field = openPopup();
    ASSERT_TRUE(field);
    EXPECT_FALSE(field->isEditable());
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(field->placeholder(), "1234567890123456");
    mark();
    ASSERT_TRUE(d.tap("binding"));
    settle();
    EXPECT_FALSE(d.find("codeTextF"));
    EXPECT_TRUE(since("BindQuickPayPSAM").empty());
}

// A reply that cannot be read is told as such, never as an empty message.
TEST_F(AccountTest, UnreadableRepliesAreToldNotLeftBlank) {
    auto hub = openAccount();
    ASSERT_TRUE(hub);
    auto& d = driver();
    // The fault replaces the reply body of the one named operation, so the other requests on
    // screen are unaffected.
    auto unreadable = [&](const char* operation) {
        auto f = sim::SimFaults::replacedBody("not xml");
        f.onlyFor = operation;
        sim_->setFaults(f);
    };
    // Each case reads its result where that screen reports it: a toast, an alert view's title, or
    // an alert's message.
    auto toast = [&] { return lastToast(); };
    auto messageBox = [&] { return d.alert() ? d.alert()->message() : std::string(); };
    auto alertTitle = [&] { return d.alertView() ? d.alertView()->title() : std::string(); };
    const struct {
        const char* name;
        std::function<void()> send;
        std::function<std::string()> shown;
    } cases[] = {
        {"password change",
         [&] {
             // The screen is pushed before the fault is set, so whatever it loads on opening is
             // not replaced.
             push<app::MyChangePasswordViewController>("MyChangePasswordVC");
             unreadable("UserUpdatePwd");
             fill("oldTextField", kPassword);
             fill("nowTextField", "654321");
             fill("codeTextField", sim::kSmsCode);
             d.tap("OKbutton");
         },
         toast},
        {"reader bind",
         [&] {
             push<app::MyCreditCardMachineViewController>("MyCreditCardMachineVC");
             unreadable("BindTerminal");
             d.tapTitle("添加");
             d.type("serialField", "KT12345678");
             d.tapAlertButton("绑定");
         },
         toast},
        {"quick-pay code",
         [&] {
             unreadable("BindQuickPayPSAM");
             hub->myAccountTableView->selectRowByUser({3, 0});
             settle();
             d.type("codeTextF", "1234567890123456");
             d.tap("binding");
         },
         alertTitle},
        {"card list",
         [&] {
             // The card list asks as it opens, so here the fault must be in place before the push.
             unreadable("GetBankCardList2");
             push<app::WithdrawalViewController>("WithdrawalVC",
                                                 [](app::WithdrawalViewController& l) { l.destinationType = 1; });
         },
         messageBox},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.send();
        settle();
        // Faults are cleared after settling, so the next case and the cleanup start with normal
        // replies.
        sim_->clearFaults();
        EXPECT_EQ(c.shown(), app::kUnreadableReply);
        // Any alert left on screen is closed before popping to the hub, so the next case starts
        // from the hub with nothing on top.
        if (auto a = d.alert()) a->dismissViewController(false);
        if (d.alertView()) d.tapAlertButton(L("sure"));
        accountNav()->popToRootViewController(false);
        settle();
    }
}

TEST_F(AccountTest, LogOutAsksFirstAndReturnsToSignIn) {
    auto hub = openAccount();
    ASSERT_TRUE(hub);
    auto& d = driver();
    auto& table = *hub->myAccountTableView;
    // Scrolls to the bottom: an offset of content height minus frame height puts the last row at
    // the bottom edge, where the log-out button can be tapped.
    table.setContentOffset({0, table.contentSize().height - table.frame().height});
    ASSERT_TRUE(d.tap("tuichu"));
    ASSERT_TRUE(d.alertView());
    EXPECT_EQ(d.alertView()->message(), L("ExitLogin"));
    // Cancel keeps the user signed in and the hub on top.
    d.tapAlertButton(L("cancel"));
    EXPECT_EQ(d.topViewController(), hub);
    // Row (5,0) asks the same question as the button. Confirming shows sign-in and clears the
    // session.
    hub->myAccountTableView->selectRowByUser({5, 0});
    ASSERT_TRUE(d.alertView());
    d.tapAlertButton(L("sure"));
    settle();
    EXPECT_EQ(d.topViewController()->className(), "LoginViewController");
    EXPECT_FALSE(app::UserBaseData::current()->isSignedIn());
}

}  // namespace
}  // namespace accounttest
