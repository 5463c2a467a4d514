/*
 * Builds the services home: a dark band with three quick entries, a self-scrolling banner and a
 * grid of service entries under them. The grid starts from a fixed menu and can be rebuilt from a
 * reply's "channel" list; each entry's screen is prepared up front in vcArr_ by position, while a
 * few entries build their screen at tap time. Every entry except the banner first requires a
 * signed-in session. On first launch a three-page guide covers the screen with the bars hidden,
 * and an update check may offer a newer version.
 */
#include "app/services/ConvenientServiceViewController.h"

#include <algorithm>

#include "app/account/BankCardListViewController.h"
#include "app/checkout/BalanceEnquiryViewController.h"
#include "app/config/AppConfig.h"
#include "app/data/UserBaseData.h"
#include "app/services/JingDongFViewController.h"
#include "app/services/RechargeFixedViewControllers.h"
#include "app/services/RechargeViewController.h"
#include "app/services/ServiceMenuScreen.h"
#include "app/services/ServicePages.h"
#include "app/services/UpdateCheck.h"
#include "app/shell/MarovellTabBarController.h"
#include "app/shell/Placeholders.h"
#include "app/util/Common.h"
#include "platform/core/Timer.h"
#include "platform/log/Log.h"
#include "platform/net/UrlOpener.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ContainerView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RemoteImage.h"
#include "platform/ui/SideMenuController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBarController.h"

