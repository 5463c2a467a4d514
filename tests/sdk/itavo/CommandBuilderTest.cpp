/*
 * Checks that CommandBuilder turns each request into exact payload bytes, that every builder
 * listed in the command set has a case whose code leads back to it, and what each builder records
 * in the shared SessionState. The fixture pins virtual time and date settings so that date-time
 * fields in payloads never change, and gives the builder a SessionState the tests read afterwards.
 * A derived fixture puts VcomCommands on the same state with a recording session, so printing,
 * refusals and CA key pages can be checked by what was played. Transactioninfo's tag string and
 * HandleData's hex-text wrapper are checked along the way.
 */
#include "sdk/itavo/CommandBuilder.h"

#include "sdk/itavo/CaKeys.h"
#include "sdk/itavo/CommandSet.h"
#include "sdk/itavo/HandleData.h"
#include "sdk/itavo/HexCodec.h"
#include "sdk/itavo/Transactioninfo.h"
#include "sdk/itavo/VcomCommands.h"

#include "tests/sdk/itavo/SessionFixtures.h"

#include "platform/core/Clock.h"
#include "platform/text/DateFormat.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <sstream>

namespace itavo {
namespace {

// Shorthand for the hex literals the cases build their inputs from.
Bytes h(const char* text) { return hexToBytes(text); }

// The builders field is a whitespace-separated list of names; this matches a whole name only, so
// "Request_GetMac" does not match "Request_GetMac1".
bool listsBuilder(const CommandInfo& command, const std::string& name) {
    std::istringstream names{std::string(command.builders)};
    for (std::string listed; names >> listed;)
        if (listed == name) return true;
    return false;
}

// Each test gets a fresh builder and SessionState, with the clock fixed so that builders which
// stamp today's date-time write 20150209101112.
class CommandBuilderTest : public ::testing::Test {
  protected:
    CommandBuilderTest()
        : clock_(std::make_shared<platform::VirtualClock>(
              platform::WallTime(std::chrono::seconds(1423476672)))),  // 2015-02-09 10:11:12 UTC
          scopedClock_(clock_),
          dates_("UTC", "zh_CN") {}

