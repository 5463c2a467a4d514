// The HTTP plumbing both simulators share: bodies read whole through the handler's content
// reader (so no built-in form parser refuses them), up to the simulator's own cap.
#pragma once

#include <cstddef>
#include <string>

namespace httplib {
class ContentReader;
}

namespace sim {

// The largest request body a simulator takes: a few pictures of several megabytes each.
inline constexpr std::size_t kMaxRequestBody = 16u << 20;

// Appends the request body to `body`; false when the connection fails or the body passes
// `limit` bytes (the server answers 413 then).
bool readBody(const httplib::ContentReader& reader, std::size_t limit, std::string& body);

}  // namespace sim
