// The helpers that make screens' pieces: the message box, the table footer and images.
#include "app/util/Common.h"

#include "platform/core/RunLoop.h"
#include "platform/device/DeviceInfo.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using namespace platform::ui;

// showMsgBox chooses by system version. With the scope's default device values it presents an
// alert controller on the parent, with an empty title whatever the first argument and a single
// button. With version 7.1 it shows a standalone alert view instead, so the test makes a key,
// visible window first.
TEST(CommonViewsTest, MessageBoxOnEightAndOnEarlierSystems) {
    platform::RunLoop::bindMainThread();
    auto parent = std::make_shared<ViewController>();
    {
        platform::device::ScopedDeviceValues eight({});
        Common::showMsgBox("ignored", "余额不足", parent);
        auto alert = std::dynamic_pointer_cast<AlertController>(parent->presentedViewController());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "");
        EXPECT_EQ(alert->message(), "余额不足");
        ASSERT_EQ(alert->actions().size(), 1u);
        EXPECT_EQ(alert->actions()[0].title, "确认");
        EXPECT_TRUE(alert->tapAction("确认"));
    }
    platform::device::DeviceInfo::Values seven;
    seven.systemVersion = "7.1";
    platform::device::ScopedDeviceValues scope(seven);
    auto window = std::make_shared<Window>(Rect{0, 0, 375, 667});
    window->makeKeyAndVisible();
    // Here an empty title is passed, and the box still carries the message and just the one
    // button.
    Common::showMsgBox("", "网络异常", parent);
    auto boxes = AlertView::visibleAlertViews();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back()->message(), "网络异常");
    EXPECT_EQ(boxes.back()->numberOfButtons(), 1);
    EXPECT_EQ(boxes.back()->buttonTitleAtIndex(0), "确认");
    EXPECT_TRUE(boxes.back()->tapButton("确认"));
}

// setExtraCellLineHidden installs a footer that is a clear view with no subviews.
TEST(CommonViewsTest, TableFooterIsAnEmptyClearView) {
    TableView table;
    Common::setExtraCellLineHidden(table);
    ASSERT_TRUE(table.tableFooterView());
    EXPECT_TRUE(table.tableFooterView()->backgroundColor().isClear());
    EXPECT_TRUE(table.tableFooterView()->subviews().empty());
}

// A colour image is 1 pixel wide and holds the colour as RGBA bytes with alpha 255.
TEST(CommonViewsTest, ImagesOfAColourStretchedAndRounded) {
    auto dot = Common::createImageWithColor(Color::hex("14b9d5"));
    EXPECT_EQ(dot->width, 1);
    EXPECT_EQ(dot->rgba, (std::vector<std::uint8_t>{0x14, 0xb9, 0xd5, 0xff}));

    // Fractional target sizes are truncated, so 20.7 by 10.2 gives 20 by 10 at scale 1. The alpha
    // of the bottom-right pixel, at byte (9*20+19)*4+3, is opaque, so the stretch fills the whole
    // area.
    auto stretched = Common::imageWithImage(*dot, {20.7, 10.2});
    EXPECT_EQ(stretched->width, 20);
    EXPECT_EQ(stretched->height, 10);
    EXPECT_EQ(stretched->scale, 1);
    ASSERT_TRUE(stretched->hasPixels());
    EXPECT_EQ(stretched->rgba[(9 * 20 + 19) * 4 + 3], 0xff);

    // A corner radius of 0 gives exactly the pixels of a plain stretch to the same size.
    auto square = Common::createRoundedRectImage(*dot, {20, 20}, 0);
    EXPECT_EQ(square->rgba, Common::imageWithImage(*dot, {20, 20})->rgba);

    // With radius 6 the alpha is 0 at opposite corners and 255 at the top edge's middle, the
    // centre and (6,6), where a radius-6 corner arc is centred.
    auto rounded = Common::createRoundedRectImage(*dot, {20, 20}, 6);
    auto alpha = [&](int x, int y) { return rounded->rgba[(std::size_t(y) * 20 + x) * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 0);  // corners cut
    EXPECT_EQ(alpha(19, 19), 0);
    EXPECT_EQ(alpha(10, 0), 0xff);  // edges between corners kept
    EXPECT_EQ(alpha(10, 10), 0xff);
    EXPECT_EQ(alpha(6, 6), 0xff);  // inside the quarter circle
}

}  // namespace
}  // namespace app
