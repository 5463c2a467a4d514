// The device-core command classes and values: track-encryption presets and read models, the
// card-reader, one-shot read, device-information and device-control commands (bodies and
// answers through the one payload codec), and the texts of card-read results.
#include <gtest/gtest.h>

#include <ctime>

#include "platform/text/DateFormat.h"
#include "sdk/mx/device/CardReaderCommands.h"
#include "sdk/mx/device/DeviceControlCommands.h"
#include "sdk/mx/device/DeviceInfoCommands.h"
#include "sdk/mx/device/NVSwipeResult.h"
#include "sdk/mx/device/NVWorkingKey.h"
#include "sdk/mx/device/OneShotReadCommands.h"
#include "sdk/mx/device/TrackEncryption.h"
#include "sdk/mx/model/NVExceptionError.h"
#include "sdk/mx/model/NVExceptionErrorStack.h"
#include "sdk/mx/model/NVISOUtils.h"
#include "tests/sdk/mx/HexBytes.h"
#include "tests/sdk/mx/PayloadHelpers.h"

using namespace mx;
using mx::test::answer;
using mx::test::body;
using mx::test::hexBytes;
using mx::test::packError;

namespace {

// Turns characters into bytes unchanged, for the text parts of answers and for fixed-width ASCII
// fields.
Bytes ascii(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Joins the parts in order into one payload.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Collects the reason of every error now on the shared stack, with each entry taken as an
// NVExceptionError; the tests compare this list to the errors a command should push.
std::vector<std::string> pushedReasons() {
    std::vector<std::string> out;
    for (const auto& e : NVExceptionErrorStack::sharedInstance().errors()) {
        out.push_back(static_cast<const NVExceptionError&>(*e).reason());
    }
    return out;
}

}  // namespace

TEST(TrackEncryption, PresetsAndReadModels) {
    struct Case {
        const char* preset;
        std::optional<NVAlgorithmModel> model;
    } cases[] = {
        {NVTrackEncryptAlgorithm_BY_TORVANE_MODEL, NVAlgorithmModel(18, 0, 255)},
        {"BY_99BILL_MODEL", NVAlgorithmModel(6, 0, 1)},
        {"BY_LAKALA_KAIDIANBAO_MODEL", NVAlgorithmModel(8, 0, 2)},
        {"BY_EPTOK_MODEL", NVAlgorithmModel(14, 0, 2)},
        {"BY_HANXIN_MODEL", NVAlgorithmModel(13, 0, 255)},
        {"BY_HEFU_MODEL", NVAlgorithmModel(9, 0, 255)},
        {"BY_HANDPAY_MODEL", NVAlgorithmModel(9, 0, 2)},
        {"BY_DUKPT_MODEL", std::nullopt},
        {"BY_YIFUBAO_MODEL", std::nullopt},
        {"BY_M10_MODEL", std::nullopt},
        {"", std::nullopt},
        {"by_torvane_model", std::nullopt},
    };
    // Lookup is by exact name: a known preset gives its model, while presets without a model,
    // names not in the table and a lower-case spelling give none.
    for (const auto& c : cases) EXPECT_EQ(NVAlgorithmModel::get(c.preset), c.model) << c.preset;
    // The table comes back by value with 17 entries, and writing into this copy leaves the next
    // call's result untouched.
    auto first = NVAlgorithmModel::algorithmMapping();
    EXPECT_EQ(first.size(), 17u);
    first["BY_RUVOR_MODEL"].encryptAlgorithm = 99;  // a caller's copy only
    EXPECT_EQ(NVAlgorithmModel::algorithmMapping().at("BY_RUVOR_MODEL"), NVAlgorithmModel(0, 0, 255));
    // The accessor and the constant name the same preset text.
    EXPECT_STREQ(NVTrackEncryptAlgorithm::BY_TORVANE_MODEL(), NVTrackEncryptAlgorithm_BY_TORVANE_MODEL);

    struct Models {
        std::vector<std::int32_t> list;
        std::uint8_t mask;
    } models[] = {{{2, 4}, 6},   {{4, 2, 2}, 6}, {{1, 2, 4}, 7}, {{18}, 18}, {{1, 18}, 18},
                  {{18, 1}, 18}, {{5, 7}, 0},    {{}, 0},        {{3}, 0}};
    // Kinds 1, 2 and 4 are or-ed as bits (2 and 4 give 6, repeats count once, and 1, 2, 4 give 7);
    // 18 wins over anything beside it in either order; kinds 3, 5 and 7 add nothing, so a list of
    // only those, or an empty list, gives 0.
    for (const auto& m : models) EXPECT_EQ(NVSwipeReadModelUtil::toReadModel(m.list), m.mask);

    Bytes key = hexBytes("01 02 03 04");
    // The key bytes are copied in, so changing the caller's buffer afterwards changes neither wk
    // nor the payload sent.
    NVWorkingKey outside(3, key);
    key[0] = 0xFF;
    EXPECT_TRUE(outside.isUsingOutWK);
    EXPECT_EQ(outside.wk, hexBytes("01 02 03 04"));
    EXPECT_EQ(outside.keyPayload(), hexBytes("01 02 03 04"));
    // A key given only by index uses no outside key and sends an empty payload.
    NVWorkingKey stored(1);
    EXPECT_FALSE(stored.isUsingOutWK);
    EXPECT_EQ(stored.wk, std::nullopt);
    EXPECT_EQ(stored.keyPayload(), Bytes{});
}

TEST(CardReaderCommands, OpensAndExchange) {
    auto& stack = NVExceptionErrorStack::sharedInstance();
    stack.clearAll();
    struct Case {
        std::vector<std::int32_t> kinds;
        std::int32_t timeout;
        const char* body;
        std::vector<std::string> pushed;
    } cases[] = {
        {{4, 5}, 60, "03 3C", {}},
        {{5}, 60, "02 3C", {}},
        {{6}, 30, "00 1E", {"IllegalArgumentException: not supported operation!"}},
        // The one-byte time-out cannot say more than 255 seconds: the reader is told 255.
        {{4}, 60000, "01 FF", {}},
        {{4}, 300, "01 FF", {"IllegalArgumentException: not supported timeout!"}},
        {{4}, 0, "01 01", {"IllegalArgumentException: not supported timeout!"}},
    };
    // The stack is emptied before each case, so the pushed list holds only the errors of that
    // command.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        stack.clearAll();
        NVCmdOpenCardReader open(c.kinds, c.timeout);
        // Time-outs outside the supported set still pack: 300 is sent as FF and 0 as 01, each with
        // a pushed error, while 60000 is sent as FF with none.
        EXPECT_EQ(body(open), hexBytes(c.body));
        EXPECT_EQ(pushedReasons(), c.pushed);
    }
    // The stack is emptied again so no error from these cases reaches later tests.
    stack.clearAll();

