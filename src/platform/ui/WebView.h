// A web view: loads an address over the HTTP client (through the shared URL cache, redirects
// followed, certificates always verified), shows the page's text, and tells its delegate when
// each load (the page, then each of its frames) starts, finishes or fails.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Image.h"
#include "platform/ui/ScrollView.h"

namespace platform::ui {

class WebView;

struct WebError {
    int code = 0;  // the HTTP client's error code (-1001 time-out, -1202 untrusted certificate, ...)
    std::string description;
    std::string url;
};

class WebViewDelegate {
  public:
    virtual ~WebViewDelegate() = default;
    virtual void webViewDidStartLoad(WebView&) {}
    virtual void webViewDidFinishLoad(WebView&) {}
    virtual void webViewDidFailLoadWithError(WebView&, const WebError&) {}
};

class WebView : public ScrollView {
  public:
    // Pages and frames larger than this fail to load.
    static constexpr std::size_t kMaxPageBytes = 2u << 20;
    static constexpr int kMaxRedirects = 5;
    // Frames loaded per page; further ones are left out.
    static constexpr std::size_t kMaxFrames = 8;

    explicit WebView(Rect frame = {});
    ~WebView() override;

    std::string kind() const override { return "WebView"; }

    // Not retained.
    void setDelegate(std::weak_ptr<WebViewDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }
    // The scroll view the page scrolls in (the web view itself).
    ScrollView& scrollView() { return *this; }

    // Starts loading `url`, dropping a load in progress.
    void loadRequest(const std::string& url);
    void stopLoading();
    bool isLoading() const { return pending_ > 0; }

    // The address shown (after redirections), the page's title and its text, frames included.
    const std::string& url() const { return url_; }
    const std::string& pageTitle() const { return title_; }
    std::vector<std::string> pageText() const;
    // Every address fetched, oldest first (pages, redirections and frames).
    const std::vector<std::string>& fetchedURLs() const { return fetched_; }

    void layoutSubviews() override;

  private:
    void startLoad(const std::string& url, bool frame);
    void fetch(const std::string& url, bool frame, int redirectsLeft, int generation);
    void received(const std::string& url, bool frame, int redirectsLeft, int generation, struct HttpReply reply);
    void fail(int code, const std::string& description, const std::string& url);

    std::weak_ptr<WebViewDelegate> delegate_;
    std::string url_;
    std::string title_;
    struct Block {
        std::string text;
        int heading = 0;
    };
    std::vector<Block> blocks_;
    std::shared_ptr<const Image> image_;
    std::vector<std::shared_ptr<View>> shown_;
    std::vector<std::string> fetched_;
    int generation_ = 0;
    int pending_ = 0;
    bool dirty_ = false;
};

}  // namespace platform::ui
