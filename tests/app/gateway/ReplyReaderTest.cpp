// Reading reply envelopes into dictionaries, and refusing what is not a plain reply document.
#include <gtest/gtest.h>

#include "app/gateway/XML.h"

namespace {

using Json = nlohmann::ordered_json;

Json read(std::string_view text, std::string* error = nullptr) { return app::XML::deXMLWithString(text, error); }

TEST(ReplyReader, Rules) {
    struct Case {
        const char* name;
        const char* xml;
        Json expected;
    } cases[] = {
        {"attributes and texts",
         R"(<Rolvo application="UserAgreement.Rsp"><respCode>0000</respCode></Rolvo>)",
         {{"application", "UserAgreement.Rsp"}, {"respCode", "0000"}}},
        {"JSON object text", R"(<R><data>{"a":{"b":[1,"x"]}}</data></R>)", {{"data", {{"a", {{"b", {1, "x"}}}}}}}},
        {"JSON array text", R"(<R><data> [1,2] </data></R>)", {{"data", {1, 2}}}},
        {"plain, number-like and empty texts stay text",
         R"(<R><a>0000</a><b>12</b><c></c><d>{oops</d></R>)",
         {{"a", "0000"}, {"b", "12"}, {"c", ""}, {"d", "{oops"}}},
        {"once with sub-elements: concatenated text", R"(<R><item><x>1</x><y>2</y></item></R>)", {{"item", "12"}}},
        {"repeated: array of dictionaries",
         R"(<R><item id="1"><x>a</x></item><other>o</other><item id="2"><x>{"k":1}</x></item></R>)",
         {{"item", {{{"id", "1"}, {"x", "a"}}, {{"id", "2"}, {"x", {{"k", 1}}}}}}, {"other", "o"}}},
        {"a later entry replaces an earlier one",
         R"(<R respCode="attr"><respCode>0001</respCode></R>)",
         {{"respCode", "0001"}}},
        {"CDATA is text", R"(<R><a><![CDATA[<b>]]></a></R>)", {{"a", "<b>"}}},
        {"not XML", "respCode=0000", Json::object()},
        {"empty", "", Json::object()},
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.xml), c.expected) << c.name;
}

TEST(ReplyReader, BadInputFailsClearly) {
    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += "<a>";
    for (int i = 0; i < 5000; ++i) deep += "</a>";
    std::string lists = "<x>1</x>";
    for (int i = 0; i < 40; ++i) lists = "<l><x>1</x></l><l>" + lists + "</l>";
    std::string deepLists = "<R>" + lists + "</R>";
    std::string huge = "<R><data>" + std::string(app::XML::kMaxReplyBytes, 'x') + "</data></R>";
    std::string deepJson = "<R><data>" + std::string(100000, '[') + "</data></R>";
    struct Case {
        const char* name;
        std::string xml;
        const char* reason;
    } cases[] = {
        {"10 MB", std::string(10u << 20, ' ') + "<R/>", "too large"},
        {"just over the limit", huge, "too large"},
        {"deep nesting", deep, "not XML"},
        {"deep lists", deepLists, "nested too deeply"},
        {"invalid UTF-8", "<R><a>\xC3\x28</a></R>", "not valid UTF-8"},
        {"internal entities",
         "<!DOCTYPE R [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><R><x>&b;</x></R>",
         "document type"},
        {"external entity", "<!DOCTYPE R [<!ENTITY e SYSTEM \"http://127.0.0.1:9/x\">]><R><x>&e;</x></R>",
         "document type"},
        {"external DTD", "<!DOCTYPE R SYSTEM \"http://127.0.0.1:9/r.dtd\"><R><x>1</x></R>", "document type"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(read(c.xml, &error), Json::object()) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
    // JSON nested past the limit stays text instead of being parsed.
    EXPECT_TRUE(read(deepJson)["data"].is_string());
}

}  // namespace
