// The picker's wheels and the first-run guide.
#include <gtest/gtest.h>

#include "platform/ui/Button.h"
#include "platform/ui/IntroPager.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestScope.h"

namespace platform::ui {
namespace {

using testing::UiTestScope;
using Titles = std::vector<std::string>;

// Amounts on the left wheel, speeds on the right.
class Wheels : public ViewController, public PickerViewDataSource, public PickerViewDelegate {
  public:
    void viewDidLoad() override {
        picker = std::make_shared<PickerView>(Rect{0, 300, view()->frame().width, PickerView::kDefaultHeight});
        auto self = std::dynamic_pointer_cast<Wheels>(shared_from_this());
        picker->setDataSource(self);
        picker->setDelegate(self);
        view()->addSubview(picker);
        picker->reloadAllComponents();
    }
    std::size_t numberOfComponents(PickerView&) override { return 2; }
    std::size_t numberOfRows(PickerView&, std::size_t c) override { return c == 0 ? amounts.size() : 2; }
    std::string titleForRow(PickerView&, std::size_t row, std::size_t c) override {
        return c == 0 ? amounts[row] : (row == 0 ? "实时还款" : "普通还款");
    }
    void didSelectRow(PickerView&, std::size_t row, std::size_t c) override { picks.emplace_back(row, c); }

