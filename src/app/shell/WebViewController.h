// The web pages: WebViewController, the general page any screen opens with a title and an
// address (the shared URL cache is emptied on every load, the "Loading" HUD shows for the
// first load only); HelpViewController, the fee explanation page; UserAgreementViewController,
// the payment platform's user agreement filled with the application's and the company's names.
// Certificates are always verified: a page from a server whose certificate fails does not load.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

namespace platform::ui {
class ImageView;
class ProgressHUD;
}  // namespace platform::ui

namespace app {

class WebViewController : public platform::ui::ViewController, public platform::ui::WebViewDelegate {
  public:
    // An address on the product's web server or on the help server (configuration "web").
    static std::string productPage(const std::string& path);
    static std::string helpPage(const std::string& path);

    std::string className() const override { return "WebViewController"; }

    const std::string& url() const { return url_; }
    void setUrl(std::string url) { url_ = std::move(url); }

    void loadView() override;
    void viewDidLoad() override;

    void webViewDidStartLoad(platform::ui::WebView& webView) override;
    void webViewDidFinishLoad(platform::ui::WebView& webView) override;
    void webViewDidFailLoadWithError(platform::ui::WebView& webView, const platform::ui::WebError& error) override;

    // Outlet.
    std::shared_ptr<platform::ui::WebView> webview;
    const std::shared_ptr<platform::ui::ProgressHUD>& hud() const { return hud_; }

  private:
    std::string url_;
    std::shared_ptr<platform::ui::ProgressHUD> hud_;
};

class HelpViewController : public platform::ui::ViewController {
  public:
    // The fee-rate page on the product's web server.
    static constexpr const char* kRatePage = "lnr1/download/rate/rate_lnr.html";

    std::string className() const override { return "HelpViewController"; }

    // Made on first use: the image "pay_help-1".
    const std::shared_ptr<platform::ui::ImageView>& mainImage();
    void viewDidLoad() override;

    const std::shared_ptr<platform::ui::WebView>& webView() const { return web_; }

  private:
    std::shared_ptr<platform::ui::ImageView> mainImage_;
    std::shared_ptr<platform::ui::WebView> web_;
};

class UserAgreementViewController : public platform::ui::ViewController, public platform::ui::WebViewDelegate {
  public:
    std::string className() const override { return "UserAgreementViewController"; }

    // The configured agreement address (ending in "?") with name, company and company_short,
    // each URL-encoded.
    static std::string agreementAddress(const std::string& displayName, const std::string& company,
                                        const std::string& shortCompany);

    void loadView() override;
    void viewDidLoad() override;

    // Outlet.
    std::shared_ptr<platform::ui::WebView> UserAgreementWebView;
};

}  // namespace app
