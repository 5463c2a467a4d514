/*
 * Runs the mall tab. It builds a bar with a merchant search and three tabs, plus a stack of
 * same-sized panes inside mainView: home categories, in-mall cart, goods grid, orders and the
 * purchase steps. bringToFront shows one pane at a time. Taps send requests through request_,
 * whose replies come back to responseWithDict; that method fills titleArray, productListArray,
 * orderListArray or MerchandiseArr and mallData, then reloads the matching list. Every table
 * shares this controller as data source, and its tag chooses the rows. shopCartArr feeds the cart
 * rows and the cart screen, and mallData is the object shared with the editor.
 */
#include "app/mall/MallViewController.h"

#include <algorithm>
#include <cstdio>

#include "app/config/AppConfig.h"
#include "app/controls/RyRefresh.h"
#include "app/data/UserBaseData.h"
#include "app/gateway/Request.h"
#include "app/mall/EditMallViewController.h"
#include "app/mall/MallCells.h"
#include "app/mall/MallSupport.h"
#include "app/mall/ShoppingCartViewController.h"
#include "app/shell/FeedbackHUD.h"
#include "app/shell/MarovellTabBarController.h"
#include "app/util/Common.h"
#include "platform/core/RunLoop.h"
#include "platform/log/Log.h"
#include "platform/net/UrlOpener.h"
#include "platform/text/LeadingNumber.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RemoteImage.h"
#include "platform/ui/SideMenuController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"