namespace app {

namespace ui = platform::ui;
using Json = nlohmann::ordered_json;

namespace {

constexpr const char* kLog = "services.home";
const ui::Color kAdColour = ui::Color::rgb(39, 44, 54);
constexpr double kAdHeight = 110;
// The grid starts right under the advertisement band and the banner stacked above it.
constexpr double kGridTop = kAdHeight + ConvenientServiceViewController::kBannerHeight;

// The screens the menu makes for its entries, from storyboard "Main".
const char* sceneOfEntry(const std::string& channelID) {
    // Ids not listed here, and any id a reply brings that is not listed, return null and fall to
    // the notice scene in screenForEntry.
    if (channelID == "0003") return "WithdrawalVC";
    if (channelID == "0004") return "TransferAccountViewController";
    if (channelID == "0005") return "WaterElectricityCoalViewController";
    if (channelID == "0006") return "PhoneRechargeViewController";
    if (channelID == "0007") return "FlowRechargeID";
    if (channelID == "0008") return "RechargeFixedViewController";
    if (channelID == "0009") return "BalanceEnquiryViewController";
    return nullptr;
}

std::string text(const Json& entry, const char* key) {
    auto it = entry.find(key);
    // A missing key or a non-string value both give an empty string, so callers treat empty as
    // unset.
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Json entry(const std::string& channelID, const std::string& title, const std::string& image) {
    return Json{{"image", image}, {"title", title}, {"announce", ""}, {"channelID", channelID}};
}

// The fixed-account recharge names the brand it recharges (section "services", entry
// "fixedAccount" of the configuration).
Json fixedAccountBrand() {
    // Defaults kept when there is no configuration, no object entry, or an empty value for either
    // key.
    std::string brand = "岚诺通";
    std::string image = "serve_fixed";
    if (auto config = AppConfig::current()) {
        const auto& services = config->section("services");
        auto fixed = services.find("fixedAccount");
        if (fixed != services.end() && fixed->is_object()) {
            // The brand feeds the title as the brand followed by "充值"; its id stays "0008"
            // whatever the configuration says.
            brand = text(*fixed, "brand").empty() ? brand : text(*fixed, "brand");
            image = text(*fixed, "image").empty() ? image : text(*fixed, "image");
        }
    }
    return entry("0008", brand + "充值", image);
}

// The guide's last page: its picture with the button that ends the guide, centred, its top 80
// points above the bottom whatever size the page takes.
class GuideLastPage : public ui::ImageView {
  public:
    explicit GuideLastPage(std::shared_ptr<ui::Button> button) : button_(std::move(button)) {
        setImage(ui::Image::named("help3.png"));
        setUserInteractionEnabled(true);
        addSubview(button_);
    }
    void layoutSubviews() override {
        ui::Rect b = bounds();
        // Centred 100-point button; on a 375×667 page its frame is x 137.5, y 587.
        button_->setFrame({(b.width - 100) / 2, b.height - 80, 100, 29});
    }

  private:
    std::shared_ptr<ui::Button> button_;
};

}  // namespace

CollectionCell::CollectionCell() : ui::CollectionViewCell(kReuseIdentifier) {
    imageView = std::make_shared<ui::ImageView>();
    imageView->setName("imageView");
    titleLabel = std::make_shared<ui::Label>();
    titleLabel->setName("titleLabel");
    titleLabel->setFont(ui::Font::system(14));
    titleLabel->setTextColor(ui::Color::hex("333333"));
    titleLabel->setTextAlignment(ui::TextAlignment::Center);
    titleLabel->setAdjustsFontSizeToFitWidth(true);
    contentView()->addSubview(imageView);
    contentView()->addSubview(titleLabel);
}

void CollectionCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    ui::Rect b = bounds();
    // The icon is at most 44 points and shrinks on cells under 84 points high, leaving room for
    // the title under it.
    double side = std::min(44.0, b.height - 40);
    // The icon and the 20-point title with its 8-point gap are centred together; on a 95-point
    // cell, side 44 gives y 11.5 and the title sits at y 63.5.
    imageView->setFrame({(b.width - side) / 2, (b.height - side - 28) / 2, side, side});
    titleLabel->setFrame({4, imageView->frame().y + side + 8, b.width - 8, 20});
}

ConvenientServiceViewController::ConvenientServiceViewController() {
    setTitle("服务");
    tabBarItem().title = "服务";
}

Json ConvenientServiceViewController::fixedMenu() {
    // The menu used before, and instead of, any server channel list; the position of each entry is
    // also its index into vcArr_.
    return Json::array({entry("0001", "掌上商城", "serve_shopping"), entry("0002", "个人充值", "serve_payment"),
                        entry("0003", "即时取", "serve_take"), entry("0004", "转账汇款", "serve_transfer"),
                        entry("0005", "水电煤", "serve_Waterr"), entry("0006", "手机充值", "serve_phone"),
                        entry("0007", "流量充值", "serve_traffic"), fixedAccountBrand(),
                        entry("0009", "余额查询", "serve_query"), entry("0011", "拍拍贷", "paipaidai")});
}

void ConvenientServiceViewController::loadView() {
    // The view only holds a weak link back, so the layout callback stops doing anything once the
    // controller is gone.
    std::weak_ptr<ConvenientServiceViewController> weak =
        std::static_pointer_cast<ConvenientServiceViewController>(shared_from_this());
    // Laid out whenever its size changes (the tab bar shown again after a pushed screen hid it).
    auto v = std::make_shared<ui::ContainerView>(ui::Application::shared().screenBounds(), "View", [weak] {
        if (auto me = weak.lock()) me->layoutGrid();
    });
    v->setBackgroundColor(ui::Color::white());
    setView(v);
}

void ConvenientServiceViewController::layoutGrid() {
    // The callback can run before viewDidLoad has built the grid, so it waits for both.
    if (!menuCollectionView || !isViewLoaded()) return;
    ui::Rect b = view()->bounds();
    // Height is clamped at zero so a view shorter than the band and banner never gives the grid a
    // negative frame.
    menuCollectionView->setFrame({0, kGridTop, b.width, std::max(0.0, b.height - kGridTop)});
}

void ConvenientServiceViewController::viewDidLoad() {
    auto self = std::static_pointer_cast<ConvenientServiceViewController>(shared_from_this());
    std::weak_ptr<ConvenientServiceViewController> weak = self;
    // Kept so the guide is shown over this view later.
    rootView = view();
    view()->setBackgroundColor(ui::Color::white());
    double w = view()->frame().width;
    double h = view()->frame().height;

    auto more = std::make_shared<ui::Button>(ui::Rect{0, 0, 20, 20});
    more->setName("showSetupButton");
    more->setBackgroundImage(ui::Image::named("serve_more"));
    more->setCornerRadius(17.5);
    // The button and its bar item both open the side menu, whichever one receives the tap.
    more->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto me = weak.lock()) me->showSetup();
    });
    auto item = std::make_shared<ui::BarButtonItem>();
    item->customView = more;
    item->action = [weak] {
        if (auto me = weak.lock()) me->showSetup();
    };
    navigationItem().leftBarButtonItem = item;

    // The advertisement area, dark; the scan, pay-code and records entries stand on it.
    ADImage = std::make_shared<ui::ImageView>(ui::Rect{0, 0, w, kAdHeight});
    ADImage->setName("ADImage");
    ADImage->setBackgroundColor(kAdColour);
    ADImage->setUserInteractionEnabled(true);
    ADImage->addGestureRecognizer(std::make_shared<ui::GestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto me = weak.lock()) me->ADImageTap();
    }));
    view()->addSubview(ADImage);
    struct Entry {
        const char* name;
        const char* title;
        const char* image;
        void (ConvenientServiceViewController::*action)();
    };
    const Entry entries[] = {
        {"saoButton", "扫码收款", "serve_scan", &ConvenientServiceViewController::saoAction},
        {"fukuaiButton", "付款码收款", "serve_code", &ConvenientServiceViewController::fukuaiAction},
        {"menuVcButton", "交易记录", "serve_records", &ConvenientServiceViewController::menuVc}};
    // Each entry gets a third of the width; at w 375 the icon for entry i sits at x 125·i + 44.5.
    double third = w / 3;
    for (int i = 0; i < 3; ++i) {
        auto icon = std::make_shared<ui::ImageView>(ui::Rect{third * i + (third - 36) / 2, 18, 36, 36},
                                                    ui::Image::named(entries[i].image));
        view()->addSubview(icon);
        // The button covers the icon and caption area of its third, from y 10 to 100 inside the
        // 110-point band.
        auto b = std::make_shared<ui::Button>(ui::Rect{third * i, 10, third, 90});
        b->setName(entries[i].name);
        view()->addSubview(b);
        auto caption = std::make_shared<ui::Label>(ui::Rect{third * i, 64, third, 22}, entries[i].title);
        caption->setFont(ui::Font::system(15));
        caption->setTextColor(ui::Color::white());
        caption->setTextAlignment(ui::TextAlignment::Center);
        view()->addSubview(caption);
        // The member pointer is copied out so the lambda calls it on the locked controller, never
        // on a dangling one.
        auto action = entries[i].action;
        b->addAction(ui::ControlEvent::TouchUpInside, [weak, action](ui::Control&) {
            if (auto me = weak.lock()) ((*me).*action)();
        });
    }

    // The carousel under the band, scrolling by itself.
    std::vector<std::shared_ptr<const ui::Image>> pictures;
    for (const char* name : kBannerImages) pictures.push_back(ui::Image::named(name));
    banner = ui::BannerView::create({0, kAdHeight, w, kBannerHeight}, pictures, ui::Image::named("placeholder"));
    banner->setName("banner");
    // The controller hears banner taps; bannerViewDidSelectItem only logs the page.
    banner->setDelegate(self);
    banner->setAutoScrollInterval(ui::BannerView::kDefaultAutoScrollInterval);
    view()->addSubview(banner);

    ui::FlowLayout layout;
    layout.minimumInteritemSpacing = 10;
    layout.minimumLineSpacing = 10;
    layout.sectionInset = {10, 5, 10, 5};
    menuCollectionView = std::make_shared<ui::CollectionView>(ui::Rect{0, kGridTop, w, h - kGridTop}, layout);
    menuCollectionView->setName("menuCollectionView");
    menuCollectionView->setBackgroundColor(ui::Color::white());
    menuCollectionView->setBounces(true);
    menuCollectionView->registerCell(CollectionCell::kReuseIdentifier,
                                     [] { return std::make_shared<CollectionCell>(); });
    view()->addSubview(menuCollectionView);

    // The grid is filled from the fixed menu before any server reply, so the screen is usable at
    // once.
    setUpCollection(nullptr, false);
    // Guide first, then the update check, so an update alert can come up over the guide.
    addintro();
    checkUpdate();
}

