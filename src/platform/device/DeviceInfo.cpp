/*
 * Keeps the device values in one locked store that each accessor copies out of, and derives a
 * version number, random UUIDs and interface addresses from them or from the host.
 */
#include "platform/device/DeviceInfo.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>

namespace platform::device {

namespace {

struct Stored {
    std::mutex mutex;
    DeviceInfo::Values values;
};

Stored& stored() {
    // Allocated once and never deleted, so the store outlives static destruction and stays usable
    // from other globals' destructors.
    static Stored* s = new Stored;
    return *s;
}

}  // namespace

DeviceInfo::Values DeviceInfo::values() {
    std::lock_guard lock(stored().mutex);
    return stored().values;
}

void DeviceInfo::setValues(Values values) {
    std::lock_guard lock(stored().mutex);
    stored().values = std::move(values);
}

void DeviceInfo::reset() { setValues(Values{}); }

double DeviceInfo::systemVersionNumber() {
    std::string version = systemVersion();
    // strtod stops at the second dot of "8.0.2", giving 8.0.
    return std::strtod(version.c_str(), nullptr);
}

std::string DeviceInfo::makeUUID() {
    unsigned char b[16];
    if (RAND_bytes(b, sizeof b) != 1) {
        std::random_device device;  // the kernel's generator, if OpenSSL's is unavailable
        for (auto& byte : b) byte = static_cast<unsigned char>(device());
    }
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4 (RFC 4122, 4.4)
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // variant 10
    // Sixteen bytes print as 32 hex digits plus four dashes, 36 characters, and the terminator
    // makes 37.
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

std::vector<std::string> DeviceInfo::ipv4Addresses(std::string_view interfaceName) {
    std::vector<std::string> out;
    // A test's map replaces the host entirely: an interface it does not name yields no addresses.
    if (auto fake = values().interfaces) {
        auto found = fake->find(std::string(interfaceName));
        if (found != fake->end()) out = found->second;
        return out;
    }
    ifaddrs* list = nullptr;
    // If the host cannot list its interfaces, the result is empty rather than an error.
    if (::getifaddrs(&list) != 0) return out;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_name) continue;
        if (interfaceName != entry->ifa_name) continue;
        char text[INET_ADDRSTRLEN];
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) out.emplace_back(text);
    }
    ::freeifaddrs(list);
    return out;
}

}  // namespace platform::device