namespace app {

namespace ui = platform::ui;
using mall::Json;

namespace {

constexpr const char* kLog = "mall";
const ui::Color kHighlight = ui::Color::hex("14b9d5");
const ui::Color kBar = ui::Color::rgb(39, 44, 54);

// Empty when nobody is signed in or the user has no number. Comparing the result with mobileNO
// decides whether the shown merchant is the user's own.
std::string signedInMobile() {
    auto user = UserBaseData::current();
    return user ? user->mobileNo().value_or("") : std::string();
}

// The category buttons of the home list's rows 1 to 4: (tag, image) from the left.
struct CategoryButton {
    // The tag is the category position that selectButton looks up in titleArray, so it need not
    // follow the button's place in the row: the first button of the last row opens position 7.
    int tag;
    const char* image;
    const char* title;
};
const std::vector<std::vector<CategoryButton>> kCategoryRows = {
    {{0, "shopping_Grain", "粮油"}, {1, "shopping_wine", "酒水"}},
    {{2, "shopping_fitness", "健身"}, {3, "shopping_appliance", "家电"}},
    {{4, "shopping_food", "食品"}, {5, "shopping_phone", "手机数码"}},
    {{7, "shopping_tea", "茶饮"}, {6, "shopping_activity", "活动"}, {8, "shopping_study", "图书文具"}},
};

}  // namespace

MallViewController::MallViewController() {
    setTitle("商城");
    tabBarItem().title = "商城";
}

// Makes a highlighted button and adds it to parent. The button calls the member through a weak
// pointer, so it never keeps the controller alive. shared_from_this needs the controller to be
// owned by a shared_ptr already.
std::shared_ptr<ui::Button> MallViewController::action(ui::View& parent, ui::Rect frame, const std::string& title,
                                                       const std::string& name, void (MallViewController::*method)()) {
    auto b = std::make_shared<ui::Button>(frame, title);
    b->setName(name);
    b->setTitleFont(ui::Font::system(15));
    b->setTitleColor(ui::Color::white());
    b->setBackgroundColor(kHighlight);
    b->setCornerRadius(4);
    std::weak_ptr<MallViewController> weak = std::static_pointer_cast<MallViewController>(shared_from_this());
    b->addAction(ui::ControlEvent::TouchUpInside, [weak, method](ui::Control&) {
        if (auto me = weak.lock()) ((*me).*method)();
    });
    parent.addSubview(b);
    return b;
}

void MallViewController::loadView() {
    ui::Rect screen = ui::Application::shared().screenBounds();
    // The view is 64 + 49 points shorter than the screen; the bar, tabs and panes all size
    // themselves from these bounds.
    auto v = std::make_shared<ui::View>(ui::Rect{0, 0, screen.width, screen.height - 64 - 49});
    v->setBackgroundColor(ui::Color::hex("f0f0f0"));
    setView(v);
}

// The build steps must run in this order: buildPanes reads mainView, which buildHome creates. All
// of them need request_ and the state set just above.
void MallViewController::viewDidLoad() {
    auto self = std::static_pointer_cast<MallViewController>(shared_from_this());
    std::weak_ptr<MallViewController> weak = self;
    // 1. State.
    mobileNO = signedInMobile();
    HintCount = 0;
    // getDataType picks how applyMerchandise takes a goods list: 2 appends, 1 merges with the
    // newest first, and anything else replaces.
    getDataType = 0;
    shopCartArr.clear();
    // MerchandiseArr and mallData are held by shared_ptr because EditMall hands the same objects
    // to the editor.
    MerchandiseArr = std::make_shared<Json>(Json::array());
    mallData = std::make_shared<MallData>();
    request_ = Request::initWithDelegate(self);
    // When false, the next merchandise reply drops the old list first; a search for another
    // merchant sets it.
    mobileType = true;
    buildHome();
    buildPanes();
    buildDetail();
    buildBuying();
    // 3. The notice from the checkout, for the screen's life.
    clearToken_ = platform::events::NotificationCenter::defaultCenter().addObserver(
        "ClearShoppingCartNotification", [weak](const platform::events::Notification& n) {
            if (auto me = weak.lock()) me->getOrderFinish(n);
        });
    // 4. The home pane in front.
    segview1->setHidden(true);
    segview2->setHidden(false);
    segview3->setHidden(true);
    bringToFront(segview2);
    // The banner and the category buttons stand from the start; a button whose category has
    // not arrived says so when tapped.
    table->reloadData();
    // 5. The categories.
    showLoading(kLoadingGoods, 1.0);
    // The reply arrives as kMallCategories and fills titleArray, which the category buttons index.
    request_->sendInfo();
    totalMoneyLabel->setText("");
    button1->setTitleColor(kHighlight);
    button2->setTitleColor(ui::Color::gray(2.0 / 3));
    button3->setTitleColor(ui::Color::gray(2.0 / 3));
}

void MallViewController::buildHome() {
    auto self = std::static_pointer_cast<MallViewController>(shared_from_this());
    std::weak_ptr<MallViewController> weak = self;
    double w = view()->bounds().width, h = view()->bounds().height;

    navView = std::make_shared<ui::View>(ui::Rect{0, 0, w, 44});
    navView->setName("navView");
    navView->setBackgroundColor(ui::Color::white());
    view()->addSubview(navView);
    // The search bar leaves room for three 54-point slots on the right: on a 320-wide view it is
    // 146 wide.
    SearchMall = ui::SearchBar::create({6, 4, w - 6 - 3 * 54 - 6, 36});
    SearchMall->setName("SearchMall");
    SearchMall->setPlaceholder("商户手机号");
    SearchMall->setClipsToBounds(true);
    SearchMall->setCornerRadius(5);
    SearchMall->setDelegate(self);
    navView->addSubview(SearchMall);
    auto small = [&](double x, const std::string& title, const std::string& name, void (MallViewController::*m)()) {
        auto b = action(*navView, {x, 7, 50, 30}, title, name, m);
        b->setTitleFont(ui::Font::system(14));
        return b;
    };
    cartButton = small(w - 3 * 54, "购物车", "shoppingCartButton", &MallViewController::shoppingCartAction);
    editAction = small(w - 2 * 54, "编辑", "editAction", &MallViewController::EditMall);
    hotlineButton = small(w - 54, "客服", "hotlineButton", &MallViewController::callTelephone);
    // A 16-point red badge over the right edge of the cart button; a corner radius of half its
    // side makes it round.
    shopHint = std::make_shared<ui::Label>(ui::Rect{w - 115, 0, 16, 16});
    shopHint->setName("shopHint");
    shopHint->setBackgroundColor(ui::Color::hex("e8453c"));
    shopHint->setTextColor(ui::Color::white());
    shopHint->setFont(ui::Font::system(11));
    shopHint->setTextAlignment(ui::TextAlignment::Center);
    shopHint->setHidden(true);
    shopHint->setClipsToBounds(true);
    shopHint->setCornerRadius(8);
    navView->addSubview(shopHint);

    // The three tabs and their underline.
    auto tabs = std::make_shared<ui::View>(ui::Rect{0, 44, w, 40});
    tabs->setName("tabRow");
    tabs->setBackgroundColor(ui::Color::white());
    view()->addSubview(tabs);
    // Each tab is a third of the width, and its tag goes to switchButton.
    auto tab = [&](int index, int tag, const std::string& title, const std::string& name) {
        auto b = std::make_shared<ui::Button>(ui::Rect{index * w / 3, 0, w / 3, 38}, title);
        b->setName(name);
        b->setTag(tag);
        b->setTitleFont(ui::Font::system(15));
        b->addAction(ui::ControlEvent::TouchUpInside, [weak, tag](ui::Control&) {
            if (auto me = weak.lock()) me->switchButton(tag);
        });
        tabs->addSubview(b);
        return b;
    };
    button1 = tab(0, kHomeTab, "商城首页", "button1");
    button2 = tab(1, kCartTab, "购物车", "button2");
    button3 = tab(2, kOrdersTab, "我的订单", "button3");
    // The underline starts under the first tab; moveLine changes only its x.
    line = std::make_shared<ui::View>(ui::Rect{0, 38, w / 3, 2});
    line->setName("line");
    line->setBackgroundColor(kHighlight);
    tabs->addSubview(line);

    // Starts at y 86, below the 44-point bar and the 40-point tab row.
    mainView = std::make_shared<ui::View>(ui::Rect{0, 86, w, h - 86});
    mainView->setName("mainView");
    mainView->setClipsToBounds(true);
    // Under the bars, which cover the lists' pull-down headers.
    view()->insertSubview(mainView, 0);

    // The overlay while the search bar is edited: a tap outside ends the editing.
    seachingView = std::make_shared<ui::View>(ui::Rect{0, 44, w, h - 44});
    seachingView->setName("seachingView");
    seachingView->setBackgroundColor(ui::Color::black().withAlpha(0.3));
    seachingView->setHidden(true);
    auto clear = std::make_shared<ui::Control>(seachingView->bounds());
    clear->setName("searchingBackground");
    clear->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto me = weak.lock()) me->backgroundTab();
    });
    seachingView->addSubview(clear);
    view()->addSubview(seachingView);

    auto settings = std::make_shared<ui::BarButtonItem>();
    settings->title = "设置";
    settings->action = [weak] {
        if (auto me = weak.lock()) me->showSetup();
    };
    navigationItem().leftBarButtonItem = settings;
}