void ConvenientServiceViewController::viewWillAppear(bool) {
    // The bar takes the advertisement's colour, so the two read as one dark band; the bar gets
    // the colour the home first found on it back when the home goes (even when the home leaves
    // its navigation), whatever the screens shown since left on it, unless the screen coming in
    // has styled it already.
    if (auto nav = navigationController()) {
        auto bar = nav->navigationBar();
        // The tint is captured only when a different bar is seen; coming back to the home does not
        // overwrite it with the dark colour set below.
        if (savedBar_.lock() != bar) {
            savedBar_ = bar;
            savedBarTint_ = bar->barTintColor();
        }
        bar->setBarTintColor(kAdColour);
    }
    layoutGrid();
}

void ConvenientServiceViewController::viewWillDisappear(bool) {
    // A screen coming in that has already styled the bar keeps its own colour.
    if (auto bar = savedBar_.lock(); bar && savedBarTint_ && bar->barTintColor() == kAdColour)
        bar->setBarTintColor(*savedBarTint_);
}

void ConvenientServiceViewController::setUpCollection(const Json* reply, bool isResult) {
    // Cleared before either branch, so a reply without a "channel" array leaves an empty menu.
    menuDataArr_ = Json::array();
    if (!isResult || !reply) {
        menuDataArr_ = fixedMenu();
    } else if (auto channels = reply->find("channel"); channels != reply->end() && channels->is_array()) {
        for (const auto& c : *channels) {
            if (!c.is_object()) continue;
            auto shown = c.find("isShow");
            // Shown when isShow is true, a non-zero number, or the string "1" or "true"; "0", null
            // or a missing key hide the channel.
            bool isShow = shown != c.end() && ((shown->is_boolean() && shown->get<bool>()) ||
                                               (shown->is_number() && shown->get<double>() != 0) ||
                                               (shown->is_string() && (*shown == "1" || *shown == "true")));
            if (!isShow) continue;
            // The raw isShow value is kept alongside the copied fields, which are empty strings
            // when absent.
            menuDataArr_.push_back(Json{{"image", text(c, "channelIconUrl")},
                                        {"title", text(c, "channelTitle")},
                                        {"announce", text(c, "announce")},
                                        {"channelID", text(c, "channelID")},
                                        {"isShow", *shown}});
        }
    }
    auto self = std::static_pointer_cast<ConvenientServiceViewController>(shared_from_this());
    if (menuCollectionView) {
        // Delegate and data source are set again on each rebuild, before the screens are made and
        // the grid is reloaded.
        menuCollectionView->setDelegate(self);
        menuCollectionView->setDataSource(self);
    }
    initViewController();
    if (menuCollectionView) menuCollectionView->reloadData();
}

