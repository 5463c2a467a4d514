#include "sim/platform/SimServer.h"

#include <httplib.h>

namespace sim {

bool readBody(const httplib::ContentReader& reader, std::size_t limit, std::string& body) {
    return reader([&](const char* data, std::size_t length) {
        if (body.size() + length > limit) return false;
        body.append(data, length);
        return true;
    });
}

}  // namespace sim
