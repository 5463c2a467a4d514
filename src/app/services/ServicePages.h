// The small pages of the service area: announcement pages for services without a screen of
// their own (utilities, lottery, any other channel), the pages of two outside partners (the
// advertiser's article and the lending service's landing page) and an empty screen. The
// partners' web hosts, the advertiser's name and the lending service's referral id are
// deployment settings (section "services" of the configuration).
#pragma once

#include <memory>
#include <string>

#include "app/services/ServiceMenuScreen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

namespace platform::ui {
class Label;
class View;
}  // namespace platform::ui

namespace app {

// The partners as configured.
struct PartnerSettings {
    std::string advertiserName = "岚讯生活";
    std::string advertiserSite = "http://127.0.0.1:7071/";  // the partner's mobile web host, ending in "/"
    std::string lendingSite = "http://127.0.0.1:7071/";     // the lending service's mobile host, ending in "/"
    std::string lendingSourceId = "mpos";                   // the referral id the service gave this app
    static PartnerSettings current();

    static constexpr const char* kAdvertiserArticle = "index.php?m=content&c=index&a=show&catid=9&id=7&s=soravin";
    static constexpr const char* kLendingLanding = "landingcpsnew.html";
    std::string advertiserUrl() const { return advertiserSite + kAdvertiserArticle; }
    std::string lendingUrl() const;
};

// Title and a rolling announcement from the menu entry; "水电煤" without one.
class WaterElectricityCoalViewController : public platform::ui::ViewController, public ServiceMenuScreen {
  public:
    std::string className() const override { return "WaterElectricityCoalViewController"; }
    void viewDidLoad() override;
    std::shared_ptr<platform::ui::View> notes;
};

// The same page for the lottery; "彩票" in its notes area and no title without an entry.
class LotteryViewController : public platform::ui::ViewController, public ServiceMenuScreen {
  public:
    std::string className() const override { return "LotteryViewController"; }
    void viewDidLoad() override;
    std::shared_ptr<platform::ui::View> notes;
};

// The entry's title, its announcement as the page's text.
class NoteViewController : public platform::ui::ViewController, public ServiceMenuScreen {
  public:
    std::string className() const override { return "NoteViewController"; }
    void viewDidLoad() override;
    std::shared_ptr<platform::ui::Label> noteTextView;
};

// The advertiser's article; "回首页" takes the navigation back to its root.
class ADIMageViewController : public platform::ui::ViewController, public platform::ui::WebViewDelegate {
  public:
    ADIMageViewController();
    std::string className() const override { return "ADIMageViewController"; }
    void viewDidLoad() override;
    void goBacktoAD();
    std::shared_ptr<platform::ui::WebView> webView;
};

// The lending service's landing page.
class PaipaiDaiViewController : public platform::ui::ViewController {
  public:
    PaipaiDaiViewController();
    std::string className() const override { return "PaipaiDaiViewController"; }
    void viewDidLoad() override;
    std::shared_ptr<platform::ui::WebView> web;
};

// An empty screen.
class PayViewController : public platform::ui::ViewController {
  public:
    std::string className() const override { return "PayViewController"; }
};

}  // namespace app
