/*
 * Supplies the fallback GatewayPlatform and the process-wide slot that get() and install() share.
 * The slot starts with the fallback, and install() replaces it. Installing null restores a fresh
 * fallback, so get() always has an object to dereference. The fallback keeps stored values only in
 * memory for the life of the process.
 */
#include "app/gateway/GatewayPlatform.h"

#include <map>
#include <mutex>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <openssl/rand.h>
#include <sys/utsname.h>

namespace app {
namespace {

// Until the platform's user defaults are wired in: values kept in memory.
class DefaultPlatform final : public GatewayPlatform {
public:
    std::optional<std::string> storedText(const std::string& key) override {
        auto it = texts_.find(key);
        return it == texts_.end() ? std::nullopt : std::optional(it->second);
    }
    void storeText(const std::string& key, const std::string& value) override { texts_[key] = value; }
    std::optional<long long> storedInteger(const std::string& key) override {
        auto it = integers_.find(key);
        return it == integers_.end() ? std::nullopt : std::optional(it->second);
    }
    void storeInteger(const std::string& key, long long value) override { integers_[key] = value; }

    // Returns the kernel release text from uname, or empty text when uname fails.
    std::string systemVersion() override {
        utsname u{};
        return uname(&u) == 0 ? u.release : "";
    }
    std::vector<std::string> ipv4Addresses(const std::string& interfaceName) override {
        std::vector<std::string> out;
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) != 0) return out;
        // Skips entries without an address, of another family or of another interface. An
        // interface with several IPv4 addresses yields each of them.
        for (ifaddrs* a = list; a; a = a->ifa_next) {
            if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || interfaceName != a->ifa_name) continue;
            char text[INET_ADDRSTRLEN];
            auto* in = reinterpret_cast<sockaddr_in*>(a->ifa_addr);
            if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) out.emplace_back(text);
        }
        freeifaddrs(list);
        return out;
    }
    std::string makeUUID() override {
        unsigned char b[16];
        RAND_bytes(b, sizeof b);
        // Marks the bytes as a version-4 random UUID: the version nibble becomes 4 and the top
        // variant bits become 10.
        b[6] = (b[6] & 0x0F) | 0x40;
        b[8] = (b[8] & 0x3F) | 0x80;
        static const char hex[] = "0123456789ABCDEF";
        std::string out;
        for (int i = 0; i < 16; ++i) {
            // Hyphens go before bytes 4, 6, 8 and 10, giving the 8-4-4-4-12 grouping: 32 hex
            // digits plus 4 hyphens make 36 characters.
            if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
            out += hex[b[i] >> 4];
            out += hex[b[i] & 15];
        }
        return out;
    }

private:
    std::map<std::string, std::string> texts_;
    std::map<std::string, long long> integers_;
};

std::shared_ptr<GatewayPlatform>& slot() {
    static std::shared_ptr<GatewayPlatform> platform = std::make_shared<DefaultPlatform>();
    return platform;
}

}  // namespace

GatewayPlatform& GatewayPlatform::get() { return *slot(); }

void GatewayPlatform::install(std::shared_ptr<GatewayPlatform> platform) {
    slot() = platform ? std::move(platform) : std::make_shared<DefaultPlatform>();
}

}  // namespace app
