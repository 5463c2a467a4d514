// Records built from reply dictionaries: the named entries, lists, and empty values for
// entries that are missing or of the wrong kind (absent values).
#include <gtest/gtest.h>

#include "app/data/BankCardData.h"
#include "app/data/MallData.h"
#include "app/data/OrderData.h"
#include "app/data/QuickBankData.h"
#include "app/data/TransactionDetailsData.h"
#include "app/data/UserInfo.h"

namespace app {
namespace {

// Parses a JSON literal into the Dict that every record is built from.
Dict parse(const char* json) { return Dict::parse(json); }

TEST(RecordsTest, OrderFromTheOrderReply) {
    OrderData order(parse(R"({"respCode":"0000","respDesc":"ok","orderId":"2027010100001","orderAmt":"1250",
                              "orderDesc":"话费充值","merchantId":"M1","productId":"P1"})"));
    EXPECT_EQ(order.respCode(), "0000");
    EXPECT_EQ(order.respDesc(), "ok");
    EXPECT_EQ(order.orderId(), "2027010100001");
    EXPECT_EQ(order.orderAmt(), "1250");
    EXPECT_EQ(order.orderDesc(), "话费充值");
    // realAmt is missing from the reply, so it is absent rather than empty text.
    EXPECT_EQ(order.realAmt(), std::nullopt);
    EXPECT_EQ(order.merchantId(), "M1");
    EXPECT_EQ(order.productId(), "P1");
    // With no pay type or mall flag in the reply, they fall back to 0 and false.
    EXPECT_EQ(order.orderPayType(), 0u);
    EXPECT_FALSE(order.mallOrder());
}

TEST(RecordsTest, BankCardListReadsDataResultBean) {
    struct Case {
        const char* name;
        const char* json;
        std::size_t cards;
    } cases[] = {
        {"no data", R"({"respCode":"0000"})", 0},
        {"data as text", R"({"respCode":"0000","data":"none"})", 0},
        {"list as text", R"({"respCode":"0000","data":{"resultBean":"x"}})", 0},
        {"empty list", R"({"respCode":"0000","data":{"resultBean":[]}})", 0},
        {"two cards", R"({"respCode":"0000","data":{"resultBean":[{"accountNo":"6222"},{"cardIdx":7}]}})", 2},
        {"odd elements", R"({"respCode":"0000","data":{"resultBean":[1,null,"s"]}})", 3},
    };
    // Cards are read only from an array at data.resultBean. A missing data, data as text, or
    // resultBean as text all give no cards, while each element of an array gives one card, even 1,
    // null and "s".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BankCardData list(parse(c.json));
        EXPECT_EQ(list.respCode(), "0000");
        EXPECT_EQ(list.bankCardArr().size(), c.cards);
    }
    BankCardData two(parse(cases[4].json));
    EXPECT_EQ(two.bankCardArr()[0].accountNo(), "6222");
    // The number 7 is kept as its text "7", and a card without accountNo has it absent.
    EXPECT_EQ(two.bankCardArr()[1].cardIdx(), "7");  // a number keeps its text
    EXPECT_EQ(two.bankCardArr()[1].accountNo(), std::nullopt);
}

TEST(RecordsTest, QuickBankListTakesItsCodeFromDataResult) {
    QuickBankData noResult(parse(R"({"respCode":"0000","respDesc":"ok","data":{"resultBean":[]}})"));
    // The code and message come only from data.result, so the top-level respCode and respDesc are
    // not used.
    EXPECT_EQ(noResult.respCode(), std::nullopt);
    EXPECT_EQ(noResult.respDesc(), std::nullopt);

    QuickBankData list(parse(R"({"respCode":"0000","data":{"result":{"resultCode":"8895","message":"无记录"},
        "resultBean":[{"bindID":"B1","cardNo":"6222***1234","bankName":"银行","iconUrl":"http://i/1.png"}]}})"));
    // resultCode and message from data.result become the list's respCode and respDesc.
    EXPECT_EQ(list.respCode(), "8895");
    EXPECT_EQ(list.respDesc(), "无记录");
    ASSERT_EQ(list.bankCardArr().size(), 1u);
    const QuickBankItem& item = list.bankCardArr()[0];
    EXPECT_EQ(item.bindID(), "B1");
    EXPECT_EQ(item.cardNo(), "6222***1234");
    EXPECT_EQ(item.bankName(), "银行");
    EXPECT_EQ(item.iconUrl(), "http://i/1.png");
    // An item without a bind flag is not bound.
    EXPECT_FALSE(item.isBind());
}

