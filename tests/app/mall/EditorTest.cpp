// The goods editor: the checks of the form in their order, a new goods item with a camera
// photo, changes with and without a new photo, removal, paging, and replies applied to the
// goods item they were sent for.
#include "tests/app/mall/MallFixture.h"

#include <filesystem>
#include <fstream>

#include "app/mall/EditMallViewController.h"
#include "platform/device/Camera.h"
#include "platform/image/Png.h"
#include "platform/store/Sandbox.h"
#include "platform/text/Hex.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"

namespace malltest {
namespace {

using platform::device::Camera;

class EditorTest : public MallTest {
  protected:
    // The mall with the merchant's goods loaded, then the editor opened from it.
    std::shared_ptr<app::EditMallViewController> openEditor() {
        auto m = openMall();
        m->setUpCollection();
        settle();
        EXPECT_TRUE(driver().tap("editAction"));
        settle();
        mark();
        return driver().top<app::EditMallViewController>();
    }
    // A 300 x 200 picture in view of the camera.
    void pictureInView() {
        platform::image::Image img;
        img.width = 300;
        img.height = 200;
        img.rgba.assign(std::size_t(img.width) * img.height * 4, 200);
        auto dir = platform::store::Sandbox::current()->documents();
        std::filesystem::create_directories(dir);
        auto path = (dir / "goods.png").string();
        auto png = platform::image::encodePNG(img);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        Camera::setAuthorizationStatus(platform::device::CameraAuthorization::Authorized);
        Camera::feedImageFiles({path, path, path, path});
    }
    void takePhoto() {
        ASSERT_TRUE(driver().tap("editMerchandiseImageView"));
        settle();
        ASSERT_TRUE(driver().top<ui::ImagePickerController>() || !driver().presentedChain().empty());
        ASSERT_TRUE(driver().tap("shutterButton"));
        settle();
    }
    // 保存, once the double click of a tap before it on the same spot is over.
    void save() {
        ASSERT_TRUE(driver().runUntil([&] { return driver().tap("editClickAction"); }));
        settle();
    }
    std::vector<std::string> titles(app::EditMallViewController& e) {
        std::vector<std::string> out;
        for (auto& item : e.mallData->mallArr()) out.push_back(item.title().value_or(""));
        return out;
    }
};

TEST_F(EditorTest, TheFormChecksInOrderAndANewGoodsItemCarriesItsPhoto) {
    auto e = openEditor();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->editMallCollectionView->numberOfItems(0), 2u);
    pictureInView();
    ASSERT_TRUE(driver().tapTitle("添加"));
    EXPECT_FALSE(e->editBackgroundView->isHidden());
    EXPECT_EQ(e->editMerchandiseImageView->imageName(), "no_cover");
    save();
    EXPECT_EQ(lastToast(), L("AddGoodsPicture"));
    takePhoto();
    EXPECT_EQ(e->editMerchandiseImageView->image(), e->takePhoneImg);
    save();
    EXPECT_EQ(lastToast(), L("EnterGoodsName"));
    fill("editMerchandiseName", "一二三四五六七八九十");
    save();
    EXPECT_EQ(lastToast(), L("MaximumOfNineWords"));
    fill("editMerchandiseName", "一二三四五六七八九");
    for (const char* price : {"", "0", "0.00", "1000000", "12.345"}) {
        SCOPED_TRACE(price);
        fill("editMerchandisePrice", price);
        save();
        EXPECT_EQ(lastToast(), L("CorrectCommodityPrices"));
        EXPECT_FALSE(e->editBackgroundView->isHidden());
    }
    EXPECT_TRUE(platformSent("AddCommodity").empty());
    fill("editMerchandisePrice", "12.3");
    save();
    auto sent = platformSent("AddCommodity");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("mobileNo"), kMerchant);
    EXPECT_EQ(sent[0].value("title"), "一二三四五六七八九");
    EXPECT_EQ(sent[0].value("price"), "12.30");
    EXPECT_EQ(sent[0].value("amount"), "2");
    std::string icon = sent[0].value("icon");
    EXPECT_EQ(platform::text::toHex(*platform::text::fromHex(icon), platform::text::HexCase::lower), icon);
    auto bytes = platform::text::fromHex(icon);
    ASSERT_TRUE(bytes);
    auto png = platform::image::decodePNG(*bytes);
    EXPECT_EQ(png.height, int(e->editMerchandiseImageView->frame().height));
    EXPECT_EQ(png.width, png.height);
    EXPECT_TRUE(e->editBackgroundView->isHidden());
    // Not shown until the next pull-down.
    EXPECT_EQ(e->mallData->mallArr().size(), 2u);
    e->headerRereshing();
    settle();
    EXPECT_EQ(titles(*e).front(), "一二三四五六七八九");
    EXPECT_EQ(platformSent("CommodityList").back().value("requestType"), "02");
}

