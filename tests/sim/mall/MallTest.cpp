// The mall's JSON form against the mall simulator: the head and body of each operation, the
// filter on replies, the "0002" reply that returns to sign-in, failure replies, and the
// untouched serial.
#include <set>

#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/store/UserDefaults.h"
#include "tests/sim/LoopbackPlatform.h"

namespace test {
namespace {

using app::Request;
using namespace app::RequestType;

class MallTest : public LoopbackPlatform {
  protected:
    // Sends and waits until the exchange is over, delivered or not; returns the replies it got.
    std::vector<Json> send(const std::function<void(Request&)>& call) {
        // Both counters are read before the call, so the wait can tell this exchange from earlier
        // ones, and only replies appended after `before` are returned.
        std::size_t before = recorder_->replies.size();
        std::size_t seen = mall_.exchangeCount();
        auto r = request();
        call(*r);
        // The wait needs two things: the mall has recorded a new exchange, and the HTTP client has
        // nothing in flight. This way a reply that fails on the client side is also finished.
        // drain() then runs callbacks queued on completion, so the delegate has heard before the
        // replies are collected.
        platform::runMainUntil([&] { return mall_.exchangeCount() > seen && platform::HttpClient::inFlight() == 0; });
        platform::RunLoop::main().drain();
        std::vector<Json> out;
        for (std::size_t i = before; i < recorder_->replies.size(); ++i) out.push_back(recorder_->replies[i].first);
        return out;
    }
};

TEST_F(MallTest, EachOperationSendsItsHeadAndBody) {
    Json lines = Json::array({{{"productId", "P1001"}, {"count", 2}}, {{"productId", "P2001"}, {"count", 1}}});
    struct Case {
        app::RequestTypeCode code;
        const char* path;
        const char* termId;
        Json members;  // besides termId, orgId, busType; null values are only checked for presence
        std::function<void(Request&)> call;
    } cases[] = {
        {kMallAdverts, "MALL0004.json", "99999900", Json::object(), [](Request& r) { r.getAD(); }},
        {kMallProducts,
         "MALL0002.json",
         "99999903",
         {{"cateId", "C01"}},
         [](Request& r) { r.getProductWithCardId("C01"); }},
        {kMallOrders,
         "MALL0006.json",
         "99999900",
         {{"mobile", "13800138000"}},
         [](Request& r) { r.getInfoWithMobile("13800138000"); }},
        {kMallCategories,
         "MALL0001.json",
         "99999903",
         {{"cateId", ""}, {"series", "1"}, {"totalSeries", "3"}},
         [](Request& r) { r.sendInfo(); }},
        {kMallDetail,
         "MALL0003.json",
         "99999900",
         {{"TransDate", "20270101"},
          {"TransTime", "080000"},
          {"productId", "P1001"},
          {"isTerm", "0"},
          {"traceabilityId", "T1001"}},
         [](Request& r) { r.getDetailInfoWithProductId("P1001", "T1001"); }},
        {kMallAmount,
         "MALL0007.json",
         "99999900",
         {{"TransDate", "20270101"}, {"TransTime", "080000"}, {"isTerm", "0"}, {"products", lines}},
         [&](Request& r) { r.getMoneyInfoWithProductId("ignored", lines); }},
        {kMallTotalOrder,
         "MALL0008.json",
         "99999900",
         {{"mobile", "13800138000"}, {"totalAmount", "12700"}, {"products", lines}},
         [&](Request& r) { r.gettotalMoneyWithProductLists(lines, "13800138000", "12700"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto replies = send(c.call);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(recorder_->replies.back().second, c.code);
        // The reply head's TRAN_CODE "000000" is what the mall simulator sends for a normal
        // answer.
        EXPECT_EQ(replies[0]["REP_HEAD"]["TRAN_CODE"], "000000") << replies[0].dump();

        const sim::MallExchange seen = mall_.exchanges().back();
        EXPECT_EQ(seen.path, c.path);
        EXPECT_EQ(seen.message["REQ_HEAD"], (Json{{"TRAN_SCUESSS", "1"}}));
        // orgId follows termId. "99999900" pairs with "000000039", and every other termId, here
        // "99999903", pairs with "000000001"; busType is the same for all.
        Json expected = {{"termId", c.termId},
                         {"orgId", std::string(c.termId) == "99999900" ? "000000039" : "000000001"},
                         {"busType", "100061"}};
        // update() lays the case's members over the three common ones, so a case member of the
        // same name would replace the common value.
        expected.update(c.members);
        Json body = seen.message["REQ_BODY"];
        // Comparing the key sets catches missing and extra members in the body; the per-key loop
        // after it only visits expected keys.
        std::set<std::string> keys, wanted;
        for (const auto& [k, v] : body.items()) keys.insert(k);
        for (const auto& [k, v] : expected.items()) wanted.insert(k);
        EXPECT_EQ(keys, wanted);
        for (const auto& [k, v] : expected.items()) EXPECT_EQ(body[k], v) << k;
    }
    // The order taken by the mall is payable like any other: 2 x 4900 + 2900 fen.
    EXPECT_EQ(recorder_->replies.back().first["REP_BODY"]["totalAmount"], "12700");
}

// Every exchange ends at the delegate: a reply that is not a non-empty object arrives as the
// failure reply; a session end under another type goes to sign-in instead.
TEST_F(MallTest, RepliesReachTheDelegateOnlyAsNonEmptyObjects) {
    struct Case {
        const char* name;
        int status;
        const char* contentType;
        const char* body;
        std::optional<Json> delivered;  // none: nothing reaches the delegate
    } cases[] = {
        {"an object", 200, "text/plain", R"({"REP_HEAD":{"TRAN_CODE":"000000"}})",
         Json{{"REP_HEAD", {{"TRAN_CODE", "000000"}}}}},
        {"an array", 200, "application/json", "[1,2]", Request::transportFailureReply()},
        {"an empty object", 200, "text/html", "{}", Request::transportFailureReply()},
        {"not JSON", 200, "application/json", "<html/>", Request::transportFailureReply()},
        {"an object of another type", 200, "application/xml", R"({"a":"1"})", Json{{"a", "1"}}},
        {"a session end of another type", 200, "application/xml", R"({"respCode":"0002","respDesc":"x"})",
         std::nullopt},
        {"not JSON of another type", 200, "application/xml", "oops", Request::transportFailureReply()},
        {"a server error", 500, "text/html", "{}", Request::transportFailureReply()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The mall answers with the case's status, content type and body, so each case tests how
        // the client filters that reply.
        sim::SimFaults faults;
        faults.httpStatus = c.status;
        faults.contentType = c.contentType;
        faults.body = c.body;
        mall_.setFaults(faults);
        auto replies = send([](Request& r) { r.getAD(); });
        // Only the "0002" case expects nothing. Its session end goes to sign-in and is checked
        // once, after the loop.
        if (!c.delivered) {
            EXPECT_TRUE(replies.empty()) << (replies.empty() ? "" : replies[0].dump());
        } else {
            ASSERT_EQ(replies.size(), 1u);
            EXPECT_EQ(replies[0], *c.delivered);
            EXPECT_EQ(recorder_->replies.back().second, kMallAdverts);
        }
    }
    // Exactly one session end over all cases, carrying respDesc "x" from the single case whose
    // respCode is "0002".
    EXPECT_EQ(sessionEnds_, std::vector<std::string>{"x"});
}

TEST_F(MallTest, ATimeOutGivesTheTimeOutReplyAndTheSerialStaysUnchanged) {
    // The stored serial is seeded so the last check can show that neither the timed-out exchange
    // nor the normal one after it changed the serial.
    platform::store::UserDefaults::standard().setObject("000041", "transLogNo");
    sim::SimFaults faults;
    // The 90-second delay is longer than the 61 seconds advanced below, so the time-out fires
    // before the mall answers.
    faults.delay = std::chrono::seconds(90);
    mall_.setFaults(faults);
    auto r = request();
    r->sendInfo();
    // The exchange holds the loop's clock while it is in flight; move time past the time-out.
    platform::RunLoop::main().drain();
    clock_->advance(std::chrono::seconds(61));
    ASSERT_TRUE(awaitReplies(1));
    // The held exchange is let go once the time-out reply has arrived, so the mall is free for the
    // next send.
    mall_.releaseHeld();
    EXPECT_EQ(recorder_->replies[0].first, Request::timeoutReply());
    EXPECT_EQ(recorder_->replies[0].second, kMallCategories);
    // The faults are cleared before a normal exchange, so the serial check covers a delivered
    // exchange as well as the timed-out one.
    mall_.clearFaults();
    send([](Request& r) { r.getAD(); });
    EXPECT_EQ(platform::store::UserDefaults::standard().stringForKey("transLogNo"), "000041");
}

}  // namespace
}  // namespace test
