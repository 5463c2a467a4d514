// What the gateway and the start-up need from the platform: user defaults, device facts.
// Installed once; tests install their own.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app {

class GatewayPlatform {
public:
    virtual ~GatewayPlatform() = default;

    // User defaults: text and integer values; a store is written to disk at once.
    virtual std::optional<std::string> storedText(const std::string& key) = 0;
    virtual void storeText(const std::string& key, const std::string& value) = 0;
    virtual std::optional<long long> storedInteger(const std::string& key) = 0;
    virtual void storeInteger(const std::string& key, long long value) = 0;

    // The device's system version text.
    virtual std::string systemVersion() = 0;
    // IPv4 addresses of the named interface, in the order the system lists them.
    virtual std::vector<std::string> ipv4Addresses(const std::string& interfaceName) = 0;
    // A new random UUID in canonical upper-case form (36 characters).
    virtual std::string makeUUID() = 0;

    static GatewayPlatform& get();
    static void install(std::shared_ptr<GatewayPlatform> platform);
};

}  // namespace app