// Every pane has the same frame inside mainView and is stacked in creation order. Every table uses
// this controller as data source and delegate, and its tag chooses its content. Only the home
// table builds its own cells; the others use ShopCartTableViewCell.
void MallViewController::buildPanes() {
    auto self = std::static_pointer_cast<MallViewController>(shared_from_this());
    double w = mainView->bounds().width, h = mainView->bounds().height;
    auto pane = [&](const std::string& name) {
        auto p = std::make_shared<ui::View>(ui::Rect{0, 0, w, h});
        p->setName(name);
        p->setBackgroundColor(ui::Color::hex("f0f0f0"));
        mainView->addSubview(p);
        return p;
    };
    auto tableIn = [&](ui::View& parent, ui::Rect frame, int tag, const std::string& name) {
        auto t = std::make_shared<ui::TableView>(frame);
        t->setName(name);
        t->setTag(tag);
        t->setDataSource(self);
        t->setDelegate(self);
        t->setSeparatorStyle(ui::SeparatorStyle::None);
        t->setSectionHeaderHeight(0);
        t->registerCell(ShopCartTableViewCell::kIdentifier, [] { return std::make_shared<ShopCartTableViewCell>(); });
        parent.addSubview(t);
        return t;
    };

    segview1 = pane("segview1");
    // Home: the banner and the category buttons.
    segview2 = pane("segview2");
    table = tableIn(*segview2, segview2->bounds(), kHomeTable, "table");
    table->setSectionFooterHeight(0);
    table->addSubview(ui::RefreshComponent::create<RyRefreshHeader>(self, &MallViewController::loadNewData));

    // The in-mall cart with its total and the settle button.
    segview3 = pane("segview3");
    // The cart table is 90 points shorter so the total label (at h - 84) and the settle button (h
    // - 52 to h - 12) sit below it.
    shopcarttable = tableIn(*segview3, {0, 0, w, h - 90}, kCartTable, "shopcarttable");
    shopcarttable->setSectionFooterHeight(120);
    totalMoneyLabel = std::make_shared<ui::Label>(ui::Rect{12, h - 84, w - 24, 24});
    totalMoneyLabel->setName("totalMoneyLabel");
    totalMoneyLabel->setFont(ui::Font::system(15));
    totalMoneyLabel->setTextColor(ui::Color::hex("e8453c"));
    segview3->addSubview(totalMoneyLabel);
    action(*segview3, {w - 132, h - 52, 120, 40}, "去结算", "settleButton", &MallViewController::shopCartToSureView);

    // The goods grid.
    shoplist1 = pane("shoplist1");
    action(*shoplist1, {w - 112, 6, 100, 30}, "商户商品", "seg1Button", &MallViewController::seg1tap);
    // With no spacing, the two half-width items of sizeForItem fill each row exactly.
    mallCollectionView = std::make_shared<ui::CollectionView>(ui::Rect{0, 42, w, h - 42});
    mallCollectionView->setName("mallCollectionView");
    ui::FlowLayout layout;
    layout.minimumLineSpacing = 0;
    layout.minimumInteritemSpacing = 0;
    mallCollectionView->setLayout(layout);
    mallCollectionView->setDataSource(self);
    mallCollectionView->setDelegate(self);
    mallCollectionView->registerCell(MallCollectionViewCell::kIdentifier,
                                     [] { return std::make_shared<MallCollectionViewCell>(); });
    mallCollectionView->addSubview(
        ui::RefreshComponent::create<RyRefreshHeader>(self, &MallViewController::headerRereshing));
    shoplist1->addSubview(mallCollectionView);

    // The orders.
    shopCateView = pane("shopCateView");
    shopCateTable = tableIn(*shopCateView, shopCateView->bounds(), kOrderTable, "shopCateTable");
    shopCateTable->setSectionFooterHeight(120);

    // These panes join the mainView stack, so bringToFront hides them together with the others.
    mallDetailView = pane("mallDetailView");
    sureCateView = pane("sureCateView");
    consigneeView = pane("consigneeView");
    payView = pane("payView");
}

void MallViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    auto nav = navigationController();
    if (!nav) return;
    // Each appearance resets the bar's colours, the title and the right bar item.
    nav->setNavigationBarHidden(false);
    auto bar = nav->navigationBar();
    bar->setBarTintColor(kBar);
    bar->setTitleTextAttributes(ui::Color::white(), ui::Font::system(17));
    setTitle("商城");
    navigationItem().rightBarButtonItem = nullptr;
}

// For a pane inside mainView, every sibling is hidden, so at most one pane shows. Any other view
// is only shown and raised inside the root view.
void MallViewController::bringToFront(const std::shared_ptr<ui::View>& pane) {
    if (pane->superview() == mainView) {
        // One pane shows at a time: the others stay behind it, hidden.
        for (auto& p : mainView->subviews()) p->setHidden(p != pane);
        mainView->bringSubviewToFront(*pane);
    } else {
        pane->setHidden(false);
        view()->bringSubviewToFront(*pane);
    }
}

// A visible choiceView wins. Otherwise the result is the frontmost unhidden pane of mainView,
// searched front to back, or null when all are hidden.
std::shared_ptr<ui::View> MallViewController::frontPane() const {
    if (choiceView && !choiceView->isHidden()) return choiceView;
    for (auto it = mainView->subviews().rbegin(); it != mainView->subviews().rend(); ++it)
        if (!(*it)->isHidden()) return *it;
    return nullptr;
}

// Example: 1.0 seconds hides the HUD after 1000 ms. responseWithDict hides HUDs at once when any
// reply arrives.
void MallViewController::showLoading(const std::string& text, double seconds) {
    auto hud = FeedbackHUD::showHUDAddedTo(view(), true, text);
    hud->hide(true, std::chrono::milliseconds(static_cast<long>(seconds * 1000)));
}

void MallViewController::toast(const std::string& text) { FeedbackHUD::showHUDAddedTo(view(), text); }

// ---- tabs ----

void MallViewController::switchButton(int tag) {
    // An unknown tag falls to button3 for sender, but the line moves only for the three known
    // tags.
    ui::Button* sender = tag == kHomeTab ? button1.get() : tag == kCartTab ? button2.get() : button3.get();
    if (tag == kHomeTab || tag == kCartTab || tag == kOrdersTab) moveLine(*sender);
    switch (tag) {
        case kHomeTab:
            showHomePane();
            showLoading(kLoadingGoods, 1.0);
            // The categories are asked for again on every visit to the home tab.
            request_->sendInfo();
            break;
        case kOrdersTab:
            highlightTab(*button3);
            orderSearch();
            break;
        case kCartTab:
            highlightTab(*button2);
            segview1->setHidden(true);
            segview2->setHidden(true);
            bringToFront(segview3);
            shopcarttable->reloadData();
            showCartTotal();
            break;
        default:
            break;
    }
}

void MallViewController::moveLine(const ui::Button& under) {
    ui::Rect f = line->frame();
    line->setFrame({under.frame().x, f.y, f.width, f.height});
    line->setBackgroundColor(kHighlight);
}

void MallViewController::highlightTab(const ui::Button& chosen) {
    for (auto* tab : {button1.get(), button2.get(), button3.get()})
        tab->setTitleColor(tab == &chosen ? kHighlight : ui::Color::gray(2.0 / 3));
}

void MallViewController::showHomePane() {
    highlightTab(*button1);
    segview1->setHidden(true);
    segview3->setHidden(true);
    bringToFront(segview2);
}

// ---- the home list ----

std::size_t MallViewController::numberOfRows(ui::TableView& t, std::size_t) {
    // The home table has a fixed five rows: the banner and four category rows. The cart and
    // confirmation tables both list shopCartArr.
    switch (t.tag()) {
        case kHomeTable:
            return 5;
        case kCartTable:
        case kSureTable:
            return shopCartArr.size();
        case kOrderTable:
            return orderListArray.size();
        default:
            return 0;
    }
}

