// The HTTP client against local servers: outcome classes, the time-out on the virtual clock,
// and certificate and host verification.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <httplib.h>

#include "platform/core/Clock.h"
#include "platform/core/Queue.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "platform/net/HttpClient.h"
#include "tests/platform/net/LocalServer.h"

namespace {

using nettest::LocalServer;
using nettest::TestCertificate;
using platform::HttpOutcome;

// Each test binds the main run loop and installs a virtual clock through a scoped clock that lasts
// for the whole test. Client time-outs therefore follow clock_, not wall time.
class HttpClientTest : public ::testing::Test {
  protected:
    void SetUp() override { platform::RunLoop::bindMainThread(); }

    // Posts the request and pumps the main loop until the callback fires. If runMainUntil gives
    // up, the failed expectation is recorded and an empty default response is returned, so the
    // caller's checks still run.
    platform::HttpResponse post(platform::HttpRequest request) {
        std::optional<platform::HttpResponse> result;
        platform::HttpClient::post(std::move(request), [&](platform::HttpResponse r) { result = std::move(r); });
        EXPECT_TRUE(platform::runMainUntil([&] { return result.has_value(); }));
        return result.value_or(platform::HttpResponse{});
    }
    // Builds a form-encoded POST with a small body; each test adds headers, limits or a CA file on
    // top.
    static platform::HttpRequest to(const std::string& url) {
        platform::HttpRequest r;
        r.url = url;
        r.body = "a=1";
        r.headers = {{"Content-Type", "application/x-www-form-urlencoded;charset=UTF-8"}};
        return r;
    }

