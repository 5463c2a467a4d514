// Bundle resources: information dictionary, resource paths and localised strings.
#include <gtest/gtest.h>

#include "platform/store/AtomicFile.h"
#include "platform/store/Bundle.h"
#include "platform/store/Sandbox.h"

using namespace platform::store;

// These reads depend on the application's own bundle being present to the test process; a key with
// no localised string comes back empty.
TEST(Bundle, MainBundleReadsTheApplicationResources) {
    EXPECT_FALSE(Bundle::main().infoString("CFBundleShortVersionString").empty());
    EXPECT_FALSE(Bundle::main().infoString("CFBundleDisplayName").empty());
    EXPECT_FALSE(localizedString("Confirm").empty());
    EXPECT_EQ(localizedString("NoSuchKey"), "");
}

TEST(Bundle, ResourcesAndTablesOfAFolder) {
    ScopedSandbox box;
    auto folder = box.root() / "res";
    // The strings folder is never made beforehand, so writeFileAtomically must create missing
    // parent folders for the next line to pass.
    ASSERT_TRUE(writeFileAtomically(folder / "Info.json", R"({"CFBundleDisplayName":"Test","n":3})"));
    ASSERT_TRUE(writeFileAtomically(folder / "strings" / "zh-Hans.json", R"({"Later":"稍后"})"));
    ASSERT_TRUE(writeFileAtomically(folder / "strings" / "en.json", R"({"Later":"Later"})"));
    ASSERT_TRUE(writeFileAtomically(folder / "DeviceTypeLimit.plist", "<plist/>"));
    // A Bundle over a plain folder reads Info.json as its information dictionary and
    // strings/<language>.json as its string tables.
    Bundle b(folder);

    EXPECT_EQ(b.infoString("CFBundleDisplayName"), "Test");
    EXPECT_EQ(b.infoString("n"), "");  // not a text
    EXPECT_EQ(b.objectForInfoDictionaryKey("n"), 3);
    // With no language given the zh-Hans table answers here; the third argument picks a table by
    // name, and the second is the fallback for a missing key.
    EXPECT_EQ(b.localizedStringForKey("Later"), "稍后");
    EXPECT_EQ(b.localizedStringForKey("Later", "", "en"), "Later");
    EXPECT_EQ(b.localizedStringForKey("Missing", "fallback"), "fallback");
    // The resource name and extension are joined with a dot inside the folder, and an extension
    // that does not match finds nothing.
    EXPECT_EQ(b.pathForResource("DeviceTypeLimit", "plist"), folder / "DeviceTypeLimit.plist");
    EXPECT_FALSE(b.pathForResource("DeviceTypeLimit", "json"));
    EXPECT_FALSE(b.pathForResource("../res/Info", "json"));  // names never leave the folder
    EXPECT_FALSE(b.pathForResource("strings", ""));          // folders are not resources

    // The folder does not exist, yet reads give an empty dictionary and empty strings rather than
    // failing.
    Bundle empty(box.root() / "none");
    EXPECT_TRUE(empty.infoDictionary().empty());
    EXPECT_EQ(empty.localizedStringForKey("Later"), "");
}