    std::shared_ptr<PickerView> picker;
    Titles amounts{"￥50", "￥100", "￥200", "￥300", "￥500", "￥800", "￥1000"};
    std::vector<std::pair<std::size_t, std::size_t>> picks;
};

TEST(PickerView, WheelsTurnByTapAndFlickAndTellOnlyThePersonsChoices) {
    UiTestScope ui;
    auto screen = std::make_shared<Wheels>();
    ui.window()->setRootViewController(screen);
    auto& d = ui.driver();
    auto& p = *screen->picker;
    ASSERT_EQ(p.numberOfComponents(), 2u);
    EXPECT_EQ(p.selectedRow(0), 0);
    // Five rows fit: the selected one in the middle band, two either side.
    EXPECT_EQ(p.visibleTitles(0), (Titles{"￥50", "￥100", "￥200"}));

    ASSERT_TRUE(d.tapTitle("￥200"));  // a tap on a row below the band turns the wheel to it
    EXPECT_EQ(p.selectedRow(0), 2);
    EXPECT_EQ(p.visibleTitles(0), (Titles{"￥50", "￥100", "￥200", "￥300", "￥500"}));
    ASSERT_TRUE(d.tapTitle("普通还款"));  // the other wheel turns alone
    EXPECT_EQ(p.selectedRow(1), 1);
    EXPECT_EQ(p.selectedRow(0), 2);

    // A finger drawn up two rows turns the wheel two rows on; far past the end it stops at the last.
    Rect r = p.frameInWindow();
    auto flick = [&](double dy) {
        ASSERT_TRUE(d.touchDown(Point{r.x + 40, r.y + r.height / 2}));
        d.touchMove(Point{r.x + 40, r.y + r.height / 2 + dy / 2});
        d.touchMove(Point{r.x + 40, r.y + r.height / 2 + dy});
        d.touchUp();
    };
    flick(-2 * PickerView::kRowHeight);
    EXPECT_EQ(p.selectedRow(0), 4);
    flick(-20 * PickerView::kRowHeight);
    EXPECT_EQ(p.selectedRow(0), 6);
    ASSERT_TRUE(d.tapTitle("￥1000"));  // the middle row: the wheel stays and the choice is told again

    EXPECT_TRUE(p.selectRow(1, 0));  // by code: the delegate hears nothing
    EXPECT_FALSE(p.selectRow(7, 0));
    EXPECT_FALSE(p.selectRowByUser(0, 2));
    using Pick = std::pair<std::size_t, std::size_t>;
    EXPECT_EQ(screen->picks, (std::vector<Pick>{{2, 0}, {1, 1}, {4, 0}, {6, 0}, {6, 0}}));
    EXPECT_TRUE(d.layoutProblems().empty()) << d.layoutProblems().front();

    // Fewer rows after a reload: the selection moves to the new last row; none, no selection.
    p.selectRow(5, 0);
    screen->amounts = {"￥50", "￥100"};
    p.reloadComponent(0);
    EXPECT_EQ(p.selectedRow(0), 1);
    screen->amounts.clear();
    p.reloadAllComponents();
    EXPECT_EQ(p.selectedRow(0), PickerView::kNoRow);
    EXPECT_TRUE(p.visibleTitles(0).empty());
    EXPECT_EQ(p.selectedRow(1), 1);
}

class Guide : public ViewController, public IntroPagerDelegate {
  public:
    void viewDidLoad() override {
        Rect b = view()->bounds();
        std::vector<std::shared_ptr<View>> pages;
        for (int i = 0; i < 3; ++i) pages.push_back(IntroPager::imagePage(b, nullptr));
        pages[2]->setUserInteractionEnabled(true);
        auto done = std::make_shared<Button>(Rect{(b.width - 100) / 2, b.height - 80, 100, 29}, "进入");
        done->setName("enter");
        done->addAction(ControlEvent::TouchUpInside, [this](Control&) { ++enterTaps; });
        pages[2]->addSubview(done);
        intro = IntroPager::create(b, pages);
        intro->setDelegate(std::dynamic_pointer_cast<Guide>(shared_from_this()));
        intro->showInView(view(), 300ms);
    }
    void introDidFinish(IntroPager&) override { ++finishes; }
    std::shared_ptr<IntroPager> intro;
    int enterTaps = 0;
    int finishes = 0;
};

TEST(IntroPager, SwipesTurnPagesAndTheGuideFinishesOnceAfterItsFade) {
    UiTestScope ui;
    auto screen = std::make_shared<Guide>();
    ui.window()->setRootViewController(screen);
    auto& d = ui.driver();
    auto& intro = *screen->intro;
    Rect b = intro.frameInWindow();
    auto swipe = [&](double dx) {
        ASSERT_TRUE(d.touchDown(Point{b.width / 2, b.height / 2}));
        d.touchMove(Point{b.width / 2 + dx, b.height / 2});
        d.touchUp();
    };
    EXPECT_FALSE(d.touchDown(Point{b.width / 2, b.height / 2}));  // still fading in
    d.runFor(300ms);
    EXPECT_EQ(intro.currentPage(), 0u);
    EXPECT_FALSE(d.isShown("enter"));  // only on the last page
    swipe(-30);                        // too short to turn
    EXPECT_EQ(intro.currentPage(), 0u);
    swipe(-200);
    swipe(-200);
    EXPECT_EQ(intro.currentPage(), 2u);
    swipe(200);
    swipe(-200);
    ASSERT_TRUE(d.tap("enter"));
    EXPECT_EQ(screen->enterTaps, 1);

    swipe(-200);  // past the last page: the guide fades out, then goes
    EXPECT_EQ(intro.superview(), screen->view());
    EXPECT_EQ(screen->finishes, 0);
    intro.hideWithFadeOutDuration(IntroPager::kFadeOutDuration);  // already going: no second finish
    d.runFor(IntroPager::kFadeOutDuration);
    EXPECT_EQ(screen->finishes, 1);
    EXPECT_EQ(intro.superview(), nullptr);
    EXPECT_TRUE(intro.isFinished());
    d.runFor(1s);
    EXPECT_EQ(screen->finishes, 1);
}

TEST(IntroPager, TheSkipButtonEndsTheGuideUnlessHidden) {
    UiTestScope ui;
    auto screen = std::make_shared<Guide>();
    ui.window()->setRootViewController(screen);
    auto& d = ui.driver();
    d.runFor(300ms);
    screen->intro->skipButton()->setHidden(true);
    EXPECT_FALSE(d.tapTitle("Skip"));
    screen->intro->skipButton()->setHidden(false);
    screen->intro->skipButton()->setTitle("跳过");
    ASSERT_TRUE(d.tapTitle("跳过"));
    d.runFor(IntroPager::kFadeOutDuration);
    EXPECT_EQ(screen->finishes, 1);
    EXPECT_EQ(screen->intro->superview(), nullptr);
}

}  // namespace
}  // namespace platform::ui