    // The screen text follows the mask and time-out with a two-byte length, and an empty text
    // still sends its 00 00 length.
    EXPECT_EQ(body(NVCmdOpenCardReaderWithScreenShow({4, 5}, 60, "AB")), hexBytes("03 3C 00 02 41 42"));
    EXPECT_EQ(body(NVCmdOpenCardReaderWithScreenShow({4, 5}, 60, "")), hexBytes("03 3C 00 00"));
    // 22 Chinese characters are 44 GB18030 bytes; one more cannot travel and is not cut away
    // silently: the command does not pack (-103).
    std::string text;
    for (int i = 0; i < 22; ++i) text += "刷";
    // Body size traced: 2 bytes of mask and time-out, 2 of length, and 44 of text.
    EXPECT_EQ(body(NVCmdOpenCardReaderWithScreenShow({4}, 60, text)).size(), 2u + 2 + 44);
    // The 23rd character makes the text too long, and the pack error names the screenShow field.
    EXPECT_NE(packError(NVCmdOpenCardReaderWithScreenShow({4}, 60, text + "卡")).find("screenShow"), std::string::npos);

    // The first byte is the 0 argument; the hex text 00A40400 is sent as the four bytes it spells,
    // after the length 00 04.
    EXPECT_EQ(body(NVCmdComCardReader(0, "00A40400")), hexBytes("00 00 04 00 A4 04 00"));
    EXPECT_EQ(body(NVCmdCloseCardReader()), Bytes{});
    // The exchange answer is a two-byte length followed by the response bytes, here 90 00.
    auto exchanged = answer<NVCmdComCardReaderResponse>(NVCmdComCardReader(), hexBytes("00 02 90 00"));
    ASSERT_TRUE(exchanged);
    EXPECT_EQ(exchanged->respData, hexBytes("90 00"));
    // The check answer has nothing to read, so an empty payload loads.
    EXPECT_TRUE(answer<NVCmdCheckCardReaderResponse>(NVCmdCheckCardReader(), Bytes{}));
}