    // Declaration order matters: the clock must exist before scopedClock_ installs it, and state_
    // must be built before b_, which keeps a reference to it.
    std::shared_ptr<platform::VirtualClock> clock_;
    platform::ScopedClock scopedClock_;
    platform::text::ScopedDateSettings dates_;
    SessionState state_;
    CommandBuilder b_{state_};
};

// In every expected payload the first six bytes are a header: 00, the two command-code bytes that
// findCommand looks up, a byte that follows the time-out argument where one is given (30 gives 1e,
// 60 gives 3c), and a two-byte body length. For startDetector(0x0A, 1122, 33, 30) the body is 0a,
// 021122, 0133: variable fields carry a one-byte length, so the length is 1 + 3 + 2 = 0006.
TEST_F(CommandBuilderTest, Payloads) {
    const Bytes nine = h("010203040506070809");
    const Bytes pan8 = h("6222021234567890");
    // Worked cases below: Request_GetMac folds nine bytes into eight by XOR, so 01 ^ 09 gives the
    // leading 08. Request_GetMac1 with key -1 leaves out its key byte, so the length drops from 0e
    // to 0d. A PAN shorter than eight bytes becomes eight zero bytes. Request_PrtData packs 2 and
    // 3 into one byte, 23. In the empty stat_EmvSwiper case the length 0x27 = 39 is 1 + 4 + 7 + 3
    // + 1 + 1 + 21 + 1, the 21 being Transactioninfo's length byte 0x14 plus its 20 bytes of tags.
    struct Case {
        const char* name;
        std::function<std::optional<Bytes>()> build;
        const char* payload;
    } cases[] = {
        {"Request_GetKsn", [&] { return b_.Request_GetKsn(); }, "000200030000"},
        {"f2f_getksn", [&] { return b_.f2f_getksn(); }, "000200000000"},
        {"Request_GetExtKsn", [&] { return b_.Request_GetExtKsn(); }, "000280040000"},
        {"Request_GetRandom", [&] { return b_.Request_GetRandom(8); }, "00020204000108"},
        {"startDetector", [&] { return b_.startDetector(0x0A, h("1122"), h("33"), 30); },
         "0002031e0006"
         "0a"
         "021122"
         "0133"},
        {"f2f_getMiWenCiKa", [&] { return b_.f2f_getMiWenCiKa(2, 9, {}, {}); },
         "000203090003"
         "02"
         "00"
         "00"},
        {"Request_DataEnc", [&] { return b_.Request_DataEnc(1, 5, 2, h("aa"), h("0102")); },
         "000204050006"
         "02"
         "01"
         "01aa"
         "0102"},
        {"Request_DESEnc", [&] { return b_.Request_DESEnc(1, 2, {}, h("ff"), 9); },
         "000204090004"
         "01"
         "02"
         "00"
         "ff"},
        {"Request_GetPin, PAN of 7",
         [&] { return b_.Request_GetPin(1, 2, h("313030"), {}, ByteView(pan8).first(7), 30); },
         "0002051e000f"
         "01"
         "02"
         "03313030"
         "00"
         "0000000000000000"},
        {"Request_GetPin, PAN of 8", [&] { return b_.Request_GetPin(1, 2, h("313030"), {}, pan8, 30); },
         "0002051e000f"
         "01"
         "02"
         "03313030"
         "00"
         "6222021234567890"},
        {"Request_GetMac", [&] { return b_.Request_GetMac(1, 3, {}, nine); },
         "00020604000c"
         "01"
         "00"
         "03"
         "00"
         "0802030405060708"},
        {"Request_GetMac, no data", [&] { return b_.Request_GetMac(1, 3, h("77"), {}); },
         "000206040005"
         "01"
         "00"
         "03"
         "0177"},
        {"Request_GetMac1", [&] { return b_.Request_GetMac1(1, 3, {}, h("ab"), nine); },
         "00020606000e"
         "01"
         "00"
         "03"
         "00"
         "01ab"
         "0802030405060708"},
        {"Request_GetMac1, key -1", [&] { return b_.Request_GetMac1(1, -1, {}, h("ab"), nine); },
         "00020606000d"
         "01"
         "00"
         "00"
         "01ab"
         "0802030405060708"},
        {"Request_GetMac2, data as is", [&] { return b_.Request_GetMac2(1, 4, 3, {}, {}, h("0102")); },
         "000206200007"
         "04"
         "00"
         "03"
         "00"
         "00"
         "0102"},
        {"Request_GetMac2, empty data", [&] { return b_.Request_GetMac2(0, 4, -1, {}, {}, {}); },
         "00020620000c"
         "04"
         "00"
         "00"
         "00"
         "0000000000000000"},
        {"Request_CheckMac, 9 bytes: no check value", [&] { return b_.Request_CheckMac(1, 3, {}, nine); },
         "00020604000c"
         "01"
         "00"
         "03"
         "00"
         "0802030405060708"},
        {"Request_CheckMac2, short MAC", [&] { return b_.Request_CheckMac2(1, 3, {}, nine, h("a1a2a3a4")); },
         "000206040014"
         "01"
         "01"
         "03"
         "00"
         "0802030405060708"
         "a1a2a3a400000000"},
        {"Request_CheckMacEx", [&] { return b_.Request_CheckMacEx(1, 3, {}, nine, h("a1a2a3")); },
         "00020604000f"
         "01"
         "01"
         "03"
         "00"
         "0802030405060708"
         "a1a2a3"},
        {"Request_GetDes", [&] { return b_.Request_GetDes(1, 2, h("99"), 7); },
         "000207070004"
         "01"
         "02"
         "0199"},
        {"Request_ConOper", [&] { return b_.Request_ConOper(5, h("01"), h("3130"), {}, 60); },
         "0002083c0007"
         "05"
         "0101"
         "023130"
         "00"},
        {"Request_ReNewKey, MAC only",
         [&] { return b_.Request_ReNewKey(7, {}, h("00112233445566778899aabbccddeeff"), {}); },
         "000210040014"
         "07"
         "01"
         "02"
         "10"
         "00112233445566778899aabbccddeeff"},
        {"Request_ReNewKey, all", [&] { return b_.Request_ReNewKey(0, h("11"), h("22"), h("33")); },
         "00021004000b"
         "00"
         "03"
         "010111"
         "020122"
         "030133"},
        {"Request_ReNewVT", [&] { return b_.Request_ReNewVT(h("4142"), h("43")); },
         "000211040005"
         "024142"
         "0143"},
        {"Request_VT", [&] { return b_.Request_VT(); }, "000212040000"},
        {"TransPinEnc", [&] { return b_.TransPinEnc(h("1234"), h("99"), 20); },
         "000220140005"
         "0199"
         "021234"},
        {"Request_InitApp", [&] { return b_.Request_InitApp(); }, "000221080000"},
        {"Request_DESDec", [&] { return b_.Request_DESDec(1, 2, {}, h("ff"), 9); },
         "000222090004"
         "01"
         "02"
         "00"
         "ff"},
        {"Get_Userinput", [&] { return b_.Get_Userinput(1, 60, 4, 6, 2, {}, h("b7")); },
         "0002873c0007"
         "01"
         "04"
         "06"
         "02"
         "00"
         "01b7"},
        {"Request_ExtConOper", [&] { return b_.Request_ExtConOper(5, {}, {}, {}, 60); },
         "0002883c0004"
         "05"
         "00"
         "00"
         "00"},
        {"Request_ExtCtrlConOper", [&] { return b_.Request_ExtCtrlConOper(1, 2, 3, 4, 5, h("aa"), h("31"), {}, 30); },
         "0002931e000a"
         "01"
         "05"
         "02"
         "03"
         "04"
         "01aa"
         "0131"
         "00"},
        {"Request_ThroughOrders", [&] { return b_.Request_ThroughOrders(1, 2, h("abcd"), 8); },
         "0002ff080004"
         "01"
         "02"
         "abcd"},
        {"Request_GetCardNo", [&] { return b_.Request_GetCardNo(5); }, "000300050000"},
        {"request_cardNo", [&] { return b_.request_cardNo(); }, "000300400000"},
        {"Request_GetTrackPlaintext", [&] { return b_.Request_GetTrackPlaintext(7); }, "000301070000"},
        {"request_TrackExpress", [&] { return b_.request_TrackExpress(); }, "000301040000"},
        {"Request_Exit", [&] { return b_.Request_Exit(); }, "000907040000"},
        // The BLE link test: 135 bytes under the fixed length field 03 01; the count at byte 6.
        {"Request_Exit, link test", [&] { return std::optional<Bytes>(CommandBuilder::Request_ExitTestFrame(257)); },
         "0009070a0301"
         "01"
         "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f3031"
         "32333435"
         "f7f8f9fafbfcfdfeff"
         "32333435f7f8f9fafbfcfdfeff32333435f7f8f9fafbfcfdfeff32333435f7f8f9fafbfcfdfeff"
         "32333435f7f8f9fafbfcfdfeff32333435f7f8f9fafbfcfdfeff"},
        {"Request_BatLevel", [&] { return b_.Request_BatLevel(); }, "000908040000"},
        {"Request_ReTrans", [&] { return b_.Request_ReTrans(); }, "000909040000"},
        {"getTerminalType", [&] { return b_.getTerminalType(); }, "00091b030000"},
        {"UpdateTerminalParameters", [&] { return b_.UpdateTerminalParameters(0, 1, h("ab"), 10); },
         "0009220a0003"
         "00"
         "01"
         "ab"},
        {"secondIssuance", [&] { return b_.secondIssuance(h("9f2677"), h("0102"), 20); },
         "000923140004"
         "9f26"
         "0102"},
        {"Request_ReNewTMK", [&] { return b_.Request_ReNewTMK(h("1122"), 9); },
         "000926090005"
         "01"
         "00"
         "021122"},
        // Per key: its index and the character count of its hex text, then the key.
        {"Request_ReNewTMK2",
         [&] {
             return b_.Request_ReNewTMK2({1, 2}, {"0011", "aabbcc"}, 5);
         },
         "00092605000a"
         "02"
         "0104"
         "0011"
         "0206"
         "aabbcc"},
        // More indexes than keys: only the pairs both lists hold.
        {"Request_ReNewTMK2, more indexes than keys",
         [&] {
             return b_.Request_ReNewTMK2({7, 8, 9}, {"0011"}, 5);
         },
         "000926050005"
         "01"
         "0704"
         "0011"},
        {"Request_ReNewTMK3", [&] { return b_.Request_ReNewTMK3(h("010203"), 5); },
         "000937050003"
         "010203"},
        {"Request_SetDateTime", [&] { return b_.Request_SetDateTime(h("20150209101112"), 5); },
         "000931050007"
         "20150209101112"},
        {"Request_GetDateTime", [&] { return b_.Request_GetDateTime(); }, "000932050000"},
        {"Request_SaveDataToDevice", [&] { return b_.Request_SaveDataToDevice(h("0102"), 5); },
         "000933050002"
         "0102"},
        {"Request_GetDataFromDevice", [&] { return b_.Request_GetDataFromDevice(3); }, "00093410000103"},
        {"Request_GetDataFromDevice1",
         [&] {
             // Indexes are written one byte each, so 0x1FF is cut to ff.
             return b_.Request_GetDataFromDevice1({1, 2, 0x1FF});
         },
         "000934100003"
         "0102ff"},
        {"Request_FlowNumber", [&] { return b_.Request_FlowNumber(); }, "000935050000"},
        {"saveData", [&] { return b_.saveData(h("aa"), 6); },
         "000936060001"
         "aa"},
        {"Request_PrtState", [&] { return b_.Request_PrtState(); }, "000b00040000"},
        {"Request_PrtData", [&] { return b_.Request_PrtData(2, 3, 1, h("aa")); },
         "000b01190003"
         "23"
         "01"
         "aa"},
        {"cashboxControl", [&] { return b_.cashboxControl(5); }, "000b02050000"},
        {"display", [&] { return b_.display("中文", 10); },
         "000d000a0004"
         "d6d0cec4"},
        {"stat_EmvSwiper, all empty",
         [&] { return b_.stat_EmvSwiper(1, 1, 1, 1, h("83030000"), {}, {}, {}, 30, Transactioninfo()); },
         "0002a01e0027"
         "01"
         "83030000"
         "20150209101112"
         "010101"
         "00"
         "00"
         "149a04201502099f21031011129c01005f2a020156"
         "00"},
    };
    // Each case is named after its builder; the command set lists that builder under the
    // code the payload carries, and every builder it lists has a case here (the session's
    // print and CA key operations are tested with the session below).
    std::set<std::string> built = {"publickeyRepair", "rmPrint2", "rmPrint3"};
    // A case name is its builder's name up to the first comma; the part after the comma only tells
    // variants apart.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto payload = c.build();
        ASSERT_TRUE(payload.has_value());
        EXPECT_EQ(bytesToHex(*payload), c.payload);
        const std::string builder = std::string(c.name).substr(0, std::string(c.name).find(','));
        // Bytes 1 and 2 of the header are the command code, so a payload under the wrong code
        // fails here even when its bytes match.
        const CommandInfo* command = findCommand((*payload)[1], (*payload)[2]);
        ASSERT_NE(command, nullptr);
        EXPECT_TRUE(listsBuilder(*command, builder)) << command->builders;
        built.insert(builder);
    }
    // Every name the command set lists must have been built above or seeded in built; adding a
    // builder to kCommandSet without a case fails this loop.
    for (const CommandInfo& command : kCommandSet) {
        std::istringstream names{std::string(command.builders)};
        for (std::string name; names >> name;) EXPECT_TRUE(built.count(name)) << name << " has no case";
    }
}

// stat_EmvSwiper stamps a date-time, takes note of its mode and field lengths in the state, and
// keeps its control bytes only in the plain form.
TEST_F(CommandBuilderTest, CardReadDateTimeAndStoredModes) {
    Transactioninfo info;
    info.setDateTimeString("20991231235959");
    // Bit 1 of the fourth control byte asks for the caller's date-time.
    auto withOwn = b_.stat_EmvSwiper(2, 1, 1, 1, h("83030002"), h("010203"), h("313030"), h("aabb"), 30, info);
    ASSERT_TRUE(withOwn);
    // Offset 11 is the six-byte header plus the mode byte and four control bytes.
    EXPECT_EQ(bytesToHex(ByteView(*withOwn).subspan(11, 7)), "20991231235959");
    // 15 covers mode, control, date-time and three key bytes; the three length-prefixed fields of
    // 3, 3 and 2 bytes add 4, 4 and 3; the transaction info adds 21.
    EXPECT_EQ((*withOwn)[5], 15 + 4 + 4 + 21 + 3);
    EXPECT_EQ(state_.mode02A0, 2);
    EXPECT_EQ(state_.randLen, 3);
    EXPECT_EQ(state_.ctrlmode, -125);  // 0x83 as a signed byte
    // With bit 1 of the fourth control byte clear, the caller's date-time is ignored and the
    // virtual clock's is written.
    auto withoutBit = b_.stat_EmvSwiper(1, 1, 1, 1, h("83030000"), {}, {}, {}, 30, info);
    EXPECT_EQ(bytesToHex(ByteView(*withoutBit).subspan(11, 7)), "20150209101112");

    // The BLE reader's read with prompts: card-input and PIN titles after the key indexes,
    // always today's date-time, the control bytes not kept as the control mode.
    state_.ctrlmode = 0;
    // Reset first so that ctrlmode still being 0 afterwards shows this form stored nothing there.
    auto titled = b_.stat_EmvSwiper(3, 1, 2, 3, h("83030002"), h("4142"), h("43"), h("0102"), {}, {}, 30, info);
    ASSERT_TRUE(titled);
    EXPECT_EQ(bytesToHex(*titled),
              "0002a01e002e"
              "03"
              "83030002"
              "20150209101112"
              "010203"
              "024142"
              "0143"
              "020102"
              "00"
              "149a04201502099f21031011129c01005f2a020156"
              "00");
    EXPECT_EQ(state_.mode02A0, 3);
    EXPECT_EQ(state_.randLen, 2);
    EXPECT_EQ(state_.ctrlmode, 0);

    // Other builders record too: startDetector its control mode, Request_ExtCtrlConOper its mode,
    // Request_GetKsn a flag.
    b_.startDetector(0x0A, {}, {}, 30);
    EXPECT_EQ(state_.ctrlmode, 0x0A);
    b_.Request_ExtCtrlConOper(3, 1, 1, 1, 0, {}, {}, {}, 30);
    EXPECT_EQ(state_.mode0293, 3);
    b_.Request_GetKsn();
    EXPECT_TRUE(state_.itavo_getksn);
}

// Request_CheckMac splits its data: the part before the check value is XOR-folded, and the next
// four bytes are kept in the state, padded to eight.
TEST_F(CommandBuilderTest, CheckValueOfTheMacCommands) {
    const Bytes twenty = h("000102030405060708090a0b0c0d0e0f10111213");
    // Twenty bytes: bytes 0..7 XOR bytes 8..11, so 00 ^ 08, 01 ^ 09, 02 ^ 0a and 03 ^ 0b each give
    // 08, bytes 4..7 stay 04050607, and bytes 12..15 become the check value.
    auto p = b_.Request_CheckMac(1, 3, {}, twenty);
    // Folds the first 12 bytes; bytes 12..15 are the check value.
    EXPECT_EQ(bytesToHex(*p),
              "00020604000c"
              "01"
              "00"
              "03"
              "00"
              "0808080804050607");
    EXPECT_EQ(bytesToHex(state_.ac_check_mac), "0c0d0e0f00000000");

    // With 11 bytes no check value is taken: all of the data is folded and the stored check value
    // is zeroed.
    p = b_.Request_CheckMac(1, 3, {}, ByteView(twenty).first(11));
    EXPECT_EQ(bytesToHex(ByteView(*p).last(8)), bytesToHex(xorFold(ByteView(twenty).first(11))));
    EXPECT_EQ(state_.ac_check_mac, (std::array<std::uint8_t, 8>{}));

    b_.Request_CheckMac(1, 3, {}, twenty);
    b_.Request_GetMac(1, 3, {}, twenty);  // every other MAC command clears it
    EXPECT_EQ(state_.ac_check_mac, (std::array<std::uint8_t, 8>{}));
}

// A field too long for its length byte, or a payload past kMaxPayload, makes the builder return no
// payload and leave the state unchanged.
TEST_F(CommandBuilderTest, FieldsThatCannotBeEncodedAreRefused) {
    const Bytes long256(256, 0x11);
    const Bytes huge(kMaxPayload, 0x22);
    // One length byte holds at most 255, so 256 bytes is refused and 255 is accepted.
    EXPECT_FALSE(b_.startDetector(1, long256, {}, 30));
    EXPECT_TRUE(b_.startDetector(1, ByteView(long256).first(255), {}, 30));
    EXPECT_EQ(state_.ctrlmode, 1);
    EXPECT_FALSE(b_.startDetector(9, long256, {}, 30));
    EXPECT_EQ(state_.ctrlmode, 1);  // a refused command records nothing
    EXPECT_FALSE(b_.Request_SaveDataToDevice(huge, 5));
    // The body may be up to kMaxPayload less the six header bytes.
    EXPECT_TRUE(b_.Request_SaveDataToDevice(ByteView(huge).first(kMaxPayload - 6), 5));
    // The first argument supplies a two-byte tag (9f2677 gives 9f26), so one byte is too short.
    EXPECT_FALSE(b_.secondIssuance(h("9f"), {}, 5));
    // The control field must be four bytes; three are refused.
    EXPECT_FALSE(b_.stat_EmvSwiper(1, 1, 1, 1, h("830300"), {}, {}, {}, 30, Transactioninfo()));
    // Text that cannot be converted to the device's character bytes is refused, as "\xff" is here.
    EXPECT_FALSE(b_.display("\xff", 5));
}

// The default string is a length byte, 0x14 = 20, then tags for the clock's date, time, type and
// currency.
TEST_F(CommandBuilderTest, Transactioninfo) {
    Transactioninfo info;
    EXPECT_EQ(info.getString(), "149A04201502099F21031011129C01005F2A020156");
    info.setCurrencyCode("0840");
    EXPECT_EQ(info.currencyCode(), "5F2A020840");
    info.setTransactionNum("1");
    // A one-digit transaction number is dropped; six digits give a 9F41 tag of length 03.
    EXPECT_EQ(info.transactionNum(), "");
    info.setTransactionNum("000123");
    EXPECT_EQ(info.transactionNum(), "9F4103000123");
    info.setType("31");
    // Only the type tag changes to 31 and the currency to 0840; the transaction number does not
    // appear in getString.
    EXPECT_EQ(info.getString(), "149A04201502099F21031011129C01315F2A020840");
}

// HandleData returns hex text rather than bytes, keeps a SessionState of its own apart from the
// fixture's, and answers a refused command with an empty string.
TEST_F(CommandBuilderTest, HandleDataReturnsTextAndKeepsItsOwnState) {
    HandleData data;
    EXPECT_EQ(data.Request_GetMac1(1, 3, {}, {}, {}),
              "000206040005"
              "01"
              "00"
              "03"
              "00"
              "00");  // time-out 4 here
    EXPECT_EQ(data.Request_ExtCtrlConOper(2, 1, 1, 1, 0, {}, {}, {}, 30),
              "0002931e0008"
              "02"
              "00"
              "01"
              "01"
              "01"
              "000000");
    EXPECT_EQ(data.state().mode0293, 2);
    EXPECT_EQ(state_.mode0293, 0);
    // 300 bytes is too long for a one-byte length field, so the result is the empty string.
    EXPECT_EQ(data.Request_ReNewVT(Bytes(300, 1), {}), "");
    EXPECT_EQ(&HandleData::getInstance(), &HandleData::getInstance());
}

// VcomCommands builds with the same state_ and plays each payload it builds into session_;
// session_ is declared first because vcom_ holds it.
class VcomCommandsTest : public CommandBuilderTest {
  protected:
    test::RecordingSession session_;
    VcomCommands vcom_{session_, state_};
};

TEST_F(VcomCommandsTest, BuildersPlayTheirPayload) {
    vcom_.getTerminalType();
    vcom_.Request_GetExtKsn();
    vcom_.startDetector(1, Bytes(300, 0), {}, 30);  // refused: not played
    vcom_.cashboxControl(5);
    EXPECT_EQ(session_.played(), (std::vector<std::string>{"00091b030000", "000280040000", "000b02050000"}));
}

// Two attribute characters, of which the first two make the line type, then textBytes text bytes;
// line(148) is 150 characters.
std::string line(std::size_t textBytes) { return "01" + std::string(textBytes, 'x'); }

// Each line takes a type byte, a length byte and 148 text bytes, 150 in all, so a package starts
// with a line count and 2 × 150 bytes follow.
TEST_F(VcomCommandsTest, PrintPackagesCloseAfterTwoHundredBytes) {
    // 150-byte lines: a package closes after every second line; the last line closed one,
    // so a final package holds only its line count 0.
    ASSERT_EQ(vcom_.rmPrint2({line(148), line(148), line(148), line(148)}, 2), 0);
    ASSERT_EQ(state_.prtList.size(), 3u);
    EXPECT_EQ(state_.prtList[0].size(), 1u + 2 * 150);
    EXPECT_EQ(state_.prtList[0][0], 2);
    EXPECT_EQ(state_.prtList[0][1], 0x01);  // line type from "01"
    EXPECT_EQ(state_.prtList[0][2], 148);
    EXPECT_EQ(state_.prtList[2], Bytes{0x00});
    EXPECT_EQ(state_.PCnt, 2);
    ASSERT_EQ(session_.played().size(), 1u);
    // Only the first package is played; its body length 0x012f = 303 is the 301 package bytes plus
    // the two bytes 13 and 02.
    EXPECT_EQ(session_.played()[0].substr(0, 16), "000b0119012f1302");  // page 1 of 3, 2 copies
    // rmPrint3 takes "00" as the line type and converts the text, so two characters give four
    // bytes behind length 04.
    EXPECT_EQ(vcom_.rmPrint3({"00中文"}, 1, 999), 0);
    EXPECT_EQ(state_.prtList[0], (Bytes{0x01, 0x00, 0x04, 0xD6, 0xD0, 0xCE, 0xC4}));
}

// Each refused job plays nothing and reports through the listener's dataArrive status.
TEST_F(VcomCommandsTest, PrintJobsThatAreTooLong) {
    // The second line is 201 characters long, over the 200 allowed for one line; the job is
    // refused with status 1.
    EXPECT_EQ(vcom_.rmPrint2({line(10), line(199)}, 1), -1);  // 201 bytes with its attribute characters
    // A line shorter than its two attribute characters gets the same status 1.
    EXPECT_EQ(vcom_.rmPrint2({"0"}, 1), -1);                  // no attribute characters
    EXPECT_TRUE(session_.played().empty());
    EXPECT_EQ(session_.listener->dataArriveStatus, 1);

    // Eleven lines of 148 text bytes each make 1,628 text bytes; this job is refused with status
    // -4 and no record.
    std::vector<std::string> lines(11, line(148));  // 1,628 text bytes
    EXPECT_EQ(vcom_.rmPrint2(lines, 1), -1);
    EXPECT_TRUE(session_.played().empty());
    EXPECT_EQ(session_.listener->dataArriveStatus, -4);
    EXPECT_FALSE(session_.listener->dataArriveRecord);
}

// Each publickeyRepair call plays the next CA key page, and the third call finds none left, so
// only two are played.
TEST_F(VcomCommandsTest, CaKeyPagesAreSentOneByOne) {
    const auto pages = caKeyPages();
    vcom_.publickeyRepair();
    vcom_.publickeyRepair();
    vcom_.publickeyRepair();
    EXPECT_TRUE(state_.icNewUpdate);
    ASSERT_EQ(session_.played().size(), 2u);
    EXPECT_EQ(session_.played()[0].substr(0, 8), "0009220a");
    // substr(12) skips the six-byte header as hex text; a two-byte page index 0000, then 0001,
    // comes before each page.
    EXPECT_EQ(session_.played()[0].substr(12), "0000" + pages[0]);
    EXPECT_EQ(session_.played()[1].substr(12), "0001" + pages[1]);
    // Page layout: 31, RID, index, expiry, then the 176-byte modulus in the long form.
    EXPECT_EQ(pages[0].substr(0, 44), "319f0605a0000003339f220103df050420241231df06");
    EXPECT_NE(pages[0].find("df0281b0"), std::string::npos);
    EXPECT_NE(pages[1].find("df028190"), std::string::npos);
    // The DF02 tag uses a long-form length: 81 b0 is 176 bytes and, on the second page, 81 90 is
    // 144; the page totals 235 bytes.
    EXPECT_EQ(pages[0].size() / 2, 1 + 8 + 4 + 7 + 4 + 4 + 4 + 176 + 4 + 3 + 20u);
}

}  // namespace
}  // namespace itavo