std::shared_ptr<ui::ViewController> ConvenientServiceViewController::screenForEntry(const Json& entry) {
    std::string id = text(entry, "channelID");
    const char* scene = sceneOfEntry(id);
    std::shared_ptr<ui::ViewController> vc;
    if (!scene) {
        // An id with no scene mapping opens the notice scene; a mapped scene the storyboard lacks
        // leaves vc null for the placeholder below.
        vc = ui::Storyboard::instantiate("Main", kNoteScene);
    } else if (ui::Storyboard::hasScene("Main", scene)) {
        vc = ui::Storyboard::instantiate("Main", scene);
    }
    // A service whose screen is not in this build shows its title and the notice that it is not
    // open yet.
    if (!vc) vc = std::make_shared<PlaceholderViewController>(scene ? scene : kNoteScene, text(entry, "title"));
    // Each screen type that takes the entry receives it; the card list also gets destinationType
    // 2.
    if (auto screen = std::dynamic_pointer_cast<ServiceMenuScreen>(vc)) screen->item = entry;
    if (auto transfer = std::dynamic_pointer_cast<TransferAccountViewController>(vc)) transfer->item = entry;
    if (auto fixed = std::dynamic_pointer_cast<RechargeFixedViewController>(vc)) fixed->item = entry;
    if (auto enquiry = std::dynamic_pointer_cast<BalanceEnquiryViewController>(vc)) enquiry->setItem(entry);
    if (auto cards = std::dynamic_pointer_cast<BankCardListViewController>(vc)) {
        cards->item = entry;
        cards->destinationType = 2;
    }
    return vc;
}

