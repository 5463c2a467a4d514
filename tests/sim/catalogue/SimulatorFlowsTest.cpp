// The simulator's own refusals, and whole flows through it: an order paid by card once, with
// the print text the receipt reads; a code payment collected once; a quick payment; a withdrawal;
// the identity photos that put a merchant under review; pictures uploaded and fetched back; the
// seed and the fees telling the same story as the screens.
#include <httplib.h>

#include <functional>
#include <regex>

#include "app/data/MallData.h"
#include "app/data/OrderData.h"
#include "app/data/UserBaseData.h"
#include "app/data/UserInfo.h"
#include "platform/core/TestLoop.h"
#include "platform/store/Bundle.h"
#include "platform/store/UserDefaults.h"
#include "platform/text/Hex.h"
#include "sim/platform/Catalogue.h"
#include "sim/platform/PlatformData.h"
#include "tests/sim/LoopbackPlatform.h"

namespace test {
namespace {

using app::Request;
using app::RequestDict;

class SimulatorFlowsTest : public LoopbackPlatform {
  protected:
    long long balance() {
        Json reply = exchange([](Request& r) { r.getVirtualAccountBalance("00", ""); });
        return std::stoll(reply.value("availableAmt", "-1"));
    }
    // An order created for `payTool` (card unless said otherwise).
    app::OrderData order(const std::string& amount, const std::string& description, const char* payTool = "01") {
        return app::OrderData(exchange([&](Request& r) {
            r.applyOrderMobileNo({.mobileNo = sim::SeedMerchant::kMobile,
                                  .merchantId = "M01",
                                  .productId = "P01",
                                  .orderAmt = amount,
                                  .orderDesc = description,
                                  .payTool = payTool});
        }));
    }
    void signInAs(const std::string& mobile, const std::string& password) {
        Json reply = exchange([&](Request& r) { r.userLoginWithAccount(mobile, password); });
        ASSERT_EQ(reply.value("respCode", ""), "0000") << reply.dump();
        app::UserBaseData::current()->setMobileNo(mobile);
        app::UserBaseData::current()->setToken(reply.value("token", ""));
    }
    // GET of a picture address: its bytes and content type; nothing when no 200 reply comes.
    static std::optional<std::pair<std::string, std::string>> fetch(const std::string& address) {
        std::smatch parts;
        if (!std::regex_match(address, parts, std::regex("(http://[^/]+)(/.*)"))) return std::nullopt;
        httplib::Client client(parts[1].str());
        auto result = client.Get(parts[2].str());
        if (!result || result->status != 200) return std::nullopt;
        return std::make_pair(result->body, result->get_header_value("Content-Type"));
    }
};

// The receipt's reading of the print text: the items between ","; of an item with a blank, the
// part before the first blank is its key and the next part its value; the first item whose key
// contains the looked-up text wins.
std::string printValue(const std::string& printInfo, const std::string& key) {
    std::size_t start = 0;
    while (start <= printInfo.size()) {
        std::size_t end = printInfo.find(',', start);
        std::string item = printInfo.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::size_t blank = item.find(' ');
        if (blank != std::string::npos && item.substr(0, blank).find(key) != std::string::npos)
            return item.substr(blank + 1, item.find(' ', blank + 1) - blank - 1);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return "";
}

TEST_F(SimulatorFlowsTest, UnknownOperationsMissingElementsAndBadTokensAreRefused) {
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
        Json reply = exchange([&](Request& r) { r.requestWithDict(c.dict, 99); });
        EXPECT_EQ(reply.value("respCode", ""), c.code) << c.name;
        EXPECT_EQ(recorder_->replies.back().second, 99);
    }
    // A session token the platform does not know ends the session: the delegate hears nothing.
    app::UserBaseData::current()->setMobileNo("13800138000");
    app::UserBaseData::current()->setToken("FFFF");
    auto r = request();
    r->myCreditCardMachine();
    std::size_t before = recorder_->replies.size();
    ASSERT_TRUE(platform::runMainUntil([&] { return !sessionEnds_.empty(); }));
    EXPECT_EQ(recorder_->replies.size(), before);
    EXPECT_EQ(lastExchange().request->value("mobileNo"), "13800138000");
}

TEST_F(SimulatorFlowsTest, AnOrderPaidByCardRaisesTheBalanceAndLeavesARecord) {
    signIn();
    long long before = balance();
    app::OrderData order(exchange([](Request& r) {
        r.applyOrderMobileNo({.mobileNo = "13800138000",
                              .merchantId = "M01",
                              .productId = "P01",
                              .orderAmt = "2500",
                              .orderDesc = "话费充值",
                              .payTool = "01"});
    }));
    ASSERT_EQ(order.respCode(), "0000");
    ASSERT_TRUE(order.orderId());
    EXPECT_EQ(order.orderAmt(), "2500");

    Json paid = exchange([&](Request& r) {
        r.cardPay({.cardInfo = "FF000002ABCD",
                   .cardPassword = "123456",
                   .merchantId = "M01",
                   .productId = "P01",
                   .orderId = *order.orderId(),
                   .encodeType = "bankpassword",
                   .orderAmt = "2500",
                   .payType = "01"});
    });
    EXPECT_EQ(paid.value("respCode", ""), "0000") << paid.dump();
    EXPECT_EQ(balance(), before + 2500);
    Json again = exchange([&](Request& r) {
        r.cardPay({.cardInfo = "FF000002ABCD",
                   .cardPassword = "123456",
                   .merchantId = "M01",
                   .productId = "P01",
                   .orderId = *order.orderId(),
                   .encodeType = "bankpassword",
                   .orderAmt = "2500",
                   .payType = "01"});
    });
    EXPECT_EQ(again.value("respCode", ""), sim::kRefusedCode);  // already paid

    // An order created for the account balance is not paid by card.
    app::OrderData forAccount(exchange([](Request& r) {
        r.applyOrderMobileNo({.mobileNo = "13800138000",
                              .merchantId = "M01",
                              .productId = "P01",
                              .orderAmt = "700",
                              .orderDesc = "余额订单",
                              .payTool = "02"});
    }));
    ASSERT_TRUE(forAccount.orderId());
    Json byCard = exchange([&](Request& r) {
        r.cardPay({.cardInfo = "FF000002ABCD",
                   .cardPassword = "123456",
                   .merchantId = "M01",
                   .productId = "P01",
                   .orderId = *forAccount.orderId(),
                   .encodeType = "bankpassword",
                   .orderAmt = "700",
                   .payType = "01"});
    });
    EXPECT_EQ(byCard.value("respCode", ""), sim::kRefusedCode);
    EXPECT_EQ(byCard.value("respDesc", ""), "支付方式与订单不符");
    EXPECT_EQ(balance(), before + 2500);

    Json records = exchange([](Request& r) { r.recordList("", "0", "0", "02"); });
    ASSERT_TRUE(records["data"]["resultBean"].is_array());
    EXPECT_EQ(records["data"]["resultBean"][0]["title"], "话费充值");
    EXPECT_EQ(records["data"]["resultBean"][0]["amount"], "2500");
}

TEST_F(SimulatorFlowsTest, ACardOrderIsPaidOnceAndItsPrintTextFillsTheReceipt) {
    signIn();
    long long before = balance();
    app::OrderData bill = order("2500", "话费充值");
    ASSERT_TRUE(bill.orderId());
    // The card payment: the card check, the PIN (verified card), the payment.
    Json check = exchange([](Request& r) { r.searchAlreadyCarNumStatu(sim::SeedMerchant::kWithdrawalCard); });
    ASSERT_EQ(check["data"]["result"]["resultCode"], "1002") << check.dump();
    auto pay = [&](const app::OrderData& o, bool mall) {
        return exchange([&](Request& r) {
            if (mall)
                r.mallCardPay({.cardInfo = "FF000002ABCD",
                               .cardPassword = "123456",
                               .merchantId = "M01",
                               .productId = "P01",
                               .orderId = *o.orderId(),
                               .encodeType = "bankpassword",
                               .orderAmt = *o.orderAmt(),
                               .payType = "01"});
            else
                r.cardPay({.cardInfo = "FF000002ABCD",
                           .cardPassword = "123456",
                           .merchantId = "M01",
                           .productId = "P01",
                           .orderId = *o.orderId(),
                           .encodeType = "bankpassword",
                           .orderAmt = *o.orderAmt(),
                           .payType = "01"});
        });
    };
    Json paid = pay(bill, false);
    ASSERT_EQ(paid.value("respCode", ""), "0000") << paid.dump();
    EXPECT_EQ(balance(), before + 2500);

    // The receipt's four labels, looked up by the application's own texts.
    std::string print = paid.value("printInfo", "");
    auto value = [&](const char* key) { return printValue(print, platform::store::localizedString(key)); };
    EXPECT_EQ(value("TransactionType"), "消费");
    std::string date = value("Date"), time = value("Time");
    EXPECT_TRUE(std::regex_match(date, std::regex("\\d{4}-\\d{2}-\\d{2}"))) << print;
    EXPECT_TRUE(std::regex_match(time, std::regex("\\d{2}:\\d{2}:\\d{2}"))) << print;
    EXPECT_EQ(std::regex_replace(date, std::regex("-"), ""), paid.value("transDate", ""));
    EXPECT_EQ(std::regex_replace(time, std::regex(":"), ""), paid.value("transTime", ""));
    EXPECT_EQ(value("ThePersonThatHoldCardCardNumber"), "622202*********3446");
    EXPECT_FALSE(value("TransactionSerialNumber").empty());

    Json again = pay(bill, false);
    EXPECT_EQ(again.value("respCode", ""), sim::kRefusedCode);
    EXPECT_EQ(again.value("respDesc", ""), "订单已支付");
    EXPECT_EQ(balance(), before + 2500);

    // A mall order paid by card: the same print text, printed one item a line.
    Json lines = Json::array({{{"productId", "P2001"}, {"count", "1"}}});
    Json mall =
        exchange([&](Request& r) { r.gettotalMoneyWithProductLists(lines, sim::SeedMerchant::kMobile, "2900"); });
    app::OrderData mallOrder;
    mallOrder.setOrderId(mall["REP_BODY"].value("orderid", ""));
    mallOrder.setOrderAmt("2900");
    Json mallPaid = pay(mallOrder, true);
    ASSERT_EQ(mallPaid.value("respCode", ""), "0000") << mallPaid.dump();
    std::string mallPrint = mallPaid.value("printInfo", "");
    EXPECT_EQ(std::count(mallPrint.begin(), mallPrint.end(), ','), 4) << mallPrint;
    EXPECT_EQ(std::count(mallPrint.begin(), mallPrint.end(), ' '), 5) << mallPrint;
}

TEST_F(SimulatorFlowsTest, ACardPaymentNeedsTheCardsPinAndWellFormedCardData) {
    signIn();
    long long before = balance();
    app::OrderData bill = order("1234", "刷卡测试");
    ASSERT_TRUE(bill.orderId());
    auto pay = [&](const std::string& cardInfo, const std::string& pin) {
        return exchange([&](Request& r) {
            r.cardPay({.cardInfo = cardInfo,
                       .cardPassword = pin,
                       .merchantId = "M01",
                       .productId = "P01",
                       .orderId = *bill.orderId(),
                       .encodeType = "bankpassword",
                       .orderAmt = "1234",
                       .payType = "01"});
        });
    };
    struct Case {
        const char* name;
        std::string cardInfo, pin;
        const char* code;
    } refused[] = {
        {"wrong PIN", "FF000002abcd", "654321", sim::kRefusedCode},
        {"no PIN", "FC000001ab", "", sim::kRefusedCode},
        {"body shorter than its length", "FF000004abcd", sim::SeedMerchant::kCardPin, sim::kBadCredentialCode},
        {"body longer than its length", "FF000001abcd", sim::SeedMerchant::kCardPin, sim::kBadCredentialCode},
        {"lower-case length", "FF00000a" + std::string(20, 'a'), sim::SeedMerchant::kCardPin, sim::kBadCredentialCode},
        {"unknown tag", "FA000001ab", sim::SeedMerchant::kCardPin, sim::kBadCredentialCode},
        {"not hexadecimal", "FF000001zz", sim::SeedMerchant::kCardPin, sim::kBadCredentialCode},
        {"tag alone", "FF00", sim::SeedMerchant::kCardPin, sim::kBadCredentialCode},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pay(c.cardInfo, c.pin).value("respCode", ""), c.code);
    }
    EXPECT_EQ(balance(), before);
    // A printer reader's card data carry the PIN the reader took: the payment's own block is
    // empty then.
    Json paid = pay("FD0000031f0a0b", "");
    EXPECT_EQ(paid.value("respCode", ""), "0000") << paid.dump();
    EXPECT_EQ(balance(), before + 1234);
}

TEST_F(SimulatorFlowsTest, ACodePaymentCollectsTheOrderOnce) {
    signIn();
    long long before = balance();
    app::OrderData bill = order("1800", "扫码收款测试", "11");
    auto collect = [&](const std::string& orderId) {
        return exchange([&](Request& r) { r.scanToPayWalletType("1", "M01", "P01", orderId, "1800", "2800012345"); });
    };
    Json paid = collect(*bill.orderId());
    EXPECT_EQ(paid.value("respCode", ""), "0000") << paid.dump();
    EXPECT_EQ(paid.value("respDesc", ""), "收款成功");
    EXPECT_EQ(paid.value("orderId", ""), bill.orderId());
    EXPECT_TRUE(std::regex_match(paid.value("transDate", ""), std::regex("\\d{8}")));
    EXPECT_TRUE(std::regex_match(paid.value("transTime", ""), std::regex("\\d{6}")));
    EXPECT_EQ(balance(), before + 1800);
    Json income = exchange([](Request& r) { r.recordList("2", "0", "0", "02"); });
    EXPECT_EQ(income["data"]["resultBean"][0]["title"], "扫码收款测试");
    EXPECT_EQ(income["data"]["resultBean"][0]["amount"], "1800");

    Json again = collect(*bill.orderId());
    EXPECT_EQ(again.value("respCode", ""), sim::kRefusedCode);
    EXPECT_EQ(again.value("respDesc", ""), "订单已支付");
    EXPECT_EQ(again.value("orderId", ""), bill.orderId());  // the result screen still shows the order
    EXPECT_EQ(collect("20270101000000999999").value("respCode", ""), sim::kNotFoundCode);
    EXPECT_EQ(balance(), before + 1800);
}

TEST_F(SimulatorFlowsTest, AQuickPaymentWithABoundCardRaisesBothBalances) {
    signIn();
    auto balances = [&] {
        Json reply = exchange([](Request& r) { r.getVirtualAccountBalance("00", ""); });
        return std::make_pair(reply.value("availableAmt", ""), reply.value("cashAvailableAmt", ""));
    };
    auto [balance, cash] = balances();
    app::OrderData bill = order("700", "快捷支付测试", "03");
    Json applied = exchange([&](Request& r) {
        r.applyForQuickPay({.name = sim::SeedMerchant::kName,
                            .IDCard = sim::SeedMerchant::kCertPid,
                            .cardNo = sim::SeedMerchant::kWithdrawalCard,
                            .phone = sim::SeedMerchant::kMobile,
                            .orderId = *bill.orderId(),
                            .bindID = "QB0001",
                            .orderAmt = "700",
                            .productId = "P01",
                            .merchantId = "M01"});
    });
    ASSERT_EQ(applied.value("respCode", ""), "0000") << applied.dump();
    Json confirmed = exchange([&](Request& r) { r.enSureQuickPay("", *bill.orderId()); });
    ASSERT_EQ(confirmed.value("respCode", ""), "0000") << confirmed.dump();
    EXPECT_EQ(balances(),
              std::make_pair(std::to_string(std::stoll(balance) + 700), std::to_string(std::stoll(cash) + 700)));
}

// Quick pay and scan-to-pay, like the card and account roads, pay only orders created for them.
TEST_F(SimulatorFlowsTest, QuickAndScanPaymentsRefuseOrdersCreatedForAnotherPayTool) {
    signIn();
    const long long before = balance();
    auto quickApply = [&](const std::string& orderId) {
        return exchange([&](Request& r) {
            r.applyForQuickPay({.name = sim::SeedMerchant::kName,
                                .IDCard = sim::SeedMerchant::kCertPid,
                                .cardNo = sim::SeedMerchant::kWithdrawalCard,
                                .phone = sim::SeedMerchant::kMobile,
                                .orderId = orderId,
                                .bindID = "QB0001",
                                .orderAmt = "700",
                                .productId = "P01",
                                .merchantId = "M01"});
        });
    };
    auto quickConfirm = [&](const std::string& orderId) {
        return exchange([&](Request& r) { r.enSureQuickPay("", orderId); });
    };
    auto scan = [&](const std::string& orderId) {
        return exchange([&](Request& r) { r.scanToPayWalletType("1", "M01", "P01", orderId, "700", "2800012345"); });
    };
    const struct {
        const char* road;
        std::function<Json(const std::string&)> pay;
        const char* payTool;  // the order's
    } cases[] = {
        {"quick pay, card order", quickApply, "01"},
        {"quick pay, account order", quickApply, "02"},
        {"quick pay, scan order", quickApply, "11"},
        {"quick confirm, card order", quickConfirm, "01"},
        {"quick confirm, code order", quickConfirm, "12"},
        {"scan, card order", scan, "01"},
        {"scan, quick-pay order", scan, "03"},
        {"scan, code order", scan, "12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.road);
        app::OrderData bill = order("700", "支付方式测试", c.payTool);
        ASSERT_TRUE(bill.orderId());
        Json refused = c.pay(*bill.orderId());
        EXPECT_EQ(refused.value("respCode", ""), sim::kRefusedCode);
        EXPECT_EQ(refused.value("respDesc", ""), "支付方式与订单不符");
    }
    EXPECT_EQ(balance(), before);
}

TEST_F(SimulatorFlowsTest, TheThreeIdentityPhotosPutANewMerchantUnderReview) {
    signInAs(sim::NewMerchant::kMobile, sim::NewMerchant::kPassword);
    auto flag = [&] {
        Json reply = exchange([](Request& r) { r.userInfo(sim::NewMerchant::kMobile); });
        return app::UserInfo(reply["data"]["resultBean"]).authenFlag().value_or("?");
    };
    const std::vector<uint8_t> photo = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0xFF, 0xD9};
    EXPECT_EQ(flag(), "0");
    EXPECT_EQ(
        exchange([](Request& r) { r.realNameAuthentication("王五", "110101199003070035"); }).value("respCode", ""),
        "0000");
    EXPECT_EQ(flag(), "1");  // photos missing
    // A photo that is not a JPEG is refused and stores nothing.
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3};
    EXPECT_EQ(exchange([&](Request& r) { r.upPhotoImage(png); }).value("respCode", ""), sim::kRefusedCode);
    auto stored = sim_.db().query("SELECT id_photo FROM merchants WHERE mobile = ?1", {sim::NewMerchant::kMobile});
    EXPECT_EQ(stored->front()[0].value_or(""), "");
    exchange([&](Request& r) { r.upPhotoImage(photo); });
    EXPECT_EQ(flag(), "1");
    exchange([&](Request& r) { r.upIDcardPositive(photo); });
    EXPECT_EQ(flag(), "1");
    Json last = exchange([&](Request& r) { r.upIDcardReverse(photo); });
    EXPECT_EQ(last.value("respCode", ""), "0000") << last.dump();
    EXPECT_EQ(flag(), "2");  // under review
}

