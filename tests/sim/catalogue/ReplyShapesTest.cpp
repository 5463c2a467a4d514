// The replies the screens read, one row per operation (or per case of one), each read the way
// its screen reads it: through the application's own records where one exists, so a reply in a
// shape no screen can read fails here. Rows run in order on one simulator.
#include <regex>

#include "app/data/BankCardData.h"
#include "app/data/MallData.h"
#include "app/data/TransactionDetailsData.h"
#include "platform/store/UserDefaults.h"
#include "sim/platform/PlatformData.h"
#include "tests/sim/LoopbackPlatform.h"

namespace test {
namespace {

using app::Request;
using sim::SeedMerchant;

// Fixture adding base addresses for the two simulated servers and helpers that read replies
// through the application's own record types.
class ReplyShapesTest : public LoopbackPlatform {
  protected:
    // Icons and pictures must point at the simulator's own port, so a reply with a wrong or absent
    // host fails these prefix checks.
    std::string platformBase() const { return "http://127.0.0.1:" + std::to_string(sim_.port()) + "/"; }
    std::string mallBase() const { return "http://127.0.0.1:" + std::to_string(mall_.port()) + "/"; }
    // An absent address counts as not served by the platform.
    bool servedByPlatform(const app::Text& address) const { return address && address->starts_with(platformBase()); }