    std::shared_ptr<platform::VirtualClock> clock_ = std::make_shared<platform::VirtualClock>();
    // Declared after clock_ because members initialise in declaration order; scoped_ needs clock_
    // to exist first.
    platform::ScopedClock scoped_{clock_};
};

TEST_F(HttpClientTest, OutcomeClasses) {
    // One handler picks its reply from the X-Kind header, so every case below hits the same server
    // and each exercises one outcome class.
    LocalServer local(std::make_unique<httplib::Server>());
    local.server().Post("/x", [](const httplib::Request& req, httplib::Response& res) {
        auto kind = req.get_header_value("X-Kind");
        if (kind == "html")
            res.set_content("<R/>", "text/html;charset=UTF-8");
        else if (kind == "plain")
            res.set_content("<R/>", "text/plain");
        else if (kind == "big")
            res.set_content(std::string(2000, 'x'), "text/html");
        else if (kind == "huge header") {
            // 2u << 20 is 2,097,152 bytes of header value; the case expects the client to fail it
            // as a reply header that is too large.
            res.set_header("X-Big", std::string(2u << 20, 'a'));
            res.set_content("<R/>", "text/html");
        } else {
            res.status = 500;
            res.set_content("oops", "text/html");
        }
    });
    // The expected results differ by outcome. Content that is not HTML keeps its body but is
    // classed undecodable. A 500 status also keeps its body. Both size failures return an empty
    // body.
    struct Case {
        const char* kind;
        HttpOutcome outcome;
        int code;
        const char* body;
        const char* error;
    } cases[] = {
        {"html", HttpOutcome::Success, 0, "<R/>", ""},
        {"plain", HttpOutcome::UndecodableContent, platform::kHttpErrorCannotDecodeContent, "<R/>",
         "unacceptable content type \"text/plain\""},
        {"error", HttpOutcome::Failed, platform::kHttpErrorBadServerResponse, "oops", "HTTP status 500"},
        {"big", HttpOutcome::Failed, platform::kHttpErrorTooLarge, "", "reply too large"},
        {"huge header", HttpOutcome::Failed, platform::kHttpErrorBadServerResponse, "", "reply header too large"},
    };
    for (const auto& c : cases) {
        auto request = to(local.url());
        request.headers.emplace_back("X-Kind", c.kind);
        // With a 1000-byte limit, the 2000-byte "big" body fails as too large while the four-byte
        // bodies pass.
        request.maxResponseBytes = 1000;
        auto r = post(request);
        EXPECT_EQ(r.outcome, c.outcome) << c.kind;
        EXPECT_EQ(r.errorCode, c.code) << c.kind;
        EXPECT_EQ(r.body, c.body) << c.kind;
        EXPECT_EQ(r.error, c.error) << c.kind;
    }
}

TEST_F(HttpClientTest, RefusedConnectionFails) {
    std::string url;
    {
        // The server lives only inside this scope. Its port is known, but nothing listens on it
        // any more, so the post meets a refused connection.
        LocalServer gone(std::make_unique<httplib::Server>());
        url = gone.url();
    }
    auto r = post(to(url));
    EXPECT_EQ(r.outcome, HttpOutcome::Failed);
    EXPECT_EQ(r.errorCode, platform::kHttpErrorCannotConnect);
}

TEST_F(HttpClientTest, TimeOutRunsOnThePlatformClock) {
    LocalServer local(std::make_unique<httplib::Server>());
    local.server().Post("/x", [&](const httplib::Request&, httplib::Response& res) {
        local.hold();
        res.set_content("late", "text/html");
    });
    std::optional<platform::HttpResponse> result;
    auto request = to(local.url());
    // Posted directly rather than through post(), because the handler holds the exchange open. The
    // following runMainUntil must give up while the exchange is still pending.
    platform::HttpClient::post(request, [&](platform::HttpResponse r) { result = std::move(r); });
    // The exchange is activity: the run-until helper does not jump over it.
    EXPECT_FALSE(platform::runMainUntil([&] { return result.has_value(); },
                                        {std::chrono::minutes(10), std::chrono::milliseconds(200)}));
    // Advancing the virtual clock 60 seconds is what fires the time-out; the handler is still
    // held, so no reply can have arrived.
    clock_->advance(std::chrono::seconds(60));
    ASSERT_TRUE(platform::runMainUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->outcome, HttpOutcome::TimedOut);
    EXPECT_EQ(result->errorCode, platform::kHttpErrorTimedOut);
    // Releasing the handler lets the server thread finish. The client's in-flight count must still
    // fall to zero after a timed-out exchange.
    local.release();
    EXPECT_TRUE(platform::runMainUntil([] { return platform::HttpClient::inFlight() == 0; }));
}

TEST_F(HttpClientTest, CertificatesAndHostNamesAreVerified) {
    // The folder name carries the process id so that concurrent runs do not share certificate
    // files; it is removed at the end.
    auto dir = std::filesystem::temp_directory_path() / ("mpos-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "good");
    std::filesystem::create_directories(dir / "wrong");
    TestCertificate good(dir / "good", "IP:127.0.0.1");
    TestCertificate wrongHost(dir / "wrong", "DNS:other.invalid");
    // An empty caFile means the self-signed certificate is not trusted. Naming the certificate
    // itself as CA makes it trusted, and then only the host name decides the outcome.
    struct Case {
        const char* name;
        const TestCertificate& served;
        std::string caFile;
        HttpOutcome outcome;
    } cases[] = {
        {"untrusted self-signed", good, "", HttpOutcome::Failed},
        {"trusted, right host", good, good.certFile.string(), HttpOutcome::Success},
        {"trusted, wrong host", wrongHost, wrongHost.certFile.string(), HttpOutcome::Failed},
    };
    for (const auto& c : cases) {
        // A fresh TLS server per case serves that case's certificate and key.
        LocalServer local(std::make_unique<httplib::SSLServer>(c.served.certFile.c_str(), c.served.keyFile.c_str()));
        local.server().Post(
            "/x", [](const httplib::Request&, httplib::Response& res) { res.set_content("<R/>", "text/html"); });
        auto request = to(local.url("https"));
        request.caFile = c.caFile;
        auto r = post(request);
        EXPECT_EQ(r.outcome, c.outcome) << c.name << ": " << r.error;
        // Both kinds of failure, an untrusted issuer and a mismatched host, must report the same
        // error code.
        if (c.outcome == HttpOutcome::Failed) {
            EXPECT_EQ(r.errorCode, platform::kHttpErrorServerCertificateUntrusted) << c.name;
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
