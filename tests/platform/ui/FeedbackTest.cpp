// Toasts and HUDs on the platform clock.
#include <gtest/gtest.h>

#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Toast.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestScope.h"

namespace platform::ui {
namespace {

using testing::UiTestScope;

// Two toasts on one window queue rather than stack: the second waits out the first's 2 s, so at
// 1999 ms only "first" shows and at 2000 ms "second" replaces it, while toasts() lists both all
// along. The history keeps shown and hidden times, and the second is shown at the very instant the
// first hides.
TEST(Toast, ShowsForItsDurationAndQueuesPerView) {
    UiTestScope ui;
    auto& d = ui.driver();
    Toast::show(ui.window(), "first", 2s);
    Toast::show(ui.window(), "second", 2s);
    EXPECT_EQ(d.visibleToasts(), std::vector<std::string>{"first"});
    EXPECT_EQ(d.toasts(), (std::vector<std::string>{"first", "second"}));
    d.runFor(1999ms);
    EXPECT_EQ(d.visibleToasts(), std::vector<std::string>{"first"});
    d.runFor(1ms);
    EXPECT_EQ(d.visibleToasts(), std::vector<std::string>{"second"});
    d.runFor(2s);
    EXPECT_TRUE(d.visibleToasts().empty());
    auto h = Toast::history();
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(*h[0].hidden - *h[0].shown, 2s);
    EXPECT_EQ(*h[1].shown, *h[0].hidden);
}

TEST(ProgressHUD, StaysUntilHiddenAndHideForViewTakesTheTopmost) {
    UiTestScope ui;
    auto& d = ui.driver();
    auto view = ui.window();
    auto first = ProgressHUD::showHUDAddedTo(view, true);
    first->setLabelText("loging");
    auto second = ProgressHUD::showHUDAddedTo(view, false);
    // A minute passes and both HUDs are still up: unlike a toast, a HUD has no duration and stays
    // until hidden.
    d.runFor(60s);
    EXPECT_EQ(d.huds().size(), 2u);
    EXPECT_EQ(first->frame(), view->bounds());
    // The topmost HUD is the one added last, so this removes the second and leaves the first as
    // the window's HUD.
    EXPECT_TRUE(ProgressHUD::hideHUDForView(view, true));
    EXPECT_EQ(second->superview(), nullptr);
    EXPECT_EQ(ProgressHUD::HUDForView(view), first);

    // Hidden without remove-on-hide it stays in the tree, unseen.
    first->hide(true, 1500ms);
    // The hide waits out its 1500 ms delay, so one millisecond before it the HUD still shows.
    d.runFor(1499ms);
    EXPECT_TRUE(first->isShown());
    d.runFor(1ms);
    EXPECT_FALSE(first->isShown());
    EXPECT_EQ(first->superview(), view);
    EXPECT_TRUE(d.huds().empty());
    // The count includes the hidden HUD still in the tree, and this call removes it.
    EXPECT_EQ(ProgressHUD::hideAllHUDsForView(view, false), 1);
    EXPECT_EQ(first->superview(), nullptr);
}

}  // namespace
}  // namespace platform::ui
