// The key-loading, cipher, MAC and update commands: their bodies against the reader's layouts,
// their answers, and the fields no body is ever sent without.
#include <gtest/gtest.h>

#include "sdk/mx/device/CryptoCommands.h"
#include "sdk/mx/device/KeyLoadingCommands.h"
#include "sdk/mx/device/UpdateCommands.h"
#include "sdk/mx/model/NVExceptionError.h"
#include "sdk/mx/model/NVExceptionErrorStack.h"
#include "tests/sdk/mx/HexBytes.h"
#include "tests/sdk/mx/PayloadHelpers.h"

using namespace mx;
using mx::test::answer;
using mx::test::body;
using mx::test::hexBytes;
using mx::test::packError;

namespace {

const Bytes kKey16 = hexBytes("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF");

// Appends the parts in the order given, so the expected bodies below read left to right as the
// wire layout; an empty list gives an empty vector.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

TEST(KeyLoadingCommands, Bodies) {
    // The working-key-type table maps key types 0 to 3 to the codes 01 to 04, which is why type 0
    // opens with 01 and type 3 with 04. The three-argument form ends with 00 where the
    // four-argument form ends with the value it was given, 05 here.
    EXPECT_EQ(body(NVCmdLoadMainKey(0, 1, kKey16)), concat({hexBytes("01 01 00 16"), kKey16, hexBytes("00")}));
    EXPECT_EQ(body(NVCmdLoadMainKey(3, 2, 5, kKey16)), concat({hexBytes("04 02 00 16"), kKey16, hexBytes("05")}));
    // The master-key body is the main-key layout with no trailing byte after the key.
    EXPECT_EQ(body(NVCmdLoadMasterKey(0, 1, kKey16)), concat({hexBytes("01 01 00 16"), kKey16}));
    // The check value follows the 02 byte with its two-byte length, 00 06 for six bytes.
    EXPECT_EQ(body(NVCmdLoadMainKeyAndVerify(1, 1, 2, kKey16, hexBytes("A1 B2 C3 D4 E5 F6"))),
              concat({hexBytes("02 01 00 16"), kKey16, hexBytes("02 00 06 A1 B2 C3 D4 E5 F6")}));
    EXPECT_EQ(body(NVCmdLoadWorkingKey(0, 1, 2, kKey16)), concat({hexBytes("01 01 02 00 16"), kKey16}));
    // Unlike the main-key form, no byte comes between the key and the length-prefixed check value.
    EXPECT_EQ(body(NVCmdLoadWorkingKeyAndVerify(3, 1, 2, kKey16, hexBytes("0A 0B 0C 0D"))),
              concat({hexBytes("04 01 02 00 16"), kKey16, hexBytes("00 04 0A 0B 0C 0D")}));

    // What the codecs cannot write fails the command: a key type outside 0 to 3, a working key
    // over 24 bytes, a check value over 8.
    EXPECT_NE(packError(NVCmdLoadMainKey(4, 1, kKey16)).find("kekKeyIndex"), std::string::npos);
    EXPECT_NE(packError(NVCmdLoadWorkingKey(-1, 1, 2, kKey16)).find("type"), std::string::npos);
    EXPECT_NE(packError(NVCmdLoadWorkingKey(0, 1, 2, Bytes(25, 1))).find("data"), std::string::npos);
    EXPECT_NE(packError(NVCmdLoadWorkingKeyAndVerify(0, 1, 2, kKey16, Bytes(9, 1))).find("checkValue"),
              std::string::npos);
}

TEST(KeyLoadingCommands, Answers) {
    // The two bytes 30 30 become the text code "00", and every byte after them becomes the check
    // value, so its length comes from the answer: eight here and six for the main key.
    auto wk = answer<NVCmdLoadWorkingKeyResponse>(NVCmdLoadWorkingKeyAndVerify(),
                                                  hexBytes("30 30 | 01 02 03 04 05 06 07 08"));
    ASSERT_TRUE(wk);
    EXPECT_EQ(wk->answerCode, "00");
    EXPECT_EQ(wk->checkvalue, hexBytes("01 02 03 04 05 06 07 08"));
    auto main = answer<NVCmdLoadMainKeyResponse>(NVCmdLoadMainKeyAndVerify(), hexBytes("30 30 | 01 02 03 04 05 06"));
    ASSERT_TRUE(main);
    EXPECT_EQ(main->checkvalue, hexBytes("01 02 03 04 05 06"));
    auto master = answer<NVCmdLoadMasterKeyResponse>(NVCmdLoadMasterKey(), hexBytes("30 31"));
    ASSERT_TRUE(master);
    EXPECT_EQ(master->answerCode, "01");
    EXPECT_EQ(master->checkvalue, std::nullopt);  // ended after its code
    // An answer too short to hold even the code yields no response object at all.
    EXPECT_FALSE(answer<NVCmdLoadMasterKeyResponse>(NVCmdLoadMasterKey(), Bytes{}));
}

TEST(CryptoCommands, CipherBodies) {
    const Bytes data(16, 0x5A);
    const Bytes iv = hexBytes("01 02 03 04 05 06 07 08");
    NVCmdEncrypt encrypt;
    encrypt.keyIndex = 2;
    encrypt.encryptType = 1;
    encrypt.input = data;
    encrypt.wk = Bytes{};
    encrypt.cbcInit = iv;
    // Encrypt type 1 is written as the code 02 from the encrypt table, and decrypt type 1 as 04
    // from its own table. The empty working key is sent as a zero length, 00 00, and the
    // eight-byte initial value is appended after it with no length prefix.
    EXPECT_EQ(body(encrypt), concat({hexBytes("02 02 00 16"), data, hexBytes("00 00"), iv}));
    NVCmdDecrypt decrypt;
    decrypt.keyIndex = 2;
    decrypt.decryptType = 1;
    decrypt.input = data;
    decrypt.wk = Bytes{};
    decrypt.cbcInit = iv;
    EXPECT_EQ(body(decrypt), concat({hexBytes("02 04 00 16"), data, hexBytes("00 00"), iv}));

    // An initial value other than 8 bytes, or none, fails the command instead of shortening it;
    // so do modes outside their tables.
    for (const auto& bad : {Bytes(7, 1), Bytes(9, 1)}) {
        encrypt.cbcInit = bad;
        EXPECT_NE(packError(encrypt).find("cbcInit"), std::string::npos);
    }
    // Resetting the optional counts as no initial value, which fails in the same way as a wrong
    // length.
    encrypt.cbcInit.reset();
    EXPECT_NE(packError(encrypt).find("cbcInit"), std::string::npos);
    encrypt.cbcInit = iv;
    // The encrypt table has four entries, so 4 is one past its end.
    encrypt.encryptType = 4;
    EXPECT_NE(packError(encrypt).find("encryptType"), std::string::npos);
    decrypt.decryptType = -1;
    EXPECT_NE(packError(decrypt).find("decryptType"), std::string::npos);
}

TEST(CryptoCommands, CipherAnswers) {
    // The answer reads as a one-byte key index, a two-byte code, then data behind a two-byte
    // length (00 08). Read as one big-endian number, 30 30 is 0x30 × 256 + 0x30 = 12336.
    auto r = answer<NVCmdEncryptResponse>(NVCmdEncrypt(), hexBytes("02 | 30 30 | 00 08 11 22 33 44 55 66 77 88"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->keyIndex, 2);
    EXPECT_EQ(r->answerCode, 12336);  // two bytes read as one number, not as text
    EXPECT_EQ(r->encryptedPassword, hexBytes("11 22 33 44 55 66 77 88"));
    auto d = answer<NVCmdDecryptResponse>(NVCmdDecrypt(), hexBytes("02 | 00 00 | 00 02 AB CD"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->answerCode, 0);
    EXPECT_EQ(d->decryptedPassword, hexBytes("AB CD"));
}

TEST(CryptoCommands, MacBodiesAndAnswers) {
    NVCmdCalcMac mac;
    mac.keyIndex = 1;
    mac.macData = hexBytes("01 02 03 04 05 06 07 08");
    mac.key = Bytes{};
    // With the defaults the block byte is 03; the final field is the empty key, sent as 00 00.
    EXPECT_EQ(body(mac), hexBytes("01 | 00 | 01 | 03 | 00 08 01 02 03 04 05 06 07 08 | 00 00"));
    mac.macModule = 4;
    // MAC algorithm 4 is written as 10, its code in the MAC algorithm table, and the last-block
    // flag turns the block byte from 03 into 02.
    mac.blockFlag = CALCMAC_LASTBLOCK;
    EXPECT_EQ(body(mac), hexBytes("01 | 00 | 10 | 02 | 00 08 01 02 03 04 05 06 07 08 | 00 00"));
    mac.macModule = 9;
    EXPECT_NE(packError(mac).find("macModule"), std::string::npos);

    NVCmdCalMacDataFromPos pos;
    pos.keyIndex = 3;
    pos.macData = hexBytes("AA");
    pos.indicativeContent = Bytes{};
    // Both empty fields after the length-prefixed MAC data are written as zero lengths.
    EXPECT_EQ(body(pos), hexBytes("03 | 00 | 00 | 03 | 00 01 AA | 00 00 | 00 00"));
    // Indicative content of 129 bytes is more than the codec can write, so packing fails rather
    // than truncating it.
    pos.indicativeContent = Bytes(129, 1);
    EXPECT_NE(packError(pos).find("indicativeContent"), std::string::npos);

    // After the key index, the text code and the eight MAC bytes, the remaining ten bytes become
    // the KSN; an answer that stops after the MAC leaves the KSN unset.
    auto full = answer<NVCmdCalcMacResponse>(
        mac, hexBytes("01 | 30 30 | 11 22 33 44 55 66 77 88 | 01 02 03 04 05 06 07 08 09 0A"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->answerCode, "00");
    EXPECT_EQ(full->mac, hexBytes("11 22 33 44 55 66 77 88"));
    EXPECT_EQ(full->ksn, hexBytes("01 02 03 04 05 06 07 08 09 0A"));
    auto noKsn = answer<NVCmdCalcMacResponse>(pos, hexBytes("01 | 30 30 | 11 22 33 44 55 66 77 88"));
    ASSERT_TRUE(noKsn);
    EXPECT_EQ(noKsn->mac, hexBytes("11 22 33 44 55 66 77 88"));
    EXPECT_EQ(noKsn->ksn, std::nullopt);
}

// States 0 to 3 map to the first body byte, 01 to 04. An offset and length pick a slice of the
// content, so offset 1 with length 3 sends 02 03 04. A slice that falls outside the content sends
// an empty body, 00 00, and pushes no error.
TEST(UpdateCommands, StatesContentAndAnswer) {
    auto& stack = NVExceptionErrorStack::sharedInstance();
    stack.clearAll();
    const Bytes image = hexBytes("01 02 03 04 05");
    struct Case {
        const char* name;
        NVCmdUpdateAppOrFirmware command;
        const char* body;
    } cases[] = {
        {"first chunk", NVCmdUpdateAppOrFirmware(0, image, 0, 5), "01 | 00 05 01 02 03 04 05"},
        {"later chunk, a part", NVCmdUpdateAppOrFirmware(1, image, 1, 3), "02 | 00 03 02 03 04"},
        {"forced close", NVCmdUpdateAppOrFirmware(2, std::nullopt), "03 | 00 00"},
        {"close, not forced", *NVCmdUpdateAppOrFirmware::withFile(3, std::nullopt, 1024, 2500), "04 | 00 00"},
        {"negative offset", NVCmdUpdateAppOrFirmware(1, image, -1, 3), "02 | 00 00"},
        {"range past the end", NVCmdUpdateAppOrFirmware(1, image, 3, 3), "02 | 00 00"},
        {"empty content", NVCmdUpdateAppOrFirmware(0, Bytes{}), "01 | 00 00"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(body(c.command), hexBytes(c.body));
    }
    // None of the cases above may leave an error on the shared stack, which was cleared at the
    // start of the test.
    EXPECT_TRUE(stack.errors().empty());

    // Through withFile, the third and fourth arguments become the file index and size, not a
    // slice, so the whole image is sent. Both are stored as four little-endian bytes: 0x0400 gives
    // 00 04 00 00, and 2500 = 0x09C4 gives C4 09 00 00.
    auto withIndex = NVCmdUpdateAppOrFirmware::withFile(1, image, 0x0400, 2500);
    EXPECT_EQ(body(*withIndex), hexBytes("02 | 00 05 01 02 03 04 05"));
    EXPECT_EQ(withIndex->fileIndex, hexBytes("00 04 00 00"));
    EXPECT_EQ(withIndex->fileSize, hexBytes("C4 09 00 00"));

    // State 3 needs the four-argument forms; 4 none at all.
    EXPECT_EQ(body(NVCmdUpdateAppOrFirmware(3, image)), hexBytes("00 | 00 05 01 02 03 04 05"));
    // Each refused state writes 00 in place of a state code and pushes one error, hence the count
    // of two below.
    EXPECT_EQ(body(*NVCmdUpdateAppOrFirmware::withFile(4, image, 0, 5)), hexBytes("00 | 00 05 01 02 03 04 05"));
    auto errors = stack.errors();
    ASSERT_EQ(errors.size(), 2u);
    for (const auto& e : errors) {
        EXPECT_EQ(std::dynamic_pointer_cast<const NVExceptionError>(e)->reason(),
                  "DeviceInvokeException: illegal argument!0");
    }

    const Bytes digest = hexBytes("A9993E364706816ABA3E25717850C26C9CD0D89D");
    // The answer reads as a state byte, a two-character text code and then the 20-byte digest,
    // which is returned unchanged.
    auto r =
        answer<NVCmdUpdateAppOrFirmwareResponse>(NVCmdUpdateAppOrFirmware(), concat({hexBytes("02 30 30"), digest}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->state, 2);
    EXPECT_EQ(r->code, "00");
    EXPECT_EQ(r->hash, digest);

    struct Text {
        const char* code;
        const char* text;
    } texts[] = {{"01", "参数错误"}, {"02", "命令失败"},          {"03", "升级失败"}, {"04", "非法命令序列"},
                 {"05", "签名错误"}, {"06", "版本一致,无需升级"}, {"99", "升级失败"}};
    // An unknown code such as 99 gets the same text as code 03.
    for (const auto& t : texts) EXPECT_EQ(NVCmdUpdateAppOrFirmwareResponse::closingCodeText(t.code), t.text) << t.code;
}

// Each codec must map value v to the single byte at position v of its list and unpack that byte
// back to v. The entry count must match the list, and both one past the end and -1 must fail to
// pack.
TEST(SecurityCodecs, EveryValueAndCode) {
    struct Table {
        const char* name;
        const NVAbstractEnumSerializer& codec;
        const char* codes;  // the codes of the values 0, 1, 2, …
    } tables[] = {
        {"working-key type", NVWorkingKeyTypeSerializer::instance(), "01 02 03 04"},
        {"encrypt type", NVEncryptTypeSerializer::instance(), "01 02 11 12"},
        {"decrypt type", NVDecryptTypeSerializer::instance(), "03 04 13 14"},
        {"MAC algorithm", NVMacAlgorithmSerializer::instance(), "00 01 02 03 10 11 12 13 14"},
    };
    for (const auto& t : tables) {
        SCOPED_TRACE(t.name);
        const Bytes codes = hexBytes(t.codes);
        ASSERT_EQ(t.codec.enums().size(), codes.size());
        for (std::size_t v = 0; v < codes.size(); ++v) {
            EXPECT_EQ(t.codec.pack(static_cast<std::int64_t>(v)), Bytes{codes[v]});
            EXPECT_EQ(t.codec.unpack(Bytes{codes[v]}, 0, 1), Value(static_cast<std::int64_t>(v)));
        }
        EXPECT_EQ(t.codec.pack(static_cast<std::int64_t>(codes.size())), std::nullopt);
        EXPECT_EQ(t.codec.pack(std::int64_t{-1}), std::nullopt);
    }
}
