// The banner: one picture at a time with its page dots, the placeholder for a missing
// picture, and a tap told to the delegate with the page shown.
#include <gtest/gtest.h>

#include "platform/ui/BannerView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestScope.h"

namespace platform::ui {
namespace {

struct Taps : BannerViewDelegate {
    std::vector<std::size_t> pages;
    void bannerViewDidSelectItem(BannerView&, std::size_t page) override { pages.push_back(page); }
};

TEST(BannerTest, PagesDotsPlaceholderAndTaps) {
    testing::UiTestScope ui;
    auto screen = std::make_shared<ViewController>();
    ui.window()->setRootViewController(screen);
    auto first = Image::named("first"), placeholder = Image::named("placeholder");
    auto banner = BannerView::create({0, 0, 320, 150}, {first, nullptr, Image::named("third")}, placeholder);
    banner->setName("banner");
    auto taps = std::make_shared<Taps>();
    banner->setDelegate(taps);
    screen->view()->addSubview(banner);

    EXPECT_EQ(banner->imageView()->image(), first);
    EXPECT_EQ(banner->pageDots()->numberOfPages(), 3u);
    EXPECT_EQ(banner->currentPage(), 0u);
    // The dots centred along the bottom edge.
    auto dots = banner->pageDots();
    EXPECT_EQ(dots->frame().width, 320);
    EXPECT_GT(dots->frame().y, 100);
    EXPECT_EQ(dots->dotsWidth(), 3 * PageDots::kDot + 2 * PageDots::kGap);

    banner->showPage(1);
    EXPECT_EQ(banner->imageView()->image(), placeholder);
    banner->showPage(7);
    EXPECT_EQ(banner->currentPage(), 2u);
    ASSERT_TRUE(ui.driver().tap("banner"));
    EXPECT_EQ(taps->pages, std::vector<std::size_t>{2});

    // No pictures: the placeholder, no dots, taps not told.
    banner->setImages({});
    EXPECT_EQ(banner->imageView()->image(), placeholder);
    EXPECT_EQ(banner->pageDots()->dotsWidth(), 0);
    ui.driver().tap("banner");
    EXPECT_EQ(taps->pages.size(), 1u);
}

// Scrolling by itself follows the platform clock: a page per interval, round to the first, each
// new picture drawn sliding in from the right; a page shown by hand starts the count again, and
// one picture or a zero interval stays put.
TEST(BannerTest, ScrollsByItselfOnTheClock) {
    testing::UiTestScope ui;
    auto screen = std::make_shared<ViewController>();
    ui.window()->setRootViewController(screen);
    auto a = Image::named("a"), b = Image::named("b"), c = Image::named("c");
    auto banner = BannerView::create({0, 0, 320, 150}, {a, b, c});
    banner->setName("banner");
    auto taps = std::make_shared<Taps>();
    banner->setDelegate(taps);
    screen->view()->addSubview(banner);
    const Duration interval = std::chrono::seconds(3);
    banner->setAutoScrollInterval(interval);

    ui.driver().runFor(interval - std::chrono::milliseconds(1));
    EXPECT_EQ(banner->currentPage(), 0u);
    ui.driver().runFor(std::chrono::milliseconds(1));
    EXPECT_EQ(banner->currentPage(), 1u);
    EXPECT_EQ(banner->imageView()->image(), b);
    EXPECT_EQ(banner->pageDots()->currentPage(), 1u);
    auto slide = [&] { return banner->imageView()->presentationFrame(now()).x; };
    EXPECT_EQ(slide(), 320);
    ui.driver().runFor(BannerView::kPageSlideDuration / 2);
    EXPECT_NEAR(slide(), 160, 0.01);
    ui.driver().runFor(BannerView::kPageSlideDuration / 2);
    EXPECT_EQ(slide(), 0);

    // Two intervals on, past the last page and round to the first; taps report the page shown.
    ui.driver().runFor(2 * interval);
    ASSERT_TRUE(ui.driver().tap("banner"));
    EXPECT_EQ(taps->pages, std::vector<std::size_t>{0});
    EXPECT_EQ(banner->imageView()->image(), a);

    banner->showPage(2);
    ui.driver().runFor(interval / 2);
    EXPECT_EQ(banner->currentPage(), 2u);
    ui.driver().runFor(interval / 2);
    EXPECT_EQ(banner->currentPage(), 0u);

    banner->setAutoScrollInterval(Duration::zero());
    ui.driver().runFor(10 * interval);
    EXPECT_EQ(banner->currentPage(), 0u);

    auto single = BannerView::create({0, 0, 320, 150}, {a});
    single->setAutoScrollInterval(interval);
    ui.driver().runFor(5 * interval);
    EXPECT_EQ(single->currentPage(), 0u);
    EXPECT_FALSE(single->imageView()->isMoving(now()));
}

}  // namespace
}  // namespace platform::ui
