// The tag dictionary, the packager and the EMV packages: value forms, length rules, the order of
// bound tags, extra entries, and the texts a package gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/text/DateFormat.h"
#include "sdk/mx/emv/EmvParameterPackages.h"
#include "sdk/mx/emv/EmvTransactionPackages.h"
#include "sdk/mx/emv/NVEmvCardInfo.h"
#include "sdk/mx/emv/NVEmvTagDictionary.h"
#include "sdk/mx/emv/NVEmvTransInfo.h"
#include "sdk/mx/emv/NVSimpleEmvPackager.h"
#include "sdk/mx/emv/NVTLVPackageUtils.h"
#include "sdk/mx/emv/QpbocPackages.h"
#include "sdk/mx/model/NVExceptionError.h"
#include "sdk/mx/model/NVExceptionErrorStack.h"
#include "tests/sdk/mx/HexBytes.h"

using namespace mx;
using mx::test::hexBytes;

namespace {

// The one shared packager that every test here uses.
const NVSimpleEmvPackager& packager = NVSimpleEmvPackager::sharedPackager();

// The packed entries as a set of "TAG LEN VALUE" hex texts (order left out).
std::multiset<Bytes> entries(const Bytes& packed) {
    // Unpacks into a TLV list (a null result means no error) and repacks each entry, so order is
    // ignored but duplicates still count.
    NVSimpleTLVPackage list;
    EXPECT_EQ(list.unpackWithBuff(packed), nullptr);
    std::multiset<Bytes> out;
    for (const auto& msg : list.elements()) out.insert(msg.pack());
    return out;
}

// Builds the same kind of multiset from hex literals, for comparison.
std::multiset<Bytes> entries(std::initializer_list<const char*> hex) {
    std::multiset<Bytes> out;
    for (const char* h : hex) out.insert(hexBytes(h));
    return out;
}

// Gives empty bytes on failure, after the failed expectation has printed the error's domain.
Bytes packed(const NVAbstractEmvPackage& package) {
    auto r = packager.pack(package);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error()->domain());
    return r.ok() ? r.value() : Bytes{};
}

// The reason of the pack error (code -106), checked to be on the error stack too.
std::string packFailure(const NVAbstractEmvPackage& package) {
    // Clears the stack first, so the check below sees only this pack's push, and clears it again
    // afterwards so later checks start empty.
    auto& stack = NVExceptionErrorStack::sharedInstance();
    stack.clearAll();
    auto r = packager.pack(package);
    EXPECT_FALSE(r.ok());
    if (r.ok()) return "";
    EXPECT_EQ(r.error()->code(), -106);
    EXPECT_TRUE(isKindOf<NVDeviceRTError>(r.error()));
    EXPECT_FALSE(stack.errors().empty());
    stack.clearAll();
    return std::dynamic_pointer_cast<const NVExceptionError>(r.error())->reason();
}

std::string lastPushed() {
    // An empty text when the stack is empty or its last entry is not an NVExceptionError.
    auto e = std::dynamic_pointer_cast<const NVExceptionError>(NVExceptionErrorStack::sharedInstance().lastError());
    return e ? e->reason() : "";
}

}  // namespace

TEST(EmvDictionary, RowsAndLaterWins) {
    const auto& d = NVEmvTagDictionary::shared();
    // 93 rows hold 90 distinct tags, so three tags repeat, and rowOf gives the later row; rows
    // count from 1, so DF78 sits in the last row, 93.
    EXPECT_EQ(d.entries().size(), 93u);
    EXPECT_EQ(d.tagMap().size(), 90u);
    EXPECT_EQ(d.rowOf(0xDF01), 43u);
    EXPECT_EQ(d.rowOf(0x9F35), 78u);
    EXPECT_EQ(d.rowOf(0x9F1E), 79u);
    EXPECT_EQ(d.rowOf(0x9F02), 56u);
    EXPECT_EQ(d.rowOf(0xDF78), 93u);
    EXPECT_EQ(d.find(0x9F99), nullptr);

    // Class comes from the top two bits and type from the 0x20 bit: 0x71 gives class 1,
    // constructed; 0x9F gives class 2, primitive.
    const NVEmvTag* script = d.find(0x71);  // 0111 0001: application class, constructed
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->tagClass(), 1);
    EXPECT_EQ(script->tagType(), 1);
    const NVEmvTag* amount = d.find(0x9F02);  // 1001 1111: context-specific, primitive
    EXPECT_EQ(amount->tagClass(), 2);
    EXPECT_EQ(amount->tagType(), 0);
    EXPECT_TRUE(amount->isModelFixedLen());
    EXPECT_EQ(amount->fixedLen(), 6);
    EXPECT_EQ(amount->tagValueType(), NVEmvTag::kNumeric);
    const NVEmvTag* aid = d.find(0x9F06);
    EXPECT_TRUE(aid->isModelScopeLen());
    EXPECT_EQ(aid->minLen(), 5);
    EXPECT_EQ(aid->maxLen(), 16);
    // The packager's mapping covers the same 90 tags.
    EXPECT_EQ(packager.supportTagMapping().size(), 90u);
}

