/*
 * Loads a page or picture over the HTTP client and keeps only its title, text blocks and one
 * image, which layoutSubviews turns into labels and an image view. Each load carries the
 * generation number current when it started; loadRequest and stopLoading bump it, so replies from
 * older loads are dropped on arrival. A pending count rises as the page or a frame starts and
 * falls as each finishes or fails, which drives isLoading. Redirects are followed by refetching
 * with one fewer allowed, and a top-level HTML page may start loads of up to kMaxFrames frames
 * whose text is appended to the page's.
 */
#include "platform/ui/WebView.h"

#include <algorithm>

#include "platform/image/Jpeg.h"
#include "platform/net/HtmlDocument.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMetrics.h"

namespace platform::ui {

// The reply of one fetch, as the web view needs it.
struct HttpReply {
    HttpResponse response;
};

namespace {

std::string lower(std::string s) {
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// "text/html; charset=gbk" -> ("text/html", "gbk").
std::pair<std::string, std::string> splitContentType(const std::string& contentType) {
    // The type is lowered and stripped of spaces; the charset keeps its original case. Example:
    // "Text/HTML; Charset=\"GBK\"" gives "text/html" and "GBK".
    std::string type = lower(contentType.substr(0, contentType.find(';')));
    type.erase(std::remove(type.begin(), type.end(), ' '), type.end());
    std::string charset;
    // Searched in a lowered copy of the same length, so the index found fits the original string
    // too; 8 skips "charset=".
    auto at = lower(contentType).find("charset=");
    if (at != std::string::npos) {
        charset = contentType.substr(at + 8);
        charset = charset.substr(0, charset.find(';'));
        charset.erase(std::remove(charset.begin(), charset.end(), '"'), charset.end());
        charset.erase(std::remove(charset.begin(), charset.end(), ' '), charset.end());
    }
    return {type, charset};
}

}  // namespace

WebView::WebView(Rect frame) : ScrollView(frame) { setBackgroundColor(Color::white()); }

WebView::~WebView() = default;

void WebView::loadRequest(const std::string& url) {
    // Bumping the generation first makes any reply of the previous load be ignored.
    stopLoading();
    url_ = url;
    title_.clear();
    blocks_.clear();
    image_.reset();
    dirty_ = true;
    startLoad(url, false);
}

void WebView::stopLoading() {
    ++generation_;
    pending_ = 0;
}

void WebView::startLoad(const std::string& url, bool frame) {
    // Counted before the delegate hears of the load, so isLoading is already true inside
    // webViewDidStartLoad.
    ++pending_;
    int generation = generation_;
    if (auto d = delegate()) d->webViewDidStartLoad(*this);
    // A delegate that calls loadRequest or stopLoading here bumps the generation, and this load is
    // abandoned unfetched.
    if (generation != generation_) return;  // the delegate started something else
    fetch(url, frame, kMaxRedirects, generation);
}

void WebView::fetch(const std::string& url, bool frame, int redirectsLeft, int generation) {
    // Recorded before the request, so every redirect hop and frame appears in fetchedURLs.
    fetched_.push_back(url);
    HttpRequest request;
    request.url = url;
    request.acceptableContentTypes = {};
    request.maxResponseBytes = kMaxPageBytes;
    request.useCache = true;
    request.headers = {{"Accept", "text/html,text/plain,image/*;q=0.8"}};
    // shared_from_this requires the web view to be owned by a shared_ptr; the callback holds it
    // only weakly, so a reply arriving after the view is gone is dropped.
    std::weak_ptr<WebView> weak = std::static_pointer_cast<WebView>(shared_from_this());
    HttpClient::get(std::move(request), [weak, url, frame, redirectsLeft, generation](HttpResponse response) {
        if (auto me = weak.lock()) me->received(url, frame, redirectsLeft, generation, HttpReply{std::move(response)});
    });
}

void WebView::fail(int code, const std::string& description, const std::string& url) {
    // Clamped at zero because stopLoading may already have reset the count.
    pending_ = std::max(0, pending_ - 1);
    if (auto d = delegate()) d->webViewDidFailLoadWithError(*this, {code, description, url});
}

void WebView::received(const std::string& url, bool frame, int redirectsLeft, int generation, HttpReply reply) {
    if (generation != generation_) return;  // stopped, or another page asked for
    const HttpResponse& r = reply.response;
    // A 3xx status without a redirect address is not followed and is handled as a page.
    if (r.status >= 300 && r.status <= 399 && !r.redirectUrl.empty()) {
        // The first fetch has kMaxRedirects (5) left, so five redirections are followed and a
        // sixth fails.
        if (redirectsLeft <= 0) {
            fail(kHttpErrorBadServerResponse, "too many redirections", url);
            return;
        }
        // Frames redirect without changing the address the view reports.
        if (!frame) url_ = r.redirectUrl;
        fetch(r.redirectUrl, frame, redirectsLeft - 1, generation);
        return;
    }
    // No page came: the connection, the certificate, the size or the time failed. An error
    // status from the server still brings a page, shown like any other.
    if (r.status == 0) {
        fail(r.errorCode, r.error, url);
        return;
    }
    auto [type, charset] = splitContentType(r.contentType);
    std::vector<std::string> frames;
    if (type.rfind("image/", 0) == 0) {
        auto img = image::decodeImage(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(r.body.data()), r.body.size()));
        if (!img.hasPixels()) {
            fail(kHttpErrorCannotDecodeContent, "not a picture", url);
            return;
        }
        // A frame that is a picture counts as loaded but is not shown.
        if (!frame) image_ = std::make_shared<const Image>(std::move(img));
    } else if (type == "text/plain") {
        std::size_t start = 0;
        // Using <= also takes a last line with no newline; empty lines are dropped. Example:
        // "a\r\n\nb" gives the blocks "a" and "b".
        while (start <= r.body.size()) {
            std::size_t end = r.body.find('\n', start);
            if (end == std::string::npos) end = r.body.size();
            std::string line = r.body.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) blocks_.push_back({line, 0});
            start = end + 1;
        }
    } else if (type.empty() || type == "text/html" || type == "application/xhtml+xml") {
        auto doc = HtmlDocument::parse(r.body, url, charset);
        if (!doc) {
            fail(kHttpErrorCannotDecodeContent, "not a web page", url);
            return;
        }
        // Only the top-level page sets the title; frame text is appended after what is already
        // there.
        if (!frame) title_ = doc->title;
        for (auto& b : doc->blocks) blocks_.push_back({b.text, b.heading});
        frames = std::move(doc->frames);
    } else {
        fail(kHttpErrorCannotDecodeContent, "cannot show \"" + type + "\"", url);
        return;
    }
    dirty_ = true;
    pending_ = std::max(0, pending_ - 1);
    if (auto d = delegate()) d->webViewDidFinishLoad(*this);
    // Frames of frames are never loaded, and a delegate that began another load in
    // webViewDidFinishLoad stops the frames here.
    if (frame || generation != generation_) return;
    if (frames.size() > kMaxFrames) frames.resize(kMaxFrames);
    for (auto& f : frames) {
        // Each startLoad notifies the delegate, which may start a new load between frames.
        if (generation != generation_) return;
        startLoad(f, true);
    }
}

