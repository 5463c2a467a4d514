// The EMV (1C) commands: codes, bodies built from packages, the builders' failures and the
// answers read back into packages.
#include <gtest/gtest.h>

#include "sdk/mx/emv/EmvCommands.h"
#include "sdk/mx/model/NVCommandSerializer.h"
#include "tests/sdk/mx/HexBytes.h"
#include "tests/sdk/mx/PayloadHelpers.h"

using namespace mx;
using mx::test::answer;
using mx::test::body;
using mx::test::hexBytes;

namespace {

// The two-byte command code that the codec's description gives the command, such as 1C 02.
Bytes code(const NVDeviceCommand& c) { return mx::test::payloadCodec().cmdDescription(c)->cmdCode(); }

// Puts a hex prefix, here the BCD length of the TLV, in front of an answer's bytes.
Bytes withPrefix(const char* prefixHex, const Bytes& tail) {
    Bytes out = hexBytes(prefixHex);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

}  // namespace

TEST(EmvCommands, ParameterDownloads) {
    const Bytes rid = hexBytes("A0 00 00 03 33");
    // Operate code 01 and a zero BCD length: remove-all sends no package.
    EXPECT_EQ(body(*NVCmdAIDSetting::removeAllCmd()), hexBytes("01 00 00"));
    EXPECT_EQ(code(*NVCmdAIDSetting::removeAllCmd()), hexBytes("1C 02"));

    auto del = NVCmdCAPublicKeySetting::delAPublicKeyCmd(rid, 5);
    ASSERT_TRUE(del.ok());
    EXPECT_EQ(code(*del.value()), hexBytes("1C 01"));
    // Operate code 03, then the BCD length 00 20 for the 20 TLV bytes: RID, index 05, and DF06 and
    // DF07 at their default 00.
    EXPECT_EQ(body(*del.value()), hexBytes("03 | 00 20 | 9F 06 05 A0 00 00 03 33 9F 22 01 05 DF 06 01 00 DF 07 01 00"));

    // Each builder packs a package of its own: the index of the delete does not travel with the
    // clear that follows for another RID.
    auto clear = NVCmdCAPublicKeySetting::removeAllCmd(hexBytes("A0 00 00 00 04"));
    // Index 00 here shows that the 05 from the delete above did not carry over.
    ASSERT_TRUE(clear.ok());
    EXPECT_EQ(body(*clear.value()),
              hexBytes("01 | 00 20 | 9F 06 05 A0 00 00 00 04 9F 22 01 00 DF 06 01 00 DF 07 01 00"));

    // Built without a RID; addAPublicKeyCmd writes the RID into the key it is given.
    NVCAPublicKey key(9, 1, 1, hexBytes("B1 B2"), hexBytes("03"), std::nullopt, std::optional<std::string>());
    auto add = NVCmdCAPublicKeySetting::addAPublicKeyCmd(rid, key);
    ASSERT_TRUE(add.ok());
    EXPECT_EQ(key.rid, rid);  // the given key carries the RID afterwards
    EXPECT_EQ(add.value()->operateCode, kEmvParamsAdd);
    // Raw TLV data goes out as given, after operate code 02 and its BCD length 00 04.
    EXPECT_EQ(body(*NVCmdCAPublicKeySetting::addAPublicKeyCmdData(hexBytes("9F 22 01 09"))),
              hexBytes("02 00 04 9F 22 01 09"));

    auto removeAid = NVCmdAIDSetting::removeAIDCmd(hexBytes("A0 00 00 03 33 01 01"));
    ASSERT_TRUE(removeAid.ok());
    EXPECT_EQ(removeAid.value()->operateCode, kEmvParamsDelete);

    // A package that breaks a length rule gives no command.
    NVAIDConfig shortAid;
    // Four bytes, one short of the five that 9F06 requires, so the builder fails with -106.
    shortAid.aid = hexBytes("A0 00 00 03");
    auto refused = NVCmdAIDSetting::addAIDCmd(shortAid);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error()->code(), -106);
    NVTerminalConfig terminal;
    terminal.terminalIdentification = "1234567";
    // 9F1E is fixed at eight characters, so seven are refused and eight are accepted.
    EXPECT_FALSE(NVCmdTerminalConfigSetting::initWithConfig(terminal).ok());
    terminal.terminalIdentification = "12345678";
    auto set = NVCmdTerminalConfigSetting::initWithConfig(terminal);
    ASSERT_TRUE(set.ok());
    EXPECT_EQ(code(*set.value()), hexBytes("1C 03"));
    // Both terminal commands share code 1C 03; raw parameters go out with their BCD length.
    EXPECT_EQ(code(NVCmdSetTerminalParams(hexBytes("9F 35 01 22"))), hexBytes("1C 03"));
    EXPECT_EQ(body(NVCmdSetTerminalParams(hexBytes("9F 35 01 22"))), hexBytes("00 04 9F 35 01 22"));
}