// Number and text members in each value form, packed one at a time.
TEST(EmvPackager, ValueForms) {
    NVAIDConfig aid;
    struct Case {
        std::int32_t value;
        const char* packed;
    } percentages[] = {{5, "DF 16 01 5F"}, {50, "DF 16 01 50"}, {0, "DF 16 01 0F"}};
    for (const auto& c : percentages) {
        aid.maxTargetPercentageForBiasedRandomSelection = c.value;
        auto r = packager.pack(aid, {"maxTargetPercentageForBiasedRandomSelection"});
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.value(), hexBytes(c.packed)) << c.value;
    }
    // 300 minus 256 is 44, which is 0x2C; 31 becomes the BCD byte 31.
    aid.appSelectIndicator = 300;  // b: the low eight bits
    aid.transactionType = 31;      // n: decimal digits as BCD
    EXPECT_EQ(packager.pack(aid, {"appSelectIndicator", "transactionType"}).value(), hexBytes("DF 01 01 2C 9C 01 31"));

    NVEmvTransContext context;
    context.amountAuthorisedNumeric = " 1000 ";  // trimmed
    // Trimmed to 1000, then right-aligned BCD in six bytes.
    EXPECT_EQ(packager.pack(context, {"amountAuthorisedNumeric"}).value(), hexBytes("9F 02 06 00 00 00 00 10 00"));

    NVTerminalConfig terminal;
    terminal.merchantCategryCode = "5999";
    terminal.acquirerIdentifier = "12345678";
    terminal.transactionCurrencyCode = "156";
    terminal.interfaceDeviceSerialNumber = "12345678";
    // BCD for 5999, 12345678 (left-padded to six bytes) and 156; the serial number as ASCII 31 to
    // 38; unset 9F35, 9F39 and DF01 still appear with 00.
    EXPECT_EQ(entries(packed(terminal)),
              entries({"9F 15 02 59 99", "9F 01 06 00 00 12 34 56 78", "5F 2A 02 01 56",
                       "9F 1E 08 31 32 33 34 35 36 37 38", "9F 35 01 00", "9F 39 01 00", "DF 01 01 00"}));

    // A name the class does not bind is reported and skipped.
    NVExceptionErrorStack::sharedInstance().clearAll();
    // The unknown name is skipped and the rest still packs, while an error naming the class and
    // the field is pushed.
    EXPECT_EQ(packager.pack(terminal, {"nothing", "merchantCategryCode"}).value(), hexBytes("9F 15 02 59 99"));
    EXPECT_EQ(lastPushed(), "DeviceRTExceptiond:-106, get field value failed,when pack up NVTerminalConfig!nothing");
}

// A value that breaks its tag's rule fails the whole pack: no bytes, the error, the text pushed.
TEST(EmvPackager, LengthRulesFailThePack) {
    NVEmvTransContext context;
    context.amountAuthorisedNumeric = "1234567890123";  // 13 digits do not fit six bytes
    EXPECT_EQ(packFailure(context), "-106, fixed len not match!expected:6,but is:0");

    NVTerminalConfig terminal;
    terminal.merchantIdentifier = std::string(14, 'M');  // 9F16 holds exactly 15
    // Fourteen characters for a fixed fifteen fails the whole pack, not just that entry.
    EXPECT_EQ(packFailure(terminal), "-106, fixed len not match!expected:15,but is:14");

    NVAIDConfig aid;
    aid.aid = hexBytes("A0 00 00 03");  // 9F06 holds 5 to 16
    EXPECT_EQ(packFailure(aid), "-106, scope len not match!expected:[5,16],but is:4");

    NVCAPublicKey key;
    key.modulus = Bytes(249, 0x01);
    // One byte over the modulus limit of 248.
    EXPECT_EQ(packFailure(key), "-106, scope len not match!expected:[0,248],but is:249");
}

