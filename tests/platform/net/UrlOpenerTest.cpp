// The URL opener: which addresses it takes, that it records each one it opens and hands it to
// the installed handler, and on a desktop what it hands the opener program (a stand-in script
// that writes down its arguments).
#include "platform/net/UrlOpener.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/log/Capture.h"

namespace platform {
namespace {

// The opener is shared, so it is reset before and after the test. Accepted schemes are https,
// http, tel, telprompt, app-settings and prefs. tel and telprompt need a number after them. Scheme
// matching is case-sensitive, as the upper-case TELPROMPT case shows.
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
        // canOpenURL and openURL must agree for every case. Only addresses that open are recorded
        // and handed to the handler, in the order they were opened.
        EXPECT_EQ(opener.openURL(c.url), c.opens) << c.url;
        if (c.opens) expected.push_back(c.url);
    }
    EXPECT_EQ(opener.openedURLs(), expected);
    EXPECT_EQ(handed, expected);
    opener.reset();
    EXPECT_TRUE(opener.openedURLs().empty());
}

// Each test gets a per-process temp folder. TearDown waits for opener processes to finish before
// resetting and removing the folder they write into.
class DesktopOpenerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UrlOpener::shared().reset();
        dir_ = std::filesystem::temp_directory_path() / ("mpos-opener-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        UrlOpener::shared().waitForOpeners();
        UrlOpener::shared().reset();
        std::filesystem::remove_all(dir_);
    }
    // An opener that writes its argument count and arguments, one a line, and exits `status`.
    std::string opener(int status = 0) {
        // The script appends $# and then each argument on its own line to the shared "opened"
        // file, so each open adds a count line followed by its arguments.
        auto path = dir_ / ("opener" + std::to_string(status));
        std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> '" << (dir_ / "opened").string()
                            << "'\nexit " << status << "\n";
        // owner_all sets the owner's read, write and execute bits, so the script can be run as a
        // program.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path.string();
    }
    void useDesktop(const std::string& command) {
        std::string error;
        ASSERT_TRUE(UrlOpener::shared().configure({"desktop", command}, error)) << error;
    }
    // Waits for every opener to finish so the file is complete before it is read.
    std::vector<std::string> opened() {
        UrlOpener::shared().waitForOpeners();
        std::ifstream in(dir_ / "opened");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    std::filesystem::path dir_;
};

TEST_F(DesktopOpenerTest, WebPhoneAndMailAddressesGoToTheOpenerAsOneArgumentAndOthersAreRefused) {
    useDesktop(opener());
    auto& urls = UrlOpener::shared();
    log::Capture capture;
    // Shell syntax in an address stays data: the opener gets it whole, nothing runs.
    const std::string tricky = "http://127.0.0.1/page?q=$(touch%20" + (dir_ / "ran").string() + ")&r=`id`;x|y";
    const struct {
        std::string url;
        const char* handed;  // what the opener gets; none: refused
    } cases[] = {
        {"https://127.0.0.1/apps/latest/", "https://127.0.0.1/apps/latest/"},
        {"tel://4008001234", "tel://4008001234"},
        {"telprompt://4008001234", "tel://4008001234"},
        {"mailto:service@127.0.0.1", "mailto:service@127.0.0.1"},
        {tricky, tricky.c_str()},
        {"app-settings:", nullptr},
        {"prefs:root=Bluetooth", nullptr},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"http://127.0.0.1/a b", nullptr},
        {"http://127.0.0.1/\n--help", nullptr},
        {"mailto:", nullptr},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        EXPECT_EQ(urls.canOpenURL(c.url), c.handed != nullptr) << c.url;
        EXPECT_EQ(urls.openURL(c.url), c.handed != nullptr) << c.url;
        // Each accepted address must reach its opener as exactly one argument, written as "1"
        // followed by the address.
        if (c.handed) expected.insert(expected.end(), {"1", c.handed});
    }
    auto got = opened();
    std::sort(got.begin(), got.end());  // openers run side by side
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "ran"));
    // Refusals are logged by their scheme alone.
    for (const char* scheme : {"app-settings", "prefs", "file", "javascript"})
        EXPECT_TRUE(capture.contains(std::string("refused to open an address of the scheme \"") + scheme + "\""))
            << scheme;
    // The prefs address was refused and logged by its scheme alone, so the rest of the address
    // never reaches the log.
    EXPECT_FALSE(capture.contains("Bluetooth"));
}

TEST_F(DesktopOpenerTest, AnOpenerThatFailsOrIsMissingIsLogged) {
    log::Capture capture;
    useDesktop(opener(3));
    // openURL returns true once the opener starts. Its exit status 3 shows up only in the log,
    // after waitForOpeners, named by scheme and never by number.
    EXPECT_TRUE(UrlOpener::shared().openURL("tel:4008001234"));
    UrlOpener::shared().waitForOpeners();
    EXPECT_TRUE(capture.contains("failed on an address of the scheme \"tel\" (status 3)"));
    EXPECT_FALSE(capture.contains("4008001234"));

    useDesktop((dir_ / "no-such-opener").string());
    EXPECT_FALSE(UrlOpener::shared().openURL("https://127.0.0.1/"));
    EXPECT_TRUE(capture.contains("does not start: No such file or directory"));
    // The tel address stays recorded although its opener exited with status 3. The address whose
    // opener could not start is not recorded.
    EXPECT_EQ(UrlOpener::shared().openedURLs(), std::vector<std::string>{"tel:4008001234"});

    std::string error;
    // An unknown backend is refused with a message listing the two known ones. The desktop backend
    // is accepted even with an empty command, and isDesktop follows the latest configuration.
    EXPECT_FALSE(UrlOpener::shared().configure({"portal", ""}, error));
    EXPECT_EQ(error, "unknown opener backend \"portal\" (simulated or desktop)");
    ASSERT_TRUE(UrlOpener::shared().configure({"desktop", ""}, error));
    EXPECT_TRUE(UrlOpener::shared().isDesktop());
    ASSERT_TRUE(UrlOpener::shared().configure({"simulated", ""}, error));
    EXPECT_FALSE(UrlOpener::shared().isDesktop());
}

}  // namespace
}  // namespace platform
