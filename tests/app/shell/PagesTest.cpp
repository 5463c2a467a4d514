// The web, help and agreement pages against the simulator's web server: the cache emptied and
// the HUD shown once per page, the fee page over the help image, the agreement address, and a
// page whose certificate fails verification.
#include "ShellFixture.h"

#include "app/shell/WebViewController.h"
#include "platform/net/UrlCache.h"
#include "platform/store/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/WebView.h"
#include "sim/platform/WebPages.h"
#include "tests/platform/net/LocalServer.h"

namespace shelltest {
namespace {

namespace ui = platform::ui;

class PagesTest : public ShellTest {
  protected:
    // Pushes a page onto the login navigation, as the screens do.
    std::shared_ptr<app::WebViewController> open(const std::string& url, const std::string& title) {
        // The page is made from the "Main" storyboard, as the app does, and not built directly.
        auto page =
            std::dynamic_pointer_cast<app::WebViewController>(ui::Storyboard::instantiate("Main", "WebViewController"));
        page->setTitle(title);
        page->setUrl(url);
        auto nav = std::dynamic_pointer_cast<ui::NavigationController>(ui_.window()->rootViewController());
        // Pushed with animation, as the screens do, so the tests also cover the push.
        nav->pushViewController(page, true);
        return page;
    }
    bool loaded(const std::shared_ptr<ui::WebView>& web) {
        // A page is loaded when the web view has stopped and no HTTP request is in flight.
        return driver().runUntil([&] { return !web->isLoading() && platform::HttpClient::inFlight() == 0; });
    }
};

TEST_F(PagesTest, EveryLoadEmptiesTheCacheAndTheHudShowsForTheFirstLoadOnly) {
    auto& cache = platform::UrlCache::shared();
    // Counts are relative to what other code has already cleared.
    int clears = cache.clears();
    auto page = open(app::WebViewController::helpPage("get/help/recharge/index.html"), "操作手册");
    // The page starts loading: the dimmed HUD with "Loading".
    ASSERT_TRUE(page->hud());
    EXPECT_EQ(page->hud()->labelText(), platform::store::localizedString("Loading"));
    EXPECT_TRUE(page->hud()->dimBackground());
    auto first = page->hud();
    ASSERT_TRUE(loaded(page->webview));
    // The page and its frame both loaded; the one HUD is gone.
    EXPECT_EQ(page->webview->fetchedURLs().size(), 2u);
    // The frame's load makes no second HUD: the page still holds its first one, now removed.
    EXPECT_EQ(page->hud(), first);
    EXPECT_FALSE(first->superview());
    EXPECT_TRUE(driver().huds().empty());
    EXPECT_EQ(page->webview->pageTitle(), "操作手册");
    // One clear of the URL cache for this page.
    EXPECT_EQ(cache.clears(), clears + 1);
    EXPECT_FALSE(page->webview->bounces());
    EXPECT_TRUE(driver().layoutProblems().empty()) << ::testing::PrintToString(driver().layoutProblems());

    // The same page again is fetched again: the cache was emptied first.
    driver().navigationStack().front()->navigationController()->popViewController(false);
    auto again = open(app::WebViewController::helpPage("get/help/recharge/index.html"), "操作手册");
    ASSERT_TRUE(loaded(again->webview));
    // The reopened page clears the cache once more, so it is fetched anew.
    EXPECT_EQ(cache.clears(), clears + 2);

    // A redirection is one load.
    auto company = open(sim_->baseUrl() + sim::kCompanyPage, "公司官网");
    ASSERT_TRUE(loaded(company->webview));
    // After the redirect the web view reports the final address.
    EXPECT_EQ(company->webview->url(), sim_->baseUrl() + sim::kCompanyHomePage);
    EXPECT_TRUE(driver().huds().empty());
}

TEST_F(PagesTest, HelpPageShowsTheFeePageAtFullScreenSizeOverTheImage) {
    auto help = std::make_shared<app::HelpViewController>();
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(ui_.window()->rootViewController());
    nav->pushViewController(help, true);
    EXPECT_EQ(help->title(), "说明");
    double w = help->view()->frame().width;
    // The image sits 10 points in from each side, square, 20 points narrower than the view.
    EXPECT_EQ(help->mainImage()->frame(), (ui::Rect{10, 10, w - 20, w - 20}));
    EXPECT_EQ(help->mainImage()->imageName(), "pay_help-1");
    auto& web = help->webView();
    EXPECT_EQ(web->frame(), ui::Application::shared().screenBounds());
    EXPECT_GT(help->view()->subviews().size(), 1u);
    // The fee page is the last subview, so it is drawn over the image.
    EXPECT_EQ(help->view()->subviews().back(), web);
    ASSERT_TRUE(loaded(web));
    EXPECT_EQ(web->fetchedURLs().front(), sim_->baseUrl() + "/lnr1/download/rate/rate_lnr.html");
    EXPECT_EQ(web->pageTitle(), "费率说明");
}

TEST_F(PagesTest, AgreementCarriesTheEncodedNamesAndItsPageShowsThem) {
    EXPECT_EQ(
        app::UserAgreementViewController::agreementAddress("Marovell Pay 岚", "某某支付有限公司", "某某&支付"),
        sim_->baseUrl() +
            "/agreement?name=Marovell+Pay+%E5%B2%9A&company=%E6%9F%90%E6%9F%90%E6%94%AF%E4%BB%98%E6%9C%89%E9%99%90"
            "%E5%85%AC%E5%8F%B8&company_short=%E6%9F%90%E6%9F%90%26%E6%94%AF%E4%BB%98");
    auto session = app::UserBaseData::current();
    session->setCompany("岚诺<科技>有限公司");
    session->setShortCompary("岚诺");
    auto page = std::dynamic_pointer_cast<app::UserAgreementViewController>(
        ui::Storyboard::instantiate("Main", "UserAgreementViewController"));
    ASSERT_TRUE(page);
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(ui_.window()->rootViewController());
    nav->pushViewController(page, true);
    ASSERT_TRUE(loaded(page->UserAgreementWebView));
    auto text = page->UserAgreementWebView->pageText();
    ASSERT_EQ(text.size(), 2u);
    // The angle brackets in the company name show as text, so the names reach the page as text and
    // not as markup.
    EXPECT_EQ(text[1], "本协议由岚诺<科技>有限公司（岚诺）与“Marovell”的用户订立。");
}

TEST_F(PagesTest, PageWhoseCertificateFailsDoesNotLoadAndOversizedPagesFail) {
    // The folder is named with the process id, so test runs at the same time do not share
    // certificate files.
    auto dir = std::filesystem::temp_directory_path() / ("mpos-pages-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The certificate is made for the IP 127.0.0.1.
    nettest::TestCertificate cert(dir, "IP:127.0.0.1");
    nettest::LocalServer tls(std::make_unique<httplib::SSLServer>(cert.certFile.c_str(), cert.keyFile.c_str()));
    tls.server().Get("/agreement", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<p>协议</p>", "text/html");
    });
    // Over plain HTTP only the size decides: a page at the limit loads, one byte more fails.
    nettest::LocalServer plain(std::make_unique<httplib::Server>());
    for (const auto& [path, size] :
         {std::pair{"/limit", ui::WebView::kMaxPageBytes}, std::pair{"/huge", ui::WebView::kMaxPageBytes + 1}}) {
        // size is copied into its own capture because a structured binding cannot be captured
        // directly in C++17.
        plain.server().Get(path, [size = size](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(size, 'x'), "text/html");
        });
    }
    struct Case {
        std::string url;
        bool shows;
    };
    for (const Case& c :
         {Case{tls.at("/agreement", "https"), false}, Case{plain.at("/limit"), true}, Case{plain.at("/huge"), false}}) {
        auto page = open(c.url, "页面");
        ASSERT_TRUE(loaded(page->webview)) << c.url;
        // Only the plain page at exactly the limit shows text. The TLS page and the page one byte
        // over come up empty.
        EXPECT_EQ(page->webview->pageText().empty(), !c.shows) << c.url;
        // A failed load leaves its HUD; the navigation bar stays usable.
        EXPECT_EQ(driver().huds().size(), c.shows ? 0u : 1u) << c.url;
        EXPECT_TRUE(driver().isShown("navigationBar"));
        driver().navigationStack().front()->navigationController()->popViewController(false);
    }
    // Removes the certificate folder made above.
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace shelltest