std::optional<double> MallViewController::heightForRow(ui::TableView& t, const ui::IndexPath& ip) {
    if (t.tag() == kHomeTable) {
        // The banner row is 150, the category rows 130, and the last row 200, which holds its
        // 150-point buttons.
        static const double heights[] = {150, 130, 130, 130, 200};
        return ip.row < 5 ? heights[ip.row] : 30.0;
    }
    if (t.tag() == kCartTable || t.tag() == kSureTable || t.tag() == kOrderTable) return 140.0;
    return 30.0;
}

std::shared_ptr<ui::TableViewCell> MallViewController::cellForRow(ui::TableView& t, const ui::IndexPath& ip) {
    auto self = std::static_pointer_cast<MallViewController>(shared_from_this());
    std::weak_ptr<MallViewController> weak = self;
    if (t.tag() == kHomeTable) {
        // Home cells are built fresh on every call instead of being dequeued, so their subviews
        // are never reused.
        auto cell = std::make_shared<ui::TableViewCell>(ui::CellStyle::Default, "cell");
        cell->setSelectionStyle(ui::CellSelectionStyle::None);
        double w = view()->bounds().width;
        if (ip.row == 0) {
            auto banner = ui::BannerView::create({0, 0, w, 150}, {ui::Image::named("newbanner")},
                                                 ui::Image::named("placeholder"));
            banner->setName("banner");
            banner->setDelegate(self);
            // The carousel scrolls by itself; holding one picture, it stays on it.
            banner->setAutoScrollInterval(ui::BannerView::kDefaultAutoScrollInterval);
            cell->contentView()->addSubview(banner);
            return cell;
        }
        // Row 1 maps to kCategoryRows[0]; rows past 4 reuse the last row. Row 0 has already
        // returned, so ip.row - 1 cannot wrap.
        const auto& row = kCategoryRows.at(std::min<std::size_t>(ip.row - 1, kCategoryRows.size() - 1));
        // Two buttons get half the width each, and three get a third.
        double bw = w / static_cast<double>(row.size());
        for (std::size_t i = 0; i < row.size(); ++i) {
            auto b = std::make_shared<ui::Button>(ui::Rect{i * bw, 0, bw, ip.row == 4 ? 150.0 : 130.0});
            b->setName(row[i].image);
            b->setTag(row[i].tag);
            b->setBackgroundImage(ui::Image::named(row[i].image));
            b->setTitle(row[i].title);
            b->setTitleColor(ui::Color::hex("333333"));
            b->setTitleFont(ui::Font::system(15));
            b->setBorder(0.5, ui::Color::hex("dddddd"));
            int tag = row[i].tag;
            b->addAction(ui::ControlEvent::TouchUpInside, [weak, tag](ui::Control&) {
                if (auto me = weak.lock()) me->selectButton(tag);
            });
            cell->contentView()->addSubview(b);
        }
        return cell;
    }
    auto cell =
        std::static_pointer_cast<ShopCartTableViewCell>(t.dequeueReusableCell(ShopCartTableViewCell::kIdentifier));
    if (!cell) cell = std::make_shared<ShopCartTableViewCell>();
    cell->setSelectionStyle(ui::CellSelectionStyle::None);
    char index[32];
    // Row 0 shows "1、".
    std::snprintf(index, sizeof index, "%i、", static_cast<int>(ip.row + 1));
    cell->indexLabel->setText(index);
    auto placeholder = ui::Image::named("banner_default_image");
    if (t.tag() == kOrderTable) {
        // Reads only the first order of mallOrders and its first mallOrderItem. A missing part
        // reads as null through entry, which leaves the texts empty and shows the placeholder
        // picture.
        const Json& order = ip.row < orderListArray.size() ? orderListArray[ip.row] : Json();
        const Json& orders = mall::entry(order, "mallOrders");
        const Json& m = orders.is_array() && !orders.empty() ? orders[0] : Json();
        const Json& items = mall::entry(m, "mallOrderItem");
        const Json& item = items.is_array() && !items.empty() ? items[0] : Json();
        std::string image = mall::textOf(mall::entry(item, "productImage"));
        if (!image.empty())
            ui::RemoteImage::shared().setImageWithURL(cell->actor, image, placeholder);
        else
            cell->actor->setImage(placeholder);
        cell->name->setText(mall::textOf(mall::entry(item, "productName")));
        // Order prices are shown as they come, while cart prices below are divided by 100.
        auto price = mall::decimalOf(mall::entry(item, "price"));
        cell->price2->setText(price ? mall::twoDecimals(*price) : std::string());
        auto count = mall::integerOf(mall::entry(item, "num"));
        cell->num->setText(count ? std::to_string(*count) : std::string());
        cell->totalprice->setText(mall::textOf(mall::entry(m, "amount")));
        // Odd and even rows alternate between two grey shades.
        cell->setBackgroundColor(ui::Color::gray(ip.row % 2 ? 242.0 / 255 : 210.0 / 255));
        return cell;
    }
    if (ip.row >= shopCartArr.size()) return cell;
    const MallItem& item = shopCartArr[ip.row];
    if (item.iconurl())
        ui::RemoteImage::shared().setImageWithURL(cell->actor, *item.iconurl(), placeholder);
    else
        cell->actor->setImage(placeholder);
    cell->name->setText(item.title().value_or(""));
    // Cart prices are in hundredths: a price of "1250" with a sum of "2" shows "12.50" each and
    // "25.00" in all. A missing price or sum counts as 0.
    double price = mall::decimalOf(Json(item.price().value_or(""))).value_or(0);
    long long count = mall::integerOf(Json(item.sum().value_or(""))).value_or(0);
    cell->price2->setText(mall::twoDecimals(price / 100));
    cell->num->setText(std::to_string(count));
    cell->totalprice->setText(mall::twoDecimals(price * static_cast<double>(count) / 100));
    return cell;
}

