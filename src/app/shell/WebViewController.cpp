/*
 * Builds the web screens' views in code and forms their addresses from the current configuration,
 * or from a default configuration when none is loaded. WebViewController loads its url_ once its
 * view exists and acts as its own web-view delegate, showing a Loading HUD on the first start and
 * hiding it on finish. HelpViewController puts a help image under a full-screen page of the rate
 * file. UserAgreementViewController loads the agreement address built from the bundle's display
 * name and the session's company fields.
 */
#include "app/shell/WebViewController.h"

#include "app/config/AppConfig.h"
#include "app/data/UserBaseData.h"
#include "app/gateway/Utils.h"
#include "app/shell/FeedbackHUD.h"
#include "platform/net/UrlCache.h"
#include "platform/store/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"

namespace app {

namespace ui = platform::ui;
using platform::store::localizedString;

namespace {

// The default is made once and kept for the process, so every caller without a loaded
// configuration shares the same instance.
std::shared_ptr<const AppConfig> configOrDefaults() {
    if (auto c = AppConfig::current()) return c;
    static const auto defaults = std::make_shared<const AppConfig>();
    return defaults;
}

// The screen's area below the navigation bar.
ui::Rect pageArea() {
    ui::Rect screen = ui::Application::shared().screenBounds();
    return {0, 0, screen.width, screen.height - ui::NavigationBar::kHeight};
}

}  // namespace

std::string WebViewController::productPage(const std::string& path) {
    return configOrDefaults()->web.product.url(path);
}

std::string WebViewController::helpPage(const std::string& path) { return configOrDefaults()->web.help.url(path); }

void WebViewController::loadView() {
    auto v = std::make_shared<ui::View>(pageArea());
    v->setBackgroundColor(ui::Color::white());
    webview = std::make_shared<ui::WebView>(v->bounds());
    webview->setName("webview");
    v->addSubview(webview);
    setView(v);
}

void WebViewController::viewDidLoad() {
    navigationItem().title = title();
    // Every load downloads the page again.
    platform::UrlCache::shared().removeAllCachedResponses();
    // The delegate is set before loadRequest so the start and finish callbacks of this first load
    // reach the HUD code.
    webview->setDelegate(std::static_pointer_cast<WebViewController>(shared_from_this()));
    webview->scrollView().setBounces(false);
    webview->loadRequest(url_);
}

void WebViewController::webViewDidStartLoad(ui::WebView&) {
    // hud_ is kept after it hides, so only the first start shows the message; later loads on this
    // screen show none.
    if (!hud_) hud_ = FeedbackHUD::showMessag(localizedString("Loading"), view());
}

void WebViewController::webViewDidFinishLoad(ui::WebView&) {
    // Hides with animation but keeps the pointer, which is what stops later HUDs above.
    if (hud_) hud_->hide(true);
}

void WebViewController::webViewDidFailLoadWithError(ui::WebView&, const ui::WebError&) {}

const std::shared_ptr<ui::ImageView>& HelpViewController::mainImage() {
    if (!mainImage_) mainImage_ = std::make_shared<ui::ImageView>(ui::Rect{}, ui::Image::named("pay_help-1"));
    return mainImage_;
}

void HelpViewController::viewDidLoad() {
    setTitle("说明");
    view()->setBackgroundColor(ui::Color::hex("eeeeee"));
    double w = view()->frame().width;
    // A square image inset 10 on each side: a 320 wide view gives a 300 by 300 image.
    mainImage()->setFrame({10, 10, w - 20, w - 20});
    mainImage()->setName("mainImage");
    view()->addSubview(mainImage());
    // The web view spans the whole screen and is added after the image, so it lies over it.
    web_ = std::make_shared<ui::WebView>(ui::Application::shared().screenBounds());
    web_->setName("helpWebView");
    view()->addSubview(web_);
    web_->loadRequest(WebViewController::productPage(kRatePage));
}

std::string UserAgreementViewController::agreementAddress(const std::string& displayName, const std::string& company,
                                                          const std::string& shortCompany) {
    // The configured address supplies the separator, so the result reads agreement address +
    // name=…&company=…&company_short=…, with each value passed through Utils::urlEncode first.
    return configOrDefaults()->web.userAgreement + "name=" + Utils::urlEncode(displayName) +
           "&company=" + Utils::urlEncode(company) + "&company_short=" + Utils::urlEncode(shortCompany);
}

void UserAgreementViewController::loadView() {
    auto v = std::make_shared<ui::View>(pageArea());
    v->setBackgroundColor(ui::Color::white());
    UserAgreementWebView = std::make_shared<ui::WebView>(v->bounds());
    UserAgreementWebView->setName("UserAgreementWebView");
    v->addSubview(UserAgreementWebView);
    setView(v);
}

void UserAgreementViewController::viewDidLoad() {
    setTitle(localizedString("UserAgreement"));
    auto session = UserBaseData::current();
    // Company fields missing from the session become empty query values.
    std::string name = platform::store::Bundle::main().infoString("CFBundleDisplayName");
    UserAgreementWebView->setDelegate(std::static_pointer_cast<UserAgreementViewController>(shared_from_this()));
    UserAgreementWebView->loadRequest(
        agreementAddress(name, session->company().value_or(""), session->shortCompary().value_or("")));
}

}  // namespace app
