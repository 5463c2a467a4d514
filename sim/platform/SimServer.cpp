#include "sim/platform/SimServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>

#include "platform/core/Clock.h"

namespace sim {
namespace {

using Millis = std::chrono::milliseconds;

// Socket time-outs count the peer's real time, whatever clock the process has installed
// (tests run the application on a virtual one).
const platform::RealClock& socketClock() {
    static const platform::RealClock clock;
    return clock;
}

// One connection's bytes as httplib reads them. While the request line and headers arrive,
// every byte is counted: past the size or line cap, or past the header deadline, reads fail
// and httplib gives the request up. The blank line ends that phase; the body is then read
// against the whole request's deadline. Each wait for bytes also ends after the read time-out.
class GuardedStream final : public httplib::Stream {
  public:
    GuardedStream(int fd, const ServerLimits& limits)
        : fd_(fd),
          limits_(limits),
          headerDeadline_(socketClock().now() + limits.headerTime),
          requestDeadline_(socketClock().now() + limits.requestTime) {}

    bool is_readable() const override { return start_ < end_ || waitFor(POLLIN, readWait()); }

    bool is_writable() const override { return waitFor(POLLOUT, limits_.writeTimeout); }

    ssize_t read(char* ptr, size_t size) override {
        if (failed_) return -1;
        if (start_ == end_) {
            if (!waitFor(POLLIN, readWait())) return fail();
            ssize_t n;
            do {
                n = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
            } while (n < 0 && errno == EINTR);
            if (n <= 0) return n == 0 ? 0 : fail();
            start_ = 0;
            end_ = static_cast<std::size_t>(n);
        }
        std::size_t count = std::min(size, end_ - start_);
        if (inHeaders_) {
            // Hand out no byte past the blank line, so the count stops exactly there.
            std::size_t i = 0;
            while (i < count && inHeaders_) {
                if (!countHeaderByte(buffer_[start_ + i])) return fail();
                ++i;
            }
            count = i;
        }
        std::copy_n(buffer_.data() + start_, count, ptr);
        start_ += count;
        return static_cast<ssize_t>(count);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!waitFor(POLLOUT, limits_.writeTimeout)) return -1;
        ssize_t n;
        do {
            n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    // A read failed or passed a cap: what is left of the connection is not a request.
    bool failed() const { return failed_; }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(::getpeername, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(::getsockname, ip, port); }
    socket_t socket() const override { return fd_; }

  private:
    ssize_t fail() {
        failed_ = true;
        return -1;
    }

    // Counts one byte of the request line and headers; false past a cap. Lines end with LF
    // (CR LF in a valid request); a line holding only CR LF, or LF right after a line end,
    // is the blank line that ends the headers.
    bool countHeaderByte(char c) {
        if (++headerBytes_ > limits_.maxHeaderBytes) return false;
        if (c == '\n') {
            if (lineLength_ == 0 || (lineLength_ == 1 && lastByte_ == '\r')) {
                inHeaders_ = false;
            } else if (++lines_ > limits_.maxHeaderCount + 1) {  // the request line and the headers
                return false;
            }
            lineLength_ = 0;
        } else {
            ++lineLength_;
        }
        lastByte_ = c;
        return true;
    }

    // How long the next wait for bytes may last: the read time-out, cut short by the deadline
    // of the phase; zero or less once that deadline has passed.
    Millis readWait() const {
        auto deadline = inHeaders_ ? headerDeadline_ : requestDeadline_;
        auto left = std::chrono::duration_cast<Millis>(deadline - socketClock().now());
        return std::min(left, limits_.readTimeout);
    }

    bool waitFor(short events, Millis wait) const {
        if (wait.count() <= 0) return false;
        pollfd p{fd_, events, 0};
        int n;
        do {
            n = ::poll(&p, 1, static_cast<int>(wait.count()));
        } while (n < 0 && errno == EINTR);
        return n > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
    }

    template <typename Query>
    void address(Query query, std::string& ip, int& port) const {
        sockaddr_storage storage{};
        socklen_t length = sizeof storage;
        ip.clear();
        port = 0;
        if (query(fd_, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return;
        char text[INET6_ADDRSTRLEN] = {};
        if (storage.ss_family == AF_INET) {
            const auto* a = reinterpret_cast<const sockaddr_in*>(&storage);
            inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
            port = ntohs(a->sin_port);
        } else if (storage.ss_family == AF_INET6) {
            const auto* a = reinterpret_cast<const sockaddr_in6*>(&storage);
            inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
            port = ntohs(a->sin6_port);
        }
        ip = text;
    }

    int fd_;
    const ServerLimits& limits_;
    platform::Instant headerDeadline_;
    platform::Instant requestDeadline_;
    std::array<char, 4096> buffer_{};
    std::size_t start_ = 0, end_ = 0;
    bool inHeaders_ = true;
    bool failed_ = false;
    std::size_t headerBytes_ = 0;
    std::size_t lines_ = 0;
    std::size_t lineLength_ = 0;
    char lastByte_ = 0;
};

// Serves each request of a connection through a GuardedStream of its own.
class GuardedServer final : public httplib::Server {
  public:
    explicit GuardedServer(const ServerLimits& limits) : limits_(limits) {
        set_keep_alive_max_count(kMaxRequests);
        set_keep_alive_timeout(
            std::max<long>(1, std::chrono::duration_cast<std::chrono::seconds>(limits.keepAliveIdle).count()));
        set_logger([](const httplib::Request&, const httplib::Response& res) { tlAnsweredWell = res.status < 400; });
        set_payload_max_length(limits.maxBody);
        set_read_timeout(limits.readTimeout.count() / 1000, limits.readTimeout.count() % 1000 * 1000);
        set_write_timeout(limits.writeTimeout.count() / 1000, limits.writeTimeout.count() % 1000 * 1000);
        std::size_t workers = std::max<std::size_t>(1, limits.workers);
        new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
    }

    // Lets idle connections go, then stops as a server does.
    void stopServing() {
        stopping_ = true;
        stop();
    }

  private:
    static constexpr std::size_t kMaxRequests = 100;
    static thread_local bool tlAnsweredWell;  // the last answer on this worker was below 400

    bool process_and_close_socket(socket_t sock) override {
        bool ok = true;
        // A connection is kept for the next request only after a request answered well: after
        // a refusal the rest of what the client sent (a body too large, a malformed request) is
        // not a request.
        for (std::size_t served = 0; ok && served < kMaxRequests && (served == 0 || nextRequestComes(sock)); ++served) {
            GuardedStream stream(sock, limits_);
            bool closed = false;
            tlAnsweredWell = false;
            ok = process_request(stream, /*close_connection=*/served + 1 == kMaxRequests, closed, nullptr) && !closed &&
                 tlAnsweredWell && !stream.failed();
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return true;
    }

    // Whether the client sends another request on the connection within the idle time, while
    // the server is not stopping (a stopping server lets its idle connections go at once).
    bool nextRequestComes(socket_t sock) const {
        const auto until = socketClock().now() + limits_.keepAliveIdle;
        while (!stopping_) {
            const auto left = std::chrono::duration_cast<Millis>(until - socketClock().now());
            if (left.count() <= 0) return false;
            pollfd p{sock, POLLIN, 0};
            const int n = ::poll(&p, 1, static_cast<int>(std::min<Millis>(left, Millis(50)).count()));
            if (n > 0) return (p.revents & POLLIN) != 0;
            if (n < 0 && errno != EINTR) return false;
        }
        return false;
    }

    ServerLimits limits_;
    std::atomic<bool> stopping_{false};
};

thread_local bool GuardedServer::tlAnsweredWell = false;

}  // namespace

void stopServer(httplib::Server& server) {
    if (auto* guarded = dynamic_cast<GuardedServer*>(&server))
        guarded->stopServing();
    else
        server.stop();
}

std::unique_ptr<httplib::Server> makeServer(const ServerLimits& limits) {
    auto server = std::make_unique<GuardedServer>(limits);
    // Address reuse only, so a restart need not wait out old connections; no port sharing, so
    // a port another server holds is refused rather than split between the two.
    server->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // Answers go out as written (the connections it accepts inherit this): a kept
        // connection would otherwise hold a reply's body back until the headers were acknowledged.
        setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    });
    return server;
}

bool readBody(const httplib::ContentReader& reader, std::size_t limit, std::string& body) {
    return reader([&](const char* data, std::size_t length) {
        if (body.size() + length > limit) return false;
        body.append(data, length);
        return true;
    });
}

}  // namespace sim
