// The simulators under clients that misbehave: bodies past the cap, oversized or endless
// headers, clients that trickle their headers to hold a worker, and a long run of exchanges.
// Raw sockets play the clients; the limits are set small so each case takes a fraction of a second.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/core/Queue.h"
#include "platform/store/Sandbox.h"
#include "sim/platform/Envelope.h"
#include "sim/platform/MallSim.h"
#include "sim/platform/PlatformSim.h"

namespace {

using namespace std::chrono_literals;

// How long a client waits for the server to answer and close; a guard, never a budget.
constexpr std::chrono::milliseconds kServerGuard = 60s;

// A client connection on loopback. Every wait is bounded so a fault cannot hang the test.
class RawClient {
  public:
    explicit RawClient(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }

    // False once the server has closed or reset the connection.
    bool send(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // True when the server has ended the connection (end of stream or reset) by `wait`.
    bool closedWithin(std::chrono::milliseconds wait) {
        auto until = std::chrono::steady_clock::now() + wait;
        char scratch[4096];
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            ssize_t n = ::recv(fd_, scratch, sizeof scratch, 0);
            if (n <= 0) return true;
            received_.append(scratch, static_cast<std::size_t>(n));
        }
    }

    // What the server sent until it closed (empty when it did not close within `wait`). The wait
    // is long, as a loaded machine may serve slowly: it costs time only when the server fails.
    std::string response(std::chrono::milliseconds wait = kServerGuard) { return closedWithin(wait) ? received_ : ""; }

