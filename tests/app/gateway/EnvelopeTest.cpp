// The request envelope: exact text, the phone rules, the serial format, and the signature
// as the platform checks it.
#include <gtest/gtest.h>

#include "app/gateway/Utils.h"
#include "app/gateway/XML.h"
#include "sim/platform/Envelope.h"
#include "tests/app/gateway/FixedFacts.h"

namespace {

// Checks that app::XML::envelope turns a request dictionary and a set of facts into the exact
// request text, and that app::signedEnvelope signs it the way the simulator's sim::verifySignature
// checks it. In the envelope, "application" (with ".Req" appended) and "token" become root
// attributes in dictionary order, after the facts. The remaining entries become elements after
// transLogNo, transDate, transTime and sign. The unsigned text carries the signing key inside
// sign. The 32-character key below is shared by every test here.
const std::string kKey = "0123456789abcdefghijklmnopqrstuv";

// Each call builds a fresh copy, so a test can change one field without touching the facts of the
// next case.
app::EnvelopeFacts facts() { return gatewaytest::fixedFacts(kKey); }

TEST(Envelope, ExactText) {
    app::RequestDict dict{{"application", "UserLogin"},
                          {"token", "0000"},
                          {"mobileNo", "13800000000"},
                          {"note", "a+b c<&>\"中"},
                          {"empty", ""}};
    // Inside element text, "<", "&" and ">" become entities, while the double quote, "+", the
    // space and non-ASCII text pass unchanged. An empty value still gets its opening and closing
    // tags. The phone attribute takes the typed mobileNo because these facts hold no session
    // number.
    EXPECT_EQ(app::XML::envelope(dict, facts()),
              "<Rolvo appUser=\"zolwex\" version=\"2.0.6\" osType=\"iOS8.0\" "
              "mobileSerialNum=\"6F9619FF-8B86-4011-B42D-00C04FC964FF\" userIP=\"10.0.0.2\" clientType=\"01\" "
              "phone=\"13800000000\" application=\"UserLogin.Req\" token=\"0000\">"
              "<transLogNo>000042</transLogNo><transDate>20270101</transDate><transTime>080000</transTime>"
              "<sign>" +
                  kKey +
                  "</sign><mobileNo>13800000000</mobileNo><note>a+b c&lt;&amp;&gt;\"中</note>"
                  "<empty></empty></Rolvo>");
}

TEST(Envelope, TokenBeforeApplicationFollowsTheDictionary) {
    app::RequestDict dict{{"token", "T"}, {"application", "X"}};
    auto text = app::XML::envelope(dict, facts());
    // Attributes follow the dictionary's insertion order rather than a fixed one. Phone is empty
    // because there is neither a mobileNo nor a session number.
    EXPECT_NE(text.find("phone=\"\" token=\"T\" application=\"X.Req\">"), std::string::npos) << text;
}

TEST(Envelope, PhoneRules) {
    struct Case {
        std::optional<std::string> session;
        std::optional<std::string> typed;
        const char* phone;
    } cases[] = {
        {std::nullopt, "13800000000", "13800000000"},   // before sign-in: the typed number
        {std::nullopt, std::nullopt, ""},               // nothing typed, no session
        {"13900000000", "13800000000", "13900000000"},  // the session wins
        {"", "13800000000", ""},                        // a session holding empty text still wins
    };
    // A session number takes precedence whenever it holds a value, even an empty one. The typed
    // mobileNo is used only when the session holds nothing.
    for (const auto& c : cases) {
        app::RequestDict dict{{"application", "Op"}, {"token", "0000"}};
        if (c.typed) dict.set("mobileNo", *c.typed);
        auto f = facts();
        f.sessionMobileNo = c.session;
        auto text = app::XML::envelope(dict, f);
        EXPECT_NE(text.find(std::string("phone=\"") + c.phone + "\""), std::string::npos) << text;
    }
}

TEST(Envelope, SerialIsSixDigits) {
    // The serial is zero-padded to six digits: 7 becomes "000007", and 999999 fills the width
    // exactly.
    for (auto [serial, text] : {std::pair{0L, "000000"}, {7L, "000007"}, {999999L, "999999"}}) {
        auto f = facts();
        f.serial = serial;
        auto xml = app::XML::envelope({{"application", "Op"}, {"token", "0000"}}, f);
        EXPECT_NE(xml.find(std::string("<transLogNo>") + text + "</transLogNo>"), std::string::npos);
    }
}

TEST(Envelope, SignatureCoversTheEncodedFormWithTheKeyInPlace) {
    app::RequestDict dict{{"application", "Op"}, {"token", "0000"}, {"v", "a+b c"}};
    auto envelope = app::XML::envelope(dict, facts());
    // The digest is taken over the URL-encoded envelope while the raw key still sits inside sign,
    // so the key is part of what is hashed.
    auto encoded = app::Utils::urlEncode(envelope);
    EXPECT_NE(encoded.find("%3Cv%3Ea%2Bb+c%3C%2Fv%3E"), std::string::npos);  // "+" as %2B, space as "+"
    std::string digest = app::Utils::md5WithString(encoded);
    auto body = app::signedEnvelope(envelope, kKey);
    EXPECT_EQ(body.find(kKey), std::string::npos);  // the key travels nowhere
    // The body is that same encoded form, with the digest standing where the key was.
    EXPECT_NE(body.find("%3Csign%3E" + digest + "%3C%2Fsign%3E"), std::string::npos);
}

TEST(Envelope, PlatformAcceptsWhatTheClientSignsAndRejectsOneByteChanged) {
    // These values exercise the form encoding with "+", "&", "=", "%", spaces, quotes and
    // non-ASCII text. The last case puts the key in an ordinary value, and verification must still
    // succeed.
    const app::RequestDict dicts[] = {
        {{"application", "UserAgreement"}, {"token", "0000"}},
        {{"application", "UserLogin"}, {"token", "0000"}, {"mobileNo", "13800000000"}, {"x", "a+b c&d=e%f"}},
        {{"application", "MsgList"}, {"token", "tok"}, {"desc", "中文 测试<>\"'"}},
        {{"application", "Op"}, {"token", "0000"}, {"echo", kKey}},  // the key inside a value too
    };
    for (const auto& dict : dicts) {
        auto body = app::signedEnvelope(app::XML::envelope(dict, facts()), kKey);
        EXPECT_TRUE(sim::verifySignature(body, kKey)) << body;
        // A key differing from kKey only in its first character must be rejected.
        EXPECT_FALSE(sim::verifySignature(body, "1123456789abcdefghijklmnopqrstuv"));
        // The first, middle and last byte are each changed in turn, to 'A' or to 'B' if already
        // 'A', and every single change must break the signature.
        for (std::size_t at : {std::size_t(0), body.size() / 2, body.size() - 1}) {
            std::string changed = body;
            changed[at] = changed[at] == 'A' ? 'B' : 'A';
            EXPECT_FALSE(sim::verifySignature(changed, kKey)) << "byte " << at;
        }
        std::string error;
        // Beyond the signature, the platform side must be able to undo the form encoding and parse
        // the result as an envelope.
        auto decoded = sim::formDecode(body);
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(sim::parseEnvelope(*decoded, error)) << error;
    }
}

}  // namespace