    // The merchant's card list of a bind type, as the card screens read it.
    app::BankCardData cards(const std::string& bindType) {
        // Wraps the whole reply, so BankCardData itself must find the card list in it, as the card
        // screens do.
        return app::BankCardData(exchange([&](Request& r) { r.bankListAndbindType(bindType); }));
    }
    // Titles of the record list for a filter, in list order.
    std::vector<std::string> recordTitles(const std::string& filter) {
        // Every record row's icon is also checked here, so each filter also tests icon addresses.
        Json reply = exchange([&](Request& r) { r.recordList(filter, "0", "0", "02"); });
        std::vector<std::string> titles;
        for (const auto& row : reply["data"]["resultBean"]) {
            EXPECT_TRUE(servedByPlatform(row.value("icon", ""))) << row.dump();
            titles.push_back(row.value("title", ""));
        }
        return titles;
    }
};

// One operation: the request to send and a check run on the reply to that request.
struct Row {
    const char* name;
    std::function<void(Request&)> send;
    std::function<void(const Json& reply)> check;
};

TEST_F(ReplyShapesTest, EachReplyReadsAsItsScreenReadsIt) {
    signIn();
    const std::string m = SeedMerchant::kMobile;
    // Set by the first row and used by the edit row, so the rows depend on their order.
    std::string firstGoods;
    // Two order lines: two of P1001 and one of P2001. Row 64 orders them for "12700" fen, which
    // row 60 reads back as "127.00" yuan.
    const Json lines =
        Json::array({{{"productId", "P1001"}, {"count", "2"}}, {{"productId", "P2001"}, {"count", "1"}}});
    // Rows share one simulator and change it: row 11 edits goods found by row 8, row 28 adds a
    // card that row 23 does not yet see, row 52 changes what row 51 answers, and row 64 places the
    // order row 60 reads.
    const Row rows[] = {
        {"8: the merchant's goods, newest first, as goods records",
         [&](Request& r) { r.getMallListmobile(m, "0", "0", "20", "02"); },
         [&](const Json& reply) {
             // An ASSERT inside a check returns only from that lambda, so later rows still run
             // after a failure.
             ASSERT_EQ(reply.value("respCode", ""), "0000");
             const Json& list = reply["data"]["list"];
             app::MallData goods(list);
             ASSERT_EQ(goods.mallArr().size(), 2u);
             // Index 0 is the newest goods because the list comes newest first.
             const app::MallItem& newest = goods.mallArr()[0];
             EXPECT_EQ(newest.commodityID(), list[0]["commodityID"]);  // the id the mall merges by
             EXPECT_EQ(newest.title(), "面包");
             EXPECT_EQ(newest.price(), "5.00");  // yuan, as the editor and the cart show it
             EXPECT_TRUE(servedByPlatform(newest.iconurl()));
             EXPECT_EQ(goods.mallArr()[1].price(), "2.00");
             // The stored id is the one the edit row sends.
             firstGoods = *newest.commodityID();
         }},
        {"8: an empty page is a success with an empty list",
         [&](Request& r) { r.getMallListmobile(sim::NewMerchant::kMobile, "0", "0", "20", "02"); },
         [&](const Json& reply) {
             EXPECT_EQ(reply.value("respCode", ""), "0000");
             // An empty list must be an empty array, not an absent or null member.
             EXPECT_EQ(reply["data"]["list"], Json::array());
         }},
        {"11: an edit without a photo answers the goods' picture address",
         [&](Request& r) { r.changeMallDataMobileNo(m, firstGoods, std::nullopt, std::nullopt, "6.00", "1"); },
         [&](const Json& reply) {
             ASSERT_EQ(reply.value("respCode", ""), "0000") << reply.dump();
             // The list is fetched again after the edit to compare the reply's icon with the
             // goods' stored picture address.
             app::MallData goods(
                 exchange([&](Request& r) { r.getMallListmobile(m, "0", "0", "20", "02"); })["data"]["list"]);
             // The edited goods stays first in the list, so its icon is compared with the reply's
             // iconUrl.
             EXPECT_EQ(reply["data"].value("iconUrl", ""), goods.mallArr()[0].iconurl());
             EXPECT_EQ(goods.mallArr()[0].price(), "6.00");
         }},
        {"22: messages newest first, sent at 14 digits, the newest with a reminder",
         [](Request& r) { r.msgList("0", "0", "02"); },
         [](const Json& reply) {
             // The message list reports success under data.result.resultCode rather than a
             // top-level respCode.
             EXPECT_EQ(reply["data"]["result"]["resultCode"], "0000");
             const Json& list = reply["data"]["msgList"];
             ASSERT_EQ(list.size(), 3u);
             EXPECT_EQ(list[0]["msgTitle"], "系统维护");
             for (const auto& msg : list)
                 EXPECT_TRUE(std::regex_match(msg.value("sendTime", ""), std::regex("\\d{14}"))) << msg.dump();
             // Only the newest message carries a reminder.
             EXPECT_EQ(list[0]["hasRemind"], "1");
             EXPECT_EQ(list[1]["hasRemind"], "0");
         }},
        {"23: cards of each bind type with their kind, bank and place", [](Request& r) { r.bankListAndbindType("01"); },
         [&](const Json& reply) {
             EXPECT_EQ(reply.value("respCode", ""), "0000");
             struct Want {
                 const char* bindType;
                 const char* number;
                 const char* bank;
                 const char* kind;
                 const char* city;
             } wants[] = {{"01", SeedMerchant::kWithdrawalCard, "工商银行", "储蓄卡", "北京市"},
                          {"02", SeedMerchant::kTransferCard, "建设银行", "储蓄卡", "上海市"},
                          {"04", SeedMerchant::kCreditCard, "招商银行", "信用卡", "北京市"}};
             // Each bind type is fetched separately through cards(); this row's own reply, for
             // "01", is checked only for its success code.
             for (const auto& w : wants) {
                 SCOPED_TRACE(w.bindType);
                 auto list = cards(w.bindType);
                 ASSERT_EQ(list.bankCardArr().size(), 1u);
                 const app::BankCardItem& card = list.bankCardArr()[0];
                 EXPECT_EQ(card.accountNo(), w.number);
                 EXPECT_EQ(card.bankName(), w.bank);
                 EXPECT_EQ(card.remark(), w.kind);
                 EXPECT_EQ(card.bankCity(), w.city);
                 EXPECT_TRUE(servedByPlatform(card.iconUrl()));
                 // Every seeded number passes the platform's own card-number check.
                 Json query = exchange([&](Request& r) { r.checkBankCardInfo(w.number); });
                 EXPECT_EQ(query.value("isValid", ""), "1");
             }
         }},
        {"28: a bound card carries the chosen branch's bank and place",
         [](Request& r) {
             // The branch id is stored in user defaults before binding; the bound card's branch
             // fields below must match it.
             platform::store::UserDefaults::standard().setObject("308440300002", "branchID");
             r.BankCardBind("6226090000000048", "01");
         },
         [&](const Json& reply) {
             ASSERT_EQ(reply.value("respCode", ""), "0000") << reply.dump();
             auto list = cards("01");
             // The seeded withdrawal card stays first and the newly bound card is added after it,
             // at index 1.
             ASSERT_EQ(list.bankCardArr().size(), 2u);
             const app::BankCardItem& card = list.bankCardArr()[1];
             EXPECT_EQ(card.accountNo(), "6226090000000048");
             EXPECT_EQ(card.bankName(), "招商银行");
             EXPECT_EQ(card.bankProvince(), "广东");
             EXPECT_EQ(card.bankCity(), "深圳市");
             EXPECT_EQ(card.branchBankId(), "308440300002");
             EXPECT_EQ(card.branchBankName(), "招商银行深圳市第一支行");
         }},
        {"30: the filter picks the kind of record", [](Request& r) { r.recordList("0", "0", "0", "02"); },
         [&](const Json& reply) {
             EXPECT_EQ(reply.value("respCode", ""), "0000");
             // Filter "0" lists every record; "1", "2" and "3" each pick one of the three seeded
             // records.
             EXPECT_EQ(recordTitles("0"), (std::vector<std::string>{"话费充值", "余额提现", "刷卡收款"}));
             EXPECT_EQ(recordTitles("1"), (std::vector<std::string>{"话费充值"}));  // spending
             EXPECT_EQ(recordTitles("2"), (std::vector<std::string>{"刷卡收款"}));  // income
             EXPECT_EQ(recordTitles("3"), (std::vector<std::string>{"余额提现"}));  // withdrawals
         }},
        {"31: the detail's amount in fen and its fee in yuan", [](Request& r) { r.recordDetail("1", ""); },
         [&](const Json& reply) {
             ASSERT_EQ(reply.value("respCode", ""), "0000");
             app::TransactionDetailsData detail(reply["data"]["resultBean"]);
             // The amount is in fen: "12345" stands for 123.45 yuan.
             EXPECT_EQ(detail.transactionAmount(), "12345");
             EXPECT_EQ(detail.poundage(), "0.74");  // shown undivided: ￥0.74
             EXPECT_TRUE(servedByPlatform(detail.typeimage()));
         }},
        {"51: a card never verified must be verified first",
         [](Request& r) { r.searchAlreadyCarNumStatu(SeedMerchant::kTransferCard); },
         [](const Json& reply) {
             EXPECT_EQ(reply.value("respCode", ""), "0000");
             // Codes in order of use: 1003 before verification, 1001 for a refused verification,
             // 1000 for a verified card, then 1002 when asked again.
             EXPECT_EQ(reply["data"]["result"]["resultCode"], "1003");
         }},
        {"52: a refused verification says why",
         [&](Request& r) { r.carCheckName("李四", SeedMerchant::kTransferCard, m, SeedMerchant::kCertPid); },
         [](const Json& reply) {
             EXPECT_EQ(reply.value("respCode", ""), "0000");
             EXPECT_EQ(reply["data"]["result"]["resultCode"], "1001");
             EXPECT_EQ(reply["data"]["result"]["message"], "持卡人信息不符");
         }},
        {"52: a verified card",
         [&](Request& r) {
             r.carCheckName(SeedMerchant::kName, SeedMerchant::kTransferCard, m, SeedMerchant::kCertPid);
         },
         [](const Json& reply) {
             EXPECT_EQ(reply.value("respCode", ""), "0000");
             EXPECT_EQ(reply["data"]["result"]["resultCode"], "1000");
         }},
        {"51: a verified card goes on to the PIN",
         [](Request& r) { r.searchAlreadyCarNumStatu(SeedMerchant::kTransferCard); },
         [](const Json& reply) {
             EXPECT_EQ(reply.value("respCode", ""), "0000");
             EXPECT_EQ(reply["data"]["result"]["resultCode"], "1002");
         }},
        {"61: nine categories for the nine buttons, each with goods", [](Request& r) { r.sendInfo(); },
         [&](const Json& reply) {
             // Mall replies use a REP_HEAD/REP_BODY envelope instead of respCode.
             const Json& categories = reply["REP_BODY"]["MainCateInfs"];
             ASSERT_EQ(categories.size(), 9u);
             for (const auto& category : categories) {
                 std::string id = category.value("cateId", "");
                 Json goods = exchange([&](Request& r) { r.getProductWithCardId(id); });
                 app::MallData items(goods["REP_BODY"]["mallProducts"]);
                 ASSERT_FALSE(items.mallArr().empty()) << id;
                 // Goods pictures come from the mall server, not the platform.
                 EXPECT_TRUE(items.mallArr()[0].iconurl()->starts_with(mallBase())) << id;
             }
         }},
        {"62: the model's sale price and stock as whole numbers",
         [](Request& r) { r.getDetailInfoWithProductId("P1001", "T1001"); },
         [&](const Json& reply) {
             const Json& body = reply["REP_BODY"];
             const Json& model = body["MODEL"][0];
             EXPECT_EQ(model["original"], "4900");  // the sale price the list gives as discount
             EXPECT_EQ(model["marketPrice"], "5900");
             EXPECT_EQ(model["discount"], "120");  // the stock count
             EXPECT_TRUE(body["images"][0].value("smallImage", "").starts_with(mallBase()));
             // The goods list prices the item at the sale price the mall charges.
             Json goods = exchange([](Request& r) { r.getProductWithCardId("C01"); });
             const Json& listed = goods["REP_BODY"]["mallProducts"][0];
             EXPECT_EQ(listed["productId"], "P1001");
             // The list's marketPrice equals the model's sale price, 4900, not the model's 5900
             // market price.
             EXPECT_EQ(listed["marketPrice"], model["original"]);
         }},
        {"64: an order of the mall", [&](Request& r) { r.gettotalMoneyWithProductLists(lines, m, "12700"); },
         [](const Json& reply) { EXPECT_EQ(reply["REP_HEAD"]["TRAN_CODE"], "000000") << reply.dump(); }},
        {"60: the order's price and amount in yuan, its count a number", [&](Request& r) { r.getInfoWithMobile(m); },
         [&](const Json& reply) {
             const Json& orders = reply["REP_BODY"]["termPrdOrders"];
             // A single order: the one row 64 placed.
             ASSERT_EQ(orders.size(), 1u);
             const Json& order = orders[0]["mallOrders"][0];
             // The amount is the "12700" fen sent by row 64, shown in yuan.
             EXPECT_EQ(order["amount"], "127.00");
             const Json& item = order["mallOrderItem"][0];
             // 49.00 yuan is P1001's sale price of 4900 fen from row 62, and two were ordered.
             EXPECT_EQ(item["price"], "49.00");
             // num is a JSON number, not a string, so comparing with the string "2" would fail.
             EXPECT_EQ(item["num"], 2);
             EXPECT_TRUE(item.value("productImage", "").starts_with(mallBase()));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Json reply = exchange(row.send);
        // A null reply stops the whole test, since later rows depend on this one's effects.
        ASSERT_FALSE(reply.is_null());
        row.check(reply);
    }
}

}  // namespace
}  // namespace test