void MallViewController::didSelectRow(ui::TableView& t, const ui::IndexPath& ip) {
    // The row number itself becomes the category position, so a tap on row 2 asks for
    // titleArray[2].
    if (t.tag() == kHomeTable) selectButton(static_cast<int>(ip.row));
}

void MallViewController::loadNewData() {
    std::weak_ptr<MallViewController> weak = std::static_pointer_cast<MallViewController>(shared_from_this());
    // No request is sent: after two seconds the list reloads from the data already held, and the
    // pull-down header stops.
    loadNewTimer_ = platform::RunLoop::main().after(std::chrono::seconds(2), [weak] {
        auto me = weak.lock();
        if (!me) return;
        me->table->reloadData();
        for (auto& v : me->table->subviews())
            if (auto header = std::dynamic_pointer_cast<ui::RefreshHeader>(v)) header->endRefreshing();
    });
}

void MallViewController::selectButton(int position) {
    // The buttons stand for the categories by position; without that category (none has
    // arrived yet, or the list is shorter) there is nothing to show.
    if (position < 0 || static_cast<std::size_t>(position) >= titleArray.size() ||
        !mall::entry(titleArray[static_cast<std::size_t>(position)], "cateId").is_string()) {
        toast(kFailedQuery);
        return;
    }
    // refeshcardId is kept so a pull-down on the grid reloads the same category. The grid pane
    // comes forward at once, before the reply.
    showLoading(kLoadingGoods, 1.0);
    refeshcardId = titleArray[static_cast<std::size_t>(position)]["cateId"].get<std::string>();
    request_->getProductWithCardId(*refeshcardId);
    bringToFront(shoplist1);
}

// ---- the goods grid ----

std::shared_ptr<ui::CollectionViewCell> MallViewController::cellForItem(ui::CollectionView& grid,
                                                                        const ui::IndexPath& ip) {
    auto cell =
        std::static_pointer_cast<MallCollectionViewCell>(grid.dequeueReusableCell(MallCollectionViewCell::kIdentifier));
    if (!cell) cell = std::make_shared<MallCollectionViewCell>();
    const Json& goods = ip.row < productListArray.size() ? productListArray[ip.row] : Json();
    if (const Json& image = mall::entry(goods, "image"); image.is_string())
        ui::RemoteImage::shared().setImageWithURL(cell->MerchandiseImage, image.get<std::string>(),
                                                  ui::Image::named("banner_default_image"));
    if (const Json& name = mall::entry(goods, "name"); name.is_string())
        cell->MerchandiseNameLbl->setText(name.get<std::string>());
    // The price label is left as laid out: the detail shows the prices.
    cell->MerchandisePrice->setText("查看详情");
    return cell;
}

std::optional<ui::Size> MallViewController::sizeForItem(ui::CollectionView& grid, const ui::IndexPath&) {
    // Two items per row, each 19/16 as tall as it is wide: a 320-wide grid gives 160 by 190.
    double w = grid.bounds().width / 2;
    return ui::Size{w, w * 19 / 16};
}

void MallViewController::headerRereshing() {
    // Marks the reload as a refresh, which applyMerchandise treats as a merge with the newest
    // first.
    getDataType = 1;
    // A pull-down before any category has nothing to reload.
    if (!refeshcardId) {
        for (auto& v : mallCollectionView->subviews())
            if (auto header = std::dynamic_pointer_cast<ui::RefreshHeader>(v)) header->endRefreshing();
        return;
    }
    request_->getProductWithCardId(*refeshcardId);
}

// ---- the merchant look-up ----

void MallViewController::searchBarTextDidBeginEditing(ui::SearchBar&) { seachingView->setHidden(false); }

void MallViewController::backgroundTab() {
    SearchMall->resignFirstResponder();
    seachingView->setHidden(true);
}