    // The next whole response, its headers and a body of its Content-Length, on a connection the
    // server keeps; empty when none came within `wait`.
    std::string nextResponse(std::chrono::milliseconds wait = kServerGuard) {
        auto until = std::chrono::steady_clock::now() + wait;
        char scratch[4096];
        for (;;) {
            if (std::size_t size = wholeResponse()) {
                std::string response = received_.substr(0, size);
                received_.erase(0, size);
                return response;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
            ssize_t n = ::recv(fd_, scratch, sizeof scratch, 0);
            if (n <= 0) return "";
            received_.append(scratch, static_cast<std::size_t>(n));
        }
    }

  private:
    // The length of the first response received whole, 0 while it is not.
    std::size_t wholeResponse() const {
        const std::size_t headersEnd = received_.find("\r\n\r\n");
        const std::size_t length = received_.find("Content-Length: ");
        if (headersEnd == std::string::npos || length == std::string::npos || length > headersEnd) return 0;
        const std::size_t size = headersEnd + 4 + std::stoul(received_.substr(length + 16));
        return received_.size() >= size ? size : 0;
    }

    int fd_ = -1;
    bool connected_ = false;
    std::string received_;
};

// A request that asks the server to end the connection after its answer, unless `keep`.
std::string post(const std::string& path, const std::string& body, const std::string& extraHeaders = "",
                 bool keep = false) {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + (keep ? "" : "Connection: close\r\n") + extraHeaders +
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

std::string statusOf(const std::string& response) {
    return response.size() >= 12 && response.compare(0, 9, "HTTP/1.1 ") == 0 ? response.substr(9, 3) : "";
}

class BadClientsTest : public ::testing::Test {
  protected:
    void start(sim::SimOptions options) {
        options.signingKey = "k3y0f7hesimu1a7edp1a7f0rm0000001";
        sim_ = std::make_unique<sim::PlatformSim>(options);
        mall_ = std::make_unique<sim::MallSim>(*sim_);
        ASSERT_TRUE(sim_->start());
        ASSERT_TRUE(mall_->start());
    }
    void TearDown() override {
        if (mall_) mall_->stop();
        if (sim_) sim_->stop();
    }

    // One complete request to the platform simulator; its HTTP status.
    std::string goodRequest() {
        RawClient c(sim_->port());
        c.send(post("/unifiedAction.do", "requestXml=%3CRolvo%2F%3E"));
        return statusOf(c.response());
    }

    platform::store::ScopedSandbox sandbox_;
    std::unique_ptr<sim::PlatformSim> sim_;
    std::unique_ptr<sim::MallSim> mall_;
};

TEST_F(BadClientsTest, BodiesPastTheCapAreRefusedAtBothSimulators) {
    sim::SimOptions options;
    options.server.maxBody = 64u << 10;
    start(options);
    std::string message = "REQ_MESSAGE=" + std::string(40u << 10, 'x');
    struct Case {
        const char* name;
        int port;
        std::string path;
        std::size_t bodySize;
        const char* status;
    } cases[] = {
        {"platform, under the cap", sim_->port(), "/unifiedAction.do", 40u << 10, "200"},
        {"platform, over the cap", sim_->port(), "/unifiedAction.do", 100u << 10, "413"},
        {"mall, under the cap", mall_->port(), "/hdcctp/MALL0004.json", 40u << 10, "200"},
        {"mall, over the cap", mall_->port(), "/hdcctp/MALL0004.json", 100u << 10, "413"},
    };
    for (const auto& c : cases) {
        RawClient client(c.port);
        client.send(post(c.path, "requestXml=" + std::string(c.bodySize, 'x')));
        EXPECT_EQ(statusOf(client.response()), c.status) << c.name;
    }
    EXPECT_EQ(sim_->exchangeCount(), 1u);
    EXPECT_EQ(mall_->exchangeCount(), 1u);
}

TEST_F(BadClientsTest, OversizedHeadersAreRefusedAndTheServerStaysUsable) {
    sim::SimOptions options;
    options.server.maxHeaderBytes = 4096;
    options.server.maxHeaderCount = 16;
    start(options);
    std::string many;
    for (int i = 0; i < 17; ++i) many += "X-H" + std::to_string(i) + ": 1\r\n";
    std::string few;
    for (int i = 0; i < 10; ++i) few += "X-H" + std::to_string(i) + ": 1\r\n";
    struct Case {
        const char* name;
        std::string request;
        bool served;
    } cases[] = {
        {"ten headers", post("/unifiedAction.do", "requestXml=x", few), true},
        {"one header past the count", post("/unifiedAction.do", "requestXml=x", many), false},
        {"a header line past the size",
         post("/unifiedAction.do", "requestXml=x", "X-Big: " + std::string(5000, 'a') + "\r\n"), false},
        {"an endless line", "POST /unifiedAction.do HTTP/1.1\r\nX-Big: " + std::string(1u << 20, 'a'), false},
    };
    for (const auto& c : cases) {
        RawClient client(sim_->port());
        client.send(c.request);
        ASSERT_TRUE(client.closedWithin(kServerGuard)) << c.name << ": the server did not end the connection";
        EXPECT_EQ(statusOf(client.response()) == "200", c.served) << c.name;
    }
    EXPECT_EQ(goodRequest(), "200");
}

// A connection answered well is kept for the client's next request; after a refusal, what the
// client sent on it is no request, and the server ends it at once (not after the idle time).
TEST_F(BadClientsTest, AConnectionIsKeptForTheNextRequestOnlyAfterAGoodAnswer) {
    sim::SimOptions options;
    options.server.keepAliveIdle = 2 * kServerGuard;
    start(options);
    RawClient client(sim_->port());
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(client.send(post("/unifiedAction.do", "requestXml=%3CRolvo%2F%3E", "", /*keep=*/true)));
        EXPECT_EQ(statusOf(client.nextResponse()), "200") << "request " << i;
    }
    client.send("NOT A REQUEST\r\n\r\n");
    EXPECT_EQ(statusOf(client.response()), "400");
}

TEST_F(BadClientsTest, ClientsTricklingHeadersDoNotHoldTheWorkers) {
    sim::SimOptions options;
    options.server.workers = 2;
    options.server.headerTime = 300ms;
    options.server.readTimeout = 1000ms;
    start(options);
    // Four clients, twice the workers, each sending a header line every 50 ms for up to 10 s:
    // never silent long enough for the read time-out, so only the header deadline ends them.
    constexpr int kSlow = 4;
    std::atomic<int> started{0}, closedByServer{0};
    std::vector<platform::Thread> slow;
    for (int i = 0; i < kSlow; ++i)
        slow.push_back(platform::startThread("slow client", [&, port = sim_->port()] {
            RawClient c(port);
            bool sent = c.send("POST /unifiedAction.do HTTP/1.1\r\n");
            ++started;
            if (!sent) return;
            for (int line = 0; line < 200; ++line) {
                if (!c.send("X-Slow: " + std::to_string(line) + "\r\n") || c.closedWithin(50ms)) {
                    ++closedByServer;
                    return;
                }
            }
        }));
    while (started < kSlow) std::this_thread::yield();
    EXPECT_EQ(goodRequest(), "200");
    for (auto& t : slow) t.join();
    EXPECT_EQ(closedByServer, kSlow);
}

TEST_F(BadClientsTest, AMallMessageNestedDeepIsRefusedUnread) {
    start({});
    std::string deep = std::string(20'000, '[') + std::string(20'000, ']');
    RawClient client(mall_->port());
    client.send(post("/hdcctp/MALL0004.json", "REQ_MESSAGE=" + deep));
    std::string response = client.response();
    EXPECT_EQ(statusOf(response), "200");
    EXPECT_NE(response.find(sim::kMallBadRequestCode), std::string::npos) << response.substr(0, 300);
    auto seen = mall_->exchanges();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].message.is_null());
}

TEST(BadEnvelopes, ManyAttributesOrADocumentTypeAreRefusedUnparsed) {
    std::string attributes;
    for (int i = 0; i < 5000; ++i) attributes += " a" + std::to_string(i) + "=''";
    const std::string root = R"(<Rolvo appUser="u" version="v" osType="o" mobileSerialNum="m" userIP="i")"
                             R"( clientType="c" phone="p" application="Echo.Req" token="0000">)";
    const std::string children =
        "<transLogNo>1</transLogNo><transDate>d</transDate><transTime>t</transTime><sign>s</sign>";
    struct Case {
        const char* name;
        std::string xml;
        const char* error;  // empty: read
    } cases[] = {
        {"a plain envelope", root + children + "</Rolvo>", ""},
        {"an element of 5,000 attributes", root + children + "<x" + attributes + "/></Rolvo>", "attributes"},
        {"a document type", "<!DOCTYPE Rolvo>" + root + children + "</Rolvo>", "document type"},
    };
    for (const auto& c : cases) {
        std::string error;
        auto envelope = sim::parseEnvelope(c.xml, error);
        EXPECT_EQ(envelope.has_value(), *c.error == 0) << c.name << ": " << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
}

TEST_F(BadClientsTest, OnlyRecentExchangesAreRemembered) {
    sim::SimOptions options;
    options.remembered = {3, 1u << 20};
    start(options);
    for (int i = 0; i < 5; ++i) {
        RawClient c(sim_->port());
        c.send(post("/unifiedAction.do", "requestXml=" + std::to_string(i)));
        ASSERT_EQ(statusOf(c.response()), "200");
    }
    EXPECT_EQ(sim_->exchangeCount(), 5u);
    auto kept = sim_->exchanges();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept.back().requestXml, "4");
    EXPECT_EQ(kept.front().requestXml, "2");
    // A byte budget smaller than one exchange keeps the newest alone.
    TearDown();
    options.remembered = {100, 10};
    start(options);
    for (int i = 0; i < 2; ++i) {
        RawClient c(mall_->port());
        c.send(post("/hdcctp/MALL0004.json", "REQ_MESSAGE=" + std::string(100, 'a' + i)));
        ASSERT_EQ(statusOf(c.response()), "200");
    }
    EXPECT_EQ(mall_->exchangeCount(), 2u);
    EXPECT_EQ(mall_->exchanges().size(), 1u);
}

}  // namespace
