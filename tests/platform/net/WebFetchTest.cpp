// What web pages and pictures load through: GET with the shared URL cache, redirections
// reported rather than followed, and pages read by the HTML parser.
#include <gtest/gtest.h>

#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "platform/net/HtmlDocument.h"
#include "platform/net/HttpClient.h"
#include "platform/net/UrlCache.h"
#include "tests/platform/net/LocalServer.h"

namespace {

using platform::HtmlBlock;
using platform::HttpOutcome;

// Each test gets the main thread bound to the run loop, an empty shared URL cache and a virtual
// clock that stays installed for the test's lifetime.
class WebFetchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::RunLoop::bindMainThread();
        // Emptying the shared cache here means a page cached by an earlier test cannot make the
        // first fetch below report fromCache.
        platform::UrlCache::shared().removeAllCachedResponses();
    }
    // Starts the request and spins the main loop until the callback has stored a reply; if the
    // wait returns false the test is marked failed and a default HttpResponse is returned, so
    // callers can still read its fields.
    platform::HttpResponse get(const std::string& url, bool cache) {
        platform::HttpRequest request;
        request.url = url;
        request.useCache = cache;
        request.acceptableContentTypes = {};
        std::optional<platform::HttpResponse> result;
        platform::HttpClient::get(request, [&](platform::HttpResponse r) { result = std::move(r); });
        EXPECT_TRUE(platform::runMainUntil([&] { return result.has_value(); }));
        return result.value_or(platform::HttpResponse{});
    }
    // clock_ is declared before scoped_, and members are built in declaration order, so scoped_ is
    // always handed an already-made clock.
    std::shared_ptr<platform::VirtualClock> clock_ = std::make_shared<platform::VirtualClock>();
    platform::ScopedClock scoped_{clock_};
};

TEST_F(WebFetchTest, CachedGetsAndRedirections) {
    nettest::LocalServer local(std::make_unique<httplib::Server>());
    // Counts the /page requests that actually reach the server; it is atomic because the server's
    // handler increments it while the test thread reads it.
    std::atomic<int> hits{0};
    local.server().Get("/page", [&](const httplib::Request&, httplib::Response& res) {
        ++hits;
        res.set_content("<p>hi</p>", "text/html; charset=utf-8");
    });
    // httplib's set_redirect answers with status 302 by default, which is what the redirection
    // check below expects.
    local.server().Get("/old", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/page"); });
    local.server().Get(
        "/logo.png", [](const httplib::Request&, httplib::Response& res) { res.set_content("\x89PNG", "image/png"); });

    // First fetch goes to the server (hits 1), the second is served from the cache (still 1), and
    // the third sets useCache false so it reaches the server again (hits 2).
    auto first = get(local.at("/page"), true);
    EXPECT_EQ(first.outcome, HttpOutcome::Success);
    EXPECT_FALSE(first.fromCache);
    auto again = get(local.at("/page"), true);
    EXPECT_TRUE(again.fromCache);
    EXPECT_EQ(again.body, "<p>hi</p>");
    EXPECT_EQ(get(local.at("/page"), false).fromCache, false);
    EXPECT_EQ(hits, 2);
    // Once the cache is emptied, a cached GET must go back to the server, so hits moves from 2 to
    // 3.
    platform::UrlCache::shared().removeAllCachedResponses();
    EXPECT_FALSE(get(local.at("/page"), true).fromCache);
    EXPECT_EQ(hits, 3);

    // The redirection is reported, not followed: hits stays at 3 and redirectUrl holds the full
    // URL of /page.
    auto moved = get(local.at("/old"), true);
    EXPECT_EQ(moved.status, 302);
    EXPECT_EQ(moved.redirectUrl, local.at("/page"));
    EXPECT_EQ(hits, 3);
    // An empty list of acceptable types takes any type.
    EXPECT_EQ(get(local.at("/logo.png"), false).outcome, HttpOutcome::Success);
}

TEST(HtmlDocument, TitleTextBlocksAndFrames) {
    const std::string page =
        "<!DOCTYPE html><html><head><title> 操作 手册 </title><style>p{color:red}</style>"
        "<script>document.write('no')</script></head><body>"
        "<h1>第一章</h1><p>点击 <b>充值</b>\n  按钮。</p><div>一<br>二</div>"
        "<iframe src=\"/frame/a.html\"></iframe><frame src=\"b.html\">"
        "<ul><li>甲</li><li>乙</li></ul></body></html>";
    // The base URL resolves frame sources: "/frame/a.html" is taken from the host root, while
    // "b.html" is taken relative to /get/help/.
    auto doc = platform::HtmlDocument::parse(page, "http://127.0.0.1:8000/get/help/index.html");
    ASSERT_TRUE(doc);
    // Spaces around the title are trimmed, but the space between the words is kept.
    EXPECT_EQ(doc->title, "操作 手册");
    // Style and script text are dropped, h1 gets level 1 and the rest 0, the <b> text joins its
    // paragraph with the newline and indent folded to one space, <br> splits a block, and each
    // list item is its own block.
    std::vector<HtmlBlock> blocks = {{"第一章", 1}, {"点击 充值 按钮。", 0}, {"一", 0}, {"二", 0}, {"甲", 0},
                                     {"乙", 0}};
    EXPECT_EQ(doc->blocks, blocks);
    EXPECT_EQ(doc->frames, (std::vector<std::string>{"http://127.0.0.1:8000/frame/a.html",
                                                     "http://127.0.0.1:8000/get/help/b.html"}));

    // A page in another encoding, said by the page itself or by the reply's content type.
    const std::string gbk = "<html><head><meta charset=\"gbk\"><title>\xB2\xE2\xCA\xD4</title></head></html>";
    // The title bytes are decoded by the charset the meta tag names and compared as UTF-8.
    EXPECT_EQ(platform::HtmlDocument::parse(gbk, "http://h/")->title, "测试");
    const std::string bare = "<html><title>\xB2\xE2\xCA\xD4</title></html>";
    // With no meta tag, the encoding name passed as the third argument is used instead.
    EXPECT_EQ(platform::HtmlDocument::parse(bare, "http://h/", "GBK")->title, "测试");

    // Empty input yields no document.
    EXPECT_FALSE(platform::HtmlDocument::parse("", "http://h/"));
    // Whatever the bytes, the parser returns: deep nesting and binary junk.
    std::string deep;
    // 5000 unclosed divs; the test only checks that parsing returns.
    for (int i = 0; i < 5000; ++i) deep += "<div>";
    deep += "x";
    (void)platform::HtmlDocument::parse(deep, "http://h/");
    (void)platform::HtmlDocument::parse(std::string("\x00\xff\xfe<\x01", 5), "http://h/");
}

}  // namespace