void MallViewController::searchBarSearchButtonClicked(ui::SearchBar& bar) {
    std::string t = bar.text();
    // A new number becomes the shown merchant, and the editor button is disabled. The button is
    // enabled again only when the number is the signed-in user's own. The cart is emptied on every
    // search.
    if (t != mobileNO) {
        mobileNO = t;
        mobileType = false;
        editAction->setHighlighted(true);
        editAction->setUserInteractionEnabled(false);
    }
    if (mobileNO == signedInMobile()) {
        editAction->setHighlighted(false);
        editAction->setUserInteractionEnabled(true);
    }
    emptyCart();
    seachingView->setHidden(true);
    bar.resignFirstResponder();
    setUpCollection();
}

void MallViewController::seg1tap() {
    bringToFront(shoplist1);
    // When goods are already held, only a running refresh is stopped; otherwise the merchant's
    // list is requested.
    if (!mallData->mallArr().empty()) {
        for (auto& v : mallCollectionView->subviews())
            if (auto header = std::dynamic_pointer_cast<ui::RefreshHeader>(v)) header->endRefreshing();
    } else {
        setUpCollection();
    }
}

void MallViewController::setUpCollection() {
    // Replace mode with a 10-second HUD; the request asks for the goods of mobileNO.
    getDataType = 0;
    showLoading(kLoadingGoods, 10.0);
    request_->getMallListmobile(mobileNO, "0", "0", "20", "02");
}

// ---- the orders ----

void MallViewController::orderSearch() {
    // The request uses the signed-in number, not mobileNO.
    bringToFront(shopCateView);
    showLoading("正在加载订单信息.", 1.0);
    // The signed-in merchant's own orders.
    request_->getInfoWithMobile(signedInMobile());
}

// ---- other actions ----

void MallViewController::shoppingCartAction() {
    // The badge is cleared before the empty check, so an empty cart still resets it. With nothing
    // in it, only a toast shows and nothing is pushed.
    shopHint->setHidden(true);
    HintCount = 0;
    auto cart = std::dynamic_pointer_cast<ShoppingCartViewController>(
        ui::Storyboard::instantiate("Main", "ShoppingCartViewController"));
    if (!cart) return;
    cart->CartArr = shopCartArr;
    cart->mobileNo = mobileNO;
    if (cart->CartArr.empty()) {
        toast(kEmptyCart);
        return;
    }
    cart->setHidesBottomBarWhenPushed(true);
    if (auto nav = navigationController()) nav->pushViewController(cart, true);
}

void MallViewController::EditMall() {
    // Only the signed-in merchant's own goods can be edited; otherwise the tap does nothing.
    if (mobileNO != signedInMobile()) return;
    emptyCart();
    // Every goods item's sum goes back to "1" before the editor opens.
    for (auto& item : mallData->mallArr()) item.setSum("1");
    HintCount = 0;
    shopHint->setHidden(true);
    auto editor = std::dynamic_pointer_cast<EditMallViewController>(
        ui::Storyboard::instantiate("Main", "EditMallViewController"));
    if (!editor) return;
    // The editor works on the merchant's own goods, whatever list a category tap put on show.
    *mallData = MallData(*MerchandiseArr);
    mallCollectionView->reloadData();
    editor->mallData = mallData;
    editor->editMerchandiseArr = MerchandiseArr;
    if (auto nav = navigationController()) nav->pushViewController(editor, true);
}

void MallViewController::showSetup() {
    auto tab = MarovellTabBarController::getMarovellTabBarController();
    // The side menu opens only when the tab bar controller's parent is a SideMenuController.
    auto side = tab ? std::dynamic_pointer_cast<ui::SideMenuController>(tab->parentCtrl()) : nullptr;
    if (side) side->showLeftViewController(true);
}

std::string MallViewController::hotlineURL() {
    auto config = AppConfig::current();
    return "telprompt://" + (config ? config->web.hotline : std::string());
}

void MallViewController::callTelephone() { platform::UrlOpener::shared().openURL(hotlineURL()); }

// ---- replies ----

