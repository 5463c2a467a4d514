// The mall, tab 1 of the root tab bar: one screen whose panes come to the front in turn. The
// home pane lists the banner and the category buttons; a category's goods fill the goods grid;
// a merchant's own goods (the platform's CommodityList) are kept for the goods editor and can
// be looked up by the merchant's number; the orders pane lists the signed-in merchant's mall
// orders. The buying half: a goods item's detail with its quantity, the in-mall cart and its
// confirmation, the amount the mall asks, the consignee, the way to pay, the order the mall
// files and its hand-off to the checkout, which reports back (as this screen's delegate, or
// by the notice "ClearShoppingCartNotification") when the cart is paid.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/data/MallData.h"
#include "app/data/OrderData.h"
#include "app/gateway/ResponseData.h"
#include "app/shell/getOrderTypeProtocol.h"
#include "platform/core/RunLoop.h"
#include "platform/events/NotificationCenter.h"
#include "platform/ui/BannerView.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class Button;
class Control;
class ImageView;
class Label;
class TextField;
}  // namespace platform::ui

namespace app {

class Request;

class MallViewController : public platform::ui::ViewController,
                           public ResponseData,
                           public getOrderTypeProtocol,
                           public platform::ui::TableViewDataSource,
                           public platform::ui::TableViewDelegate,
                           public platform::ui::CollectionViewDataSource,
                           public platform::ui::CollectionViewDelegate,
                           public platform::ui::SearchBarDelegate,
                           public platform::ui::BannerViewDelegate {
  public:
    // Table tags.
    static constexpr int kHomeTable = 50001, kCartTable = 50002, kSureTable = 50003, kOrderTable = 50004;
    // Tab button tags.
    static constexpr int kHomeTab = 101, kOrdersTab = 102, kCartTab = 103;
    static constexpr const char* kFailedQuery = "查询失败！";
    static constexpr const char* kFailedSubmit = "提交失败！";
    static constexpr const char* kLoadingGoods = "正在加载商品数据.";
    static constexpr const char* kEmptyCart = "你的购物车没有商品";
    // The identifiers a mall order is paid under, as the cart screen's first buy type gives them.
    static constexpr const char* kCardMerchantId = "0002000002";
    static constexpr const char* kCardProductId = "0000000000";
    static constexpr const char* kQuickPayMerchantId = "0004000001";
    static constexpr const char* kQuickPayProductId = "0000000001";

    MallViewController();
    std::string className() const override { return "MallViewController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // ---- home, tabs, grid, look-up, orders ----
    void switchButton(int tag);
    void selectButton(int position);
    void loadNewData();
    void headerRereshing();
    void seg1tap();
    void backgroundTab();
    void setUpCollection();
    void orderSearch();
    void shoppingCartAction();
    void EditMall();
    void showSetup();
    void callTelephone();
    // "telprompt://" and the mall's customer-service number.
    static std::string hotlineURL();
    void tapBackToHide(platform::ui::View& view) { view.setHidden(true); }

    // ---- detail, in-mall cart, order ----
    void openDetail(std::size_t position);
    void tapAdd();
    void tapDelete();
    void mallDetailToconsigneeView();
    void mallDetailToChoiceView();
    void controlTap();
    void choiceViewToShopList();
    void choiceViewToShopCartView();
    void shopCartToSureView();
    void sureCartToconsigneeView();
    void consigneeViewTopayView();
    void onlinePay();
    void userCardToPay();
    void toordViewwith(std::shared_ptr<OrderData> order);

    // getOrderTypeProtocol, and the notice's observer.
    void getOrderType(bool paid) override;
    void getOrderFinish(const platform::events::Notification& n);

    void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) override;

    // Tables.
    std::size_t numberOfRows(platform::ui::TableView& table, std::size_t section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                            const platform::ui::IndexPath& ip) override;
    std::optional<double> heightForRow(platform::ui::TableView& table, const platform::ui::IndexPath& ip) override;
    std::optional<double> heightForHeader(platform::ui::TableView&, std::size_t) override { return 0.0; }
    void didSelectRow(platform::ui::TableView& table, const platform::ui::IndexPath& ip) override;
    // The goods grid.
    std::size_t numberOfItems(platform::ui::CollectionView&, std::size_t) override { return productListArray.size(); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view,
                                                                  const platform::ui::IndexPath& ip) override;
    std::optional<platform::ui::Size> sizeForItem(platform::ui::CollectionView& view,
                                                  const platform::ui::IndexPath&) override;
    void didSelectItem(platform::ui::CollectionView&, const platform::ui::IndexPath& ip) override {
        openDetail(ip.row);
    }
    // The search bar.
    void searchBarTextDidBeginEditing(platform::ui::SearchBar&) override;
    void searchBarSearchButtonClicked(platform::ui::SearchBar& bar) override;

    // The pane in front of `mainView` (or a pane the root view brought to the front).
    std::shared_ptr<platform::ui::View> frontPane() const;

    // ---- state ----
    std::string mobileNO;
    bool mobileType = true;
    int getDataType = 0;
    std::shared_ptr<nlohmann::ordered_json> MerchandiseArr;  // shared with the goods editor
    std::shared_ptr<MallData> mallData;                      // shared with the goods editor
    std::string FristId, LastId;
    nlohmann::ordered_json titleArray = nlohmann::ordered_json::array();
    std::optional<std::string> refeshcardId;
    nlohmann::ordered_json productListArray = nlohmann::ordered_json::array();
    nlohmann::ordered_json orderListArray = nlohmann::ordered_json::array();
    std::size_t indexRow = 0;
    std::vector<MallItem> shopCartArr;
    int HintCount = 0;
    bool mallOrderType = false;
    nlohmann::ordered_json oneProductDic, detailDic, oneProductMoneyDic, productlistDic;
    int prodetailNum = 1;
    std::string fromType;
    std::string cartTotalMount;
    unsigned payType = 0;

    // ---- views ----
    std::shared_ptr<platform::ui::SearchBar> SearchMall;
    std::shared_ptr<platform::ui::View> seachingView, navView, line, mainView;
    std::shared_ptr<platform::ui::Label> shopHint;
    std::shared_ptr<platform::ui::Button> editAction, cartButton, hotlineButton, button1, button2, button3;
    std::shared_ptr<platform::ui::CollectionView> mallCollectionView;
    std::shared_ptr<platform::ui::View> segview1, segview2, segview3, shoplist1, shopCateView, mallDetailView,
        choiceView, sureCateView, consigneeView, payView, prodetailView;
    std::shared_ptr<platform::ui::TableView> table, shopcarttable, surecarttable, shopCateTable;
    std::shared_ptr<platform::ui::Label> totalMoneyLabel, lasttotalMoneyLabel;
    std::shared_ptr<platform::ui::ImageView> bigImageView, smallImageView1, smallImageView2, smallImageView3,
        smallImageView4;
    std::shared_ptr<platform::ui::Label> productName, original, marketPrice, discount, express, detailattribute,
        detailNum;
    std::vector<std::shared_ptr<platform::ui::Button>> buttonArray;
    std::shared_ptr<platform::ui::TextField> nametext, phonetext, addresstext;

  private:
    void buildHome();
    void buildPanes();
    void buildDetail();
    void buildBuying();
    std::shared_ptr<platform::ui::Button> action(platform::ui::View& parent, platform::ui::Rect frame,
                                                 const std::string& title, const std::string& name,
                                                 void (MallViewController::*method)());
    void bringToFront(const std::shared_ptr<platform::ui::View>& pane);
    // The tab underline under `under`; the home pane in front, its tab highlighted.
    void moveLine(const platform::ui::Button& under);
    // The chosen tab's title in the highlight, the others grey.
    void highlightTab(const platform::ui::Button& chosen);
    void showHomePane();
    void showLoading(const std::string& text, double seconds);
    void toast(const std::string& text);
    void emptyCart();
    void showCartTotal();
    // The amount query of `products`.
    void queryAmount(const nlohmann::ordered_json& products);
    // The product lines of the in-mall cart, each with its quantity as `count`.
    nlohmann::ordered_json cartProducts() const;
    // The order submit for the way to pay `type`.
    void submit(unsigned type);
    bool layOutDetail();
    void applyMerchandise(const nlohmann::ordered_json& dict);
    void applyDetail(const nlohmann::ordered_json& body);
    void applyAmount(const nlohmann::ordered_json& body);
    void applySubmit(const nlohmann::ordered_json& body);

    std::shared_ptr<Request> request_;
    platform::events::ObserverToken clearToken_;
    bool detailReady_ = false;
    bool submitting_ = false;
    std::optional<std::string> awaitedDetail_;  // productId of the detail asked for
    unsigned amountQuery_ = 0;                  // the amount query whose answer counts
    std::shared_ptr<platform::Timer> loadNewTimer_;
};

}  // namespace app
