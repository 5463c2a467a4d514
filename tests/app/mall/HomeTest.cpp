// The mall's home: the categories and their goods, the failures of the mall's replies, the
// orders, the merchant look-up with the merge of a merchant's goods, the cart button and the
// hotline.
#include "tests/app/mall/MallFixture.h"

#include "platform/net/UrlOpener.h"
#include "platform/ui/BannerView.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Refresh.h"
#include "platform/ui/SearchBar.h"

namespace malltest {
namespace {

// Opening the mall sends exactly one category request (MALL0001.json); the home then shows the
// category titles from the default reply, the category pane in front and a table of five rows, one
// of which holds the banner.
TEST_F(MallTest, TheHomeAsksForTheCategoriesAndAButtonShowsItsGoods) {
    auto m = openMall();
    ASSERT_TRUE(m);
    auto categories = mallSent("MALL0001.json");
    ASSERT_EQ(categories.size(), 1u);
    // The whole request body must equal this object, so any added, missing or changed field fails
    // the check, including the empty cateId and the series fields.
    EXPECT_EQ(categories[0], Json::parse(R"({"termId":"99999903","orgId":"000000001","busType":"100061",
                                             "cateId":"","series":"1","totalSeries":"3"})"));
    EXPECT_EQ(m->titleArray.size(), 9u);
    EXPECT_EQ(m->frontPane(), m->segview2);
    EXPECT_EQ(m->table->numberOfRows(0), 5u);
    auto banner = std::dynamic_pointer_cast<ui::BannerView>(driver().find("banner"));
    ASSERT_TRUE(banner);
    // The carousel scrolls by itself; with its one picture it stays on it.
    EXPECT_EQ(banner->autoScrollInterval(), ui::BannerView::kDefaultAutoScrollInterval);
    // Three auto-scroll intervals go by. If the carousel stepped past its single picture,
    // currentPage would no longer be 0.
    driver().runFor(3 * ui::BannerView::kDefaultAutoScrollInterval);
    EXPECT_EQ(banner->currentPage(), 0u);
    EXPECT_EQ(banner->imageView()->image()->name, "newbanner");

    mark();
    // The table is scrolled down first so the lower rows of category buttons can be tapped, as in
    // the button loop further down.
    m->table->setContentOffset({0, 300});
    ASSERT_TRUE(driver().tap("shopping_food"));  // the button of position 4
    settle();
    auto goods = mallSent("MALL0002.json");
    ASSERT_EQ(goods.size(), 1u);
    // The goods request carries only the tapped button's category id, here C05. The reply's one
    // goods item then fills the goods pane, which replaces the category pane in front.
    EXPECT_EQ(goods[0], Json::parse(R"({"termId":"99999903","orgId":"000000001","busType":"100061","cateId":"C05"})"));
    EXPECT_EQ(m->frontPane(), m->shoplist1);
    ASSERT_EQ(m->mallCollectionView->numberOfItems(0), 1u);
    auto cell = m->mallCollectionView->cellForItem({0, 0});
    ASSERT_TRUE(cell);
    EXPECT_EQ(std::dynamic_pointer_cast<ui::Label>(cell->viewNamed("MerchandiseNameLbl"))->text(), "坚果礼盒");
    // After a successful reply no progress HUD is left on screen.
    EXPECT_TRUE(driver().huds().empty());

    // Tab 101 asks for the categories again each time.
    mark();
    // After mark(), the category tab must send a fresh MALL0001.json request, so one request
    // counts here even though one was sent at opening.
    ASSERT_TRUE(driver().tap("button1"));
    settle();
    EXPECT_EQ(mallSent("MALL0001.json").size(), 1u);
    EXPECT_EQ(m->frontPane(), m->segview2);
}

// Taps on a category button whose category has not arrived, and a pull-down before any
// category, send nothing.
TEST_F(MallTest, CategoryButtonsWithoutTheirCategorySendNothing) {
    // Only two categories arrive, so buttons past position 1, such as position 8, have no category
    // to ask for.
    mallAnswers("MALL0001.json",
                mallReply({{"MainCateInfs", Json::array({{{"cateId", "C01"}}, {{"cateId", "C02"}}})}}));
    auto m = openMall();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->titleArray.size(), 2u);
    mark();
    m->table->setContentOffset({0, 300});
    ASSERT_TRUE(driver().tap("shopping_study"));  // position 8
    // The pull-down is made on the same turn as the tap. The MALL0002.json check that follows
    // covers both, and neither may send a goods request.
    m->headerRereshing();
    settle();
    EXPECT_TRUE(mallSent("MALL0002.json").empty());
    EXPECT_EQ(lastToast(), app::MallViewController::kFailedQuery);
    EXPECT_EQ(m->frontPane(), m->segview2);

