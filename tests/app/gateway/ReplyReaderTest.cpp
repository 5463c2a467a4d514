// Reading reply envelopes (and the mall's JSON replies) into dictionaries, and refusing what is
// not a plain reply document or passes a bound.
#include <gtest/gtest.h>

#include "app/gateway/Request.h"
#include "app/gateway/XML.h"

namespace {

using app::ReplyErrorKind;
using Json = nlohmann::ordered_json;

// Checks that app::XML::deXMLWithString reads a reply envelope into an ordered dictionary, and
// that app::Request::toJSONData reads the mall's JSON replies under the same bounds. Root
// attributes and child elements become keys in document order. A later key replaces an earlier
// one's value but keeps its first place. Element text that parses as a JSON object or array
// becomes that value, and a repeated element becomes an array of dictionaries. Oversized input,
// invalid UTF-8, a document type, or too many attributes, children, keys or list levels reads as
// an empty object, with the kind reported through the optional ReplyError.
Json read(std::string_view text, app::ReplyError* error = nullptr) { return app::XML::deXMLWithString(text, error); }

// "<R>" + `count` elements made by `element(i)` + "</R>".
std::string rootWith(int count, const std::function<std::string(int)>& element, const std::string& attributes = "") {
    // With no attributes the root is just "<R>"; the attribute string, when given, must start with
    // a space.
    std::string xml = "<R" + attributes + ">";
    for (int i = 0; i < count; ++i) xml += element(i);
    return xml + "</R>";
}

// A JSON object of `count` keys "k0"... with their numbers as values.
std::string objectOf(int count) {
    std::string json = "{";
    // For example, objectOf(2) gives {"k0":0,"k1":1}.
    for (int i = 0; i < count; ++i) json += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    return json + "}";
}

std::string nested(int depth, const std::string& inner = "1") {
    // For example, nested(2) gives [[1]].
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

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
        {"UTF-8 whatever the declaration names",
         R"(<?xml version="1.0" encoding="GBK"?><R><a>中</a></R>)",
         {{"a", "中"}}},
        {"a byte order mark", "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?><R><a>中</a></R>", {{"a", "中"}}},
        {"not XML", "respCode=0000", Json::object()},
        {"empty", "", Json::object()},
    };
    // An element that appears once with sub-elements collapses to their concatenated text. Once it
    // repeats, each occurrence becomes a dictionary of its attributes and children, and JSON text
    // inside them is parsed too.
    for (const auto& c : cases) EXPECT_EQ(read(c.xml), c.expected) << c.name;
}

TEST(ReplyReader, ManyDistinctNamesKeepTheirOrderAndARepeatReplacesInPlace) {
    constexpr int kNames = 40'000;
    Json reply = read(rootWith(
        kNames, [](int i) { return "<e" + std::to_string(i) + "/>"; }, " e7=\"attr\""));
    ASSERT_EQ(reply.size(), std::size_t(kNames));
    auto it = reply.begin();
    EXPECT_EQ(it.key(), "e7");  // the attribute's place, the element's value
    EXPECT_EQ(*it, "");
    EXPECT_EQ((++it).key(), "e0");
    EXPECT_EQ(std::prev(reply.end()).key(), "e39999");

    // Inserting "k5":"first" after the brace puts a k5 ahead of k0. The later "k5":5 replaces that
    // value without moving it.
    Json data = read("<R><data>" + objectOf(kNames).insert(1, "\"k5\":\"first\",") + "</data></R>")["data"];
    ASSERT_EQ(data.size(), std::size_t(kNames));
    EXPECT_EQ(data.begin().key(), "k5");
    EXPECT_EQ(data["k5"], 5);
    EXPECT_EQ(std::next(data.begin()).key(), "k0");
}