void MallViewController::responseWithDict(const Json& dict, RequestTypeCode requestType) {
    // Every reply first hides the loading HUD. body and succeeded tolerate a reply without its
    // head or body.
    ui::ProgressHUD::hideHUDForView(view(), true);
    const Json& b = mall::body(dict);
    bool ok = mall::succeeded(dict);
    switch (requestType) {
        case RequestType::kMallCategories:
            if (ok && mall::entry(b, "MainCateInfs").is_array()) {
                titleArray = b["MainCateInfs"];
                table->reloadData();
            } else {
                toast(kFailedQuery);
            }
            return;
        case RequestType::kMallProducts:
            // The pull-down header stops whether or not the request succeeded.
            for (auto& v : mallCollectionView->subviews())
                if (auto header = std::dynamic_pointer_cast<ui::RefreshHeader>(v)) header->endRefreshing();
            platform::log::info(kLog) << "goods reply: " << (ok ? "ok" : "failed");
            if (ok && mall::entry(b, "mallProducts").is_array()) {
                productListArray = b["mallProducts"];
                *mallData = MallData(productListArray);
                mallCollectionView->reloadData();
            } else {
                toast(kFailedQuery);
            }
            return;
        case RequestType::kMallOrders:
            if (ok && mall::entry(b, "termPrdOrders").is_array()) {
                orderListArray = b["termPrdOrders"];
                shopCateTable->reloadData();
            } else {
                toast(kFailedQuery);
            }
            return;
        case RequestType::kMallDetail:
            if (ok)
                applyDetail(b);
            else
                toast(kFailedQuery);
            return;
        case RequestType::kMallAmount:
            if (ok)
                applyAmount(b);
            else
                toast(kFailedQuery);
            return;
        case RequestType::kMallTotalOrder:
            // Cleared on every reply, whether it succeeded or not.
            submitting_ = false;
            if (ok)
                applySubmit(b);
            else
                toast(kFailedSubmit);
            return;
        case RequestType::kCommodityList:
            // This reply is judged by its own "respCode" of "0000" rather than by REP_HEAD, so it
            // is passed whole.
            applyMerchandise(dict);
            return;
        default:
            return;
    }
}

void MallViewController::applyMerchandise(const Json& dict) {
    if (mall::textOf(mall::entry(dict, "respCode")) != "0000") return;
    // The first reply after a search for another merchant starts from an empty list.
    if (!mobileType) {
        *MerchandiseArr = Json::array();
        mobileType = true;
    }
    const Json& list = mall::entry(mall::entry(dict, "data"), "list");
    Json l = list.is_array() ? list : Json::array();
    Json& arr = *MerchandiseArr;
    if (getDataType == 2) {
        for (auto& e : l) arr.push_back(e);
    } else if (getDataType == 1) {
        // Example of a merge: with [A, B] held and [C, A'] arriving, merged is [C, A', A, B] and
        // kept is [C, A', B]. Items without a commodityID are always kept.
        Json merged = l;
        for (auto& e : arr) merged.push_back(e);
        // A goods item listed again keeps its first (newest) copy.
        Json kept = Json::array();
        std::vector<Json> seen;
        for (auto& e : merged) {
            const Json& id = mall::entry(e, "commodityID");
            if (!id.is_null() && std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
            if (!id.is_null()) seen.push_back(id);
            kept.push_back(e);
        }
        arr = std::move(kept);
    } else {
        // The HUD is hidden again only in replace mode.
        ui::ProgressHUD::hideHUDForView(view(), true);
        arr = l;
    }
    *mallData = MallData(arr);
    for (auto& v : mallCollectionView->subviews())
        if (auto header = std::dynamic_pointer_cast<ui::RefreshHeader>(v)) header->endRefreshing();
    platform::log::info(kLog) << "获取数据回调";
    // FristId and LastId take the first and last goods ids, or empty text when an id is missing.
    // They keep their old values when the list is empty.
    if (!mallData->mallArr().empty()) {
        FristId = mallData->mallArr().front().commodityID().value_or("");
        LastId = mallData->mallArr().back().commodityID().value_or("");
    }
    mallCollectionView->reloadData();
}

// ---- clearing after payment ----

void MallViewController::emptyCart() { shopCartArr.clear(); }

void MallViewController::getOrderType(bool paid) {
    // Unpaid, the flag is only recorded. Paid, the cart is emptied, every sum returns to "1", and
    // the flag goes back to false.
    mallOrderType = paid;
    if (!paid) return;
    emptyCart();
    mallOrderType = false;
    for (auto& item : mallData->mallArr()) item.setSum("1");
    // The purchase the pay pane offered is paid: the mall goes home rather than offer it again.
    if (frontPane() == payView) {
        moveLine(*button1);
        showHomePane();
    }
}

void MallViewController::getOrderFinish(const platform::events::Notification& n) {
    // The notice's object may be a bool, a std::string or a const char*. Texts count as paid when
    // their leading integer is non-zero: "1" is paid, while "0", "" or a null pointer are not. Any
    // other object type reads as unpaid.
    const std::string* text = std::any_cast<std::string>(&n.object);
    const char* const* ctext = std::any_cast<const char*>(&n.object);
    const bool* flag = std::any_cast<bool>(&n.object);
    bool paid =
        flag ? *flag : platform::text::leadingInteger(text ? *text : (ctext && *ctext ? *ctext : "")).value_or(0) != 0;
    getOrderType(paid);
}

}  // namespace app