void ConvenientServiceViewController::initViewController() {
    vcArr_.clear();
    for (const auto& e : menuDataArr_) {
        if (text(e, "channelID") == "0001") {
            // The mall entry gets no screen because selecting it switches tabs instead; its slot
            // is a null placed at the front.
            vcArr_.insert(vcArr_.begin(), nullptr);
        } else {
            vcArr_.push_back(screenForEntry(e));
        }
    }
}

std::size_t ConvenientServiceViewController::numberOfItems(ui::CollectionView&, std::size_t) {
    return menuDataArr_.size();
}

std::shared_ptr<ui::CollectionViewCell> ConvenientServiceViewController::cellForItem(ui::CollectionView& view,
                                                                                     const ui::IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<CollectionCell>(view.dequeueReusableCell(CollectionCell::kReuseIdentifier));
    if (!cell) cell = std::make_shared<CollectionCell>();
    const Json& e = menuDataArr_.at(ip.row);
    // Row 0 is always titled "商城" whatever the entry says; other rows use the entry's title.
    cell->titleLabel->setText(ip.row == 0 ? "商城" : text(e, "title"));
    std::string image = text(e, "image");
    // Addresses starting with "http" are fetched remotely; anything else is a bundled image name.
    if (image.rfind("http", 0) == 0) {
        ui::RemoteImage::shared().setImageWithURL(cell->imageView, image, nullptr);
    } else {
        cell->imageView->setImage(ui::Image::named(image));
    }
    return cell;
}

std::optional<ui::Size> ConvenientServiceViewController::sizeForItem(ui::CollectionView&, const ui::IndexPath&) {
    // Three cells a row with 10 points trimmed for spacing; a 375-point screen gives 115 × 95
    // cells.
    double width = ui::Application::shared().screenBounds().width / 3 - 10;
    return ui::Size{width, width - 20};
}

bool ConvenientServiceViewController::requireSignIn() {
    auto session = UserBaseData::current();
    // Returns false after presenting the login scene, so each caller stops there.
    if (session && session->isSignedIn()) return true;
    if (auto login = ui::Storyboard::instantiate("Main", kLoginScene)) presentViewController(login, true);
    return false;
}

void ConvenientServiceViewController::push(const std::shared_ptr<ui::ViewController>& vc) {
    // Null screens, such as the mall slot, and controllers outside a navigation stack are ignored.
    if (!vc) return;
    vc->setHidesBottomBarWhenPushed(true);
    if (auto nav = navigationController()) nav->pushViewController(vc, true);
}