TEST(EmvPackager, UnpackingByValueForm) {
    auto& stack = NVExceptionErrorStack::sharedInstance();
    stack.clearAll();
    // 5A drops its trailing F pad to give 19 digits; 9F1E is read as ASCII; 01 gives "1"; BCD 25
    // 12 31 gives "251231"; and the balance loses its leading zeros to give "1000".
    auto card = packager.unpack<NVEmvCardInfo>(
        hexBytes("5A 0A 12 34 56 78 90 12 34 56 78 9F | 9F 1E 08 31 32 33 34 35 36 37 38 | 5F 34 01 01 | "
                 "5F 24 03 25 12 31 | 9F 79 06 00 00 00 00 10 00"));
    EXPECT_EQ(card.cardNo, "1234567890123456789");
    EXPECT_EQ(card.interface_device_serial_number, "12345678");
    EXPECT_EQ(card.card_sequence_number, "1");
    EXPECT_EQ(card.cardExpirationDate, "251231");
    EXPECT_EQ(card.cardBalance, "1000");
    EXPECT_TRUE(stack.errors().empty());

    // The date's leading zero is dropped ("50102"); 9C's BCD 31 becomes 31; DF75 and 9F27 are read
    // as binary, so 80 becomes 0x80.
    auto info = packager.unpack<NVEmvTransInfo>(hexBytes("9A 03 05 01 02 | 9C 01 31 | DF 75 01 03 | 9F 27 01 80"));
    EXPECT_EQ(info.transactionDate, "50102");
    EXPECT_EQ(info.transactionType, 31);
    EXPECT_EQ(info.executeRslt, 3);
    EXPECT_EQ(info.cryptogramInformationData, 0x80);

    // A binary value read into a number keeps all its bytes (00 7B is 123, not its first byte).
    auto qpboc = packager.unpack<NVQpbocOutput>(hexBytes("9F 36 02 00 7B | 9F 09 02 00 30 | 9C 01 00"));
    // 00 7B is 123 and 00 30 is 48.
    EXPECT_EQ(qpboc.appTransactionCounter, 123);
    EXPECT_EQ(qpboc.appVersionNumberTerminal, 48);
    EXPECT_EQ(qpboc.transactionType, 0);

    // Five bytes for the fixed six of 9F02: reported, the member left alone, the rest read.
    stack.clearAll();
    // 9F02 has five bytes for a fixed six, and 5F34 has four bytes for a range of 1 to 3: both
    // members stay unset and each records one reason, while 5A is still read.
    info = packager.unpack<NVEmvTransInfo>(hexBytes("9F 02 05 00 00 00 10 00 | 5F 34 04 00 00 00 01 | 5A 02 62 22"));
    EXPECT_EQ(info.amountAuthorisedNumeric, std::nullopt);
    EXPECT_EQ(info.cardSequenceNumber, std::nullopt);
    EXPECT_EQ(info.cardNo, "6222");
    std::vector<std::string> reasons;
    for (const auto& e : stack.errors())
        reasons.push_back(std::dynamic_pointer_cast<const NVExceptionError>(e)->reason());
    EXPECT_EQ(reasons,
              (std::vector<std::string>{"DeviceRTException:-106, fixed len not match!expected:6,but is:5",
                                        "DeviceRTExceptiond:-106, scope len not match!expected:[1,3],but is:4"}));
    stack.clearAll();

    // Unbound tags leave nothing behind; a package with existing values keeps those the answer lacks.
    NVEmvCardInfo kept;
    kept.cardBalance = "7";
    // 9F02 is not among the card record's tags and shows nowhere, while 5A does show; the balance
    // keeps 7 because the answer lacks 9F79.
    packager.unpack(hexBytes("9F 02 06 00 00 00 00 10 00 | 5A 02 62 22"), kept);
    EXPECT_EQ(kept.externalToString(), "5a:6222,");
    EXPECT_EQ(kept.cardBalance, "7");

    NVAbstractEmvPackage bare;
    // A bare package binds no tags, so even 5A is not kept.
    packager.unpack(hexBytes("5A 02 62 22"), bare);
    EXPECT_TRUE(bare.externalPackage().empty());
    EXPECT_EQ(bare.relativeTags(), std::nullopt);
}