    // Before any category list.
    mallAnswers("MALL0001.json", mallReply({{"other", 1}}));
    ASSERT_TRUE(driver().tap("button1"));
    settle();
    EXPECT_EQ(lastToast(), app::MallViewController::kFailedQuery);
    m->table->setContentOffset({0, 0});
    ASSERT_TRUE(driver().tap("shopping_wine"));  // position 1: still the earlier list
    settle();
    EXPECT_EQ(mallSent("MALL0002.json").size(), 1u);
}

// The banner and the nine buttons stand whatever the category reply; a button without its
// category says so.
TEST_F(MallTest, AFailedCategoryListStillShowsTheBannerAndTheButtons) {
    // A refused head with no body leaves titleArray empty, yet the table still builds all five
    // rows.
    mallAnswers("MALL0001.json", Json{{"REP_HEAD", {{"TRAN_CODE", "999999"}}}}.dump());
    auto m = openMall();
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->titleArray.empty());
    EXPECT_EQ(lastToast(), app::MallViewController::kFailedQuery);
    ASSERT_EQ(m->table->numberOfRows(0), 5u);
    EXPECT_TRUE(driver().find("banner"));
    const char* buttons[] = {"shopping_Grain",     "shopping_wine",     "shopping_fitness",
                             "shopping_appliance", "shopping_food",     "shopping_phone",
                             "shopping_tea",       "shopping_activity", "shopping_study"};
    for (std::size_t i = 0; i < std::size(buttons); ++i) {
        const char* name = buttons[i];
        SCOPED_TRACE(name);
        // Buttons 0 and 1 are tapped at offset 0; buttons 2 to 8 are tapped at offset 300.
        m->table->setContentOffset({0, i < 2 ? 0.0 : 300.0});  // the first row, then the rest
        std::size_t toasts = driver().toasts().size();
        mark();
        ASSERT_TRUE(driver().tap(name));
        settle();
        // Exactly one new toast is counted per tap, so a toast shown twice or not at all fails the
        // check.
        EXPECT_EQ(driver().toasts().size(), toasts + 1);
        EXPECT_EQ(lastToast(), app::MallViewController::kFailedQuery);
        EXPECT_TRUE(mallSent("MALL0002.json").empty());
    }
}

