// Envelope facts of a fixed moment and device, for exact envelope texts in tests, benchmarks
// and fuzz targets.
#pragma once

#include <string>

#include "app/gateway/XML.h"

namespace gatewaytest {

inline app::EnvelopeFacts fixedFacts(const std::string& signingKey) {
    app::EnvelopeFacts f;
    f.version = "2.0.6";
    f.systemVersion = "8.0";
    f.uuid = "6F9619FF-8B86-4011-B42D-00C04FC964FF";
    f.userIP = "10.0.0.2";
    f.serial = 42;
    f.date = "20270101";
    f.time = "080000";
    f.signingKey = signingKey;
    return f;
}

}  // namespace gatewaytest
