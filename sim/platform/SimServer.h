// The HTTP plumbing both simulators share: a server whose connections read through a guarded
// stream (each request's line and headers capped in size and count and due within a short time,
// the whole request within a longer one, a short silence allowed between bytes, a connection
// kept for its next request only after an answer below 400 and for a second at most), so that
// slow or oversized clients cannot hold the workers; and bodies read
// whole through the handler's content reader (so no built-in form parser refuses them), up to
// the simulator's own cap.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace httplib {
class ContentReader;
class Server;
}  // namespace httplib

namespace sim {

struct ServerLimits {
    // The largest request body: a few pictures of several megabytes each.
    std::size_t maxBody = 16u << 20;
    // Request line and headers together; the application sends about 300 bytes of them.
    std::size_t maxHeaderBytes = 16u << 10;
    std::size_t maxHeaderCount = 64;
    // Longest silence while a request arrives.
    std::chrono::milliseconds readTimeout{2000};
    // The request line and headers must have arrived this long after the connection was taken.
    std::chrono::milliseconds headerTime{2000};
    // The whole request, body included (16 MB on loopback takes well under a second).
    std::chrono::milliseconds requestTime{30000};
    std::chrono::milliseconds writeTimeout{5000};
    // How long a connection may idle between its requests.
    std::chrono::milliseconds keepAliveIdle{1000};
    // Connections served at once; more wait for a free worker.
    std::size_t workers = 16;
};

// A server bound to nothing yet, with these limits applied to every connection.
std::unique_ptr<httplib::Server> makeServer(const ServerLimits& limits);
// Stops a server that makeServer() made: its idle connections are let go at once, so the stop
// waits only for requests being served.
void stopServer(httplib::Server& server);

// Appends the request body to `body`; false when the connection fails or the body passes
// `limit` bytes (the server answers 413 then).
bool readBody(const httplib::ContentReader& reader, std::size_t limit, std::string& body);

}  // namespace sim