// The adapter's read: the body of the one-shot read as it leaves the host.
TEST(OneShotReadCommand, AdapterCall) {
    // Constructor form: kinds 4 and 5 give mask 03, read models 2 and 4 give 06, the preset
    // supplies algorithm 18 (12), and key 1 sends an empty key payload; the seven-byte order id
    // goes out with length 00 07.
    NVMX11CmdOpenAndReadSimposResult read({4, 5}, 60, {2, 4}, 255, NVTrackEncryptAlgorithm_BY_TORVANE_MODEL,
                                          NVWorkingKey(1), hexBytes("26 12 11 14 07 33"), hexBytes("00 01 23"),
                                          hexBytes("20 26 12 11 00 00 01"));
    EXPECT_EQ(body(read), hexBytes("03 | 3C | 06 | FF | 12 | 01 | 00 | 26 12 11 14 07 33 | 00 00 | 00 03 00 01 23 | "
                                   "00 07 20 26 12 11 00 00 01 | 00 00 | 00 00"));

    // Kinds 6, 4 and 9 give mask 05, 300 s goes out as FF, read model 18 as 12, the second preset
    // gives algorithm 06, and the outside key AA BB is sent with its length after key index 02.
    NVMX11CmdOpenAndReadSimposResult other({6, 4, 9}, 300, {18}, 0x0F, "BY_99BILL_MODEL",
                                           NVWorkingKey(2, hexBytes("AA BB")), hexBytes("26 12 11 14 07 33"), {}, {});
    EXPECT_EQ(body(other),
              hexBytes("05 | FF | 12 | 0F | 06 | 02 | 00 | 26 12 11 14 07 33 | 00 02 AA BB | 00 00 | 00 00 | "
                       "00 00 | 00 00"));
    // A preset without a model leaves the algorithm and its type at 0 rather than failing.
    NVMX11CmdOpenAndReadSimposResult unmapped({4}, 60, {2}, 255, "BY_DUKPT_MODEL", NVWorkingKey(1), {}, {}, {});
    EXPECT_EQ(unmapped.encryptAlgorithm, 0);
    EXPECT_EQ(unmapped.algorithmType, 0);

    // Time bytes that are not six, or an order id past twelve bytes, do not pack (-103): no body
    // with a shifted or emptied field is made.
    NVMX11CmdOpenAndReadSimposResult shortTime({4, 5}, 60, {2, 4}, 255, NVTrackEncryptAlgorithm_BY_TORVANE_MODEL,
                                               NVWorkingKey(1), hexBytes("26 12 11 14 07"), {}, {});
    // Each refusal names the field at fault: systemTime here and flowId below.
    EXPECT_NE(packError(shortTime).find("systemTime"), std::string::npos);
    NVMX11CmdOpenAndReadSimposResult longId({4, 5}, 60, {2, 4}, 255, NVTrackEncryptAlgorithm_BY_TORVANE_MODEL,
                                            NVWorkingKey(1), hexBytes("26 12 11 14 07 33"), {}, Bytes(13, 0x01));
    EXPECT_NE(packError(longId).find("flowId"), std::string::npos);
}