TEST_F(SimulatorFlowsTest, PlacesAndBranchesOfferTheSearchCases) {
    signIn();
    auto names = [](const Json& reply, const char* key) {
        std::vector<std::string> out;
        for (const auto& e : reply["data"]["resultBean"]) out.push_back(e.value(key, ""));
        return out;
    };
    Json provinces = exchange([](Request& r) { r.BankofProvinces(); });
    EXPECT_EQ(names(provinces, "provinceName"), (std::vector<std::string>{"北京", "上海", "广东", "广西"}));
    Json cities = exchange([](Request& r) { r.BankofCity("45"); });
    EXPECT_EQ(names(cities, "cityName"), (std::vector<std::string>{"南宁市", "桂林市"}));

    // In Guangzhou two branches share a name and differ by id.
    auto& defaults = platform::store::UserDefaults::standard();
    defaults.setObject(std::string("44"), "provincesID");
    defaults.setObject(std::string(sim::kTwinBranchCity), "cityID");
    defaults.setObject(std::string("102"), "bankID");
    Json branches = exchange([](Request& r) { r.GetBranch(); });
    auto list = branches["data"]["resultBean"];
    ASSERT_EQ(list.size(), 3u) << branches.dump();
    EXPECT_EQ(list[1]["bankName"], list[2]["bankName"]);
    EXPECT_NE(list[1]["bankId"], list[2]["bankId"]);
    defaults.setObject(std::string("4403"), "cityID");
    EXPECT_EQ(exchange([](Request& r) { r.GetBranch(); })["data"]["resultBean"].size(), 2u);
}