// Each bad reply is tried on both the goods pull-down and the order search. Every time it must end
// with one failure toast, no HUD, a stopped refresh header and the two goods shown before left in
// place.
TEST_F(MallTest, FailedOrMalformedRepliesShowTheFailureAndKeepWhatWasShown) {
    auto m = openMall();
    ASSERT_TRUE(driver().tap("shopping_Grain"));
    settle();
    ASSERT_EQ(m->productListArray.size(), 2u);
    const std::string refused =
        Json{{"REP_HEAD", {{"TRAN_CODE", "999999"}, {"TRAN_MSG", "失败"}}}, {"REP_BODY", Json::object()}}.dump();
    struct Case {
        const char* name;
        std::string body;
        int status;
    } cases[] = {
        {"refused", refused, 200},
        {"no head (the time-out's shape)", R"({"respCode":"1001","respDesc":"请求超时,请稍后重试"})", 200},
        {"goods of the wrong kind", mallReply({{"mallProducts", {{"a", 1}}}, {"termPrdOrders", "x"}}), 200},
        {"no body", mallReply(nullptr), 200},
        {"not JSON", "<html>", 200},
        {"an empty object", "{}", 200},
        {"a list", "[1]", 200},
        {"server error", "", 500},
    };
    // The refresh header is found among the collection view's subviews; if several match, the last
    // one is kept.
    std::shared_ptr<ui::RefreshHeader> header;
    for (auto& v : m->mallCollectionView->subviews())
        if (auto h = std::dynamic_pointer_cast<ui::RefreshHeader>(v)) header = h;
    ASSERT_TRUE(header);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* path : {"MALL0002.json", "MALL0006.json"}) {
            // The fault is limited to one path, so other requests still get the simulator's normal
            // answers. The status and content type are set per case, and an empty body goes with
            // 500.
            sim::SimFaults f = sim::SimFaults::replacedBody(c.body);
            f.onlyFor = path;
            f.httpStatus = c.status;
            f.contentType = "application/json;charset=UTF-8";
            mall_->setFaults(f);
            std::size_t toasts = driver().toasts().size();
            if (std::string(path) == "MALL0002.json")
                header->beginRefreshing();  // the goods pull-down
            else
                m->orderSearch();
            settle();
            EXPECT_FALSE(header->isRefreshing());
            EXPECT_TRUE(driver().huds().empty());
            ASSERT_EQ(driver().toasts().size(), toasts + 1);
            EXPECT_EQ(lastToast(), app::MallViewController::kFailedQuery);
            EXPECT_EQ(m->productListArray.size(), 2u);
        }
    }
}