TEST(DeviceInfoCommands, RecordsAndCapabilities) {
    // The short device-information request sends its 0 argument as one byte, while the fuller one
    // has no body.
    EXPECT_EQ(body(NVMX11CmdGetDeviceInfo(0)), hexBytes("00"));
    EXPECT_EQ(body(NVCmdGetDeviceInfo()), Bytes{});

    // Builds a fuller record: twelve SN bytes, the personalisation byte, sixteen app-version
    // bytes, ten udid bytes, the capability byte and sixteen firmware bytes, then the CSN and KSN
    // each behind a two-byte length, a two-byte product id, two VID bytes, and the custom SN and
    // boot version, each length-prefixed.
    auto f101 = [](std::uint8_t personalization, std::uint8_t capabilities, const char* pid, const Bytes& csn) {
        return answer<NVCmdGetDeviceInfoResponse>(
            NVCmdGetDeviceInfo(),
            concat({ascii(std::string_view("MX31 0001\0\0 ", 12)), Bytes{personalization}, ascii("APP-2.0.6       "),
                    ascii("UD00000001"), Bytes{capabilities}, ascii("FW-1.4.0        "),
                    *NVISOUtils::intToBCD(csn.size(), 4, true), csn, hexBytes("00 02 98 76"), hexBytes(pid),
                    ascii("MX"), hexBytes("00 03"), ascii("SN1"), hexBytes("00 04"), ascii("B1.0")}));
    };
    // Builds the short record: personalisation, app and capability bytes, then the CSN and KSN
    // with their lengths, the two-byte product id and an empty trailing field.
    auto va11 = [](std::uint8_t personalization, std::uint8_t app, std::uint8_t capabilities, const char* pid,
                   const Bytes& csn) {
        return answer<NVMX11CmdGetDeviceInfoResponse>(
            NVMX11CmdGetDeviceInfo(),
            concat({Bytes{personalization, app, capabilities}, *NVISOUtils::intToBCD(csn.size(), 4, true), csn,
                    hexBytes("00 01 E0"), hexBytes(pid), hexBytes("00 00")}));
    };

    auto full = f101(0xFF, 0x80, "01 31", hexBytes("12 AB"));
    ASSERT_TRUE(full);
    auto info = full->deviceInfo();
    EXPECT_EQ(info->SN(), std::string("MX31 0001\0\0 ", 12));  // trailing zero bytes and space kept
    // The device id is the SN itself.
    EXPECT_EQ(info->deviceId(), info->SN());
    // Personalisation FF marks a factory model, while 05 further down marks a personalised one.
    EXPECT_TRUE(info->isFactoryModel());
    EXPECT_EQ(info->appVer(), "APP-2.0.6       ");
    EXPECT_EQ(info->udid(), "UD00000001");
    EXPECT_EQ(info->firmwareVer(), "FW-1.4.0        ");
    // CSN and KSN bytes are shown as upper-case hex text: 12 AB is 12AB and 98 76 is 9876.
    EXPECT_EQ(info->CSN(), "12AB");
    EXPECT_EQ(info->KSN(), "9876");
    // The product id is mapped, not copied: 01 31 reads as 6 here, and 00 00 reads as 7 in the
    // short record.
    EXPECT_EQ(info->PID(), 6);
    EXPECT_EQ(info->VID(), "MX");
    EXPECT_EQ(info->customSN(), "SN1");
    EXPECT_EQ(full->bootVersion, "B1.0");

    auto small = va11(0xFF, 0x07, 0x80, "00 00", hexBytes("12 AB"))->deviceInfo();
    // The short record has a single app byte, shown as two hex characters (07, AB), and it has no
    // SN or VID, which stay unset rather than blank.
    EXPECT_EQ(small->appVer(), "07");
    EXPECT_EQ(small->PID(), 7);
    EXPECT_EQ(small->CSN(), "12AB");
    EXPECT_EQ(small->KSN(), "E0");
    EXPECT_EQ(small->SN(), std::nullopt);
    EXPECT_EQ(small->VID(), std::nullopt);
    // Personalisation FF reports all three keys loaded.
    EXPECT_TRUE(small->isMainkeyLoaded() && small->isWorkingkeyLoaded() && small->isDUKPTkeyLoaded());
    EXPECT_EQ(va11(0x05, 0xAB, 0, "00 30", {})->deviceInfo()->appVer(), "AB");
    // A zero-length CSN reads as an empty text, unlike the cut record below, which stops before
    // the CSN and leaves it unset.
    EXPECT_EQ(va11(0x05, 0xAB, 0, "00 30", {})->deviceInfo()->CSN(), "");

    // The capability byte, index 1 (0x80) to 8 (0x01); the 1101 record reports USB always and
    // reads 0x20 as offline support.
    struct Case {
        std::uint8_t byte;
        std::vector<bool> f101;  // audio, BLE, USB, magnetic, IC, contactless, printer, LCD
        std::vector<bool> va11;  // the same, USB always; then offline
    } cases[] = {
        {0x80, {1, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 1, 0, 0, 0, 0, 0, 0}},
        {0x21, {0, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 1, 0, 0, 0, 0, 1, 1}},
        {0x5E, {0, 1, 0, 1, 1, 1, 1, 0}, {0, 1, 1, 1, 1, 1, 1, 0, 0}},
    };
    // Traced for 0x5E (0101 1110): BLE is 0x40, magnetic 0x10, IC 0x08, contactless 0x04 and
    // printer 0x02; 0x20 is USB in the fuller record and offline in the short one, and 0x01 is LCD
    // in both.
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        auto a = f101(0, c.byte, "00 30", {})->deviceInfo();
        auto b = va11(0, 0, c.byte, "00 30", {})->deviceInfo();
        // The fuller record is read through the shared protocol interface, so its flags are
        // checked as callers of that interface see them.
        for (const auto* i : {static_cast<const NVDeviceInfoProtocol*>(a.get())}) {
            EXPECT_EQ((std::vector<bool>{i->isSupportAudio(), i->isSupportBlueTooth(), i->isSupportUSB(),
                                         i->isSupportMagCard(), i->isSupportICCard(), i->isSupportQuickPass(),
                                         i->isSupportPrint(), i->isSupportLCD()}),
                      c.f101);
        }
        EXPECT_EQ((std::vector<bool>{b->isSupportAudio(), b->isSupportBlueTooth(), b->isSupportUSB(),
                                     b->isSupportMagCard(), b->isSupportICCard(), b->isSupportQuickPass(),
                                     b->isSupportPrint(), b->isSupportLCD(), b->isSupportOffLine()}),
                  c.va11);
    }
    // Personalisation 05 reports the main and DUKPT keys loaded but not the working key, and it is
    // not a factory model.
    auto personalised = va11(0x05, 0, 0, "00 30", {})->deviceInfo();
    EXPECT_TRUE(personalised->isMainkeyLoaded());
    EXPECT_FALSE(personalised->isWorkingkeyLoaded());
    EXPECT_TRUE(personalised->isDUKPTkeyLoaded());
    EXPECT_FALSE(personalised->isFactoryModel());

    // A record that ends early keeps its later fields unset.
    auto cut = answer<NVMX11CmdGetDeviceInfoResponse>(NVMX11CmdGetDeviceInfo(), hexBytes("03 07"));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->deviceInfo()->CSN(), std::nullopt);
    EXPECT_EQ(cut->deviceInfo()->PID(), 0);
}

