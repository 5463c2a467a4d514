// Device facts: chosen values, UUID form, and interface addresses from the host or a test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "platform/device/DeviceInfo.h"

using namespace platform::device;

TEST(DeviceInfo, ValuesTestsChoose) {
    struct Case {
        const char* version;
        double number;
    } cases[] = {{"6.1", 6.1}, {"7.0", 7.0}, {"8.0.2", 8.0}, {"", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        DeviceInfo::Values v;
        v.systemVersion = c.version;
        // An empty optional makes screenModePixels() read as empty within the scope.
        v.screenModePixels.reset();
        ScopedDeviceValues scoped(v);
        EXPECT_EQ(DeviceInfo::systemVersion(), c.version);
        EXPECT_DOUBLE_EQ(DeviceInfo::systemVersionNumber(), c.number);
        EXPECT_FALSE(DeviceInfo::screenModePixels());
    }
    // After each scope ends, the unscoped value reads 750x1334 again.
    EXPECT_EQ(DeviceInfo::screenModePixels(), (ScreenSize{750, 1334}));  // restored
}

TEST(DeviceInfo, UuidsAreCanonicalAndFresh) {
    // 8-4-4-4-12 upper-case hex digits, version 4, variant 10xx.
    auto canonical = [](const std::string& u) {
        if (u.size() != 36) return false;
        for (std::size_t i = 0; i < u.size(); ++i) {
            bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            // Because ?: binds looser than ||, a non-dash position fails if it is not a hex digit
            // or is lower case; positions 8, 13, 18 and 23 must hold '-'.
            if (dash ? u[i] != '-' : !std::isxdigit(static_cast<unsigned char>(u[i])) || std::islower(u[i]))
                return false;
        }
        // Index 14 opens the third group (the version digit) and index 19 opens the fourth (the
        // variant); 8, 9, A and B are the hex digits whose top bits are 10.
        return u[14] == '4' && std::string_view("89AB").find(u[19]) != std::string_view::npos;
    };
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        std::string uuid = DeviceInfo::makeUUID();
        EXPECT_TRUE(canonical(uuid)) << uuid;
        seen.insert(uuid);
    }
    // The set keeps only distinct strings, so 100 here means no UUID repeated.
    EXPECT_EQ(seen.size(), 100u);
}

TEST(DeviceInfo, Ipv4AddressesOfAnInterface) {
    // The host's loopback interface always carries 127.0.0.1.
    auto loopback = DeviceInfo::ipv4Addresses("lo");
    EXPECT_NE(std::find(loopback.begin(), loopback.end(), "127.0.0.1"), loopback.end());
    EXPECT_TRUE(DeviceInfo::ipv4Addresses("no-such-interface").empty());

    DeviceInfo::Values v;
    // Once interfaces is set, addresses come only from this map, so "lo" reads empty below.
    v.interfaces = std::map<std::string, std::vector<std::string>>{{"en0", {"10.0.0.2", "10.0.0.3"}}};
    ScopedDeviceValues scoped(v);
    EXPECT_EQ(DeviceInfo::ipv4Addresses("en0"), (std::vector<std::string>{"10.0.0.2", "10.0.0.3"}));
    EXPECT_TRUE(DeviceInfo::ipv4Addresses("lo").empty());
}
