// Password, card-PIN and quick-pay blocks as the simulator decrypts them, for every builder
// that sends one; random padding; refusal of blocks too long to encrypt.
#include "app/data/UserBaseData.h"
#include "app/util/Marovell.h"
#include "platform/log/Capture.h"
#include "tests/sim/LoopbackPlatform.h"

namespace test {
namespace {

using app::Request;
using Which = sim::SimKeys::Which;

// Fixture on the loopback platform whose one addition is decrypting an element of the last
// request, so each test can compare plaintext blocks instead of ciphertext that differs on every
// send.
class CredentialBlocksTest : public LoopbackPlatform {
  protected:
    // Reads the named element from the most recent exchange and passes it to the simulator's key
    // of the chosen kind. An empty optional compares unequal to any expected block, so a failed
    // decryption fails the comparison.
    std::optional<std::string> decrypt(Which which, const std::string& element) {
        return sim_.keys().decrypt(which, lastExchange().request->value(element));
    }
};

// Builds the expected password plaintext: eight '0' characters, the secret's length in decimal,
// the secret, the fixture's stamp, then the account. Example: "abc123" for "13800138000" gives
// "00000000" + "06" + "abc123" + kStamp + "13800138000".
std::string password(const std::string& secret, const std::string& account) {
    // Eight bytes hold the four-digit length form and its terminating null.
    char length[8];
    // Lengths below 100 take two digits and longer ones four: 6 prints "06", 120 prints "0120".
    std::snprintf(length, sizeof length, secret.size() < 100 ? "%02zu" : "%04zu", secret.size());
    return "00000000" + std::string(length) + secret + LoopbackPlatform::kStamp + account;
}

// Builds the expected PIN plaintext: eight 'F' characters, a 16-character account field, the
// secret, then the stamp. The cases below pass the order id cut or padded to 16 characters, as the
// builders are expected to do.
std::string pin(const std::string& secret, const std::string& account16) {
    return "FFFFFFFF" + account16 + secret + LoopbackPlatform::kStamp;
}

TEST_F(CredentialBlocksTest, BlocksDecryptToTheirLayoutsWithTheNamedAccounts) {
    // The withdrawal case names no account, yet its expected block ends in 13800138000, the
    // account of the session signed in here.
    signIn();
    // One builder per case, the key that must decrypt its element, the element's name and the
    // exact plaintext expected.
    struct Case {
        const char* name;
        std::function<void(Request&)> send;
        Which key;
        const char* element;
        std::string block;
    } cases[] = {
        {"sign-in", [](Request& r) { r.userLoginWithAccount("13800138000", "abc123"); }, Which::kPassword, "password",
         password("abc123", "13800138000")},
        {"registration", [](Request& r) { r.userSignWithAccount("13900139000", "0123456789", "1"); }, Which::kPassword,
         "password", password("0123456789", "13900139000")},
        {"recovery", [](Request& r) { r.backPasswordWithMobileNo("13700137000", "newpw1", "1", "2", "3"); },
         Which::kPassword, "newPassword", password("newpw1", "13700137000")},
        {"change, old", [](Request& r) { r.changePasswordWithMobileNo("13800138000", "newpw1", "oldpw1", "1"); },
         Which::kPassword, "password", password("oldpw1", "13800138000")},
        {"change, new", [](Request& r) { r.changePasswordWithMobileNo("13800138000", "newpw1", "oldpw1", "1"); },
         Which::kPassword, "newPassword", password("newpw1", "13800138000")},
        {"balance",
         [](Request& r) {
             // A 16-character order id is used unchanged as the PIN block's account field.
             r.checkMyCardBalance({.cardInfo = "FF00", .cardPassword = "123456", .orderId = "0000000000000000"});
         },
         Which::kPin, "cardPassword", pin("123456", "0000000000000000")},
        {"card pay, 20-character order",
         [](Request& r) {
             // A 20-character order id keeps only its last 16 characters: "20150612123456789012"
             // becomes "0612123456789012".
             r.cardPay({.cardInfo = "FF00",
                        .cardPassword = "654321",
                        .merchantId = "M",
                        .productId = "P",
                        .orderId = "20150612123456789012",
                        .encodeType = "b",
                        .orderAmt = "1",
                        .payType = "1"});
         },
         Which::kPin, "cardPassword", pin("654321", "0612123456789012")},
        {"mall pay, 12-character order",
         [](Request& r) {
             // A 12-character order id is padded on the left with zeros to 16: "123456789012"
             // becomes "0000123456789012".
             r.mallCardPay({.cardInfo = "FF00",
                            .cardPassword = "111111",
                            .merchantId = "M",
                            .productId = "P",
                            .orderId = "123456789012",
                            .encodeType = "b",
                            .orderAmt = "1",
                            .payType = "1"});
         },
         Which::kPin, "cardPassword", pin("111111", "0000123456789012")},
        {"account pay",
         [](Request& r) {
             // For account payment the password block ends with the order id, not the mobile
             // number.
             r.acctPay({.mobileNo = "13800138000",
                        .password = "123456",
                        .mobileMac = "1",
                        .acctType = "00",
                        .merchantId = "M",
                        .productId = "P",
                        .orderId = "2027010112",
                        .orderAmt = "1",
                        .payType = "2"});
         },
         Which::kPassword, "password", password("123456", "2027010112")},
        {"withdrawal", [](Request& r) { r.takeCash("100", "123456", "1", "0", "3445", "1"); }, Which::kPassword,
         "password", password("123456", "13800138000")},
        {"quick pay",
         [](Request& r) {
             // The quick-pay block joins fields with '&': a fixed prefix, the name in an encoded
             // form, ID card, card number, two empty fields where no vaild or cvv2 is given, then
             // the phone.
             r.applyForQuickPay({.name = "张三",
                                 .IDCard = "110101199003070011",
                                 .cardNo = "6222020200112233445",
                                 .phone = "13800138000",
                                 .orderId = "O1",
                                 .orderAmt = "1",
                                 .productId = "P",
                                 .merchantId = "M"});
         },
         Which::kQuickPay, "payInfo", "00000000&E5BCA0E4B889&110101199003070011&6222020200112233445&&&13800138000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exchange(c.send);
        std::string hex = lastExchange().request->value(c.element);
        // Every encrypted element is 256 hexadecimal characters, that is 128 bytes of ciphertext,
        // whatever the plaintext length.
        EXPECT_EQ(hex.size(), 256u);
        // Only uppercase hex digits are accepted, so lowercase output would fail this check.
        EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        EXPECT_EQ(decrypt(c.key, c.element), c.block);
    }
}

TEST_F(CredentialBlocksTest, EncodedPasswordsPassUnchangedExceptForAccountPayment) {
    signIn();
    // 256 'A' characters are 256 hex digits, so sign-in and withdrawal take them as a block made
    // before and send them unchanged.
    std::string encoded(256, 'A');
    exchange([&](Request& r) { r.userLoginWithAccount("13800138000", encoded); });
    EXPECT_EQ(lastExchange().request->value("password"), encoded);
    exchange([&](Request& r) { r.takeCash("100", encoded, "1", "0", "3445", "1"); });
    EXPECT_EQ(lastExchange().request->value("password"), encoded);

    // Account payment always encodes; a 256-character text makes a block too long to encrypt.
    std::size_t sent = sim_.exchangeCount();
    Json reply = exchange([&](Request& r) {
        r.acctPay({.mobileNo = "13800138000",
                   .password = encoded,
                   .mobileMac = "1",
                   .acctType = "00",
                   .merchantId = "M",
                   .productId = "P",
                   .orderId = "O",
                   .orderAmt = "1",
                   .payType = "2"});
    });
    // The refusal is an application-made reply with the refused code and the too-long message, not
    // a reply from the simulator.
    EXPECT_EQ(reply, (Json{{"respCode", Request::kRefusedCode}, {"respDesc", app::Marovell::kTooLongMessage}}));
    // The refusal is still recorded under the account-pay request type, so screens waiting on that
    // type receive it.
    EXPECT_EQ(recorder_->replies.back().second, app::RequestType::kMezraAcctPay);
    EXPECT_EQ(sim_.exchangeCount(), sent);
}

TEST_F(CredentialBlocksTest, APasswordOf256BytesButFewerCharactersIsNeverSentInClear) {
    signIn();
    std::string typed;
    // Each of these characters takes three bytes in UTF-8, so 85 of them plus one ASCII letter
    // make 255 + 1 = 256 bytes.
    for (int i = 0; i < 85; ++i) typed += "中";
    typed += "a";
    ASSERT_EQ(typed.size(), 256u);  // 86 characters: encoded, and too long to encrypt
    struct Case {
        const char* name;
        std::function<void(Request&)> send;
    } cases[] = {
        {"sign-in", [&](Request& r) { r.userLoginWithAccount("13800138000", typed); }},
        {"cash withdrawal", [&](Request& r) { r.takeCash("100", typed, "1", "0", "3445", "1"); }},
    };
    for (const auto& c : cases) {
        // Counted per case, so each builder must refuse without sending on its own.
        std::size_t sent = sim_.exchangeCount();
        Json reply = exchange(c.send);
        EXPECT_EQ(reply, (Json{{"respCode", Request::kRefusedCode}, {"respDesc", app::Marovell::kTooLongMessage}}))
            << c.name;
        EXPECT_EQ(sim_.exchangeCount(), sent) << c.name;
    }
}

// Only 256 hexadecimal digits pass as a block made before; any other text of 256 characters is
// encoded, which refuses it as too long, and nothing is sent.
TEST_F(CredentialBlocksTest, A256CharacterPasswordThatIsNoBlockIsNeverSentInClear) {
    signIn();
    // Each text has 256 characters but is not 256 hex digits: all 'x', 255 'A' ending in 'G', and
    // 255 '1' ending in a space. The last two differ from a valid block only in their final
    // character.
    for (const std::string& typed : {std::string(256, 'x'), std::string(255, 'A') + "G", std::string(255, '1') + " "}) {
        // The trace shows the last six characters, where the three texts differ.
        SCOPED_TRACE(typed.substr(250));
        // Both builders that pass a ready-made block unchanged are tried with each text.
        for (auto send : std::initializer_list<std::function<void(Request&)>>{
                 [&](Request& r) { r.userLoginWithAccount("13800138000", typed); },
                 [&](Request& r) { r.takeCash("100", typed, "1", "0", "3445", "1"); }}) {
            std::size_t sent = sim_.exchangeCount();
            Json reply = exchange(send);
            EXPECT_EQ(reply, (Json{{"respCode", Request::kRefusedCode}, {"respDesc", app::Marovell::kTooLongMessage}}));
            EXPECT_EQ(sim_.exchangeCount(), sent);
        }
    }
}

// Random padding makes each encryption of the same PIN differ, while both still decrypt to the
// same block.
TEST_F(CredentialBlocksTest, TwoEncryptionsOfOnePinDiffer) {
    signIn();
    auto pay = [](Request& r) {
        r.cardPay({.cardInfo = "FF00",
                   .cardPassword = "123456",
                   .merchantId = "M",
                   .productId = "P",
                   .orderId = "2027010100000001",
                   .encodeType = "b",
                   .orderAmt = "1",
                   .payType = "1"});
    };
    exchange(pay);
    std::string first = lastExchange().request->value("cardPassword");
    exchange(pay);
    std::string second = lastExchange().request->value("cardPassword");
    EXPECT_NE(first, second);
    // Equal decryptions show that only the padding differs, not the account field or the PIN.
    EXPECT_EQ(sim_.keys().decrypt(Which::kPin, first), sim_.keys().decrypt(Which::kPin, second));
}

TEST_F(CredentialBlocksTest, AnOverlongQuickPayNameIsRefusedAndNothingIsSent) {
    signIn();
    std::size_t sent = sim_.exchangeCount();
    Json reply = exchange([](Request& r) {
        // The name is nine characters, 27 bytes in UTF-8; with vaild and cvv2 also present, the
        // quick-pay block is too long to encrypt.
        r.applyForQuickPay({.name = "欧阳张三李四王五赵",
                            .IDCard = "110101199003070011",
                            .cardNo = "6222020200112233445",
                            .vaild = "2512",
                            .cvv2 = "123",
                            .phone = "13800138000",
                            .orderId = "O1",
                            .orderAmt = "1",
                            .productId = "P",
                            .merchantId = "M"});
    });
    // value() falls back to an empty string when a key is missing, so a reply without the field
    // fails the comparison instead of throwing.
    EXPECT_EQ(reply.value("respCode", ""), Request::kRefusedCode);
    EXPECT_EQ(reply.value("respDesc", ""), app::Marovell::kTooLongMessage);
    EXPECT_EQ(recorder_->replies.back().second, app::RequestType::kQuickBankCardApply);
    EXPECT_EQ(sim_.exchangeCount(), sent);
}

TEST_F(CredentialBlocksTest, LogsCarryNoTokenPasswordBlockOrCardNumber) {
    // The capture starts before sign-in, so log lines written while signing in are searched too.
    platform::log::Capture log;
    signIn();
    // The token must be present after signIn; it is read to check that it never reaches the log.
    std::string token = *app::UserBaseData::current()->token();
    exchange([](Request& r) {
        r.cardPay({.cardInfo = "FF00",
                   .cardPassword = "123456",
                   .merchantId = "M",
                   .productId = "P",
                   .orderId = "2027010100000001",
                   .encodeType = "b",
                   .orderAmt = "1",
                   .payType = "1"});
    });
    std::string block = lastExchange().request->value("cardPassword");
    exchange([](Request& r) { r.checkBankCardInfo("6222020200112233445"); });
    exchange([](Request& r) { r.userLoginWithAccount("13800138000", "s3cretpw"); });
    std::string passwordBlock = lastExchange().request->value("password");
    // Requiring some log output keeps the absence checks below from passing on an empty log.
    ASSERT_FALSE(log.lines().empty());
    // Both the plain secrets and their encrypted blocks are searched for, so neither form may
    // appear in any captured line.
    for (const std::string& secret :
         {token, block, passwordBlock, std::string("6222020200112233445"), std::string("s3cretpw")})
        EXPECT_FALSE(log.contains(secret)) << secret;
}

}  // namespace
}  // namespace test
