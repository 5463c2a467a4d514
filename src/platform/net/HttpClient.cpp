/*
 * Runs HTTP exchanges on one lazily started network thread that drives a libcurl multi handle, and
 * completes each exchange on the main loop. post wraps the request and its completion in a shared
 * Exchange, schedules a main-loop time-out timer and hands the exchange to the Engine. The Engine
 * starts a transfer, collects the reply within the size limit, turns the result into an
 * HttpResponse and posts finish back to the main loop. Whichever of the reply and the time-out
 * reaches finish first wins, and the finished flag makes the other a no-op. get puts an optional
 * cache lookup in front and a cache store behind.
 */
#include "platform/net/HttpClient.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <curl/curl.h>

#include "platform/core/Activity.h"
#include "platform/core/Queue.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/net/UrlCache.h"

namespace platform {
namespace {

// Atomic so that inFlight can read it from any thread.
std::atomic<int> gInFlight{0};

HttpClient::Observer& observer() {  // main thread only
    static HttpClient::Observer o;
    return o;
}

struct Exchange {
    HttpRequest request;
    HttpClient::Completion completion;

    // Main thread only.
    Activity::Token activity;
    std::shared_ptr<Timer> timer;
    bool finished = false;

    // Network thread only.
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string received;
    bool tooLarge = false;

    // The first call stops the timer, releases the activity token, lowers the in-flight count and
    // delivers the response; later calls return at once. The completion is moved out before it
    // runs, so it cannot be called twice, and the observer sees the response before the completion
    // does.
    void finish(HttpResponse response) {
        if (finished) return;
        finished = true;
        if (timer) timer->invalidate();
        timer.reset();
        activity.release();
        --gInFlight;
        auto done = std::move(completion);
        completion = nullptr;
        if (auto& o = observer()) o(request, response);
        if (done) done(std::move(response));
    }
};

// Reduces a Content-Type to its bare media type, the form acceptableContentTypes is compared in:
// "Text/HTML; charset=UTF-8" becomes "text/html".
std::string mediaType(const std::string& contentType) {
    std::string out = contentType.substr(0, contentType.find(';'));
    out.erase(std::remove_if(out.begin(), out.end(), [](unsigned char c) { return std::isspace(c); }), out.end());
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Maps libcurl failures onto the screens' error codes. Codes not listed give kHttpErrorUnknown;
// this includes the write error from an oversized reply, which responseFor then overrides.
int errorCodeFor(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return kHttpErrorCannotConnect;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            return kHttpErrorServerCertificateUntrusted;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
            return kHttpErrorSecureConnectionFailed;
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
            return kHttpErrorConnectionLost;
        default:
            return kHttpErrorUnknown;
    }
}

// The network thread: one curl multi handle serving every exchange.
class Engine {
  public:
    static Engine& instance() {
        static Engine engine;
        return engine;
    }

    void start(const std::shared_ptr<Exchange>& exchange) {
        {
            std::lock_guard lock(mutex_);
            added_.push_back(exchange);
            // The thread starts with the first exchange. Waking the multi handle after unlocking
            // lets a loop blocked in curl_multi_poll pick up the new work at once, not after its
            // one-second wait.
            if (!thread_.joinable()) thread_ = startThread("net.http", [this] { loop(); });
        }
        curl_multi_wakeup(multi_);
    }

    // Only queues the cancellation; the network thread removes the handle, since only it touches
    // running_ and the curl handles.
    void cancel(const std::shared_ptr<Exchange>& exchange) {
        {
            std::lock_guard lock(mutex_);
            cancelled_.push_back(exchange);
        }
        curl_multi_wakeup(multi_);
    }

  private:
    Engine() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi_ = curl_multi_init();
    }

    // Runs at static destruction: it stops the loop, joins the thread, then frees the handles
    // still running, whose exchanges are never finished.
    ~Engine() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        curl_multi_wakeup(multi_);
        if (thread_.joinable()) thread_.join();
        for (auto& [easy, exchange] : running_) release(*exchange);
        curl_multi_cleanup(multi_);
    }

