// The simulator's own refusals, and whole roads through it: an order paid by card raises the
// merchant's balance and leaves a transaction record; a withdrawal lowers it.
#include "app/data/OrderData.h"
#include "app/data/UserBaseData.h"
#include "platform/core/TestLoop.h"
#include "sim/LoopbackPlatform.h"
#include "sim/platform/Catalogue.h"

namespace test {
namespace {

using app::Request;
using app::RequestDict;

class SimulatorRoadsTest : public LoopbackPlatform {
  protected:
    // Reads the merchant's available amount through a full exchange. A reply without availableAmt
    // parses as -1, so a missing field breaks the before/after arithmetic instead of passing as
    // zero; a non-numeric value makes std::stoll throw, which fails the test.
    long long balance() {
        Json reply = exchange([](Request& r) { r.getVirtualAccountBalance("00", ""); });
        return std::stoll(reply.value("availableAmt", "-1"));
    }
};

TEST_F(SimulatorRoadsTest, UnknownOperationsMissingElementsAndBadTokensAreRefused) {
    struct Case {
        const char* name;
        RequestDict dict;
        const char* code;
    } cases[] = {
        {"unknown operation", {{"application", "NoSuchThing"}, {"token", "0000"}}, sim::kUnknownOperationCode},
        {"missing element", {{"application", "UserInfoQuery"}, {"token", "0000"}}, sim::kMissingFieldCode},
        {"wrong fixed token",
         {{"application", "UserInfoQuery"}, {"token", "1234"}, {"mobileNo", "1"}},
         sim::kBadFixedTokenCode},
        {"undecryptable password",
         {{"application", "UserLogin"},
          {"token", "0000"},
          {"mobileNo", "13800138000"},
          {"password", "00FF"},
          {"encodetype", "userpassword"}},
         sim::kBadCredentialCode},
    };
    for (const auto& c : cases) {
        // Every case goes through requestWithDict with the tag 99, so the check below shows that a
        // refusal still reaches the delegate under the caller's tag.
        Json reply = exchange([&](Request& r) { r.requestWithDict(c.dict, 99); });
        EXPECT_EQ(reply.value("respCode", ""), c.code) << c.name;
        EXPECT_EQ(recorder_->replies.back().second, 99);
    }
    // A session token the platform does not know ends the session: the delegate hears nothing.
    app::UserBaseData::current()->setMobileNo("13800138000");
    // A stored token the simulator does not accept; the mobile number set just before must still
    // travel in the request, as the last check confirms.
    app::UserBaseData::current()->setToken("FFFF");
    auto r = request();
    r->myCreditCardMachine();
    // The count is taken before the loop runs, so the check after it proves this request added no
    // reply, even though the cases above filled the recorder.
    std::size_t before = recorder_->replies.size();
    // Waits on the session-end list rather than on replies, since no reply is expected; ASSERT
    // stops the test if the loop gives up first.
    ASSERT_TRUE(platform::runMainUntil([&] { return !sessionEnds_.empty(); }));
    EXPECT_EQ(recorder_->replies.size(), before);
    EXPECT_EQ(lastExchange().request->value("mobileNo"), "13800138000");
}

TEST_F(SimulatorRoadsTest, AnOrderPaidByCardRaisesTheBalanceAndLeavesARecord) {
    signIn();
    long long before = balance();
    app::OrderData order(exchange(
        [](Request& r) { r.applyOrderMobileNo("13800138000", "M01", "P01", "2500", "话费充值", "", "", "01"); }));
    ASSERT_EQ(order.respCode(), "0000");
    // The order id is dereferenced inside both payment lambdas below, so it must be present before
    // they run.
    ASSERT_TRUE(order.orderId());
    EXPECT_EQ(order.orderAmt(), "2500");

    Json paid = exchange([&](Request& r) {
        r.cardPay("FF000004ABCD", "123456", "", "", "", "M01", "P01", *order.orderId(), "bankpassword", "2500", "01");
    });
    EXPECT_EQ(paid.value("respCode", ""), "0000") << paid.dump();
    // The order amount, given as the string "2500", must raise the available amount by exactly
    // 2500; for example, 10000 before becomes 12500.
    EXPECT_EQ(balance(), before + 2500);
    // The same card, password and order id a second time; a single order may be paid only once.
    Json again = exchange([&](Request& r) {
        r.cardPay("FF000004ABCD", "123456", "", "", "", "M01", "P01", *order.orderId(), "bankpassword", "2500", "01");
    });
    EXPECT_EQ(again.value("respCode", ""), sim::kRefusedCode);  // already paid

    Json records = exchange([](Request& r) { r.recordList("", "0", "0", "02"); });
    ASSERT_TRUE(records["data"]["resultBean"].is_array());
    // The test expects the paid order at index 0 of the record list, with the order's title and
    // amount.
    EXPECT_EQ(records["data"]["resultBean"][0]["title"], "话费充值");
    EXPECT_EQ(records["data"]["resultBean"][0]["amount"], "2500");
}

TEST_F(SimulatorRoadsTest, AWithdrawalNeedsTheCodeAndLowersTheBalance) {
    signIn();
    long long before = balance();
    Json card = exchange([](Request& r) { r.bankListAndbindType("01"); });
    // The withdrawal goes to the first bound card; its cardIdx is passed unchanged to takeCash.
    std::string cardIdx = card["data"]["resultBean"][0].value("cardIdx", "");
    // No mobile code has been requested yet, so the code 999999 is refused by its description.
    Json refused = exchange([&](Request& r) { r.takeCash("1000", "123456", "999999", "0", "3445", cardIdx); });
    EXPECT_EQ(refused.value("respDesc", ""), "验证码错误");
    // Requesting a code for the signed-in number comes before the retry, which passes 123456 as
    // the code.
    exchange([](Request& r) { r.getMobileMacWithAccount("13800138000", "01"); });
    Json done = exchange([&](Request& r) { r.takeCash("1000", "123456", "123456", "0", "3445", cardIdx); });
    EXPECT_EQ(done.value("respCode", ""), "0000") << done.dump();
    // A withdrawal of "1000" lowers the amount by exactly that; for example, 10000 before leaves
    // 9000.
    EXPECT_EQ(balance(), before - 1000);
}

}  // namespace
}  // namespace test