TEST(DeviceControlCommands, BodiesAndAnswers) {
    // Each tag goes out as three big-endian bytes behind a two-byte byte count: tags 1 and 9F1A
    // give 00 06, then 00 00 01 and 00 9F 1A.
    EXPECT_EQ(body(NVCmdGetDeviceParams({1, 0x9F1A})), hexBytes("00 06 00 00 01 00 9F 1A"));
    EXPECT_EQ(body(NVCmdGetDeviceParams({0xDF01})), hexBytes("00 03 00 DF 01"));
    EXPECT_EQ(body(NVCmdGetDeviceParams({0x12DF0102})), hexBytes("00 03 DF 01 02"));  // the high byte is lost
    // An empty tag list still sends its 00 00 count.
    EXPECT_EQ(body(NVCmdGetDeviceParams(std::vector<std::int32_t>{})), hexBytes("00 00"));
    EXPECT_EQ(body(NVCmdDeviceEcho(hexBytes("AA BB CC"))), hexBytes("00 03 AA BB CC"));
    // The status request, built with no arguments, packs the byte 53 as its body.
    EXPECT_EQ(body(NVCmdGetStatus()), hexBytes("53"));
    // The CSN text goes out as its ASCII characters behind a two-byte length, not as hex bytes.
    EXPECT_EQ(body(NVCmdSetCSN("12AB")), hexBytes("00 04 31 32 41 42"));
    EXPECT_EQ(body(NVCmdDeviceGetTime()), Bytes{});
    EXPECT_EQ(body(NVCmdGetRandomNumber()), Bytes{});
    EXPECT_EQ(body(NVCmdSetDeviceParams(hexBytes("DF 01 01 05"))), hexBytes("00 04 DF 01 01 05"));

    // The date is built in local time through mktime, with daylight saving left to the library
    // (-1); tm_mon 2 is March, so the date goes out as the 14 ASCII digits 20150309140506.
    std::tm local{};
    local.tm_year = 2015 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 9;
    local.tm_hour = 14;
    local.tm_min = 5;
    local.tm_sec = 6;
    local.tm_isdst = -1;
    const Date when = std::chrono::system_clock::from_time_t(std::mktime(&local));
    EXPECT_EQ(body(NVCmdDeviceSetTime(when)), ascii("20150309140506"));
    NVCmdDeviceSetTime unset;
    // A set-time command with no date does not pack, and its message starts with the command code
    // 1D04.
    EXPECT_EQ(packError(unset).find("request cmd[1D04] pack error!"), 0u);

    // The device's 14-digit answer is read back as the same local instant, while a 13-digit answer
    // gives no date.
    auto time = answer<NVCmdDeviceGetTimeResponse>(NVCmdDeviceGetTime(), ascii("20150309140506"));
    ASSERT_TRUE(time);
    EXPECT_EQ(time->deviceDate, when);
    EXPECT_EQ(answer<NVCmdDeviceGetTimeResponse>(NVCmdDeviceGetTime(), ascii("2015030914050"))->deviceDate,
              std::nullopt);

    struct Status {
        const char* byte;
        std::int32_t status;
    } statuses[] = {{"00", 0}, {"04", 1}, {"08", 2}, {"40", 3}, {"80", 4}};
    // The printer status byte maps 00 to 0, 04 to 1, 08 to 2, 40 to 3 and 80 to 4.
    for (const auto& s : statuses) {
        EXPECT_EQ(answer<NVCmdGetStatusResponse>(NVCmdGetStatus(), hexBytes(s.byte))->printerStatus, s.status);
    }
    // The random number is the eight answer bytes as they are, with no length prefix; the echo
    // answer, by contrast, has one.
    EXPECT_EQ(
        answer<NVCmdGetRandomNumberResponse>(NVCmdGetRandomNumber(), hexBytes("01 02 03 04 05 06 07 08"))->randomNumber,
        hexBytes("01 02 03 04 05 06 07 08"));
    EXPECT_EQ(answer<NVCmdDeviceEchoResponse>(NVCmdDeviceEcho(), hexBytes("00 01 AA"))->data, hexBytes("AA"));

    // After the length 00 07 come two tag-length-value entries, DF01 with value 05 and 9C with
    // value 00, so the package holds two.
    auto params = answer<NVCmdGetDeviceParamsResponse>(NVCmdGetDeviceParams(), hexBytes("00 07 DF 01 01 05 9C 01 00"));
    ASSERT_TRUE(params);
    auto package = params->paramsPackage();
    EXPECT_EQ(package.size(), 2u);
    EXPECT_EQ(package.valueForTag(0xDF01), hexBytes("05"));
    // A default-constructed answer gives an empty package rather than failing.
    NVCmdGetDeviceParamsResponse none;
    EXPECT_TRUE(none.paramsPackage().empty());
}