void ConvenientServiceViewController::didSelectItem(ui::CollectionView&, const ui::IndexPath& ip) {
    // Taps on rows past the menu are dropped before sign-in is checked.
    if (ip.row >= menuDataArr_.size() || !requireSignIn()) return;
    std::string id = text(menuDataArr_[ip.row], "channelID");
    if (id == "0002") {
        // Personal recharge is built fresh on each tap and flagged as recharge before being
        // pushed.
        auto vc = ui::Storyboard::instantiate("Main", kRechargeScene);
        if (!vc) vc = std::make_shared<PlaceholderViewController>(kRechargeScene, "个人充值");
        if (auto recharge = std::dynamic_pointer_cast<RechargeViewController>(vc))
            recharge->setIsRechargeViewController(true);
        push(vc);
    } else if (id == "0001") {
        // The mall lives on the tab at index 1.
        if (auto tab = tabBarController()) tab->setSelectedIndex(1);
    } else if (id == "0011") {
        push(std::make_shared<PaipaiDaiViewController>());
    } else if (ip.row < vcArr_.size()) {
        // Other entries push the screen prepared in vcArr_ at the same position, so the same
        // instance is shown on each tap.
        push(vcArr_[ip.row]);
    }
}

namespace {

// QR collection's screen, from the nib of its name, in the way the entry asks for.
std::shared_ptr<ui::ViewController> collectionScreen(const char* type) {
    // A nib that fails to load, or loads another type, gives a placeholder titled by the type.
    auto vc = std::dynamic_pointer_cast<JingDongFViewController>(
        ui::Storyboard::instantiate("Nib", ConvenientServiceViewController::kCollectionNib));
    if (!vc) {
        return std::make_shared<PlaceholderViewController>(ConvenientServiceViewController::kCollectionNib,
                                                           std::string(type) == "fukuai" ? "付款码收款" : "扫码收款");
    }
    // "saoyisao" comes from the scan entry and "fukuai" from the pay-code entry.
    vc->type = type;
    return vc;
}

}  // namespace

void ConvenientServiceViewController::saoAction() {
    if (requireSignIn()) push(collectionScreen("saoyisao"));
}

void ConvenientServiceViewController::fukuaiAction() {
    if (requireSignIn()) push(collectionScreen("fukuai"));
}

void ConvenientServiceViewController::menuVc() {
    if (!requireSignIn()) return;
    // An empty storyboard name falls back to "Main".
    auto vc = ui::Storyboard::instantiate(storyboardName().empty() ? "Main" : storyboardName(), kRecordsScene);
    if (!vc) vc = std::make_shared<PlaceholderViewController>(kRecordsScene, "交易记录");
    push(vc);
}

void ConvenientServiceViewController::bannerViewDidSelectItem(ui::BannerView&, std::size_t page) {
    platform::log::info(kLog) << "banner tapped: page " << page;
}

void ConvenientServiceViewController::ADImageTap() {
    // A band that shows no advertisement leads nowhere.
    if (!ADImage || !ADImage->image()) return;
    push(std::make_shared<ADIMageViewController>());
}

void ConvenientServiceViewController::showSetup() {
    if (!requireSignIn()) return;
    // The side menu is the parent of the shared tab bar controller; without either, nothing opens.
    auto tab = MarovellTabBarController::getMarovellTabBarController();
    auto side = tab ? std::dynamic_pointer_cast<ui::SideMenuController>(tab->parentCtrl()) : nullptr;
    if (side) side->showLeftViewController(true);
}

void ConvenientServiceViewController::setBarsHidden(bool hidden) {
    if (auto tab = tabBarController()) tab->setTabBarHidden(hidden);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(hidden, false);
}

void ConvenientServiceViewController::addintro() {
    // A stored true for the guide key means it was already seen, so neither the bars nor the guide
    // change.
    if (platform::store::UserDefaults::standard().boolForKey(kIntroViewedKey)) return;
    // Bars are hidden first so the guide covers the whole screen.
    setBarsHidden(true);
    showIntroWithCustomView();
}