TEST_F(SimulatorFlowsTest, UploadedPicturesComeBackByteForByteAndAnyOtherPathGivesAnImage) {
    signIn();
    const std::string m = sim::SeedMerchant::kMobile;
    // A head photo with a zero byte inside.
    const std::vector<uint8_t> head = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0xFF, 0xD9};
    Json uploaded = exchange([&](Request& r) { r.upPhotoHeadImage(head); });
    ASSERT_EQ(uploaded["data"]["result"]["resultCode"], "1004") << uploaded.dump();
    Json pic = exchange([](Request& r) { r.getPhotoHeadImage(); });
    std::string address = pic["data"]["pic"].value("headpic", "");
    ASSERT_TRUE(address.starts_with("http://127.0.0.1:" + std::to_string(sim_.port()) + "/")) << address;
    auto fetched = fetch(address);
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->first, std::string(head.begin(), head.end()));
    EXPECT_EQ(fetched->second, "image/jpeg");
    // The profile and the sign-in give the same address.
    Json info = exchange([&](Request& r) { r.userInfo(m); });
    EXPECT_EQ(app::UserInfo(info["data"]["resultBean"]).pic(), address);
    Json login = exchange([&](Request& r) { r.userLoginWithAccount(m, sim::SeedMerchant::kPassword); });
    EXPECT_EQ(login.value("pic", ""), address);

    // Goods photos go up as hexadecimal text and come back as pictures.
    const std::string png("\x89PNG\r\n\x1a\n\x00\x01goods", 15);
    auto newestGoods = [&] {
        Json list = exchange([&](Request& r) { r.getMallListmobile(m, "0", "0", "20", "02"); });
        return app::MallData(list["data"]["list"]).mallArr().at(0);
    };
    Json added = exchange([&](Request& r) {
        r.addMallDataMobileNo(m, platform::text::toHex(png, platform::text::HexCase::lower), "茶叶", "12.30", "2");
    });
    ASSERT_EQ(added.value("respCode", ""), "0000") << added.dump();
    app::MallItem goods = newestGoods();
    EXPECT_EQ(goods.title(), "茶叶");
    auto icon = fetch(goods.iconurl().value_or(""));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->first, png);
    EXPECT_EQ(icon->second, "image/png");
    const std::string photo("\x89PNG\r\n\x1a\n\x00\x02other", 15);
    Json edited = exchange([&](Request& r) {
        r.changeMallDataMobileNo(m, *goods.commodityID(), platform::text::toHex(photo, platform::text::HexCase::lower),
                                 "茶叶", "12.30", "1");
    });
    auto editedIcon = fetch(edited["data"].value("iconUrl", ""));
    ASSERT_TRUE(editedIcon);
    EXPECT_EQ(editedIcon->first, photo);
    EXPECT_EQ(newestGoods().iconurl(), edited["data"].value("iconUrl", ""));

    // Bank icons, record icons, mall pictures and any other path: a small PNG.
    Json banks = exchange([](Request& r) { r.GetBankHeadQuarter(); });
    Json products = exchange([](Request& r) { r.getProductWithCardId("C01"); });
    for (const std::string& other : {banks["data"]["resultBean"][0].value("iconUrl", ""),
                                     products["REP_BODY"]["mallProducts"][0].value("image", ""),
                                     "http://127.0.0.1:" + std::to_string(sim_.port()) + "/no/such/picture.gif"}) {
        auto image = fetch(other);
        ASSERT_TRUE(image) << other;
        EXPECT_TRUE(image->first.starts_with("\x89PNG\r\n\x1a\n")) << other;
        EXPECT_EQ(image->second, "image/png");
    }
}