    static size_t onData(char* data, size_t size, size_t count, void* user) {
        auto* exchange = static_cast<Exchange*>(user);
        size_t n = size * count;
        // Example: with maxResponseBytes 100 and 90 bytes already held, a 20-byte chunk marks the
        // reply too large and is not stored.
        if (exchange->received.size() + n > exchange->request.maxResponseBytes) {
            exchange->tooLarge = true;
            return 0;  // aborts the transfer with CURLE_WRITE_ERROR
        }
        exchange->received.append(data, n);
        return n;
    }

    void begin(const std::shared_ptr<Exchange>& exchange) {
        const HttpRequest& r = exchange->request;
        CURL* easy = curl_easy_init();
        exchange->easy = easy;
        curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects are not followed; responseFor reports the target in redirectUrl instead.
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!r.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, r.caFile.c_str());
        if (r.method == HttpMethod::Get) {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        } else {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            // libcurl does not copy POSTFIELDS, so the body has to live as long as the transfer.
            // running_ holds the exchange, and with it the request, until release.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.data());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
        }
        for (const auto& [name, value] : r.headers)
            exchange->headers = curl_slist_append(exchange->headers, (name + ": " + value).c_str());
        // An empty Expect header stops libcurl from sending "Expect: 100-continue" for larger POST
        // bodies.
        exchange->headers = curl_slist_append(exchange->headers, "Expect:");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, exchange->headers);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Engine::onData);
        // onData receives the raw Exchange pointer; the shared_ptr in running_ keeps the exchange
        // alive while the handle is attached.
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, exchange.get());
        curl_multi_add_handle(multi_, easy);
        running_.emplace(easy, exchange);
    }

    // Repeat calls do nothing, because a cleared easy pointer marks an exchange that is already
    // released.
    void release(Exchange& exchange) {
        if (!exchange.easy) return;
        curl_multi_remove_handle(multi_, exchange.easy);
        curl_easy_cleanup(exchange.easy);
        curl_slist_free_all(exchange.headers);
        exchange.easy = nullptr;
        exchange.headers = nullptr;
    }

    // Must run before release, since it reads from the easy handle. The checks go in this order:
    // transport failure, then redirect target, then a status outside 2xx, then content type. For
    // example, a 200 with "application/json" against the default list gives UndecodableContent and
    // keeps the body.
    HttpResponse responseFor(Exchange& exchange, CURLcode code) {
        HttpResponse response;
        curl_easy_getinfo(exchange.easy, CURLINFO_RESPONSE_CODE, &response.status);
        const char* type = nullptr;
        curl_easy_getinfo(exchange.easy, CURLINFO_CONTENT_TYPE, &type);
        if (type) response.contentType = type;
        if (code != CURLE_OK) {
            response.outcome = HttpOutcome::Failed;
            response.errorCode = exchange.tooLarge ? kHttpErrorTooLarge : errorCodeFor(code);
            response.error = exchange.tooLarge ? "reply too large" : curl_easy_strerror(code);
            // libcurl 7.88 ends a transfer whose reply header line passes its 100 KB limit with
            // "out of memory"; once the request has gone out, that is the server's doing.
            long sent = 0;
            curl_easy_getinfo(exchange.easy, CURLINFO_REQUEST_SIZE, &sent);
            if (code == CURLE_OUT_OF_MEMORY && sent > 0) {
                response.errorCode = kHttpErrorBadServerResponse;
                response.error = "reply header too large";
            }
            response.status = 0;
            return response;
        }
        response.body = std::move(exchange.received);
        if (response.status >= 300 && response.status <= 399) {
            const char* location = nullptr;
            curl_easy_getinfo(exchange.easy, CURLINFO_REDIRECT_URL, &location);
            if (location) response.redirectUrl = location;
        }
        if (response.status < 200 || response.status > 299) {
            response.outcome = HttpOutcome::Failed;
            response.errorCode = kHttpErrorBadServerResponse;
            response.error = "HTTP status " + std::to_string(response.status);
            return response;
        }
        const auto& accepted = exchange.request.acceptableContentTypes;
        if (accepted.empty() ||
            std::find(accepted.begin(), accepted.end(), mediaType(response.contentType)) != accepted.end()) {
            response.outcome = HttpOutcome::Success;
            response.errorCode = kHttpErrorNone;
        } else {
            response.outcome = HttpOutcome::UndecodableContent;
            response.errorCode = kHttpErrorCannotDecodeContent;
            response.error = "unacceptable content type \"" + response.contentType + "\"";
        }
        return response;
    }

    void loop() {
        for (;;) {
            // Pending work is swapped out under the lock and handled without it, so start and
            // cancel never wait on curl.
            std::deque<std::shared_ptr<Exchange>> added, cancelled;
            {
                std::lock_guard lock(mutex_);
                if (stopping_) return;
                added.swap(added_);
                cancelled.swap(cancelled_);
            }
            // Begins come before cancellations, so an exchange added and cancelled in the same
            // pass gets a handle and is released at once. Cancelled exchanges that already
            // completed have no handle and are skipped.
            for (auto& exchange : added) begin(exchange);
            for (auto& exchange : cancelled) {
                if (!exchange->easy) continue;
                running_.erase(exchange->easy);
                release(*exchange);
            }
            int active = 0;
            curl_multi_perform(multi_, &active);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                auto it = running_.find(msg->easy_handle);
                if (it == running_.end()) continue;
                auto exchange = it->second;
                running_.erase(it);
                // The response is built before release frees the easy handle it reads from, and is
                // then posted together with the exchange so that finish runs on the main loop.
                auto response = std::make_shared<HttpResponse>(responseFor(*exchange, msg->data.result));
                release(*exchange);
                postMain([exchange, response] { exchange->finish(std::move(*response)); });
            }
            // Waits up to 1000 ms for socket activity or for a wakeup from start, cancel or the
            // destructor.
            curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
    }

    CURLM* multi_ = nullptr;
    std::mutex mutex_;
    std::deque<std::shared_ptr<Exchange>> added_;
    std::deque<std::shared_ptr<Exchange>> cancelled_;
    bool stopping_ = false;
    Thread thread_;
    std::map<CURL*, std::shared_ptr<Exchange>> running_;  // network thread only
};

}  // namespace

