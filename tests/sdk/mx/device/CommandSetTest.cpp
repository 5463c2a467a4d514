// The command and answer classes the link, the events and the EMV layer rely on: their codes,
// bodies and answers, walked through the one payload codec.
#include <gtest/gtest.h>

#include <set>

#include "platform/text/Encoding.h"
#include "sdk/mx/device/CardReaderCommands.h"
#include "sdk/mx/device/CommandRegistry.h"
#include "sdk/mx/device/CryptoCommands.h"
#include "sdk/mx/device/KeyboardCommands.h"
#include "sdk/mx/device/MenuCommands.h"
#include "sdk/mx/device/NVMXSeriesDeviceTouchController.h"
#include "sdk/mx/device/OneShotReadCommands.h"
#include "sdk/mx/device/PinInputCommands.h"
#include "sdk/mx/device/QPCardCommands.h"
#include "sdk/mx/model/NVCommandSerializer.h"
#include "sdk/mx/model/NVExceptionError.h"
#include "sdk/mx/model/NVExceptionErrorStack.h"
#include "sdk/mx/model/NVISOUtils.h"
#include "tests/sdk/mx/HexBytes.h"
#include "tests/sdk/mx/PayloadHelpers.h"

using namespace mx;
using mx::test::hexBytes;

namespace {

// Every test below packs bodies and loads answers through this one shared serializer, so the
// description a class resolves to here is the one every check sees.
const NVMXPayloadSerializer& codec = mx::test::payloadCodec();
using mx::test::answer;
using mx::test::body;
using mx::test::packError;

// Copies the characters byte for byte, with no terminator or length prefix; answers that carry
// text are built from it.
Bytes ascii(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Joins the byte runs in the given order, so an answer payload can be written field by field, with
// text parts placed between hex parts.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

// Every class resolves to a description with its code and answer layouts; a bare answer comes
// back for an empty payload exactly when the answer has no fields.
TEST(CommandSet, EveryClassDescribesItself) {
    // Holds each description pointer once; a false second from insert means two classes share one
    // description.
    std::set<const NVCommandDescription*> seen;
    for (const auto& c : commandClasses()) {
        SCOPED_TRACE(c.name);
        auto command = c.make();
        // The command code and both answer layouts are read from this description, so it must
        // exist before anything else is checked.
        const NVCommandDescription* d = codec.cmdDescription(*command);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(seen.insert(d).second);
        EXPECT_EQ(d->cmdCode().size(), 2u);
        ASSERT_NE(d->responseDescription(), nullptr);
        ASSERT_NE(d->notificationResponseDescription(), nullptr);
        // An empty payload is loaded for every class, and it may only give an answer when the
        // answer layout has no fields, so a class whose answer has fields must refuse it rather
        // than return an answer with nothing set.
        auto bare = codec.loadDeviceResponse(*command, Bytes{});
        EXPECT_EQ(bare != nullptr, d->responseDescription()->fieldDescs().empty());
        // Only classes that can be aborted are checked further, and abortCommand may still give
        // null (the keypad input commands do), so the inner test guards the use.
        if (auto abortable = std::dynamic_pointer_cast<NVAbortableDeviceCommand>(command)) {
            if (auto abort = abortable->abortCommand()) {
                // Whatever a class aborts with must carry code 1D 08 and no body, the same code
                // the cancel-and-reset command is checked for below.
                EXPECT_EQ(codec.cmdDescription(*abort)->cmdCode(), hexBytes("1D 08"));
                EXPECT_EQ(body(*abort), Bytes{});
            }
        }
    }
    // With one insertion per class, equal sizes prove that no two classes resolved to the same
    // description.
    EXPECT_EQ(seen.size(), commandClasses().size());
}

TEST(CommandSet, AbortCommands) {
    // The card-reader open, the one-shot read and both PIN entries are stopped by a
    // cancel-and-reset, while the two keypad input commands have no abort command at all.
    EXPECT_TRUE(std::dynamic_pointer_cast<NVCmdCancelAndReset>(NVCmdOpenCardReader().abortCommand()));
    EXPECT_TRUE(std::dynamic_pointer_cast<NVCmdCancelAndReset>(NVMX11CmdOpenAndReadSimposResult().abortCommand()));
    EXPECT_TRUE(std::dynamic_pointer_cast<NVCmdCancelAndReset>(NVCmdStartStandardPinInput().abortCommand()));
    EXPECT_TRUE(std::dynamic_pointer_cast<NVCmdCancelAndReset>(NVCmdPinInputWithoutKeyboard().abortCommand()));
    EXPECT_EQ(NVCmdInputData().abortCommand(), nullptr);
    EXPECT_EQ(NVCmdInputDataAndSaveInDevice().abortCommand(), nullptr);

    NVCmdOpenCardReader open;
    EXPECT_FALSE(open.isAbort());
    // abort only raises a flag: calling it twice leaves the command aborted rather than toggling
    // it back.
    open.abort();
    open.abort();
    EXPECT_TRUE(open.isAbort());

    NVCmdCancelAndReset reset;
    EXPECT_EQ(codec.cmdDescription(reset)->cmdCode(), hexBytes("1D 08"));
    // A cancel-and-reset answer is built from an empty payload, so its answer layout has no fields
    // to fill.
    EXPECT_TRUE(answer<NVCmdCancelAndResetResponse>(reset, Bytes{}));
    // Asked about no object, the touch controller answers false rather than failing.
    EXPECT_FALSE(NVMXSeriesDeviceTouchController().isTouch(nullptr));
}

TEST(CommandSet, OpenCardReader) {
    auto& stack = NVExceptionErrorStack::sharedInstance();
    // The error stack is one shared instance, so it is emptied first, or errors left by other
    // tests would break the empty check below.
    stack.clearAll();
    // The body is the kind mask followed by the time-out: kinds 4 and 5 give 03, kind 5 alone
    // gives 02, and 60 seconds is 3C.
    EXPECT_EQ(body(NVCmdOpenCardReader({4, 5}, 60)), hexBytes("03 3C"));
    EXPECT_EQ(body(NVCmdOpenCardReader({5}, 60)), hexBytes("02 3C"));
    EXPECT_TRUE(stack.errors().empty());
    // An unsupported kind 6 still packs, with mask 00 and 30 s as 1E, but pushes an
    // IllegalArgumentException onto the shared stack instead of failing the command.
    EXPECT_EQ(body(NVCmdOpenCardReader({6}, 30)), hexBytes("00 1E"));
    auto pushed = std::dynamic_pointer_cast<const NVExceptionError>(stack.lastError());
    ASSERT_TRUE(pushed);
    EXPECT_EQ(pushed->reason(), "IllegalArgumentException: not supported operation!");

    // 255 and 60000 are accepted time-outs and 0 and 300 are not; the device-core tests show the
    // body each of these packs to.
    EXPECT_TRUE(NVCmdOpenCardReader::isSupportedTimeout(255));
    EXPECT_TRUE(NVCmdOpenCardReader::isSupportedTimeout(60000));
    EXPECT_FALSE(NVCmdOpenCardReader::isSupportedTimeout(0));
    EXPECT_FALSE(NVCmdOpenCardReader::isSupportedTimeout(300));

    NVCmdOpenCardReader open;
    struct Case {
        const char* mask;
        std::vector<std::int32_t> kinds;
    } cases[] = {{"03", {4}}, {"02", {5}}, {"04", {6}}, {"00", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        // Answers read the mask back: 03 gives only kind 4, 02 kind 5, 04 kind 6 and 00 none, so
        // an answer mask does not read like a request mask (where 03 asks for kinds 4 and 5).
        auto r = answer<NVCmdOpenCardReaderResponse>(open, hexBytes(c.mask));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->moduleTypes(), c.kinds);
    }
}

TEST(CommandSet, OneShotRead) {
    NVMX11CmdOpenAndReadSimposResult read;
    EXPECT_EQ(read.acctMask, 255);  // the defaults before any field is set
    read.modelMask = 0x03;
    read.timeout = 60;
    read.readModel = 6;
    read.encryptAlgorithm = 18;
    read.keyIndex = 1;
    read.systemTime = hexBytes("26 12 11 14 07 33");
    read.keyPayload = Bytes{};
    read.random = hexBytes("00 01 23");
    read.flowId = hexBytes("20 26 12 11 00 01");
    // Traced: mask 03, 60 s as 3C, read model 06, account mask FF, algorithm 18 as 12, key 01,
    // then a 00 byte; the six time bytes go out with no prefix, while the key payload, random and
    // flow id each carry a two-byte length (00 00, 00 03, 00 06), and two empty fields close the
    // body.
    EXPECT_EQ(body(read), hexBytes("03 | 3C | 06 | FF | 12 | 01 | 00 | 26 12 11 14 07 33 | 00 00 | 00 03 00 01 23 |"
                                   " 00 06 20 26 12 11 00 01 | 00 00 | 00 00"));

    // A fixed field of the wrong length or a variable one over its maximum fails the command.
    read.systemTime = hexBytes("26 12 11 14 07");
    EXPECT_FALSE(codec.toRequestPayload(read).ok());
    read.systemTime = hexBytes("26 12 11 14 07 33");
    // The time is set back to six bytes first, so the thirteen-byte flow id alone causes this
    // failure.
    read.flowId = Bytes(13, 0x01);
    EXPECT_FALSE(codec.toRequestPayload(read).ok());

    // Answer layout: the first byte gives both the result type and the module kinds (02 is result
    // 0, kind 5), then the account as a length plus packed digits (12 34 5F is 12345, with the F
    // nibble dropped), three length-prefixed tracks, a seven-character text split into valid date
    // 2912 and service code 201, then the KSN and extra info, each length-prefixed.
    auto r = answer<NVMX11CmdOpenAndReadSimposResultResponse>(
        read, concat({hexBytes("02 | 00 03 12 34 5F | 00 00 | 00 02 AA BB | 00 00 | 00 07"), ascii("2912201"),
                      hexBytes("00 02 01 02 | 00 01 EE")}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rsltType(), 0);
    EXPECT_EQ(r->moduleTypes(), std::vector<std::int32_t>{5});
    EXPECT_EQ(r->account, "12345");
    EXPECT_EQ(r->firstTrackData, Bytes{});
    EXPECT_EQ(r->secondTrackData, hexBytes("AA BB"));
    EXPECT_EQ(r->validDate(), "2912");
    EXPECT_EQ(r->serviceCode(), "201");
    EXPECT_EQ(r->ksn, hexBytes("01 02"));
    EXPECT_EQ(r->extInfo, hexBytes("EE"));

    // A one-byte answer still loads, and that single byte 11 yields result type 7 with kind 4.
    r = answer<NVMX11CmdOpenAndReadSimposResultResponse>(read, hexBytes("11"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rsltType(), 7);
    EXPECT_EQ(r->moduleTypes(), std::vector<std::int32_t>{4});
    // E nibbles in the account come out as asterisks (12 EE 3F is 12**3), and a six-character date
    // text is not split, so neither a valid date nor a service code is given.
    r = answer<NVMX11CmdOpenAndReadSimposResultResponse>(
        read, concat({hexBytes("03 | 00 03 12 EE 3F | 00 00 | 00 00 | 00 00 | 00 06"), ascii("291220")}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->moduleTypes(), (std::vector<std::int32_t>{4, 5}));
    EXPECT_EQ(r->account, "12**3");
    EXPECT_EQ(r->validDate(), std::nullopt);
    EXPECT_EQ(r->serviceCode(), std::nullopt);
}

TEST(CommandSet, StandardPinInput) {
    NVCmdStartStandardPinInput pin;
    pin.keyIndex = 1;
    pin.pinManageType = 1;
    pin.acctInputType = 2;  // no account: twenty "F"
    pin.wkBody = Bytes{};
    pin.inputMaxLen = 6;
    pin.pinPadding = hexBytes("01 02 03 04");
    pin.isEnterEnabled = true;
    pin.timeout = 300;  // the one-byte field carries the low byte
    pin.displayContent = "ABC";
    // Expected body: key 01, manage type 01, account type 02, twenty ASCII F (0x46) for the absent
    // account, an empty working key as 00 00, maximum length 06, the four padding bytes filled out
    // with zeros to ten, enter flag 01, 300 as 2C, then ABC with its two-byte length.
    Bytes expected = hexBytes("01 01 02");
    expected.insert(expected.end(), 20, 0x46);
    for (auto b : hexBytes("00 00 | 06 | 01 02 03 04 00 00 00 00 00 00 | 01 | 2C | 00 03 41 42 43"))
        expected.push_back(b);
    EXPECT_EQ(body(pin), expected);

    pin.pinPadding.reset();  // no padding: ten 00
    pin.displayContent.reset();
    // The first 26 bytes (three header bytes, twenty account bytes, the two-byte empty key and the
    // length byte) stay the same, and only the tail differs.
    Bytes noPadding(expected.begin(), expected.begin() + 26);
    for (auto b : hexBytes("00 00 00 00 00 00 00 00 00 00 | 01 | 2C | 00 00")) noPadding.push_back(b);
    EXPECT_EQ(body(pin), noPadding);

    pin.pinManageType = 3;  // outside the key-type table
    // With no key type for that manage type, the whole command fails to pack instead of sending a
    // guessed value.
    EXPECT_FALSE(codec.toRequestPayload(pin).ok());

    // The answer is read in order as a return-key byte 00, a cipher length 06, an eight-byte PIN
    // block and a ten-byte KSN.
    auto r = answer<NVCmdStartStandardPinInputResponse>(
        pin, hexBytes("00 06 | 11 22 33 44 55 66 77 88 | 01 02 03 04 05 06 07 08 09 0A"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->returnKey, 0);
    EXPECT_EQ(r->cypherLength, 6);
    EXPECT_EQ(r->encryptPinBlock, hexBytes("11 22 33 44 55 66 77 88"));
    EXPECT_EQ(r->ksn, hexBytes("01 02 03 04 05 06 07 08 09 0A"));
}

TEST(CommandSet, PinInputWithoutKeyboard) {
    NVCmdPinInputWithoutKeyboard pin;
    pin.acctInputType = 2;
    pin.acctSymbol = ascii("1234");
    pin.inputMaxLen = 6;
    pin.plainPin = ascii("123456");
    // The account 1234 travels as ASCII, and sixteen F fill it out to the same twenty bytes the
    // keypad PIN uses; the plain PIN goes last, behind length 00 06.
    Bytes expected = concat({hexBytes("00 00 02"), ascii("1234")});
    expected.insert(expected.end(), 16, 0x46);
    for (auto b : hexBytes("00 00 | 06 | 00 00 00 00 00 00 00 00 00 00 | 00 06 31 32 33 34 35 36"))
        expected.push_back(b);
    EXPECT_EQ(body(pin), expected);

    // Fifteen digits is past the limit, so packing fails.
    pin.plainPin = Bytes(15, 0x31);  // over 14 digits
    EXPECT_FALSE(codec.toRequestPayload(pin).ok());

    // A status byte and then the eight-byte block; the answer is accepted without its KSN.
    auto r = answer<NVCmdPinInputWithoutKeyboardResponse>(pin, hexBytes("00 | 11 22 33 44 55 66 77 88"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 0);
    EXPECT_EQ(r->encryptPinBlock, hexBytes("11 22 33 44 55 66 77 88"));
    EXPECT_EQ(r->ksn, std::nullopt);  // the answer ended early
}

TEST(CommandSet, KeypadInput) {
    // Traced: time-out 60 as four bytes 00 00 00 3C, format 01 for amount, minimum 1, maximum 12
    // as 0C, then 00, then ABC and an empty text, each with a two-byte length.
    NVCmdInputData amount(60, INPUTDATA_FORMAT_AMOUNT, 1, 12, 0, "ABC", "");
    EXPECT_EQ(body(amount), hexBytes("00 00 00 3C 01 01 0C 00 00 03 41 42 43 00 00"));
    // The save variant packs the text format as 03 and its 1 argument as a byte, and it appends
    // the tag DF 01 behind its own length.
    NVCmdInputDataAndSaveInDevice saved(60, INPUTDATA_FORMAT_TEXT, 1, 12, 1, "", "", hexBytes("DF 01"));
    EXPECT_EQ(body(saved), hexBytes("00 00 00 3C 03 01 0C 01 00 00 00 00 00 02 DF 01"));
    // The read time-out uses the same four-byte big-endian count: 30 is 00 00 00 1E.
    EXPECT_EQ(body(NVCmdReadTimeOut(30)), hexBytes("00 00 00 1E"));

    struct Case {
        const char* digits;
        const char* amount;
    } cases[] = {{"5", "0.05"}, {"100", "1.00"}, {"1234", "12.34"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digits);
        Bytes payload = hexBytes("00");
        // The answer is a status byte, then the digit count as four BCD digits in two bytes (00 04
        // for 1234), then the typed digits as ASCII.
        auto prefix = *NVISOUtils::intToBCD(static_cast<std::int64_t>(std::string(c.digits).size()), 4, true);
        auto r = answer<NVCmdInputDataResponse>(amount, concat({payload, prefix, ascii(c.digits)}));
        ASSERT_TRUE(r);
        // The amount reads the digits as hundredths, so 5 is 0.05 and 1234 is 12.34, while the
        // number reads them whole.
        EXPECT_EQ(r->amountData(), Decimal::parse(c.amount));
        EXPECT_EQ(r->numberData(), Decimal::parse(c.digits));
        EXPECT_EQ(r->stringData(), c.digits);
    }
    // A zero-length input gives no string and a NaN number rather than zero.
    auto empty = answer<NVCmdInputDataResponse>(amount, hexBytes("00 00 00"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->stringData(), std::nullopt);
    EXPECT_TRUE(empty->numberData().isNaN());

    // The same typed bytes read as UTF-8 in one answer and as GB18030 in the other.
    const Bytes typed = *platform::text::encode("中", platform::text::Encoding::gb18030);
    // A status 00 and a length 00 02 are placed in front of the two encoded bytes.
    const Bytes payload = concat({hexBytes("00 00 02"), typed});
    EXPECT_EQ(answer<NVCmdInputDataAndSaveInDeviceResponse>(saved, payload)->stringData(), "中");
    // The plain input answer cannot decode those bytes, so it gives no string instead of garbled
    // text.
    EXPECT_EQ(answer<NVCmdInputDataResponse>(amount, payload)->stringData(), std::nullopt);

    // A key-read answer is one byte, and 06 is the cancel key.
    auto key = answer<NVCmdReadResponse>(NVCmdRead(), hexBytes("06"));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->keyCode, KEYCODE_CANCEL);
}

TEST(CommandSet, MenuAnswer) {
    NVMXPayloadSerializer serializer;
    // The answer layout is built straight from the response type and loaded by a fresh serializer,
    // with no command involved.
    auto desc = detail::describeResponse<NVCmdShowMenuResponse>();
    auto r = std::dynamic_pointer_cast<NVCmdShowMenuResponse>(
        serializer.loadDeviceResponseWithRespDesc(desc, concat({hexBytes("1B"), ascii("00012")})));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->keycode, KEY_CANCEL);
    EXPECT_TRUE(r->isDeviceCanceled());
    EXPECT_EQ(r->eCode(), "00012");
}

// A key index, a block number, a time-out or a length that its field cannot hold as it stands is
// refused, never cut to its low bytes (key 258 would name key 2, block 260 block 4, -1 a wait of
// 255 s, a PIN of up to 262 digits one of up to 6).
TEST(CommandSet, NumbersThatDoNotFitTheirFieldAreRefused) {
    // Eight zero bytes serve as the IV for the encrypt cases, so only the key index is out of
    // range there.
    const Bytes iv(8, 0x00);
    struct Case {
        const char* name;
        std::shared_ptr<NVDeviceCommand> command;
        const char* field;
    } cases[] = {
        {"key 258", std::make_shared<NVCmdEncrypt>(NVWorkingKey(258), 1, Bytes(8, 0x11), iv), "keyIndex"},
        {"key -1", std::make_shared<NVCmdEncrypt>(NVWorkingKey(-1), 1, Bytes(8, 0x11), iv), "keyIndex"},
        {"block 260", std::make_shared<NVCmdQPCardReadData>(260), "blockNo"},
        {"one-shot read key 257",
         std::make_shared<NVMX11CmdOpenAndReadSimposResult>(std::vector<std::int32_t>{4}, 60,
                                                            std::vector<std::int32_t>{2}, 0xFF, "", NVWorkingKey(257),
                                                            Bytes(6, 0x00), Bytes{}, Bytes{}),
         "keyIndex"},
        {"input time-out -1", std::make_shared<NVCmdInputData>(-1, 0, 1, 6, 0, "T", ""), "timeOut"},
        {"keypad PIN of up to 262 digits",
         std::make_shared<NVCmdStartStandardPinInput>(NVWorkingKey(3), 0, 0, "6222", 262, std::nullopt, true, "PIN",
                                                      30),
         "inputMaxLen"},
        {"host PIN of up to -1 digits",
         std::make_shared<NVCmdPinInputWithoutKeyboard>(NVWorkingKey(3), 0, 0, "6222", -1, std::nullopt,
                                                        Bytes{'1', '2', '3', '4'}),
         "inputMaxLen"},
        {"input of up to 262 characters", std::make_shared<NVCmdInputData>(30, 0, 1, 262, 0, "T", ""), "maxLen"},
        {"input of at least -1 characters", std::make_shared<NVCmdInputData>(30, 0, -1, 6, 0, "T", ""), "minLength"},
    };
    // packError gives the pack-failure text, and that text must name the field that did not fit,
    // which ties each refusal to its cause.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(packError(*c.command).find(c.field), std::string::npos);
    }
    // The largest values that fit still go out.
    EXPECT_EQ(body(NVCmdQPCardReadData(255)), hexBytes("FF"));
    // 255 is the top of a one-byte field: block 255 packs as FF, and the encrypt body opens with
    // the key index, so key 255 shows as its first byte FF.
    EXPECT_EQ(body(NVCmdEncrypt(NVWorkingKey(255), 1, Bytes(8, 0x11), iv))[0], 0xFF);
}