// A change carries the new photo only once, and each reply changes the goods item it was sent
// for with the values sent, whatever the form shows meanwhile.
TEST_F(EditorTest, ChangesGoToTheGoodsItemTheyWereSentFor) {
    auto e = openEditor();
    ASSERT_EQ(titles(*e), (std::vector<std::string>{"面包", "矿泉水"}));
    std::string bread = *e->mallData->mallArr()[0].commodityID();
    std::string water = *e->mallData->mallArr()[1].commodityID();
    ASSERT_TRUE(e->editMallCollectionView->selectItemByUser({0, 0}));
    EXPECT_EQ(driver().text("editMerchandiseName"), "面包");
    EXPECT_EQ(driver().text("editMerchandisePrice"), "5.00");
    fill("editMerchandiseName", "全麦面包");
    fill("editMerchandisePrice", "6");
    ASSERT_TRUE(driver().tap("editClickAction"));
    // Before the reply: the other goods item's form, with other text.
    ASSERT_TRUE(e->editMallCollectionView->selectItemByUser({0, 1}));
    fill("editMerchandiseName", "别的");
    settle();
    auto sent = platformSent("EditCommodity");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("commodityID"), bread);
    EXPECT_FALSE(sent[0].child("icon"));
    EXPECT_EQ(sent[0].value("title"), "全麦面包");
    EXPECT_EQ(sent[0].value("price"), "6.00");
    EXPECT_EQ(sent[0].value("amount"), "1");
    EXPECT_EQ(titles(*e), (std::vector<std::string>{"全麦面包", "矿泉水"}));
    EXPECT_EQ(e->mallData->mallArr()[0].price(), "6.00");
    EXPECT_EQ((*e->editMerchandiseArr)[0]["title"], "全麦面包");
    EXPECT_EQ(mall()->mallData->mallArr()[0].title(), "全麦面包");  // the mall's goods, shared

    // With a new photo: sent once.
    pictureInView();
    fill("editMerchandiseName", "矿泉水");
    takePhoto();
    save();
    ASSERT_TRUE(e->editMallCollectionView->selectItemByUser({0, 1}));
    save();
    sent = platformSent("EditCommodity");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].value("commodityID"), water);
    EXPECT_FALSE(sent[1].value("icon").empty());
    EXPECT_FALSE(sent[2].child("icon"));
    EXPECT_NE(e->mallData->mallArr()[1].iconurl().value_or(""), "");

    // A photo taken on a form closed without saving stays with that form.
    ASSERT_TRUE(e->editMallCollectionView->selectItemByUser({0, 0}));
    takePhoto();
    ASSERT_TRUE(driver().tap("editCloseAction"));
    ASSERT_TRUE(e->editMallCollectionView->selectItemByUser({0, 1}));
    save();
    sent = platformSent("EditCommodity");
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[3].value("commodityID"), water);
    EXPECT_FALSE(sent[3].child("icon"));
}

