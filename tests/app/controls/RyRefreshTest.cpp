// The logo refresh header and footer on a list: the wave path, the rise of the liquid, the
// states a pull goes through and what the footer shows.
#include <cmath>

#include <gtest/gtest.h>

#include "app/controls/RyRefresh.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/DisplayLink.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestScope.h"

namespace app {
namespace {

namespace ui = platform::ui;

TEST(RyRefreshTest, WavePathOfTheLogoPointForPoint) {
    ui::testing::UiTestScope scope;
    auto logo = RyRefreshAnimation::initWithFrame({0, 0, 50, 50});
    // The wave layer has the logo's size and starts 45 points down, with its top 5 points above
    // the logo's bottom.
    EXPECT_EQ(logo->waveLayer()->frame(), (ui::Rect{0, 45, 50, 50}));
    logo->update();
    const auto& points = logo->waveLayer()->path().points;
    // One point every 3 points of width, the last just past the right edge, then three more.
    ASSERT_EQ(points.size(), 18u + 3u);
    const double phase = -0.25, waveHeight = 10, amplitude = 6, mid = 25;
    for (int i = 0; i < 18; ++i) {
        double x = 3.0 * i;
        // The factor 1 - (x/25 - 1)^2 is 0 at x = 0 and x = 50 and 1 at x = 25, so the wave is
        // flat at the edges and tallest in the middle. The sine spans 1.5 periods across the
        // 50-point width, is offset by the phase, and rides on a centre line at y = 5.
        double y =
            amplitude * (1 - std::pow(x / mid - 1, 2)) * std::sin(2 * M_PI * (x / 50) * 1.5 + phase) + waveHeight / 2;
        EXPECT_DOUBLE_EQ(points[i].x, x) << i;
        EXPECT_NEAR(points[i].y, y, 1e-9) << i;
    }
    // Flat at the edges: both ends on the centre line.
    EXPECT_DOUBLE_EQ(points[0].y, 5);
    EXPECT_EQ(points[18], (ui::Point{51, 65}));
    EXPECT_EQ(points[19], (ui::Point{0, 65}));
    EXPECT_EQ(points[20], (ui::Point{0, 5}));
    logo->update();
    // Each update moves the phase by -0.25, so two updates bring it from 0 to -0.5.
    EXPECT_DOUBLE_EQ(logo->phase, -0.5);
}

TEST(RyRefreshTest, LiquidRisesInThreeSecondsThenStartsAgainAndStopsClean) {
    ui::testing::UiTestScope scope;
    auto logo = RyRefreshAnimation::initWithFrame({0, 0, 50, 50});
    logo->startAnimating();
    ASSERT_TRUE(logo->isAnimating());
    auto start = platform::now();
    auto y = [&](double seconds) {
        auto t = start + std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(seconds));
        return logo->waveLayer()->presentationFrame(t).y;
    };
    // The frame rises linearly from y = 45 by 55 points over 3 seconds, so it is at 45 - 27.5 at
    // 1.5 s. At 3 s it is back at 45, and 7.5 s is 1.5 s into the third cycle, which again gives
    // 27.5 up.
    EXPECT_DOUBLE_EQ(y(0), 45);
    EXPECT_DOUBLE_EQ(y(1.5), 45 - 27.5);
    EXPECT_NEAR(y(2.999), 45 - 55, 0.02);
    EXPECT_DOUBLE_EQ(y(3.0), 45);
    EXPECT_DOUBLE_EQ(y(7.5), 45 - 27.5);

    // The display link redraws the wave every frame on the clock.
    scope.driver().runFor(std::chrono::milliseconds(500));
    // 500 ms at about 60 frames a second is 30 frames; at least 29 allows for one frame lost at
    // the edges.
    EXPECT_GE(logo->displayLink()->frames(), 29);
    EXPECT_FALSE(logo->waveLayer()->path().isEmpty());