TEST(EmvPackages, RelativeTagsAndStartingValues) {
    EXPECT_EQ(NVAbstractEmvPackage::relativeTagsWithEmvPackageClass<NVEmvCardInfo>(),
              (std::vector<std::int32_t>{0x5A, 0x9F1E, 0x5F34, 0x5F24, 0x9F79}));
    EXPECT_EQ(NVQpbocInputInfo().relativeTags(), (std::vector<std::int32_t>{0x9F02, 0x9C, 0xDF7C, 0xDF35}));
    // The transaction information binds 48 tags, listed below.
    EXPECT_EQ(NVEmvTransInfo().relativeTags()->size(), 48u);

    // An empty card record packs to nothing, while the other packages emit 00 entries for their
    // unset defaults.
    EXPECT_EQ(packed(NVEmvCardInfo()), Bytes{});
    EXPECT_EQ(entries(packed(NVCAPublicKey())), entries({"9F 22 01 00", "DF 06 01 00", "DF 07 01 00"}));
    EXPECT_EQ(entries(packed(NVTerminalConfig())), entries({"9F 35 01 00", "9F 39 01 00", "DF 01 01 00"}));

    NVAIDConfig aid;
    aid.aid = hexBytes("A0 00 00 03 33 01 01 01");
    // The AID package's defaults include 0F under DF16 and DF17.
    EXPECT_EQ(entries(packed(aid)), entries({"9F 06 08 A0 00 00 03 33 01 01 01", "DF 01 01 00", "DF 16 01 0F",
                                             "DF 17 01 0F", "DF 18 01 00", "DF 24 01 00", "DF 25 01 00", "9C 01 00"}));

    NVQpbocInputInfo input;
    input.amountAuthorisedNumeric = "100";
    EXPECT_EQ(entries(packed(input)), entries({"9F 02 06 00 00 00 00 01 00", "9C 01 00", "DF 7C 01 00"}));
}

TEST(EmvPackages, CaPublicKey) {
    auto day = platform::text::parseDate("20251231", "yyyyMMdd");
    ASSERT_TRUE(day);
    // The date is stored back as yyyyMMdd text and packs as BCD; packing follows the names' order,
    // expiration date before index.
    NVCAPublicKey key(4, 1, 1, Bytes(128, 0xB1), hexBytes("03"), Bytes(20, 0xC2), *day);
    EXPECT_EQ(key.expirationDate, "20251231");
    EXPECT_EQ(packager.pack(key, {"expirationDate", "index"}).value(), hexBytes("DF 05 04 20 25 12 31 9F 22 01 04"));
    EXPECT_EQ(key.rid, std::nullopt);
    // 128 modulus bytes give 1024 bits.
    EXPECT_EQ(key.description().rfind("CA Public Key:[KeySize: 1024-bit,Exponent:03,Modulus:B1B1", 0), 0u);
    EXPECT_EQ(key.description().substr(key.description().size() - 9), "C2C2C2C2]");
}

// The second-issuance request packs in its named order, whatever the declaration.
TEST(EmvPackages, TransactionPackages) {
    NVSecondIssuanceRequest request;
    request.issuerAuthenticationData = hexBytes("11 22");
    request.issuerScriptTemplate2 = hexBytes("72 00");
    request.issuerScriptTemplate1 = hexBytes("71 00");
    request.authorisationResponseCode = "00";
    // Members set in any order pack as 8A, 71, 72, 91; the response code "00" goes as ASCII 30 30.
    EXPECT_EQ(packed(request), hexBytes("8A 02 30 30 | 71 02 71 00 | 72 02 72 00 | 91 02 11 22"));

    NVEmvTransInfo info;
    // 0 when unset, 00 30 gives 48, and five bytes give -1.
    EXPECT_EQ(info.appVersionNumberTerminal(), 0);
    info.appVersionNumberTerminalData = hexBytes("00 30");
    EXPECT_EQ(info.appVersionNumberTerminal(), 48);
    info.appVersionNumberTerminalData = Bytes(5, 0x01);
    EXPECT_EQ(info.appVersionNumberTerminal(), -1);

    const Bytes block = Bytes(60, 0x5C);
    Bytes answer = hexBytes("DF 78 3C");
    answer.insert(answer.end(), block.begin(), block.end());
    // DF78 with length 0x3C takes all 60 bytes.
    EXPECT_EQ(packager.unpack<NVEmvTransInfo>(answer).encrypt_data, block);

    // The context of a forced-online contact transaction of 10.00 asking for every tag of the
    // transaction information: 117 TLV bytes, DF35 holding the 48 tags' 82 bytes.
    NVEmvTransContext context;
    context.amountAuthorisedNumeric = "1000";
    context.innerTransactionType = 1;
    context.pbocTransStep = 6;
    context.forceOnline = 1;
    Bytes tags;
    const auto infoTags = NVEmvTransInfo().relativeTags().value();
    for (std::int32_t t : infoTags) {
        // Gives one or two bytes per tag: the 14 one-byte tags and 34 two-byte tags make 82 bytes.
        Bytes b = NVTLVPackageUtils::tagBytes(t);
        tags.insert(tags.end(), b.begin(), b.end());
    }
    const Bytes expectedTags = hexBytes(
        "5A 9F1E 5F34 5F24 9F26 DF75 9F27 9F10 9F37 9F36 95 9A 9C 9F02 5F2A 82 9F1A 9F03 9F40 9F74 9F34 9F35 84 9F09 "
        "9F41 91 71 72 DF31 9F63 8A DF32 DF33 DF34 DF36 9F79 9F5D 9F33 DF7C 57 4F 9F21 DF76 9F39 9B 9F12 50 DF78");
    EXPECT_EQ(tags, expectedTags);
    context.tagsRequired = tags;
    // 0x52 is 82, so the DF35 entry is 85 bytes long.
    Bytes df35 = hexBytes("DF 35 52");
    df35.insert(df35.end(), tags.begin(), tags.end());
    Bytes all = packed(context);
    // 85 for DF35, 9 for 9F02, 3 for 9C and five four-byte DF entries (20) make 117.
    EXPECT_EQ(all.size(), 117u);
    // The inner type 1 lands in DF7C, transaction step 6 in DF71, and forced online in DF72.
    auto expected = entries({"9F 02 06 00 00 00 00 10 00", "9C 01 00", "DF 7C 01 01", "DF 70 01 00", "DF 71 01 06",
                             "DF 72 01 01", "DF 73 01 00"});
    expected.insert(df35);
    EXPECT_EQ(entries(all), expected);
}

