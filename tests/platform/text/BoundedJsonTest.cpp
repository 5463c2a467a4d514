// JSON read within bounds: values as nlohmann reads them, keys in document order, a repeated
// key replacing the earlier value in its place, and each bound failing with its kind.
#include <gtest/gtest.h>

#include "platform/text/BoundedJson.h"

namespace {

using platform::text::JsonError;
using Json = nlohmann::ordered_json;

// Builds {"k0":0,...} with the given number of keys, for example objectOf(2) gives
// {"k0":0,"k1":1}; extra is put just before the closing brace.
std::string objectOf(int keys, const std::string& extra = "") {
    std::string text = "{";
    // Only the first key goes without a leading comma.
    for (int i = 0; i < keys; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    return text + extra + "}";
}

TEST(BoundedJson, ReadsInOrderAndFailsPastEachBound) {
    struct Case {
        const char* name;
        std::string text;
        JsonError error;
        Json expected;  // when read
    } cases[] = {
        {"scalars and nesting", R"({"b":[1,-2,3.5,true,null,"x"],"a":{}})", JsonError::None,
         Json{{"b", {1, -2, 3.5, true, nullptr, "x"}}, {"a", Json::object()}}},
        {"a bare string", R"("x")", JsonError::None, Json("x")},
        {"a repeat in a small object", R"({"a":1,"b":2,"a":3})", JsonError::None, Json{{"a", 3}, {"b", 2}}},
        {"a repeat in a large object", objectOf(40, R"(,"k3":"again")"), JsonError::None, nullptr},
        {"not JSON", "{\"a\":", JsonError::NotJson, nullptr},
        {"trailing text", "{} x", JsonError::NotJson, nullptr},
        {"nested at the bound", std::string(8, '[') + std::string(8, ']'), JsonError::None, nullptr},
        {"nested past the bound", std::string(9, '[') + std::string(9, ']'), JsonError::TooDeep, nullptr},
        {"keys at the bound", objectOf(50), JsonError::None, nullptr},
        {"keys past the bound", objectOf(51), JsonError::TooManyKeys, nullptr},
        {"a repeat at the bound adds no key", objectOf(50, R"(,"k0":0)"), JsonError::None, nullptr},
    };
    for (const auto& c : cases) {
        // error starts as NotJson, so a success case passes only if the reader writes None itself.
        JsonError error = JsonError::NotJson;
        // Bounds {8, 50}: 8 nested brackets read but 9 are TooDeep, and 50 keys read but 51 are
        // TooManyKeys.
        auto value = platform::text::readBoundedJson(c.text, {8, 50}, &error);
        EXPECT_EQ(error, c.error) << c.name;
        // A value comes back exactly when the error is None.
        EXPECT_EQ(value.has_value(), c.error == JsonError::None) << c.name;
        // A null expected value means only the error kind is checked.
        if (value && !c.expected.is_null()) EXPECT_EQ(*value, c.expected) << c.name;
    }
    // Without bounds given, the 41-key text reads, and the repeated k3 leaves 40 distinct keys.
    auto large = platform::text::readBoundedJson(objectOf(40, R"(,"k3":"again")"));
    ASSERT_TRUE(large);
    EXPECT_EQ(large->size(), 40u);
    // The repeat keeps k3 at its first position (index 3) but takes the later value.
    EXPECT_EQ(std::next(large->begin(), 3).key(), "k3");
    EXPECT_EQ((*large)["k3"], "again");
}

}  // namespace