TEST(EmvCommands, TransactionSteps) {
    // A true state is sent as 00, a false one as 01.
    EXPECT_EQ(body(NVCmdEmvProcessEnd::initWithState(true)), hexBytes("00"));
    EXPECT_EQ(body(NVCmdEmvProcessEnd::initWithState(false)), hexBytes("01"));
    EXPECT_EQ(code(NVCmdEmvProcessEnd()), hexBytes("1C 07"));
    // The tag list is sent as given, after its BCD length of five bytes.
    EXPECT_EQ(body(NVCmdGetTransData(hexBytes("5A 9F 26 DF 75"))), hexBytes("00 05 5A 9F 26 DF 75"));

    NVEmvTransContext context;
    context.amountAuthorisedNumeric = "1000";
    auto start = NVCmdExecuteStandardProcess::initWithContext(context);
    ASSERT_TRUE(start.ok());
    EXPECT_EQ(code(*start.value()), hexBytes("1C 05"));
    // 36 bytes: the BCD length (2), the 9F02 amount entry (3 + 6), the 9C entry (3) and five
    // four-byte DF entries.
    EXPECT_EQ(body(*start.value()).size(), 2u + 9 + 3 + 5 * 4);

    NVQpbocInputInfo input;
    input.amountAuthorisedNumeric = "1234";
    input.transactionType = 9;
    input.innerTransactionType = 9;
    auto qpboc = NVCmdQPBOCProcess::initWithInputInfo(input);
    ASSERT_TRUE(qpboc.ok());
    // Sixteen bytes: amount 1234 as right-aligned BCD in 9F02, transaction type 09 in 9C, and the
    // inner type 09 in DF7C.
    EXPECT_EQ(body(*qpboc.value()), hexBytes("00 16 9F 02 06 00 00 00 00 12 34 9C 01 09 DF 7C 01 09"));

    // Issuer scripts past the 1,024 bytes of the field: the command is refused at packing
    // (pack error -103) rather than sent with an empty field.
    NVSecondIssuanceRequest request;
    request.authorisationResponseCode = "00";
    request.issuerScriptTemplate1 = Bytes(1100, 0x9F);
    auto second = NVCmdSecondaryAuthorization::initWithRequest(request);
    ASSERT_TRUE(second.ok());
    // The builder succeeds; only packing fails, and its error text names 1C06.
    EXPECT_NE(mx::test::packError(*second.value()).find("1C06"), std::string::npos);
    request.issuerScriptTemplate1 = hexBytes("86 02 11 22");
    second = NVCmdSecondaryAuthorization::initWithRequest(request);
    // Ten bytes: the response code "00" goes as ASCII 30 30 under 8A, and the script goes inside
    // 71.
    EXPECT_EQ(body(*second.value()), hexBytes("00 10 8A 02 30 30 71 04 86 02 11 22"));
}

TEST(EmvCommands, AnswersReadIntoPackages) {
    // 5A card number 6222, execute result 3 in DF75, sequence number 01 in 5F34 and balance 1000
    // in 9F79; the 21 bytes take the BCD length 00 21.
    const Bytes tlv = hexBytes("5A 02 62 22 | DF 75 01 03 | 5F 34 01 01 | 9F 79 06 00 00 00 00 10 00");
    NVCmdExecuteStandardProcess start;
    auto executed = answer<NVCmdExecuteStandardProcessResponse>(start, withPrefix("00 21", tlv));
    ASSERT_TRUE(executed);
    EXPECT_EQ(executed->transInfo().executeRslt, 3);
    NVEmvTransInfo kept;
    kept.amountAuthorisedNumeric = "1000";
    // Fills the given record from the answer; the amount, missing from the answer, keeps its
    // earlier value.
    executed->transInfoWithContent(kept);
    EXPECT_EQ(kept.cardSequenceNumber, "1");
    EXPECT_EQ(kept.amountAuthorisedNumeric, "1000");

    NVCmdGetTransData get;
    auto data = answer<NVCmdGetTransDataResponse>(get, withPrefix("00 21", tlv));
    ASSERT_TRUE(data);
    // The one balance tag 9F79 fills both the card's balance and the transaction's funds.
    EXPECT_EQ(data->cardInfo().cardBalance, "1000");
    EXPECT_EQ(data->cardInfo().cardNo, "6222");
    EXPECT_EQ(data->transInfo().pbocCardFunds, "1000");

    auto second = answer<NVCmdSecondaryAuthorizationResponse>(NVCmdSecondaryAuthorization(),
                                                              withPrefix("00 04", hexBytes("DF 75 01 01")));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->secondIssuanceRslt().executeRslt, 1);
    // An empty answer still gives a response.
    auto ended = answer<NVCmdProcessEndResponse>(NVCmdEmvProcessEnd(), Bytes{});
    EXPECT_TRUE(ended);
}
