// Dictionaries as the log shows them: secrets never written, card numbers masked, order kept.
#include <gtest/gtest.h>

#include "app/gateway/LogRedaction.h"
#include "platform/text/BoundedJson.h"

namespace {

using Json = nlohmann::ordered_json;

// Checks that app::redactedForLog renders a JSON reply or a request dictionary as one compact line
// for the log. Keys for secrets and personal details are written as "<secret redacted>" whatever
// their value type. Card and phone numbers keep only their last four characters behind asterisks.
// Keys keep their order, and nested objects and arrays are followed. An optional length bound cuts
// the line and ends it with an ellipsis.
TEST(LogRedaction, SecretsAndCardNumbersAreHidden) {
    Json reply = {{"respCode", "0000"},
                  {"token", "7F3A9C0E"},
                  {"payAcc", "286512345678901234"},
                  {"data", {{"cardNo", "6222021234567890"}, {"list", {{{"sign", "ABCDEF"}}}}}},
                  {"password", Json::array({1, 2})},
                  {"img", Json::array({"\xff\xd8"})}};  // not text: hidden all the same, whatever it holds
    // Redaction follows nesting: data.cardNo is masked, and sign is hidden inside an object within
    // a list.
    EXPECT_EQ(app::redactedForLog(reply),
              R"({"respCode":"0000","token":"<secret redacted>","payAcc":"<secret redacted>",)"
              R"("data":{"cardNo":"************7890","list":[{"sign":"<secret redacted>"}]},)"
              R"("password":"<secret redacted>","img":"<secret redacted>"})");
    app::RequestDict dict{{"application", "CodePay"}, {"payAcc", "286512345678901234"}};
    // A RequestDict is redacted the same way as a JSON reply.
    EXPECT_EQ(app::redactedForLog(dict), R"({"application":"CodePay","payAcc":"<secret redacted>"})");
    // An order to a card carries its number as the description and the holder in the remark.
    app::RequestDict order{{"application", "RequestOrder"},
                           {"orderDesc", "6217000010012345677"},
                           {"orderRemark", "张三,110100,2,105310000002,|"}};
    // orderDesc is masked like a card number: nineteen characters become fifteen asterisks and the
    // last four. The remark is hidden whole because it holds the holder's name.
    EXPECT_EQ(app::redactedForLog(order),
              R"({"application":"RequestOrder","orderDesc":"***************5677","orderRemark":"<secret redacted>"})");
}

TEST(LogRedaction, ACardsExpiryAndSerialAndItsHoldersNameAndPhoneAreHidden) {
    app::RequestDict pay{{"application", "MezraCardPay"}, {"ICCardValidDate", "32393132"}, {"ICCardSerial", "303031"}};
    EXPECT_EQ(app::redactedForLog(pay), R"({"application":"MezraCardPay","ICCardValidDate":"<secret redacted>",)"
                                        R"("ICCardSerial":"<secret redacted>"})");
    app::RequestDict holder{{"application", "BankCardInfoValid"}, {"realName", "张三"}, {"fourPhone", "13912345678"}};
    // fourPhone keeps its last four digits behind seven asterisks, while realName is hidden
    // entirely.
    EXPECT_EQ(app::redactedForLog(holder),
              R"({"application":"BankCardInfoValid","realName":"<secret redacted>","fourPhone":"*******5678"})");
}

// Holders' names in the card list, the profile and the records, the profile's e-mail and
// address, and card numbers that a reply carries as JSON numbers.
TEST(LogRedaction, HoldersNamesAndCardNumbersOfAnyKindAreHidden) {
    const struct {
        Json value;
        const char* shown;
    } cases[] = {
        {{{"name", "张三"}}, R"({"name":"<secret redacted>"})"},
        {{{"customerName", "李四"}}, R"({"customerName":"<secret redacted>"})"},
        {{{"payUserName", "王五"}}, R"({"payUserName":"<secret redacted>"})"},
        {{{"receiptsUserName", "赵六"}}, R"({"receiptsUserName":"<secret redacted>"})"},
        {{{"email", "merchant@example.com"}, {"customerAddr", "北京市东城区"}},
         R"({"email":"<secret redacted>","customerAddr":"<secret redacted>"})"},
        {{{"cardNo", 6222021234567890}}, R"({"cardNo":"************7890"})"},
        {{{"accountNo", 6217000010012345677ull}}, R"({"accountNo":"***************5677"})"},
        {{{"cardNum", 6.222021234567890e15}}, R"({"cardNum":"****************e+15"})"},
        {{{"name", 12}}, R"({"name":"<secret redacted>"})"},
        // Other numbers stay as they are.
        {{{"balance", 12345}}, R"({"balance":12345})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // Each case sits in an object inside the data.tsf array, so redaction must reach values in
        // arrays of objects.
        Json reply = {{"respCode", "0000"}, {"data", {{"tsf", Json::array({c.value})}}}};
        EXPECT_EQ(app::redactedForLog(reply), std::string(R"({"respCode":"0000","data":{"tsf":[)") + c.shown + "]}}");
    }
}

TEST(LogRedaction, ALargeReplyGivesACutLineInOrder) {
    std::string text = "{";
    for (int i = 0; i < 40'000; ++i) text += (i ? ",\"e" : "\"e") + std::to_string(i) + "\":\"\"";
    auto reply = platform::text::readBoundedJson(text + "}");
    ASSERT_TRUE(reply);
    // With a bound of 30, the line keeps exactly 30 characters (9 for `{"e0":"",`, 8 each for e1
    // and e2, and 5 for `"e3":`), then the ellipsis.
    std::string line = app::redactedForLog(*reply, 30);
    EXPECT_EQ(line, R"({"e0":"","e1":"","e2":"","e3":…)");
}

}  // namespace
