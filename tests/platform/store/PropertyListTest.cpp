// Property lists: each value type, and what is refused.
#include <gtest/gtest.h>

#include <string>

#include "platform/store/PropertyList.h"

namespace platform::store {
namespace {

using Json = nlohmann::ordered_json;

std::string plist(const std::string& body) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>)"
           R"(<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">)"
           "<plist version=\"1.0\">" +
           body + "</plist>";
}

TEST(PropertyList, ReadsEachTypeAndRefusesWhatIsNotOne) {
    const auto read = parsePropertyList(
        plist("<dict><key>name</key><string>限</string><key>n</key><integer>-12</integer><key>r</key><real>2.5</real>"
              "<key>on</key><true/><key>off</key><false/><key>list</key><array><string>a</string><dict/></array>"
              "</dict>"));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (Json{{"name", "限"},
                           {"n", -12},
                           {"r", 2.5},
                           {"on", true},
                           {"off", false},
                           {"list", Json::array({"a", Json::object()})}}));
    EXPECT_TRUE(parsePropertyList(plist("<array/>"))->is_array());

    std::string deep;
    for (int i = 0; i < 70; ++i) deep += "<array>";
    for (int i = 0; i < 70; ++i) deep += "</array>";
    const std::string refused[] = {
        "<dict/>",                                        // no plist root
        plist(""),                                        // no value
        plist("<dict/><dict/>"),                          // two values
        plist("<dict><key>a</key></dict>"),               // a key without its value
        plist("<dict><string>a</string><true/></dict>"),  // a value where the key goes
        plist("<integer>12x</integer>"),                  // not a number
        plist("<blob/>"),                                 // no such type
        plist(deep),                                      // nested too deep
        "<plist><dict>",                                  // not well-formed
    };
    for (const auto& text : refused) EXPECT_FALSE(parsePropertyList(text)) << text;
}

// What is written reads back the same, markup characters in texts and keys included.
TEST(PropertyListTest, WrittenListsReadBack) {
    const Json values[] = {
        Json{{"mac_Value", "1122334455667788"}},
        Json{{"a<&>\"b", "x</string><true/>"}, {"n", -12}, {"r", 2.5}, {"on", true}, {"list", Json::array({"限", 1})}},
        Json::array(),
        Json::object(),
    };
    for (const Json& v : values) {
        const std::string text = propertyListText(v);
        EXPECT_EQ(parsePropertyList(text), v) << text;
    }
    EXPECT_EQ(parsePropertyList(propertyListText(Json{{"none", nullptr}})), (Json{{"none", ""}}));
}

}  // namespace
}  // namespace platform::store
