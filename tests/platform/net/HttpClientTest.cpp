// The HTTP client against local servers: outcome classes, the time-out on the virtual clock,
// and certificate and host verification.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "platform/core/Clock.h"
#include "platform/core/Queue.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "platform/net/HttpClient.h"

namespace {

using platform::HttpOutcome;

// A self-signed certificate (its own CA) for `subjectAltName`, written as PEM files.
struct TestCertificate {
    std::filesystem::path certFile, keyFile;

    TestCertificate(const std::filesystem::path& dir, const char* subjectAltName) {
        certFile = dir / "cert.pem";
        keyFile = dir / "key.pem";
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* x = X509_new();
        X509_set_version(x, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
        X509_gmtime_adj(X509_getm_notBefore(x), -3600);
        X509_gmtime_adj(X509_getm_notAfter(x), 86400);
        X509_set_pubkey(x, key);
        X509_NAME* name = X509_get_subject_name(x);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("mpos test"), -1,
                                   -1, 0);
        X509_set_issuer_name(x, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
        for (auto [nid, value] :
             {std::pair{NID_subject_alt_name, subjectAltName}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            X509_add_ext(x, ext, -1);
            X509_EXTENSION_free(ext);
        }
        X509_sign(x, key, EVP_sha256());
        FILE* f = std::fopen(certFile.c_str(), "w");
        PEM_write_X509(f, x);
        std::fclose(f);
        f = std::fopen(keyFile.c_str(), "w");
        PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(f);
        X509_free(x);
        EVP_PKEY_free(key);
    }
};

// A loopback server on its own thread; stops and joins on destruction.
class LocalServer {
  public:
    explicit LocalServer(std::unique_ptr<httplib::Server> server) : server_(std::move(server)) {
        server_->set_keep_alive_max_count(1);
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = platform::startThread("test.http", [this] {
            server_->listen_after_bind();
            ended_ = true;
        });
    }
    ~LocalServer() {
        release();
        while (!server_->is_running() && !ended_) std::this_thread::yield();
        server_->stop();
        thread_.join();
    }
    httplib::Server& server() { return *server_; }
    // Waits (blocking the server thread) until release().
    void hold() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return released_; });
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        cv_.notify_all();
    }
    std::string url(const std::string& scheme = "http") const {
        return scheme + "://127.0.0.1:" + std::to_string(port_) + "/x";
    }

  private:
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> ended_{false};
    std::mutex mutex_;
    std::condition_variable cv_;
    bool released_ = false;
};

class HttpClientTest : public ::testing::Test {
  protected:
    void SetUp() override { platform::RunLoop::bindMainThread(); }

    platform::HttpResponse post(platform::HttpRequest request) {
        std::optional<platform::HttpResponse> result;
        platform::HttpClient::post(std::move(request), [&](platform::HttpResponse r) { result = std::move(r); });
        EXPECT_TRUE(platform::runMainUntil([&] { return result.has_value(); }));
        return result.value_or(platform::HttpResponse{});
    }
    static platform::HttpRequest to(const std::string& url) {
        platform::HttpRequest r;
        r.url = url;
        r.body = "a=1";
        r.headers = {{"Content-Type", "application/x-www-form-urlencoded;charset=UTF-8"}};
        return r;
    }

    std::shared_ptr<platform::VirtualClock> clock_ = std::make_shared<platform::VirtualClock>();
    platform::ScopedClock scoped_{clock_};
};

TEST_F(HttpClientTest, OutcomeClasses) {
    LocalServer local(std::make_unique<httplib::Server>());
    local.server().Post("/x", [](const httplib::Request& req, httplib::Response& res) {
        auto kind = req.get_header_value("X-Kind");
        if (kind == "html")
            res.set_content("<R/>", "text/html;charset=UTF-8");
        else if (kind == "plain")
            res.set_content("<R/>", "text/plain");
        else if (kind == "big")
            res.set_content(std::string(2000, 'x'), "text/html");
        else {
            res.status = 500;
            res.set_content("oops", "text/html");
        }
    });
    struct Case {
        const char* kind;
        HttpOutcome outcome;
        int code;
        const char* body;
    } cases[] = {
        {"html", HttpOutcome::Success, 0, "<R/>"},
        {"plain", HttpOutcome::UndecodableContent, platform::kHttpErrorCannotDecodeContent, "<R/>"},
        {"error", HttpOutcome::Failed, platform::kHttpErrorBadServerResponse, "oops"},
        {"big", HttpOutcome::Failed, platform::kHttpErrorTooLarge, ""},
    };
    for (const auto& c : cases) {
        auto request = to(local.url());
        request.headers.emplace_back("X-Kind", c.kind);
        request.maxResponseBytes = 1000;
        auto r = post(request);
        EXPECT_EQ(r.outcome, c.outcome) << c.kind;
        EXPECT_EQ(r.errorCode, c.code) << c.kind;
        EXPECT_EQ(r.body, c.body) << c.kind;
    }
}

TEST_F(HttpClientTest, RefusedConnectionFails) {
    std::string url;
    {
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
    platform::HttpClient::post(request, [&](platform::HttpResponse r) { result = std::move(r); });
    // The exchange is activity: the run-until helper does not jump over it.
    EXPECT_FALSE(platform::runMainUntil([&] { return result.has_value(); },
                                        {std::chrono::minutes(10), std::chrono::milliseconds(200)}));
    clock_->advance(std::chrono::seconds(60));
    ASSERT_TRUE(platform::runMainUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->outcome, HttpOutcome::TimedOut);
    EXPECT_EQ(result->errorCode, platform::kHttpErrorTimedOut);
    local.release();
    EXPECT_TRUE(platform::runMainUntil([] { return platform::HttpClient::inFlight() == 0; }));
}

TEST_F(HttpClientTest, CertificatesAndHostNamesAreVerified) {
    auto dir = std::filesystem::temp_directory_path() / ("mpos-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "good");
    std::filesystem::create_directories(dir / "wrong");
    TestCertificate good(dir / "good", "IP:127.0.0.1");
    TestCertificate wrongHost(dir / "wrong", "DNS:other.invalid");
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
        LocalServer local(std::make_unique<httplib::SSLServer>(c.served.certFile.c_str(), c.served.keyFile.c_str()));
        local.server().Post(
            "/x", [](const httplib::Request&, httplib::Response& res) { res.set_content("<R/>", "text/html"); });
        auto request = to(local.url("https"));
        request.caFile = c.caFile;
        auto r = post(request);
        EXPECT_EQ(r.outcome, c.outcome) << c.name << ": " << r.error;
        if (c.outcome == HttpOutcome::Failed) {
            EXPECT_EQ(r.errorCode, platform::kHttpErrorServerCertificateUntrusted) << c.name;
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