    logo->stopAnimating();
    EXPECT_FALSE(logo->isAnimating());
    EXPECT_TRUE(logo->waveLayer()->path().isEmpty());
    // Stopping clears both the path and every running animation, so nothing keeps raising the
    // liquid.
    EXPECT_TRUE(logo->waveLayer()->animationKeys().empty());
    // The red logo shows only inside the wave, so with no wave only the grey one shows.
    EXPECT_EQ(logo->redLogo()->maskLayer()->sublayers().at(0), logo->waveLayer());
}

// A list screen: a scroll view of 400 points holding 1000 points of content.
struct List {
    // The header is placed above the content and the footer below it; the owner's methods count
    // the calls each component makes.
    List() {
        scroll->setContentSize({375, 1000});
        header = ui::RefreshComponent::create<RyRefreshHeader>(owner, &Owner::refresh);
        footer = ui::RefreshComponent::create<RyRefreshAutoStateFooter>(owner, &Owner::more);
        scroll->addSubview(header);
        scroll->addSubview(footer);
    }
    struct Owner {
        void refresh() { ++refreshes; }
        void more() { ++loads; }
        int refreshes = 0;
        int loads = 0;
    };
    std::shared_ptr<Owner> owner = std::make_shared<Owner>();
    std::shared_ptr<ui::ScrollView> scroll = std::make_shared<ui::ScrollView>(ui::Rect{0, 64, 375, 400});
    std::shared_ptr<RyRefreshHeader> header;
    std::shared_ptr<RyRefreshAutoStateFooter> footer;
};

TEST(RyRefreshTest, SlowPullShowsEachStateThenRefreshesOnRelease) {
    ui::testing::UiTestScope scope;
    List list;
    scope.window()->addSubview(list.scroll);
    auto& header = *list.header;
    // The header is 60 tall and sits just above the content's top at y = -60.
    EXPECT_EQ(header.frame(), (ui::Rect{0, -60, 375, 60}));
    header.layoutIfNeeded();
    // Both are centred across 375: the label at (375 - 100) / 2 = 137.5 and the logo at (375 - 50)
    // / 2 = 162.5.
    EXPECT_EQ(header.label()->frame(), (ui::Rect{137.5, 38, 100, 30}));
    EXPECT_EQ(header.logoView()->frame(), (ui::Rect{162.5, -3, 50, 50}));

    list.scroll->beginDragging();
    // Pulls add up to 20, 50, 65, 55 and 75. The pulling text shows at 65 and 75 and goes back to
    // idle at 55, so it turns with the 60-point header height. The logo does not animate during
    // any of these.
    struct Step {
        double pull;
        const char* text;
    } steps[] = {{20, RyRefreshHeader::kIdleText},
                 {30, RyRefreshHeader::kIdleText},
                 {15, RyRefreshHeader::kPullingText},
                 {-10, RyRefreshHeader::kIdleText},
                 {20, RyRefreshHeader::kPullingText}};
    for (auto& s : steps) {
        list.scroll->dragBy(0, s.pull);
        EXPECT_EQ(header.label()->text(), s.text) << list.scroll->contentOffset().y;
        EXPECT_FALSE(header.logoView()->isAnimating());
    }
    list.scroll->endDragging();
    // Letting go while the pull is past the threshold starts refreshing, calls the owner once and
    // starts the logo.
    EXPECT_EQ(header.state(), ui::RefreshState::Refreshing);
    EXPECT_EQ(header.label()->text(), RyRefreshHeader::kRefreshingText);
    EXPECT_TRUE(header.logoView()->isAnimating());
    EXPECT_EQ(list.owner->refreshes, 1);
    // The header stays in view while the list refreshes.
    EXPECT_EQ(list.scroll->contentOffset().y, -60);

    header.endRefreshing();
    EXPECT_EQ(header.label()->text(), RyRefreshHeader::kIdleText);
    EXPECT_FALSE(header.logoView()->isAnimating());
    EXPECT_TRUE(header.logoView()->waveLayer()->path().isEmpty());
    // Ending the refresh puts both the offset and the top inset back to 0, so the header scrolls
    // out of view.
    EXPECT_EQ(list.scroll->contentOffset().y, 0);
    EXPECT_EQ(list.scroll->contentInset().top, 0);
}

TEST(RyRefreshTest, FooterShowsLogoAndTextOnlyWhileLoading) {
    ui::testing::UiTestScope scope;
    List list;
    scope.window()->addSubview(list.scroll);
    auto& footer = *list.footer;
    auto shown = [&] { return !footer.logoView()->isHidden() && !footer.stateLabel()->isHidden(); };
    auto hidden = [&] { return footer.logoView()->isHidden() && footer.stateLabel()->isHidden(); };
    // The footer sits at y = 1000, right under the content.
    EXPECT_EQ(footer.frame(), (ui::Rect{0, 1000, 375, 60}));
    EXPECT_TRUE(hidden());

    // Scrolled to the end: loading starts by itself.
    list.scroll->drag(0, -700);
    EXPECT_EQ(footer.state(), ui::RefreshState::Refreshing);
    EXPECT_EQ(list.owner->loads, 1);
    EXPECT_TRUE(shown());
    EXPECT_TRUE(footer.logoView()->isAnimating());
    footer.layoutIfNeeded();
    // The label spans the full width at y = 40, under the logo, in 9-point text.
    EXPECT_EQ(footer.stateLabel()->frame(), (ui::Rect{0, 40, 375, 30}));
    EXPECT_EQ(footer.stateLabel()->font().size, 9);

    footer.endRefreshingWithNoMoreData();
    EXPECT_TRUE(hidden());
    EXPECT_FALSE(footer.logoView()->isAnimating());
    // Resetting the no-more-data state leaves both parts hidden, because the footer is still not
    // loading.
    footer.resetNoMoreData();
    EXPECT_TRUE(hidden());
}

}  // namespace
}  // namespace app
