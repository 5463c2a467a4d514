// The four feedback operations.
#include <gtest/gtest.h>

#include "app/shell/FeedbackHUD.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestScope.h"

namespace {

TEST(FeedbackHUD, ToastLastsTwoSecondsAndHUDsStayUntilHidden) {
    platform::ui::testing::UiTestScope ui;
    auto& d = ui.driver();
    auto view = ui.window();
    // A toast lasts 2000 ms: it is still shown at 1999 and gone one millisecond later.
    app::FeedbackHUD::showHUDAddedTo(view, "已保存");
    d.runFor(std::chrono::milliseconds(1999));
    EXPECT_EQ(d.visibleToasts(), std::vector<std::string>{"已保存"});
    d.runFor(std::chrono::milliseconds(1));
    EXPECT_TRUE(d.visibleToasts().empty());

    auto labelled = app::FeedbackHUD::showHUDAddedTo(view, true, "loging");
    // With false, the HUD shows the card-reader search label.
    auto searching = app::FeedbackHUD::showHUDAddedTo(view, false);
    EXPECT_EQ(searching->labelText(), "正在搜索读卡器...");
    // HUDs stay until they are hidden, even after five minutes.
    d.runFor(std::chrono::minutes(5));
    EXPECT_EQ(d.huds().size(), 2u);
    // hideHUDForView removes the HUD added last, the search HUD, and keeps the other.
    EXPECT_TRUE(platform::ui::ProgressHUD::hideHUDForView(view, true));  // the topmost
    EXPECT_EQ(searching->superview(), nullptr);
    EXPECT_EQ(labelled->superview(), view);

    // Without a view: the key window, dimmed, gone from the tree once hidden.
    auto dimmed = app::FeedbackHUD::showMessag("正在上传", nullptr);
    // With no view given, the HUD is added to the key window, which here is the test window.
    EXPECT_EQ(dimmed->superview(), view);
    EXPECT_TRUE(dimmed->dimBackground());
    EXPECT_EQ(dimmed->labelText(), "正在上传");
    dimmed->hide(true);
    EXPECT_EQ(dimmed->superview(), nullptr);
}

}  // namespace