TEST_F(SimulatorFlowsTest, UnusableInputIsRefusedAndSqlLookingValuesStayText) {
    signIn();
    const std::string m = sim::SeedMerchant::kMobile;
    struct Case {
        const char* name;
        std::function<void(Request&)> send;
        const char* code;
    } cases[] = {
        {"a code payment without a payment code",
         [](Request& r) { r.scanToPayWalletType("1", "M01", "P01", "O1", "100", ""); }, sim::kRefusedCode},
        {"goods whose photo is no hexadecimal text",
         [&](Request& r) { r.addMallDataMobileNo(m, "not a picture", "茶", "1.00", "2"); }, sim::kRefusedCode},
        {"a card bound at a branch the platform does not know",
         [](Request& r) {
             platform::store::UserDefaults::standard().setObject("999110000001", "branchID");
             r.BankCardBind("6226090000000048", "01");
         },
         sim::kNotFoundCode},
        {"branches of a city outside the chosen province",
         [](Request& r) {
             auto& defaults = platform::store::UserDefaults::standard();
             defaults.setObject("11", "provincesID");
             defaults.setObject("4403", "cityID");
             defaults.setObject("102", "bankID");
             r.GetBranch();
         },
         sim::kNotFoundCode},
        {"an id that looks like SQL deletes nothing", [&](Request& r) { r.DeleteMallDataMobileNo(m, "0 OR 1=1"); },
         "0000"},
        {"a filter that looks like SQL lists everything",
         [](Request& r) { r.recordList("0' OR '1'='1", "0", "0", "02"); }, "0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exchange(c.send).value("respCode", ""), c.code);
    }
    Json goods = exchange([&](Request& r) { r.getMallListmobile(m, "0", "0", "20", "02"); });
    EXPECT_EQ(goods["data"]["list"].size(), 2u);
    Json records = exchange([](Request& r) { r.recordList("0' OR '1'='1", "0", "0", "02"); });
    EXPECT_EQ(records["data"]["resultBean"].size(), 3u);
}

TEST_F(SimulatorFlowsTest, AWithdrawalNeedsTheCodeAndLowersTheBalance) {
    signIn();
    long long before = balance();
    Json card = exchange([](Request& r) { r.bankListAndbindType("01"); });
    std::string cardIdx = card["data"]["resultBean"][0].value("cardIdx", "");
    Json refused = exchange([&](Request& r) { r.takeCash("1000", "123456", "999999", "0", "3445", cardIdx); });
    EXPECT_EQ(refused.value("respDesc", ""), "验证码错误");
    exchange([](Request& r) { r.getMobileMacWithAccount("13800138000", "01"); });
    Json done = exchange([&](Request& r) { r.takeCash("1000", "123456", "123456", "0", "3445", cardIdx); });
    EXPECT_EQ(done.value("respCode", ""), "0000") << done.dump();
    EXPECT_EQ(balance(), before - 1000);
}

TEST_F(SimulatorFlowsTest, AWithdrawalBooksTheFeeItsFormWasQuoted) {
    signIn();
    Json card = exchange([](Request& r) { r.bankListAndbindType("01"); });
    std::string cardIdx = card["data"]["resultBean"][0].value("cardIdx", "");
    // The form asks for a next-day withdrawal's fee ("1", "1") and sends cash type "1".
    Json quote = exchange([](Request& r) { r.getFeerateWithVersionStatus("1", "1", "20000"); });
    Json sameDay = exchange([](Request& r) { r.getFeerateWithVersionStatus("1", "0", "20000"); });
    EXPECT_EQ(sameDay["data"].value("counterFee", ""), "300");  // 0.5 % and 2 yuan
    exchange([](Request& r) { r.getMobileMacWithAccount("13800138000", "01"); });
    Json done = exchange([&](Request& r) { r.takeCash("20000", "123456", "123456", "1", "3446", cardIdx); });
    ASSERT_EQ(done.value("respCode", ""), "0000") << done.dump();
    auto booked =
        sim_.db().query("SELECT fee FROM records WHERE kind = ?1 AND amount = 20000", {sim::kRecordWithdrawal});
    ASSERT_TRUE(booked && booked->size() == 1);
    EXPECT_EQ(booked->front()[0].value_or(""), quote["data"].value("counterFee", "?"));
}

TEST_F(SimulatorFlowsTest, TheSeedIsVerifiedAndDatedByThePlatformClock) {
    signIn();
    Json profile = exchange([](Request& r) { r.userInfo(sim::SeedMerchant::kMobile); });
    EXPECT_EQ(app::UserInfo(profile["data"]["resultBean"]).authenFlag(), "3");  // verified, not under review
    // The clock starts 2027-01-01: the seeded records are of that day, the messages of the days before.
    auto records = sim_.db().query("SELECT DISTINCT date FROM records");
    ASSERT_TRUE(records && records->size() == 1);
    EXPECT_EQ(records->front()[0].value_or(""), "20270101");
    auto messages = sim_.db().query("SELECT send_time FROM messages ORDER BY msg_id");
    ASSERT_TRUE(messages && messages->size() == 3);
    std::vector<std::string> times;
    for (const auto& row : *messages) times.push_back(row[0].value_or(""));
    EXPECT_EQ(times, (std::vector<std::string>{"20261229090000", "20261230100000", "20261231073000"}));
}

}  // namespace
}  // namespace test