TEST(EmvPackages, ExtraEntries) {
    NVQpbocInputInfo input;
    input.amountAuthorisedNumeric = "1000";
    input.setExternalWithTag(0x9F02, hexBytes("00 00 00 00 10 00"));
    input.setExternalWithTag(0x9F02, hexBytes("00 00 00 00 20 00"));
    input.setExternalWithTag(0x5A, hexBytes("62 22"));
    // The first 9F02 added is the one returned.
    EXPECT_EQ(input.externalForTag(0x9F02), hexBytes("00 00 00 00 10 00"));
    // Only tags that have extra entries are taken, 9F03 is skipped, and only the first 9F02 is
    // used.
    EXPECT_EQ(input.setExternalInfoPackageWithTags({0x9F02, 0x5A, 0x9F03}).pack(),
              hexBytes("9F 02 06 00 00 00 00 10 00 5A 02 62 22"));

    // Bound members first, then every extra entry, duplicates kept.
    EXPECT_EQ(packed(input), hexBytes("9F 02 06 00 00 00 00 10 00 | 9C 01 00 | DF 7C 01 00 | "
                                      "9F 02 06 00 00 00 00 10 00 | 9F 02 06 00 00 00 00 20 00 | 5A 02 62 22"));
    // Removes only the first 9F02; the second stays.
    input.removeExternalByTag(0x9F02);
    EXPECT_EQ(input.externalToString(), "9f02:000000002000,5a:6222,");
}

// The texts of a package never carry the card number, track 2 data or the PIN block.
TEST(EmvPackages, TextsShowNoCardData) {
    auto info = packager.unpack<NVEmvTransInfo>(
        hexBytes("9F 02 06 00 00 00 00 10 00 | 5A 0A 62 22 02 12 34 56 78 90 12 3F | "
                 "57 0E 62 22 02 12 34 56 78 90 12 3D 25 12 20 11 | DF 36 08 11 22 33 44 55 66 77 88 | "
                 "DF 78 0C 62 22 02 12 34 56 78 90 12 3F 01 02"));
    EXPECT_EQ(info.cardNo, "6222021234567890123");
    const std::string text = info.externalToString();
    EXPECT_EQ(text.find("6222"), std::string::npos) << text;
    EXPECT_EQ(text.find("1234567890"), std::string::npos) << text;
    EXPECT_EQ(text.find("1122334455"), std::string::npos) << text;
    // 5A shows only its last four hex digits, with stars for the rest.
    EXPECT_NE(text.find("9f02:000000001000,5a:****************123F,"), std::string::npos) << text;
    // Track 2 is replaced by its byte count, 0x0E being 14.
    EXPECT_NE(text.find("57:<track redacted, 14 bytes>,"), std::string::npos) << text;
    EXPECT_NE(text.find("df36:<PIN block redacted>,"), std::string::npos) << text;
}