TEST_F(EditorTest, RemovalIsByGoodsItemAndTheLastOneLoadsTheFirstPage) {
    auto e = openEditor();
    std::string bread = *e->mallData->mallArr()[0].commodityID();
    auto cell = e->editMallCollectionView->cellForItem({0, 0});
    ASSERT_TRUE(cell);
    ASSERT_TRUE(driver().tap(cell->viewNamed("deleteBtn")));
    // A newer goods item comes first before the reply arrives.
    e->mallData->mallArr().insert(e->mallData->mallArr().begin(),
                                  app::MallItem(Json{{"productId", "999"}, {"name", "新品"}}));
    settle();
    auto sent = platformSent("DeleteCommodity");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("commodityID"), bread);
    EXPECT_EQ(titles(*e), (std::vector<std::string>{"新品", "矿泉水"}));
    EXPECT_EQ(e->editMerchandiseArr->size(), 1u);

    // A refused removal changes nothing.
    platformAnswers("DeleteCommodity", "9999");
    ASSERT_TRUE(driver().tap(e->editMallCollectionView->cellForItem({0, 1})->viewNamed("deleteBtn")));
    settle();
    EXPECT_EQ(titles(*e).size(), 2u);
    sim_->clearFaults();

    e->mallData->mallArr().erase(e->mallData->mallArr().begin());
    e->editMallCollectionView->reloadData();
    mark();
    ASSERT_TRUE(driver().tap(e->editMallCollectionView->cellForItem({0, 0})->viewNamed("deleteBtn")));
    settle();
    auto list = platformSent("CommodityList");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].value("firstDataID"), "0");
    EXPECT_EQ(list[0].value("lastDataID"), "0");
    EXPECT_TRUE(e->mallData->mallArr().empty());  // nothing left on the platform
    EXPECT_TRUE(driver().huds().empty());
}

// A category browsed on the mall home puts catalogue goods on show; the editor still lists, and
// removes, the merchant's own.
TEST_F(EditorTest, TheEditorWorksOnTheMerchantsGoodsAfterACategoryWasBrowsed) {
    auto m = openMall();
    m->setUpCollection();
    settle();
    std::vector<std::string> own;
    for (const auto& e : *m->MerchandiseArr) own.push_back(e.value("commodityID", ""));
    ASSERT_FALSE(own.empty());
    ASSERT_TRUE(driver().tap("shopping_Grain"));
    settle();
    ASSERT_EQ(m->productListArray.size(), 2u);
    ASSERT_TRUE(driver().tap("editAction"));
    settle();
    auto e = driver().top<app::EditMallViewController>();
    ASSERT_TRUE(e);
    std::vector<std::string> listed;
    for (const auto& item : e->mallData->mallArr()) listed.push_back(item.commodityID().value_or(""));
    EXPECT_EQ(listed, own);
    mark();
    ASSERT_TRUE(driver().tap(e->editMallCollectionView->cellForItem({0, 0})->viewNamed("deleteBtn")));
    settle();
    auto sent = platformSent("DeleteCommodity");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("commodityID"), own[0]);
}

// The editor opened before the mall listed the merchant's own goods asks for their first page
// itself, rather than showing nothing until pulled; one handed the goods asks for nothing.
TEST_F(EditorTest, AnEditorHandedNoGoodsListsTheMerchantsOwnAtOnce) {
    auto m = openMall();
    ASSERT_TRUE(m->MerchandiseArr->empty());
    mark();
    ASSERT_TRUE(driver().tap("editAction"));
    settle();
    auto e = driver().top<app::EditMallViewController>();
    ASSERT_TRUE(e);
    auto sent = platformSent("CommodityList");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("firstDataID"), "0");
    EXPECT_EQ(sent[0].value("lastDataID"), "0");
    EXPECT_EQ(sent[0].value("requestType"), "02");
    EXPECT_EQ(e->editMallCollectionView->numberOfItems(0), 2u);
    EXPECT_TRUE(driver().huds().empty());

    ASSERT_TRUE(driver().tapTitle("返回"));
    settle();
    m->setUpCollection();
    settle();
    mark();
    ASSERT_TRUE(driver().tap("editAction"));
    settle();
    EXPECT_TRUE(platformSent("CommodityList").empty());
    EXPECT_EQ(driver().top<app::EditMallViewController>()->editMallCollectionView->numberOfItems(0), 2u);
}