std::vector<std::string> WebView::pageText() const {
    std::vector<std::string> out;
    for (auto& b : blocks_) out.push_back(b.text);
    return out;
}

void WebView::layoutSubviews() {
    // Views are rebuilt only after new content arrived, not on every layout pass.
    if (!dirty_) return;
    dirty_ = false;
    for (auto& v : shown_) v->removeFromSuperview();
    shown_.clear();
    const double margin = 15;
    const double width = std::max(0.0, frame().width - 2 * margin);
    double y = margin;
    if (image_) {
        // Pictures are scaled down to fit the width, never up; the max with 1 avoids dividing by
        // zero. Example: a 600-point picture in a 330-point frame has 300 points of room, so it is
        // drawn at half size.
        double scale = std::min(1.0, width / std::max(1.0, image_->pointWidth()));
        auto iv = std::make_shared<ImageView>(
            Rect{margin, y, image_->pointWidth() * scale, image_->pointHeight() * scale}, image_);
        addSubview(iv);
        shown_.push_back(iv);
        y += iv->frame().height + margin;
    }
    for (auto& b : blocks_) {
        // Headings of level 1 and 2 use bold 20, deeper ones bold 17, and body text 15.
        Font font = b.heading ? Font::boldSystem(b.heading <= 2 ? 20 : 17) : Font::system(15);
        double h = TextMetrics::measure(b.text, font, width).height;
        auto label = std::make_shared<Label>(Rect{margin, y, width, h}, b.text);
        label->setFont(font);
        label->setNumberOfLines(0);
        label->setTextColor(Color::hex("333333"));
        addSubview(label);
        shown_.push_back(label);
        y += h + (b.heading ? 10 : 8);
    }
    // The content height includes a bottom margin, so the scroll range ends just below the last
    // block.
    setContentSize({frame().width, y + margin});
}

}  // namespace platform::ui
