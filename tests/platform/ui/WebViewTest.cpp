// Web pages and remote pictures against loopback servers: the delegate's start, finish and
// fail for pages, frames and redirections; certificates verified; sizes bounded; pictures
// cached, placeholders kept on failure.
#include <gtest/gtest.h>

#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "platform/image/Jpeg.h"
#include "platform/image/Png.h"
#include "platform/net/HttpClient.h"
#include "platform/net/UrlCache.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RemoteImage.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestScope.h"
#include "tests/platform/net/LocalServer.h"

namespace platform::ui {
namespace {

// Turns each delegate call into a string in the order it arrives. A failure string carries the
// error code, so the tests can compare which failure was reported.
struct Recorder : WebViewDelegate {
    std::vector<std::string> events;
    void webViewDidStartLoad(WebView&) override { events.push_back("start"); }
    void webViewDidFinishLoad(WebView&) override { events.push_back("finish"); }
    void webViewDidFailLoadWithError(WebView&, const WebError& e) override {
        events.push_back("fail " + std::to_string(e.code));
    }
};

// Copies the encoded bytes into a std::string, because set_content takes its body as a string.
std::string bytes(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

// Makes a w by h picture in which every channel of every pixel is 200; the width is widened to
// size_t before the multiplication.
image::Image picture(int w, int h) {
    image::Image img;
    img.width = w;
    img.height = h;
    img.rgba.assign(std::size_t(w) * h * 4, 200);
    return img;
}

class WebViewTest : public ::testing::Test {
  protected:
    // The URL cache and the remote-image loader are shared objects that outlive each test, so they
    // are emptied first. Otherwise a response cached by an earlier test would answer the request
    // and the hit counters would stay at 0.
    void SetUp() override {
        UrlCache::shared().removeAllCachedResponses();
        RemoteImage::shared().reset();
        auto& s = local_.server();
        s.Get("/page", [this](const httplib::Request&, httplib::Response& res) {
            ++pageHits_;
            // The page carries a title, two text blocks and an iframe that points at /frame, so a
            // single load fetches two addresses.
            res.set_content(
                "<html><head><title>费率说明</title></head><body><h2>费率</h2><p>刷卡 0.6%</p>"
                "<iframe src=\"/frame\"></iframe></body></html>",
                "text/html; charset=utf-8");
        });
        s.Get("/frame",
              [](const httplib::Request&, httplib::Response& res) { res.set_content("<p>框架内容</p>", "text/html"); });
        // Answers with a redirection to /plain, which the view is expected to follow.
        s.Get("/old", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/plain"); });
        s.Get("/plain", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("第一行\n第二行", "text/plain; charset=utf-8");
        });
        s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("<p>没有这个页面</p>", "text/html");
        });
        s.Get("/huge", [](const httplib::Request&, httplib::Response& res) {
            // The body is 10u << 20 bytes, which is 10 MiB; the tests expect this size to be
            // rejected as too large.
            res.set_content(std::string(10u << 20, 'x'), "text/html");
        });
        s.Get("/zip", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("PK\x03\x04", "application/zip");
        });
        s.Get("/a.png", [this](const httplib::Request&, httplib::Response& res) {
            ++pictureHits_;
            res.set_content(bytes(image::encodePNG(picture(4, 3))), "image/png");
        });
        s.Get("/b.jpg", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(bytes(image::encodeJPEG(picture(8, 8), 0.9)), "image/jpeg");
        });
        // An HTML body labelled image/png: the content type alone must not be enough to count as a
        // picture.
        s.Get("/notapicture",
              [](const httplib::Request&, httplib::Response& res) { res.set_content("<html></html>", "image/png"); });
        web_ = std::make_shared<WebView>(Rect{0, 64, 375, 603});
        web_->setDelegate(recorder_);
        ui_.window()->addSubview(web_);
    }

    // The events are cleared first, so each check sees only this load. The wait ends once the view
    // has stopped loading and no HTTP request is in flight, so the frame fetches are finished too.
    // An ASSERT failure here returns only from load.
    void load(const std::string& path) {
        recorder_->events.clear();
        web_->loadRequest(local_.at(path));
        ASSERT_TRUE(runMainUntil([&] { return !web_->isLoading() && HttpClient::inFlight() == 0; }));
    }

    testing::UiTestScope ui_;
    nettest::LocalServer local_{std::make_unique<httplib::Server>()};
    // Atomic because the handlers increment these counters on the server's threads while the test
    // reads them.
    std::atomic<int> pageHits_{0};
    std::atomic<int> pictureHits_{0};
    std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
    std::shared_ptr<WebView> web_;
};

TEST_F(WebViewTest, PageThenEachFrameStartsAndFinishes) {
    load("/page");
    // The first start and finish pair is the page; the second is its frame.
    EXPECT_EQ(recorder_->events, (std::vector<std::string>{"start", "finish", "start", "finish"}));
    EXPECT_EQ(web_->pageTitle(), "费率说明");
    // The frame's text follows the page's own text blocks.
    EXPECT_EQ(web_->pageText(), (std::vector<std::string>{"费率", "刷卡 0.6%", "框架内容"}));
    EXPECT_EQ(web_->fetchedURLs(), (std::vector<std::string>{local_.at("/page"), local_.at("/frame")}));
    // Loaded again: the cache answers unless it was emptied.
    load("/page");
    // The second load was answered by the URL cache, so the server saw only the first request.
    EXPECT_EQ(pageHits_, 1);
    UrlCache::shared().removeAllCachedResponses();
    load("/page");
    EXPECT_EQ(pageHits_, 2);
    EXPECT_TRUE(ui_.driver().layoutProblems().empty());
}

