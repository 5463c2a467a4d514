// User defaults: typed reads with their coercions, write-through that survives a restart,
// atomic replacement of the file, and recovery from a damaged file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>
#include <vector>

#include "platform/core/Queue.h"
#include "platform/log/Capture.h"
#include "platform/store/AtomicFile.h"
#include "platform/store/Sandbox.h"
#include "platform/store/UserDefaults.h"

using namespace platform::store;
using Json = nlohmann::ordered_json;

namespace {

std::vector<std::string> filesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(UserDefaults, TypedReadsAndCoercions) {
    ScopedSandbox box;
    UserDefaults& d = UserDefaults::standard();
    d.setObject("000042", "transLogNo");
    d.setInteger(-99, "defDeviceType");
    d.setDouble(2.5, "ratio");
    d.setBool(true, "intro_screen_viewed");
    d.setObject("YES", "flagText");
    d.setObject("NO", "noText");
    d.setObject("000", "zeros");
    d.setObject(Json{{"name", "广东"}, {"id", "44"}}, "province");
    d.setObject(Json::array({1, 2}), "list");

    struct Case {
        const char* key;
        std::optional<std::string> text;
        std::int64_t integer;
        bool flag;
    } cases[] = {
        {"transLogNo", "000042", 42, true},  // zeros skipped, then a digit 1-9
        {"zeros", "000", 0, false},
        {"noText", "NO", 0, false},
        {"defDeviceType", "-99", -99, true},
        {"ratio", "2.5", 2, true},
        {"intro_screen_viewed", std::nullopt, 1, true},
        {"flagText", "YES", 0, true},
        {"province", std::nullopt, 0, false},
        {"missing", std::nullopt, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(d.stringForKey(c.key), c.text);
        EXPECT_EQ(d.integerForKey(c.key), c.integer);
        EXPECT_EQ(d.boolForKey(c.key), c.flag);
    }
    EXPECT_DOUBLE_EQ(d.doubleForKey("ratio"), 2.5);
    EXPECT_EQ(d.dictionaryForKey("province")->at("name"), "广东");
    EXPECT_FALSE(d.dictionaryForKey("list"));
    EXPECT_EQ(d.arrayForKey("list")->size(), 2u);

    d.setObject(nullptr, "ratio");  // a null write removes
    d.removeObjectForKey("list");
    EXPECT_FALSE(d.objectForKey("ratio"));
    EXPECT_FALSE(d.objectForKey("list"));
}

TEST(UserDefaults, ValuesSurviveARestartInTheirOrder) {
    ScopedSandbox box;
    std::filesystem::path file = UserDefaults::standard().file();
    {
        UserDefaults d(file);
        d.setObject("13800000000", "phoneNumber");
        d.setObject("000001", "transLogNo");
        d.setObject("000002", "transLogNo");
        EXPECT_TRUE(d.synchronize());
    }
    UserDefaults after(file);  // a new process reading the same file
    EXPECT_EQ(after.stringForKey("transLogNo"), "000002");
    EXPECT_EQ(after.dictionaryRepresentation().dump(), R"({"phoneNumber":"13800000000","transLogNo":"000002"})");

    // reload() drops what another writer replaced on disk.
    UserDefaults::standard().setObject("changed", "phoneNumber");
    after.reload();
    EXPECT_EQ(after.stringForKey("phoneNumber"), "changed");
    // Only the settings file and its spare copy, alike, are left in the folder: no temporary files.
    EXPECT_EQ(filesIn(file.parent_path()), (std::vector<std::string>{".defaults.json.spare", "defaults.json"}));
    EXPECT_EQ(readFile(spareFileOf(file)), readFile(file));
}

TEST(UserDefaults, DamagedFileIsMovedAsideAndRefusedValuesAreNotStored) {
    ScopedSandbox box;
    std::filesystem::path file = box.root() / "prefs.json";
    std::ofstream(file) << "{\"transLogNo\": \"0000";  // cut off mid-write by some other tool
    platform::log::Capture capture;
    UserDefaults d(file);
    EXPECT_FALSE(d.objectForKey("transLogNo"));
    EXPECT_TRUE(std::filesystem::exists(file.string() + ".corrupt"));
    d.setObject(std::string("bad\xFF"), "name");  // not UTF-8: cannot be stored as JSON text
    EXPECT_FALSE(d.objectForKey("name"));
    EXPECT_TRUE(capture.contains("refused value for name"));
    d.setInteger(1, "n");
    EXPECT_EQ(UserDefaults(file).integerForKey("n"), 1);
}

TEST(UserDefaults, ADamagedFileGivesWayToItsSpareCopy) {
    ScopedSandbox box;
    std::filesystem::path file = box.root() / "prefs.json";
    {
        UserDefaults d(file);
        d.setObject("000041", "transLogNo");
        d.setObject("000042", "transLogNo");
    }
    std::ofstream(file) << "{\"transLogNo\": \"0000";  // what a device that wrote part of it leaves
    platform::log::Capture capture;
    UserDefaults d(file);
    EXPECT_EQ(d.stringForKey("transLogNo"), "000042");
    EXPECT_TRUE(capture.contains("taken from its spare copy"));
    EXPECT_TRUE(std::filesystem::exists(file.string() + ".corrupt"));
    EXPECT_EQ(UserDefaults(file).stringForKey("transLogNo"), "000042");  // written back
}

TEST(UserDefaults, ConcurrentWritersLoseNothing) {
    ScopedSandbox box;
    UserDefaults& d = UserDefaults::standard();
    std::vector<platform::Thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.push_back(platform::startThread("defaults-writer", [&d, t] {
            for (int i = 0; i < 10; ++i) d.setInteger(i, "k" + std::to_string(t) + "_" + std::to_string(i));
        }));
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(UserDefaults(d.file()).dictionaryRepresentation().size(), 40u);
}

TEST(UserDefaults, AFailedWriteIsReportedAndTriedAgain) {
    ScopedSandbox box;
    std::filesystem::path file = box.root() / "prefs.json";
    UserDefaults d(file);
    std::filesystem::create_directories(file / "inside");  // a folder stands where the file would go
    d.setObject("000042", "transLogNo");
    EXPECT_FALSE(d.synchronize());
    EXPECT_EQ(d.stringForKey("transLogNo"), "000042");  // kept in memory

    std::filesystem::remove_all(file);
    EXPECT_TRUE(d.synchronize());
    EXPECT_EQ(UserDefaults(file).stringForKey("transLogNo"), "000042");
}

TEST(AtomicFile, AFailedWriteLeavesNoTrace) {
    ScopedSandbox box;
    std::filesystem::path target = box.root() / "blocked";
    std::filesystem::create_directories(target / "inside");  // a folder stands where the file would go
    EXPECT_FALSE(writeFileAtomically(target, "data"));
    EXPECT_TRUE(std::filesystem::is_directory(target));
    auto names = filesIn(box.root());
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n[0] == '.'; }), 0);

    std::filesystem::path file = box.root() / "a" / "b.txt";
    ASSERT_TRUE(writeFileAtomically(file, "one", 0600));
    ASSERT_TRUE(writeFileAtomically(file, "two", 0600));
    EXPECT_EQ(readFile(file), "two");
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_FALSE(readFile(box.root() / "none"));
}

