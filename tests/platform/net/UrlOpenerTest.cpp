// The URL opener: which addresses it takes, and that it records each one it opens and hands it
// to the installed handler.
#include "platform/net/UrlOpener.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(UrlOpener, OpensOnlyItsSchemesAndRecordsWhatItOpens) {
    auto& opener = UrlOpener::shared();
    opener.reset();
    std::vector<std::string> handed;
    opener.setHandler([&](const std::string& url) { handed.push_back(url); });
    struct Case {
        const char* url;
        bool opens;
    } cases[] = {
        {"https://example.org/update", true},
        {"http://127.0.0.1/page", true},
        {"tel:4008001234", true},
        {"telprompt://4008001234", true},
        {"app-settings:", true},
        {"prefs:root=General", true},
        {"telprompt:", false},  // a scheme without a number
        {"tel:", false},
        {"", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"TELPROMPT://4008001234", false},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        EXPECT_EQ(opener.canOpenURL(c.url), c.opens) << c.url;
        EXPECT_EQ(opener.openURL(c.url), c.opens) << c.url;
        if (c.opens) expected.push_back(c.url);
    }
    EXPECT_EQ(opener.openedURLs(), expected);
    EXPECT_EQ(handed, expected);
    opener.reset();
    EXPECT_TRUE(opener.openedURLs().empty());
}

}  // namespace
}  // namespace platform
