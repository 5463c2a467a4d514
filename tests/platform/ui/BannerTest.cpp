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

}  // namespace
}  // namespace platform::ui