// The texts of a card-read result carry no card number and no track.
TEST(SwipeResult, TextsShowNoCardData) {
    const Bytes track2 = hexBytes("62 22 02 12 34 56 78 90 12 3D 29 12 20 11 23 45");
    // Card data fills every track, so the description can be checked for leaks.
    NVMX11SwipeResult result(NVAccount("6222021234567890123", "A1B2"), std::vector<std::int32_t>{2, 4},
                             hexBytes("25 36 32 32 32"), track2, hexBytes("99 62 22 02"), std::nullopt, "2912", "201",
                             hexBytes("FF FF 98 76"), std::nullopt);
    // With the full number as the account id, the text shows only its last four digits behind 15
    // asterisks (19 digits, 15 hidden).
    result.setAcctId("6222021234567890123");
    result.setModuleTypes({4});
    const std::string text = result.description();
    // rfind starting at 0 can only match at the start, so this pins the exact opening of the text:
    // the read models come from the constructor list (2|4|), not from the module types set later,
    // and each track is shown only by its length (5, 16 and 4 bytes).
    EXPECT_EQ(
        text.rfind("swipRslt(rsltType:0,acct:***************0123,readModels:2|4|,firstTrackData:<track redacted, "
                   "5 bytes>,secondTrackData:<track redacted, 16 bytes>,thirdTrackData:<track redacted, 4 bytes>)",
                   0),
        0u)
        << text;
    // No stretch of the card number may appear anywhere in the text, not even its first four
    // digits.
    EXPECT_EQ(text.find("62220212"), std::string::npos) << text;
    EXPECT_EQ(text.find("6222"), std::string::npos) << text;
    EXPECT_NE(text.find("acctId:***************0123"), std::string::npos) << text;

    // A failed read made from result code 7 alone prints (null) for every absent field and lists
    // no read models.
    NVSwipeResult failed(7);
    EXPECT_EQ(
        failed.description(),
        "swipRslt(rsltType:7,acct:(null),readModels:,firstTrackData:(null),secondTrackData:(null),thirdTrackData:("
        "null))");
    EXPECT_EQ(failed.secondTrackData(), std::nullopt);
}
