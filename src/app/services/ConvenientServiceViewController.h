// The service home, the first tab: a grid of the ten services by channel id, the entries of
// QR collection and of the transaction records on the advertisement band (a tap on the band
// elsewhere opens the advertiser's page while the band shows its picture), a carousel that scrolls by itself, the
// settings drawer, a three-page first-run guide and the check for a newer version of the application. Every entry needs
// a signed-in merchant; without one the home presents the sign-in navigation instead.
//
// Main thread. The screens of the menu are made once per menu build and pushed again on every
// tap of their entry, so they keep what they held.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/gateway/ResponseData.h"
#include "platform/ui/BannerView.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/IntroPager.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class Button;
class ImageView;
class Label;
class NavigationBar;
}  // namespace platform::ui

namespace app {

struct UpdateOffer;

// A grid cell: the service's picture over its title.
class CollectionCell : public platform::ui::CollectionViewCell {
  public:
    static constexpr const char* kReuseIdentifier = "CollectionCellId";
    CollectionCell();
    void layoutSubviews() override;

    std::shared_ptr<platform::ui::ImageView> imageView;
    std::shared_ptr<platform::ui::Label> titleLabel;
};

class ConvenientServiceViewController : public platform::ui::ViewController,
                                        public ResponseData,
                                        public platform::ui::CollectionViewDataSource,
                                        public platform::ui::CollectionViewDelegate,
                                        public platform::ui::IntroPagerDelegate,
                                        public platform::ui::BannerViewDelegate {
  public:
    static constexpr const char* kIntroViewedKey = "intro_screen_viewed";
    static constexpr platform::Duration kIntroShowDuration = std::chrono::milliseconds(300);
    static constexpr platform::Duration kBarsBackDuration = std::chrono::seconds(1);
    // Screens named by the menu and its entries (storyboard "Main" unless said otherwise).
    static constexpr const char* kRechargeScene = "RechargeViewController";
    static constexpr const char* kRecordsScene = "transactionrecordsVC";
    static constexpr const char* kNoteScene = "NoteViewController";
    static constexpr const char* kLoginScene = "MarovellNavigationController";
    // QR collection's screen, from the nib of the same name.
    static constexpr const char* kCollectionNib = "JingDongFViewController";
    // The carousel under the advertisement band: its pictures, its height.
    static constexpr const char* kBannerImages[] = {"banner1", "banner2"};
    static constexpr double kBannerHeight = 150;

    ConvenientServiceViewController();
    std::string className() const override { return "ConvenientServiceViewController"; }

    // The fixed menu in display order: "image", "title", "announce" (empty), "channelID".
    static nlohmann::ordered_json fixedMenu();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // The home opens everything in code.
    bool shouldPerformSegueWithIdentifier(const std::string&, platform::ui::View*) override { return false; }

    // Rebuilds the menu: the fixed menu, or with `isResult` the shown entries of a channel-list
    // reply ("channel" array); then the screens and the grid.
    void setUpCollection(const nlohmann::ordered_json* reply, bool isResult);
    // Rebuilds vcArr: one screen per entry, in menu order (none for "0001").
    void initViewController();

    // Grid.
    std::size_t numberOfItems(platform::ui::CollectionView&, std::size_t) override;
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view,
                                                                  const platform::ui::IndexPath& ip) override;
    std::optional<platform::ui::Size> sizeForItem(platform::ui::CollectionView&,
                                                  const platform::ui::IndexPath&) override;
    void didSelectItem(platform::ui::CollectionView&, const platform::ui::IndexPath& ip) override;

    // The scan, pay-code and records entries and the drawer button.
    void saoAction();
    void fukuaiAction();
    void menuVc();
    void showSetup();

    // First-run guide.
    void addintro();
    void showIntroWithCustomView();
    void gotoMain();
    void introDidFinish();
    void introDidFinish(platform::ui::IntroPager&) override { introDidFinish(); }

    // The carousel: a tap only logs.
    void bannerViewDidSelectItem(platform::ui::BannerView&, std::size_t page) override;
    // A tap on the advertisement band (outside its entries) opens the advertiser's page, once the
    // band shows the advertisement's picture; a band without one is no tap target.
    void ADImageTap();

    // The version check against the application-distribution service, once per set-up.
    void checkUpdate();

    // Any reply but a channel list rebuilds the fixed menu (the home sends no request).
    void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) override;

    const nlohmann::ordered_json& menuDataArr() const { return menuDataArr_; }
    // One per entry, in menu order; null for "0001".
    const std::vector<std::shared_ptr<platform::ui::ViewController>>& vcArr() const { return vcArr_; }

    // Outlets.
    std::shared_ptr<platform::ui::CollectionView> menuCollectionView;
    std::shared_ptr<platform::ui::ImageView> ADImage;
    std::shared_ptr<platform::ui::BannerView> banner;
    std::shared_ptr<platform::ui::View> rootView;
    std::shared_ptr<platform::ui::IntroPager> intro;

  private:
    // False (after presenting the sign-in navigation) when nobody is signed in.
    bool requireSignIn();
    void push(const std::shared_ptr<platform::ui::ViewController>& vc);
    void showUpdateAlert(const UpdateOffer& offer);
    std::shared_ptr<platform::ui::ViewController> screenForEntry(const nlohmann::ordered_json& entry);
    void setBarsHidden(bool hidden);
    // The grid takes what the band and the carousel leave of the view's height.
    void layoutGrid();

    nlohmann::ordered_json menuDataArr_ = nlohmann::ordered_json::array();
    std::vector<std::shared_ptr<platform::ui::ViewController>> vcArr_;
    std::weak_ptr<platform::ui::NavigationBar> savedBar_;
    std::optional<platform::ui::Color> savedBarTint_;
};

}  // namespace app