void HttpClient::post(HttpRequest request, Completion completion) {
    auto exchange = std::make_shared<Exchange>();
    exchange->request = std::move(request);
    exchange->completion = std::move(completion);
    ++gInFlight;
    std::weak_ptr<Exchange> weak = exchange;
    // The timer holds only a weak pointer, so it does not keep alive the exchange that owns it. On
    // time-out, the transfer is cancelled on the network thread and a TimedOut response finishes
    // the exchange at once.
    exchange->timer = RunLoop::main().after(exchange->request.timeout, [weak] {
        auto exchange = weak.lock();
        if (!exchange || exchange->finished) return;
        Engine::instance().cancel(exchange);
        HttpResponse response;
        response.outcome = HttpOutcome::TimedOut;
        response.errorCode = kHttpErrorTimedOut;
        response.error = "timed out";
        exchange->finish(std::move(response));
    });
    Engine::instance().start(exchange);
}

void HttpClient::get(HttpRequest request, Completion completion) {
    request.method = HttpMethod::Get;
    request.body.clear();
    if (request.useCache) {
        if (auto cached = UrlCache::shared().cachedResponse(request.url)) {
            // Still answered on the main loop, never inside the call.
            ++gInFlight;
            // The count stays raised until the posted task runs, so inFlight covers cached replies
            // too; the observer does not see these replies.
            postMain([response = *cached, completion = std::move(completion)]() mutable {
                --gInFlight;
                response.fromCache = true;
                if (completion) completion(std::move(response));
            });
            return;
        }
        std::string url = request.url;
        // Only a successful 200 reply is stored, and the store happens before the caller's
        // completion sees the response.
        completion = [url, completion = std::move(completion)](HttpResponse response) {
            if (response.outcome == HttpOutcome::Success && response.status == 200)
                UrlCache::shared().storeResponse(url, response);
            if (completion) completion(std::move(response));
        };
    }
    post(std::move(request), std::move(completion));
}

int HttpClient::inFlight() { return gInFlight.load(); }

void HttpClient::setObserver(Observer o) { observer() = std::move(o); }

}  // namespace platform