// The orders are the signed-in merchant's own, listed as the mall gives them.
TEST_F(MallTest, TheOrdersAreTheSignedInMerchants) {
    // Two orders are stored, one for another mobile. Only the signed-in merchant's order may be
    // listed, and its stored 9800 shows as the row's 98.00.
    sim_->db().query("INSERT INTO mall_orders VALUES ('M1', ?1, 9800, ?2), ('M2', '13900139000', 2900, ?3)",
                     {kMerchant, R"([{"productId":"P1001","count":"2"}])", R"([{"productId":"P2001","count":"1"}])"});
    auto m = openMall();
    mark();
    ASSERT_TRUE(driver().tap("button3"));
    settle();
    auto asked = mallSent("MALL0006.json");
    ASSERT_EQ(asked.size(), 1u);
    // The order request uses a termId and orgId of its own, different from the category and goods
    // requests, and names the merchant by the mobile field.
    EXPECT_EQ(asked[0], Json::parse(R"({"termId":"99999900","orgId":"000000039","busType":"100061","mobile":")" +
                                    std::string(kMerchant) + R"("})"));
    EXPECT_EQ(m->frontPane(), m->shopCateView);
    EXPECT_EQ(rowTexts(*m->shopCateTable), std::vector<std::string>{"1、|有机大米|49.00|2|98.00"});

    // Orders the screen cannot read show their number only.
    mallAnswers("MALL0006.json", mallReply({{"termPrdOrders", Json::parse(R"([{"mallOrders":[]},
                    {"mallOrders":[{"amount":5,"mallOrderItem":"x"}]}, 7, {"mallOrders":[{"mallOrderItem":[{}]}]}])")}}));
    ASSERT_TRUE(driver().tap("button3"));
    settle();
    EXPECT_EQ(rowTexts(*m->shopCateTable), (std::vector<std::string>{"1、", "2、|5", "3、", "4、"}));
    EXPECT_TRUE(driver().huds().empty());
}

TEST_F(MallTest, LookingUpAnotherMerchantDisablesEditingAndEmptiesTheCart) {
    auto m = openMall();
    // The cart is filled by hand so the test can show that looking up another merchant empties it.
    m->shopCartArr.emplace_back(Json{{"productId", "P1001"}, {"marketPrice", "5900"}});
    mark();
    ASSERT_TRUE(driver().type("searchField", "13900139000"));
    EXPECT_FALSE(m->seachingView->isHidden());
    m->SearchMall->searchButton();
    settle();
    EXPECT_TRUE(m->seachingView->isHidden());
    EXPECT_TRUE(m->shopCartArr.empty());
    EXPECT_FALSE(m->editAction->isUserInteractionEnabled());
    EXPECT_TRUE(m->editAction->isHighlighted());
    auto sent = platformSent("CommodityList");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("mobileNo"), "13900139000");
    EXPECT_EQ(sent[0].value("firstDataID"), "0");
    EXPECT_EQ(sent[0].value("lastDataID"), "0");
    // A first page from another merchant: zero ids on both ends, 20 items and request type 02.
    EXPECT_EQ(sent[0].value("dataSize"), "20");
    EXPECT_EQ(sent[0].value("requestType"), "02");
    // The editor is only for one's own goods.
    m->EditMall();
    settle();
    EXPECT_EQ(mallNav()->viewControllers().size(), 1u);

    // Looking up the signed-in merchant again enables editing and lists the two seeded goods, and
    // the editor then opens.
    m->SearchMall->setText(kMerchant);
    m->SearchMall->searchButton();
    settle();
    EXPECT_TRUE(m->editAction->isUserInteractionEnabled());
    EXPECT_FALSE(m->editAction->isHighlighted());
    EXPECT_EQ(m->MerchandiseArr->size(), 2u);  // the seeded goods
    ASSERT_TRUE(driver().tap("editAction"));
    settle();
    EXPECT_EQ(driver().topViewController()->className(), "EditMallViewController");
}

// A merchant-goods page that arrives after a pull-down puts its goods in front; a goods item
// listed again keeps only its new copy.
TEST_F(MallTest, APageAfterAPullDownComesFirstWithoutRepeats) {
    auto m = openMall();
    auto goods = [](const char* id, const char* title) {
        return Json{{"commodityID", id}, {"productId", id}, {"name", title}, {"marketPrice", "1.00"}};
    };
    // First page: A (id 1) and B (id 2).
    platformAnswers("CommodityList", "0000", {{"list", {goods("1", "A"), goods("2", "B")}}});
    m->setUpCollection();
    settle();
    // The next page holds C (id 3) and a new copy of id 1 named A2. It arrives after the
    // pull-down, so C and A2 go in front and the old A is dropped, which gives C, A2, B with
    // FristId 3 and LastId 2.
    platformAnswers("CommodityList", "0000", {{"list", {goods("3", "C"), goods("1", "A2")}}});
    m->setUpCollection();
    // Called before settle(), so the pull-down is issued before the page above is answered.
    m->headerRereshing();  // before the page arrives
    settle();
    std::vector<std::string> titles;
    for (const auto& e : *m->MerchandiseArr) titles.push_back(e.value("name", ""));
    EXPECT_EQ(titles, (std::vector<std::string>{"C", "A2", "B"}));
    EXPECT_EQ(m->FristId, "3");
    EXPECT_EQ(m->LastId, "2");
    ASSERT_EQ(m->mallData->mallArr().size(), 3u);
}

TEST_F(MallTest, TheCartButtonWithAnEmptyCartStaysAndTheHotlineIsDialled) {
    auto m = openMall();
    // The hint count is set by hand; a tap with an empty cart resets it to 0 and hides the hint
    // while staying on the mall.
    m->HintCount = 3;
    ASSERT_TRUE(driver().tap("shoppingCartButton"));
    settle();
    EXPECT_EQ(lastToast(), "你的购物车没有商品");
    EXPECT_EQ(mallNav()->viewControllers().size(), 1u);
    EXPECT_EQ(m->HintCount, 0);
    EXPECT_TRUE(m->shopHint->isHidden());

    // The hotline URL is the telprompt scheme followed by the shell's hotline number. A tap on the
    // hotline button must record that exact URL with the shared opener.
    EXPECT_EQ(app::MallViewController::hotlineURL(), std::string("telprompt://") + shelltest::kHotline);
    auto& opener = platform::UrlOpener::shared();
    ASSERT_TRUE(opener.canOpenURL(app::MallViewController::hotlineURL()));
    ASSERT_TRUE(driver().tap("hotlineButton"));
    ASSERT_FALSE(opener.openedURLs().empty());
    EXPECT_EQ(opener.openedURLs().back(), app::MallViewController::hotlineURL());
}

}  // namespace
}  // namespace malltest