void ConvenientServiceViewController::showIntroWithCustomView() {
    ui::Rect b = rootView->bounds();
    std::weak_ptr<ConvenientServiceViewController> weak =
        std::static_pointer_cast<ConvenientServiceViewController>(shared_from_this());
    auto enter = std::make_shared<ui::Button>(ui::Rect{0, 0, 100, 29});
    enter->setName("lastguidebtn");
    enter->setBackgroundImage(ui::Image::named("lastguidebtn.png"));
    enter->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto me = weak.lock()) me->gotoMain();
    });
    std::vector<std::shared_ptr<ui::View>> pages{ui::IntroPager::imagePage(b, ui::Image::named("help1.png")),
                                                 ui::IntroPager::imagePage(b, ui::Image::named("help2.png")),
                                                 std::make_shared<GuideLastPage>(enter)};
    intro = ui::IntroPager::create(b, pages);
    intro->skipButton()->setTitle("跳过");
    // With skip hidden, the last page's button is the way shown for ending the guide.
    intro->skipButton()->setHidden(true);
    intro->setDelegate(weak);
    intro->showInView(rootView, kIntroShowDuration);
}

void ConvenientServiceViewController::gotoMain() {
    // The fade starts before the finish runs, so the mark is saved while the guide fades out.
    if (intro) intro->hideWithFadeOutDuration(ui::IntroPager::kFadeOutDuration);
    introDidFinish();
}

void ConvenientServiceViewController::introDidFinish() {
    auto& defaults = platform::store::UserDefaults::standard();
    // The stored "YES" is what addintro later reads back as seen.
    defaults.setObject("YES", kIntroViewedKey);
    if (!defaults.synchronize()) platform::log::warning(kLog) << "the guide's mark was not saved";
    std::weak_ptr<ConvenientServiceViewController> weak =
        std::static_pointer_cast<ConvenientServiceViewController>(shared_from_this());
    // The bars come back only after kBarsBackDuration, and only while the controller still exists.
    platform::Timer::scheduled(kBarsBackDuration, false, [weak](platform::Timer&) {
        if (auto me = weak.lock()) me->setBarsHidden(false);
    });
}

void ConvenientServiceViewController::checkUpdate() {
    std::weak_ptr<ConvenientServiceViewController> weak =
        std::static_pointer_cast<ConvenientServiceViewController>(shared_from_this());
    // A missing offer means nothing newer, so no alert is shown.
    checkForUpdate(Common::getCurrentVersion(), [weak](std::optional<UpdateOffer> offer) {
        auto me = weak.lock();
        if (me && offer) me->showUpdateAlert(*offer);
    });
}

void ConvenientServiceViewController::showUpdateAlert(const UpdateOffer& offer) {
    auto alert = ui::AlertController::create("温馨提示",
                                             "有新版本" + offer.versionShort + "," + offer.changelog + ",前往更新？");
    // The address is copied into the confirm action, which reads the distribution settings only
    // when tapped.
    std::string url = offer.updateUrl;
    alert->addAction({"确定", ui::AlertActionStyle::Default, [url](const ui::AlertAction&) {
                          auto config = AppConfig::current();
                          auto settings = config ? DistributionSettings::fromConfig(*config) : std::nullopt;
                          // Only an https page on a host the deployment trusts is opened.
                          if (settings && isAllowedUpdateUrl(url, settings->updateHosts)) {
                              platform::UrlOpener::shared().openURL(url);
                          } else {
                              platform::log::warning(kLog)
                                  << "the update address is not a trusted https page; not opened";
                          }
                      }});
    alert->addAction({"取消", ui::AlertActionStyle::Cancel, {}});
    presentViewController(alert, true);
}

void ConvenientServiceViewController::responseWithDict(const Json& dict, RequestTypeCode requestType) {
    auto code = dict.find("respCode");
    bool ok = code != dict.end() && code->is_string() && *code == "0000";
    // A reply whose respCode is not the string "0000", and any channel reply, rebuild the grid
    // from the fixed menu; the reply itself is not passed to setUpCollection.
    if (!ok || requestType == RequestType::kChannel) setUpCollection(nullptr, false);
}

}  // namespace app