TEST_F(WebViewTest, RedirectionsErrorPagesAndFailures) {
    load("/old");
    EXPECT_EQ(recorder_->events, (std::vector<std::string>{"start", "finish"}));
    // The view's address becomes the target of the redirection, and the whole load reports a
    // single start and finish pair.
    EXPECT_EQ(web_->url(), local_.at("/plain"));
    // Plain text is split into one text block per line.
    EXPECT_EQ(web_->pageText(), (std::vector<std::string>{"第一行", "第二行"}));
    // The server's error page is a page like any other.
    load("/missing");
    EXPECT_EQ(recorder_->events, (std::vector<std::string>{"start", "finish"}));
    EXPECT_EQ(web_->pageText(), std::vector<std::string>{"没有这个页面"});

    struct Case {
        const char* path;
        int code;
    } cases[] = {{"/huge", kHttpErrorTooLarge}, {"/zip", kHttpErrorCannotDecodeContent}};
    for (auto& c : cases) {
        load(c.path);
        EXPECT_EQ(recorder_->events, (std::vector<std::string>{"start", "fail " + std::to_string(c.code)})) << c.path;
    }
}

TEST_F(WebViewTest, SelfSignedCertificateDoesNotLoad) {
    // The directory name includes the process id, so runs that happen at the same time use
    // separate directories.
    auto dir = std::filesystem::temp_directory_path() / ("mpos-web-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    nettest::TestCertificate cert(dir, "IP:127.0.0.1");
    nettest::LocalServer tls(std::make_unique<httplib::SSLServer>(cert.certFile.c_str(), cert.keyFile.c_str()));
    tls.server().Get("/agreement", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<p>协议</p>", "text/html");
    });
    recorder_->events.clear();
    web_->loadRequest(tls.at("/agreement", "https"));
    ASSERT_TRUE(runMainUntil([&] { return !web_->isLoading() && HttpClient::inFlight() == 0; }));
    EXPECT_EQ(recorder_->events,
              (std::vector<std::string>{"start", "fail " + std::to_string(kHttpErrorServerCertificateUntrusted)}));
    EXPECT_TRUE(web_->pageText().empty());
    std::filesystem::remove_all(dir);
}

TEST_F(WebViewTest, RemotePicturesReplaceThePlaceholderAndAreCached) {
    auto placeholder = Image::named("VW_UserCenter_HeadImage");
    // Each call makes a fresh view and waits for the completion callback. The placeholder must
    // already be shown when setImageWithURL returns, before any network reply arrives.
    auto show = [&](const std::string& path) {
        auto view = std::make_shared<ImageView>(Rect{0, 0, 60, 60});
        bool done = false, loaded = false;
        RemoteImage::shared().setImageWithURL(view, local_.at(path), placeholder,
                                              [&](std::shared_ptr<const Image>, bool ok) {
                                                  done = true;
                                                  loaded = ok;
                                              });
        EXPECT_EQ(view->image(), placeholder) << path;
        EXPECT_TRUE(runMainUntil([&] { return done; })) << path;
        return std::make_pair(view, loaded);
    };
    auto [png, pngLoaded] = show("/a.png");
    EXPECT_TRUE(pngLoaded);
    EXPECT_EQ(png->image()->width, 4);
    auto [again, againLoaded] = show("/a.png");
    EXPECT_TRUE(againLoaded);
    // The second request for /a.png was served from the loader's cache, so the server was reached
    // only once.
    EXPECT_EQ(pictureHits_, 1);
    EXPECT_EQ(show("/b.jpg").first->image()->width, 8);
    // A wrong body, a 404, an oversized body and a wrong type each report failure and leave the
    // placeholder in place.
    for (const char* path : {"/notapicture", "/missing", "/huge", "/zip"}) {
        auto [view, ok] = show(path);
        EXPECT_FALSE(ok) << path;
        EXPECT_EQ(view->image(), placeholder) << path;
    }
    // A later address for the same view wins over an earlier one still loading.
    auto view = std::make_shared<ImageView>(Rect{0, 0, 60, 60});
    int done = 0;
    RemoteImage::shared().setImageWithURL(view, local_.at("/b.jpg"), nullptr, [&](auto, bool) { ++done; });
    RemoteImage::shared().setImageWithURL(view, local_.at("/a.png"), nullptr, [&](auto, bool) { ++done; });
    // Both callbacks run; the 4-point width of /a.png shows that the later request's picture is
    // the one kept, whichever reply finished last.
    ASSERT_TRUE(runMainUntil([&] { return done == 2 && HttpClient::inFlight() == 0; }));
    EXPECT_EQ(view->image()->width, 4);
}

}  // namespace
}  // namespace platform::ui