TEST(AtomicFile, AWriteBySwapLeavesTheFileAndItsSpareAlike) {
    ScopedSandbox box;
    std::filesystem::path file = box.root() / "a" / "prefs.json";
    auto inode = [](const std::filesystem::path& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    // Created, then rewritten longer, shorter and empty: the swap must not keep a longer tail.
    for (const char* content : {"first", "a longer second content", "3rd", ""}) {
        SCOPED_TRACE(content);
        const auto spareBefore = inode(spareFileOf(file));
        ASSERT_TRUE(writeFileBySwap(file, content, 0600));
        if (spareBefore) EXPECT_EQ(inode(file), spareBefore);  // swapped in: no file made or removed
        EXPECT_EQ(readFile(file), content);
        EXPECT_EQ(readFile(spareFileOf(file)), content);
        EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }

    // A spare that is a link is not followed: what it points to stays as it was.
    std::filesystem::path elsewhere = box.root() / "elsewhere";
    std::ofstream(elsewhere) << "untouched";
    std::filesystem::remove(spareFileOf(file));
    std::filesystem::create_symlink(elsewhere, spareFileOf(file));
    ASSERT_TRUE(writeFileBySwap(file, "after the link", 0600));
    EXPECT_EQ(readFile(file), "after the link");
    EXPECT_EQ(readFile(elsewhere), "untouched");

    // A folder where the file would go is neither swapped nor replaced.
    std::filesystem::path blocked = box.root() / "blocked";
    std::filesystem::create_directories(blocked / "inside");
    EXPECT_FALSE(writeFileBySwap(blocked, "data"));
    EXPECT_TRUE(std::filesystem::is_directory(blocked / "inside"));
}

TEST(AtomicFile, TemporaryFilesOfInterruptedWritesAreRemovedWhenTheSandboxComesUp) {
    ScopedSandbox box;
    std::filesystem::path root = box.root() / "later";
    auto preferences = root / "Library" / "Preferences";
    std::filesystem::create_directories(preferences);
    ASSERT_TRUE(writeFileAtomically(preferences / "defaults.json", "{}"));
    // What a kill between the temporary file's creation and its rename leaves behind, beside
    // files of names alike that no write made.
    for (const char* name : {".defaults.json.partial-Ab12Cd", "..partial-zzzzzz", ".notes.partial-x1", ".hidden",
                             "defaults.json.partial-Ab12Cd"})
        std::ofstream(preferences / name) << "left";
    std::ofstream(root / ".secrets.partial-000000") << "left";
    Sandbox sandbox(root);
    EXPECT_EQ(filesIn(preferences), (std::vector<std::string>{"..partial-zzzzzz", ".hidden", ".notes.partial-x1",
                                                              "defaults.json", "defaults.json.partial-Ab12Cd"}));
    EXPECT_FALSE(std::filesystem::exists(root / ".secrets.partial-000000"));
    EXPECT_EQ(readFile(preferences / "defaults.json"), "{}");
}
