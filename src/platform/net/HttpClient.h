// HTTP client over libcurl: one POST per call, transferred on the network thread, completed
// exactly once on the main loop. The time-out is a main-loop timer on the platform clock, so
// a virtual clock drives it. Certificates and host names are always verified.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Clock.h"

namespace platform {

enum class HttpOutcome {
    Success,             // 2xx with an acceptable content type
    UndecodableContent,  // 2xx with another content type (code -1016); the body is there
    TimedOut,            // no complete reply within the time-out (code -1001)
    Failed,              // anything else: no connection, TLS failure, a status outside 2xx, ...
};

// Error codes in the numbering the application's screens know (negative, URL-loading style).
enum HttpErrorCode : int {
    kHttpErrorNone = 0,
    kHttpErrorUnknown = -1,
    kHttpErrorTimedOut = -1001,
    kHttpErrorCannotConnect = -1004,
    kHttpErrorConnectionLost = -1005,
    kHttpErrorBadServerResponse = -1011,
    kHttpErrorCannotDecodeContent = -1016,
    kHttpErrorTooLarge = -1103,
    kHttpErrorSecureConnectionFailed = -1200,
    kHttpErrorServerCertificateUntrusted = -1202,
};

enum class HttpMethod { Post, Get };

struct HttpRequest {
    HttpMethod method = HttpMethod::Post;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    Duration timeout = std::chrono::seconds(60);
    // Media types (without parameters) that count as success; others give UndecodableContent.
    // An empty list accepts every type.
    std::vector<std::string> acceptableContentTypes{"text/html"};
    // A CA bundle to trust instead of the system's; empty: the system's.
    std::string caFile;
    // Replies longer than this fail (kHttpErrorTooLarge).
    std::size_t maxResponseBytes = 32u << 20;
    // GET only: answer from the shared URL cache when it holds the URL, and keep a successful
    // reply there.
    bool useCache = false;
};

struct HttpResponse {
    HttpOutcome outcome = HttpOutcome::Failed;
    int errorCode = kHttpErrorUnknown;
    long status = 0;          // 0 when no HTTP reply arrived
    std::string contentType;  // as sent by the server
    std::string body;         // the reply bytes (also for UndecodableContent and error statuses)
    std::string error;        // a short reason when the outcome is not Success
    // Where a redirection (3xx) points, resolved against the request's URL; redirections are
    // never followed by the client itself.
    std::string redirectUrl;
    bool fromCache = false;
};

class HttpClient {
  public:
    using Completion = std::function<void(HttpResponse)>;

    // Starts the exchange: a POST of `request.body`, or a GET. Call on the main thread.
    // `completion` runs once on the main loop. While the exchange is in flight it counts as
    // activity.
    static void post(HttpRequest request, Completion completion);
    static void get(HttpRequest request, Completion completion);

    // Exchanges started and not yet completed.
    static int inFlight();

    // Sees every response on the main loop just before its completion does (a command-line
    // run reports from it whether anything reached the server); null removes it. Main thread.
    using Observer = std::function<void(const HttpRequest&, const HttpResponse&)>;
    static void setObserver(Observer observer);
};

}  // namespace platform
