/*
 * Checks that Uuid::fromString accepts 4-digit, 8-digit and 36-character hex texts in either case,
 * shows each upper-cased at its given length, and expands short ones onto the fixed base form;
 * malformed texts yield an empty result.
 */
#include "platform/ble/Uuid.h"

#include <gtest/gtest.h>

namespace platform::ble {
namespace {

TEST(UuidTest, TextFormsAndTheirValues) {
    struct Case {
        const char* text;
        // UUIDString keeps the text's own length, so "2a29" shows as "2A29", not the full form.
        const char* shown;
        const char* canonical;
    };
    const Case cases[] = {
        {"180A", "180A", "0000180A-0000-1000-8000-00805F9B34FB"},
        {"2a29", "2A29", "00002A29-0000-1000-8000-00805F9B34FB"},
        {"0000180a", "0000180A", "0000180A-0000-1000-8000-00805F9B34FB"},
        {"49535343-fe7d-4ae5-8fa9-9fafd205e455", "49535343-FE7D-4AE5-8FA9-9FAFD205E455",
         "49535343-FE7D-4AE5-8FA9-9FAFD205E455"},
    };
    for (const auto& c : cases) {
        // Names the failing case's text, since all cases share one test.
        SCOPED_TRACE(c.text);
        auto uuid = Uuid::fromString(c.text);
        ASSERT_TRUE(uuid);
        EXPECT_EQ(uuid->UUIDString(), c.shown);
        EXPECT_EQ(uuid->canonicalString(), c.canonical);
        EXPECT_EQ(*uuid, Uuid::UUIDWithString(c.canonical));  // a short form equals its full form
    }
    // Guards against equality ignoring the short value.
    EXPECT_FALSE(Uuid::UUIDWithString("180A") == Uuid::UUIDWithString("180B"));
}

TEST(UuidTest, RefusesMalformedTexts) {
    // Wrong lengths, a moved dash, "0x" prefixes and non-hex digits are each refused.
    for (const char* text :
         {"", "18A", "0x180A", "180G", "49535343-FE7D-4AE5-8FA9-9FAFD205E45", "49535343FE7D-4AE5-8FA9-9FAFD205E4555",
          "4953534X-FE7D-4AE5-8FA9-9FAFD205E455", "0x49535343-FE7D-4AE5-8FA9-9FAFD205E455"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Uuid::fromString(text));
    }
}

}  // namespace
}  // namespace platform::ble