TEST(ReplyReader, BadInputFailsWithItsKind) {
    std::string deep;
    // 5,000 nested elements are refused as NotXml, not under a depth kind of their own.
    for (int i = 0; i < 5000; ++i) deep += "<a>";
    for (int i = 0; i < 5000; ++i) deep += "</a>";
    std::string lists = "<x>1</x>";
    // Each round wraps the previous list in a second l beside a sibling l. Forty rounds give
    // arrays nested forty deep, refused as ListsTooDeep.
    for (int i = 0; i < 40; ++i) lists = "<l><x>1</x></l><l>" + lists + "</l>";
    std::string deepLists = "<R>" + lists + "</R>";
    // kMaxReplyBytes of text plus the surrounding tags puts the document just past the size limit.
    std::string huge = "<R><data>" + std::string(app::XML::kMaxReplyBytes, 'x') + "</data></R>";
    auto attributes = [](std::size_t count) {
        std::string a;
        for (std::size_t i = 0; i < count; ++i) a += " a" + std::to_string(i) + "=''";
        return "<R" + a + "/>";
    };
    auto children = [](std::size_t count) { return rootWith(int(count), [](int) { return "<a/>"; }); };
    auto keys = [](std::size_t count) { return "<R><data>" + objectOf(int(count)) + "</data></R>"; };
    struct Case {
        const char* name;
        std::string xml;
        ReplyErrorKind kind;
    } cases[] = {
        {"10 MB", std::string(10u << 20, ' ') + "<R/>", ReplyErrorKind::TooLarge},
        {"just over the limit", huge, ReplyErrorKind::TooLarge},
        {"deep nesting", deep, ReplyErrorKind::NotXml},
        {"deep lists", deepLists, ReplyErrorKind::ListsTooDeep},
        {"invalid UTF-8", "<R><a>\xC3\x28</a></R>", ReplyErrorKind::NotUtf8},
        {"unknown encoding declared", R"(<?xml version="1.0" encoding="bogus"?><R><a>1</a></R>)",
         ReplyErrorKind::NotXml},
        {"internal entities",
         "<!DOCTYPE R [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><R><x>&b;</x></R>",
         ReplyErrorKind::DocumentType},
        {"external entity", "<!DOCTYPE R [<!ENTITY e SYSTEM \"http://127.0.0.1:9/x\">]><R><x>&e;</x></R>",
         ReplyErrorKind::DocumentType},
        {"external DTD", "<!DOCTYPE R SYSTEM \"http://127.0.0.1:9/r.dtd\"><R><x>1</x></R>",
         ReplyErrorKind::DocumentType},
        {"attributes past the bound", attributes(app::XML::kMaxAttributes + 1), ReplyErrorKind::TooManyAttributes},
        {"attributes at the bound", attributes(app::XML::kMaxAttributes), ReplyErrorKind::None},
        {"children past the bound", children(app::XML::kMaxChildren + 1), ReplyErrorKind::TooManyChildren},
        {"children at the bound", children(app::XML::kMaxChildren), ReplyErrorKind::None},
        {"JSON keys past the bound", keys(app::XML::kMaxKeys + 1), ReplyErrorKind::TooManyKeys},
        {"JSON keys at the bound", keys(app::XML::kMaxKeys), ReplyErrorKind::None},
    };
    for (const auto& c : cases) {
        // The error starts with a wrong kind and message, so each case proves the reader
        // overwrites both, including on success.
        app::ReplyError error{ReplyErrorKind::OutOfMemory, "stale"};
        Json reply = read(c.xml, &error);
        EXPECT_EQ(error.kind, c.kind) << c.name << ": " << error.message;
        if (c.kind != ReplyErrorKind::None) {
            EXPECT_EQ(reply, Json::object()) << c.name;
            // rfind at position 0 tests that the message begins with the kind's text from
            // replyErrorText.
            EXPECT_EQ(error.message.rfind(app::replyErrorText(c.kind), 0), 0u) << c.name << ": " << error.message;
        } else {
            EXPECT_FALSE(reply.empty()) << c.name;
            EXPECT_EQ(error.message, "") << c.name;
        }
    }
    // JSON nested past the limit stays text instead of being parsed; at the limit it is parsed.
    EXPECT_TRUE(read("<R><data>" + nested(100000) + "</data></R>")["data"].is_string());
    // JSON past the depth limit is not an error: it stays a string. kMaxJsonDepth levels still
    // parse as an array.
    EXPECT_TRUE(read("<R><data>" + nested(app::XML::kMaxJsonDepth + 1) + "</data></R>")["data"].is_string());
    EXPECT_TRUE(read("<R><data>" + nested(app::XML::kMaxJsonDepth) + "</data></R>")["data"].is_array());
}

// The mall's replies take the envelope path's bounds: size, nesting depth and keys per object.
TEST(MallReplyReader, RepliesPastTheBoundsAreRefused) {
    auto body = [](const std::string& value) {
        // Wraps the value as REP_BODY beside a REP_HEAD, so the value sits one level below the top
        // object.
        return R"({"REP_HEAD":{"TRAN_CODE":"000000"},"REP_BODY":)" + value + "}";
    };
    struct Case {
        const char* name;
        std::string json;
        bool read;
    } cases[] = {
        {"nested 8,000 deep", body(nested(8000)), false},
        {"nested at the bound", body(nested(app::XML::kMaxJsonDepth - 1)), true},
        {"nested past the bound", body(nested(app::XML::kMaxJsonDepth)), false},
        {"keys at the bound", body(objectOf(int(app::XML::kMaxKeys))), true},
        {"keys past the bound", body(objectOf(int(app::XML::kMaxKeys) + 1)), false},
        {"past the size cap", body("\"" + std::string(app::XML::kMaxReplyBytes, 'x') + "\""), false},
    };
    // Because of the wrapping object, the value may nest only kMaxJsonDepth - 1 deep. One level
    // more makes toJSONData return nothing, instead of keeping the text as the envelope reader
    // does.
    for (const auto& c : cases) EXPECT_EQ(app::Request::toJSONData(c.json).has_value(), c.read) << c.name;
}

}  // namespace