// The platform's goods list names each item by "commodityID" alone: edit and delete send that id;
// an item without an id sends nothing.
TEST_F(EditorTest, GoodsAreNamedByTheListsIdAndAnItemWithoutOneSendsNothing) {
    platformAnswers(
        "CommodityList", "0000",
        Json{{"list", Json::array({{{"commodityID", "41"}, {"productId", "P41"}, {"title", "茶"}, {"price", "9.80"}},
                                   {{"title", "无号"}, {"price", "1.00"}}})}});
    auto e = openEditor();
    ASSERT_TRUE(e);
    sim_->clearFaults();
    ASSERT_EQ(titles(*e), (std::vector<std::string>{"茶", "无号"}));
    EXPECT_EQ(e->mallData->mallArr()[0].commodityID(), "41");
    EXPECT_EQ(e->mallData->mallArr()[0].price(), "9.80");

    // Without an id nothing is sent, and the merchant is told why.
    ASSERT_TRUE(driver().tap(e->editMallCollectionView->cellForItem({0, 1})->viewNamed("deleteBtn")));
    settle();
    EXPECT_TRUE(platformSent("DeleteCommodity").empty());
    EXPECT_EQ(lastToast(), L("GoodsWithoutId"));
    ASSERT_TRUE(e->editMallCollectionView->selectItemByUser({0, 1}));
    settle();
    pictureInView();
    takePhoto();
    fill("editMerchandiseName", "新名");
    std::size_t toasts = driver().toasts().size();
    save();
    EXPECT_TRUE(platformSent("EditCommodity").empty());
    EXPECT_EQ(driver().toasts().size(), toasts + 1);
    EXPECT_EQ(lastToast(), L("GoodsWithoutId"));
    EXPECT_TRUE(e->editBackgroundView->isVisible());
    ASSERT_TRUE(driver().tap("editCloseAction"));

    ASSERT_TRUE(driver().tap(e->editMallCollectionView->cellForItem({0, 0})->viewNamed("deleteBtn")));
    settle();
    auto sent = platformSent("DeleteCommodity");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("commodityID"), "41");
}

TEST_F(EditorTest, PagingAndTheCamera) {
    for (int i = 0; i < 3; ++i) addGoods(kMerchant, "货" + std::to_string(i), "1.00");
    auto e = openEditor();
    ASSERT_EQ(e->mallData->mallArr().size(), 5u);
    e->footerRereshing();
    settle();
    auto sent = platformSent("CommodityList");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("firstDataID"), "0");
    EXPECT_EQ(sent[0].value("lastDataID"), e->LastId);
    EXPECT_EQ(sent[0].value("requestType"), "01");
    addGoods(kMerchant, "最新", "2.00");
    std::string first = e->FristId;
    e->headerRereshing();
    settle();
    sent = platformSent("CommodityList");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].value("firstDataID"), first);
    EXPECT_EQ(sent[1].value("lastDataID"), "0");
    EXPECT_EQ(titles(*e).front(), "最新");

    // No camera: the alert; a cancelled picture leaves the change without a photo.
    Camera::setAvailable(false);
    ASSERT_TRUE(e->editMallCollectionView->selectItemByUser({0, 0}));
    ASSERT_TRUE(driver().tap("editMerchandiseImageView"));
    settle();
    auto alert = driver().alert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Error");
    EXPECT_EQ(alert->message(), "你没有摄像头");
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0].title, "Drat!");
    EXPECT_TRUE(driver().tapAlertButton("Drat!"));
    settle();
    Camera::setAvailable(true);
    pictureInView();
    ASSERT_TRUE(driver().tap("editMerchandiseImageView"));
    settle();
    ASSERT_TRUE(driver().tap("cancelButton"));
    settle();
    EXPECT_FALSE(e->photoType);
    mark();
    save();
    ASSERT_EQ(platformSent("EditCommodity").size(), 1u);
    EXPECT_FALSE(platformSent("EditCommodity")[0].child("icon"));
}

}  // namespace
}  // namespace malltest
