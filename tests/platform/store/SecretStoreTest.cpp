// Secret store: encrypted at rest, bound to its account, tamper-evident, key file private.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "platform/log/Capture.h"
#include "platform/store/AtomicFile.h"
#include "platform/store/Sandbox.h"
#include "platform/store/SecretStore.h"

using namespace platform::store;
using Json = nlohmann::ordered_json;

TEST(SecretStore, KeepsSecretsPerAccountAcrossRestarts) {
    ScopedSandbox box;
    // Inside the ScopedSandbox, the standard store keeps its key and entries under the box's root.
    SecretStore& s = SecretStore::standard();
    ASSERT_TRUE(s.put("13800000001", "pass-one"));
    ASSERT_TRUE(s.put("13800000002", "密码二"));
    ASSERT_TRUE(s.put("13800000001", "pass-three"));  // replaces

    // A second instance over the key file's folder sees what the first wrote, so secrets persist
    // through the files.
    SecretStore restarted(s.keyFile().parent_path());
    EXPECT_EQ(restarted.get("13800000001"), "pass-three");
    EXPECT_EQ(restarted.get("13800000002"), "密码二");
    EXPECT_FALSE(restarted.get("13800000003"));
    EXPECT_TRUE(restarted.remove("13800000002"));
    // The removal made through restarted shows in s, so one instance sees another's changes on
    // disk.
    EXPECT_FALSE(s.get("13800000002"));

    // Nothing is readable in the clear, and the key is for the owner only.
    auto stored = readFile(s.entriesFile());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->find("pass-three"), std::string::npos);
    // Only the permission bits are compared, and they must be exactly owner read and write.
    EXPECT_EQ(std::filesystem::status(s.keyFile()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(SecretStore, TamperedOrMovedEntriesFailCleanly) {
    ScopedSandbox box;
    SecretStore& s = SecretStore::standard();
    ASSERT_TRUE(s.put("alice", "alice-secret"));
    ASSERT_TRUE(s.put("bob", "bob-secret"));
    // Entries are read as a JSON object keyed by account, whose values the cases below edit as
    // text.
    Json entries = Json::parse(*readFile(s.entriesFile()));

    // Capture holds the log lines the failed reads produce.
    platform::log::Capture quiet;
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        const char* account;
    } cases[] = {
        {"one flipped digit",
         [](Json& e) {
             auto t = e["alice"].get<std::string>();
             // Toggles the character at index 30 between '0' and '1', so an entry must be longer
             // than 30 characters.
             t[30] = t[30] == '0' ? '1' : '0';
             e["alice"] = t;
         },
         "alice"},
        {"cut short", [](Json& e) { e["alice"] = e["alice"].get<std::string>().substr(0, 20); }, "alice"},
        {"not hex", [](Json& e) { e["alice"] = "zz"; }, "alice"},
        {"bob's entry under alice", [](Json& e) { e["alice"] = e["bob"]; }, "alice"},
    };
    // Each case starts from an unaltered copy, so one case's damage never carries into the next,
    // and bob's entry must still read, showing the failure stays with one account.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json changed = entries;
        c.change(changed);
        // Writing with 0600 keeps the entries file owner-only, as the store leaves it.
        ASSERT_TRUE(writeFileAtomically(s.entriesFile(), changed.dump(), 0600));
        EXPECT_FALSE(s.get(c.account));
        EXPECT_EQ(s.get("bob"), "bob-secret");
    }

    // A damaged key file makes every secret unreadable and refuses new ones (nothing is
    // silently re-keyed).
    ASSERT_TRUE(writeFileAtomically(s.keyFile(), "short", 0600));
    EXPECT_FALSE(s.get("bob"));
    EXPECT_FALSE(s.put("carol", "x"));
}