TEST(RecordsTest, MallGoodsFromAnArray) {
    // Goods are read only from a top-level array: an empty array gives none, and an object gives
    // none either.
    MallData empty(parse("[]"));
    EXPECT_TRUE(empty.mallArr().empty());
    EXPECT_EQ(empty.respCode(), std::nullopt);
    MallData notArray(parse(R"({"productId":"1"})"));
    EXPECT_TRUE(notArray.mallArr().empty());

    MallData goods(parse(R"([{"productId":"P9","image":"http://i/p9.png","name":"茶","marketPrice":"1500",
                               "discount":"1200"},{"name":["wrong"]}])"));
    ASSERT_EQ(goods.mallArr().size(), 2u);
    const MallItem& tea = goods.mallArr()[0];
    EXPECT_EQ(tea.commodityID(), "P9");
    EXPECT_EQ(tea.iconurl(), "http://i/p9.png");
    EXPECT_EQ(tea.title(), "茶");
    EXPECT_EQ(tea.price(), "1500");
    EXPECT_EQ(tea.amount(), "1200");
    // Goods-list keys are renamed: productId, image, name, marketPrice and discount become
    // commodityID, iconurl, title, price and amount. sum is "1" for every entry, even one whose
    // name is of the wrong kind.
    EXPECT_EQ(tea.sum(), "1");
    EXPECT_EQ(goods.mallArr()[1].title(), std::nullopt);
    EXPECT_EQ(goods.mallArr()[1].sum(), "1");

    // The merchant's own goods list names them its own way.
    MallData own(parse(R"([{"commodityID":"27","icon":"http://i/27.png","title":"米","price":"9.80","amount":"5"}])"));
    ASSERT_EQ(own.mallArr().size(), 1u);
    const MallItem& rice = own.mallArr()[0];
    EXPECT_EQ(rice.commodityID(), "27");
    EXPECT_EQ(rice.iconurl(), "http://i/27.png");
    EXPECT_EQ(rice.title(), "米");
    EXPECT_EQ(rice.price(), "9.80");
    EXPECT_EQ(rice.amount(), "5");
    // An entry that carries both ids goes by the goods list's, the one the platform edits by.
    MallData both(parse(R"([{"commodityID":"28","productId":"P28","title":"面"}])"));
    ASSERT_EQ(both.mallArr().size(), 1u);
    EXPECT_EQ(both.mallArr()[0].commodityID(), "28");
}

TEST(RecordsTest, DetailsAndProfileFromResultBean) {
    TransactionDetailsData details(parse(R"({"transName":"收款","payUserName":"甲","receiptsUserName":"乙",
        "amount":"100","fee":"1","status":"成功","payType":"刷卡","localTime":"101010","localDate":"20270101",
        "icon":"http://i/t.png"})"));
    // Each top-level key is read into a differently named field, for example transName into
    // tradeName and fee into poundage.
    EXPECT_EQ(details.tradeName(), "收款");
    EXPECT_EQ(details.payerName(), "甲");
    EXPECT_EQ(details.payeeName(), "乙");
    EXPECT_EQ(details.transactionAmount(), "100");
    EXPECT_EQ(details.poundage(), "1");
    EXPECT_EQ(details.transactionStatus(), "成功");
    EXPECT_EQ(details.methodOfPayment(), "刷卡");
    EXPECT_EQ(details.tradingTime(), "101010");
    EXPECT_EQ(details.tradingDate(), "20270101");
    EXPECT_EQ(details.typeimage(), "http://i/t.png");
    // With no detail list in the reply, detailArr is empty.
    EXPECT_TRUE(details.detailArr().empty());

    UserInfo user(parse(R"({"realName":"张三","authenFlag":2,"certPid":"110101199003070011","pic":{"x":1},
        "customerName":"不读","email":null})"));
    // Reads only the named keys: an object, a null and the customerName key all leave the field
    // absent.
    EXPECT_EQ(user.realName(), "张三");
    EXPECT_EQ(user.authenFlag(), "2");  // a number is kept as its text
    EXPECT_EQ(user.certPid(), "110101199003070011");
    EXPECT_EQ(user.pic(), std::nullopt);           // wrong kind
    EXPECT_EQ(user.email(), std::nullopt);         // null
    EXPECT_EQ(user.customerName(), std::nullopt);  // never read from a reply
}

TEST(RecordsTest, AnyValueBuildsEveryRecordWithoutThrowing) {
    // Covers non-objects, an empty object, data of the wrong kind, and respCode and respDesc as an
    // object and an array. Every record must build from each of these without throwing, and the
    // order's respCode stays absent.
    for (const char* json : {"null", "1", "\"text\"", "[]", "{}", R"({"data":[]})", R"({"data":{"result":5}})",
                             R"({"respCode":{"a":1},"respDesc":[1]})"}) {
        Dict value = parse(json);
        EXPECT_NO_THROW({
            OrderData o(value);
            BankCardData b(value);
            QuickBankData q(value);
            MallData m(value);
            TransactionDetailsData t(value);
            UserInfo u(value);
            EXPECT_EQ(o.respCode(), std::nullopt);
        }) << json;
    }
}

}  // namespace
}  // namespace app
