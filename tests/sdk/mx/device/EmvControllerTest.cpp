// The EMV transaction controller and the EMV module against the emulated reader: the payment road
// from the card read to the online request and second issuance, every row of the execute-result
// table with its one end command and its one event, the card-information query, the context the
// reader receives, what a controller refuses, and a reset from another thread.
#include <gtest/gtest.h>

#include <set>

#include "platform/log/Capture.h"
#include "sdk/mx/device/NVMXQbocModule.h"
#include "sdk/mx/device/OneShotReadCommands.h"
#include "sdk/mx/device/TrackEncryption.h"
#include "sdk/mx/model/NVExceptionError.h"
#include "sdk/mx/model/NVExceptionErrorStack.h"
#include "sdk/mx/model/NVISOUtils.h"
#include "tests/sdk/mx/Bounded.h"
#include "tests/sdk/mx/device/EmvFixtures.h"

using namespace mx;
using namespace mx::test;
using Kind = RecordingListener::Kind;
using Decimal = platform::text::Decimal;

namespace {

// The 48 tags of the transaction data, as every context asks for them.
const Bytes kRequiredTags = hexBytes(
    "5A 9F1E 5F34 5F24 9F26 DF75 9F27 9F10 9F37 9F36 95 9A 9C 9F02 5F2A 82 9F1A 9F03 9F40 9F74 9F34 9F35 84 9F09"
    " 9F41 91 71 72 DF31 9F63 8A DF32 DF33 DF34 DF36 9F79 9F5D 9F33 DF7C 57 4F 9F21 DF76 9F39 9B 9F12 50 DF78");

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::size_t count(const EmvRig& rig, const char* code) { return rig.reader->requestCount(code); }

// The end states of every 1C07 the reader received.
std::vector<Bytes> endStates(const EmvRig& rig) {
    std::vector<Bytes> states;
    for (const auto& e : rig.reader->trace()) {
        if (e.direction == sim::MxTraceEntry::Direction::toReader && e.code == "1C07") states.push_back(e.body);
    }
    return states;
}

std::string reason(const ErrorPtr& error) { return error ? error->domain() : "(none)"; }

bool stackHolds(const std::string& text) {
    for (const auto& e : NVExceptionErrorStack::sharedInstance().errors()) {
        auto sdk = std::dynamic_pointer_cast<const NVExceptionError>(e);
        if (sdk && sdk->reason() == text) return true;
    }
    return false;
}

NVSecondIssuanceRequest issuerAnswer(const char* arc) {
    NVSecondIssuanceRequest request;
    request.authorisationResponseCode = arc;
    return request;
}

}  // namespace

TEST(EmvController, PaymentRoad) {
    EmvRig rig;
    platform::log::Capture capture;
    // The adapter's card read: a chip card in the slot.
    Bounded<std::shared_ptr<NVMX11SwipeResult>> read([&] {
        return rig.cardReader->openCardReader({4, 5}, {2, 4}, 255, NVTrackEncryptAlgorithm_BY_TORVANE_MODEL,
                                              NVWorkingKey(1), hexBytes("26 12 11 14 07 33"), hexBytes("00 01 23"),
                                              hexBytes("20 26 12 11 00 00 01"), 60);
    });
    ASSERT_TRUE(driveUntil([&] { return rig.va11->isWaiting(); })) << "the card read never reached the reader";
    ASSERT_TRUE(rig.va11->insert({}));
    ASSERT_TRUE(hasReturned(read)) << "the card read never returned";
    ASSERT_EQ(read.result()->moduleTypes(), std::vector<std::int32_t>{5});

    auto listener = std::make_shared<RecordingListener>();
    auto controller = rig.emvModule->emvTransControllerWithListener(listener);
    controller->startEmvWithAmount(Decimal::parse("10.00"), Decimal::fromInt(0),
                                   true);  // returns at the online request

    // 1102, then one 1C05 with exactly this context, and no end command.
    auto trace = rig.reader->trace();
    std::vector<std::string> requests;
    for (const auto& e : trace) {
        if (e.direction == sim::MxTraceEntry::Direction::toReader) requests.push_back(e.code);
    }
    EXPECT_EQ(requests, (std::vector<std::string>{"1102", "1C05"}));
    const Bytes context = concat({hexBytes("9F02 06 000000001000 | 9C 01 00 | DF7C 01 01 | DF70 01 00 | DF71 01 06 |"
                                           " DF72 01 01 | DF73 01 00 | DF35 52"),
                                  kRequiredTags});
    ASSERT_EQ(context.size(), 117u);
    for (const auto& e : trace) {
        if (e.code == "1C05" && e.direction == sim::MxTraceEntry::Direction::toReader) {
            EXPECT_EQ(e.body, concat({hexBytes("01 17"), context}));
        }
    }
    EXPECT_EQ(count(rig, "1C07"), 0u);
    EXPECT_EQ(controller->currentStep(), NVEmvTransStepOnlineOutstanding);

    // One online request, with the reader's data block byte for byte and the sequence number.
    auto events = listener->exactly(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::online);
    EXPECT_NE(events[0].thread, std::this_thread::get_id());
    ASSERT_TRUE(events[0].info);
    const NVEmvTransInfo& info = *events[0].info;
    ASSERT_TRUE(info.encrypt_data);
    EXPECT_EQ(info.encrypt_data, rig.emv->lastDataBlock());
    EXPECT_EQ(info.cardSequenceNumber, "1");
    EXPECT_EQ(info.executeRslt, 3);
    auto field55 = field55Of(*info.encrypt_data);
    ASSERT_TRUE(field55);
    EXPECT_EQ(*sim::mxTlvFind(*field55, 0x9F02), hexBytes("00 00 00 00 10 00"));

    // The issuer approves: 1C06, then 1C07 00, and the finished event.
    auto merged = controller->secondIssuance(issuerAnswer("00"));
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->executeRslt, 1);
    EXPECT_EQ(merged->authorisationResponseCode, "00");
    EXPECT_EQ(count(rig, "1C06"), 1u);
    EXPECT_EQ(endStates(rig), std::vector<Bytes>{hexBytes("00")});
    events = listener->exactly(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].kind, Kind::finished);
    EXPECT_TRUE(events[1].success);
    EXPECT_EQ(events[1].thread, events[0].thread);  // the controller's own queue
    EXPECT_EQ(controller->currentStep(), NVEmvTransStepFinished);
    EXPECT_EQ(rig.emv->secondIssuances(), std::vector<Bytes>{hexBytes("8A 02 30 30")});
    // The data the online request handed over did not change under the listener.
    EXPECT_EQ(info.executeRslt, 3);
    EXPECT_EQ(info.authorisationResponseCode, std::nullopt);

    // The log holds no card number, data block or field 55, in either case of hexadecimal.
    std::vector<std::string> secrets{"6222021234567890128", "6222 0212", sim::mxcrypto::hex(*rig.emv->lastDataBlock()),
                                     sim::mxcrypto::hex(*rig.emv->lastField55())};
    for (std::size_t i = 2; i < 4; ++i) {
        std::string lower = secrets[i];
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        secrets.push_back(lower);
    }
    for (const auto& line : capture.lines()) {
        for (const auto& secret : secrets) EXPECT_EQ(line.find(secret.substr(0, 24)), std::string::npos) << line;
    }
}

TEST(EmvController, ExecuteResultTable) {
    EmvRig rig;
    struct Row {
        const char* name;
        std::function<void(EmvRig&)> script;
        Kind event;
        bool success;
        std::vector<Bytes> ends;  // the 1C07 bodies
        std::string error;        // the error event's text
    };
    const Row rows[] = {
        {"0 without online", [](EmvRig& r) { r.emv->setStepResult(6, 0); }, Kind::finished, true, {hexBytes("00")}, ""},
        {"1 approved offline",
         [](EmvRig& r) { r.emv->setStepResult(6, 1); },
         Kind::finished,
         true,
         {hexBytes("00")},
         ""},
        {"2 declined", [](EmvRig& r) { r.emv->setStepResult(6, 2); }, Kind::finished, false, {hexBytes("01")}, ""},
        {"3 online", [](EmvRig& r) { r.emv->setStepResult(6, 3); }, Kind::online, false, {}, ""},
        {"4",
         [](EmvRig& r) { r.emv->setStepResult(6, 4); },
         Kind::error,
         false,
         {hexBytes("01")},
         "ProcessEmvStepException:unknown processingCode:4,currentStep:4"},
        {"252", [](EmvRig& r) { r.emv->setStepResult(6, 252); }, Kind::finished, false, {hexBytes("01")}, ""},
        {"254 fallback", [](EmvRig& r) { r.emv->setStepResult(6, 254); }, Kind::fallback, false, {hexBytes("01")}, ""},
        {"255", [](EmvRig& r) { r.emv->setStepResult(6, 255); }, Kind::finished, false, {hexBytes("01")}, ""},
        {"other",
         [](EmvRig& r) { r.emv->setStepResult(6, 99); },
         Kind::error,
         false,
         {hexBytes("01")},
         "ProcessEmvStepException:unknown processingCode:99,currentStep:4"},
        {"module error",
         [](EmvRig& r) { r.reader->on("1C05").once().code("05"); },
         Kind::error,
         false,
         {hexBytes("01")},
         "NVDeviceInvokeException"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        rig.reader->clearTrace();
        rig.emv->setStepResult(6, std::nullopt);
        row.script(rig);
        rig.chipCardRead();
        auto listener = std::make_shared<RecordingListener>();
        auto controller = rig.emvModule->emvTransControllerWithListener(listener);
        controller->startEmvWithAmount(Decimal::parse("10.00"), std::nullopt, true);
        auto events = listener->exactly(1);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, row.event);
        EXPECT_EQ(events[0].success, row.success);
        if (!row.error.empty()) EXPECT_EQ(reason(events[0].error), row.error);
        EXPECT_EQ(endStates(rig), row.ends);
        if (row.event == Kind::online) controller->cancelEmv();  // leave the reader idle for the next row
    }

    // After the online request, the issuer's answer: 1 approves, 4 declines, anything else and no
    // answer at all are errors; each ends with one 1C07.
    struct IssuerRow {
        const char* name;
        std::function<void(EmvRig&)> script;
        Kind event;
        bool success;
        Bytes end;
        bool returned;
    };
    const IssuerRow issuerRows[] = {
        {"approved", [](EmvRig& r) { r.emv->setSecondIssuanceResult(1); }, Kind::finished, true, hexBytes("00"), true},
        {"declined", [](EmvRig& r) { r.emv->setSecondIssuanceResult(4); }, Kind::finished, false, hexBytes("01"), true},
        {"other result", [](EmvRig& r) { r.emv->setSecondIssuanceResult(2); }, Kind::error, false, hexBytes("01"),
         false},
        {"no answer", [](EmvRig& r) { r.reader->on("1C06").once().code("05"); }, Kind::error, false, hexBytes("01"),
         false},
    };
    rig.emv->setStepResult(6, std::nullopt);
    for (const auto& row : issuerRows) {
        SCOPED_TRACE(row.name);
        rig.reader->clearTrace();
        row.script(rig);
        rig.chipCardRead();
        auto listener = std::make_shared<RecordingListener>();
        auto controller = rig.emvModule->emvTransControllerWithListener(listener);
        controller->startEmvWithAmount(Decimal::parse("1.00"), std::nullopt, true);
        ASSERT_EQ(listener->waitFor(1).at(0).kind, Kind::online);
        EXPECT_EQ(controller->secondIssuance(issuerAnswer("00")) != nullptr, row.returned);
        auto events = listener->exactly(2);
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[1].kind, row.event);
        EXPECT_EQ(events[1].success, row.success);
        EXPECT_EQ(endStates(rig), std::vector<Bytes>{row.end});
    }
    EXPECT_TRUE(stackHolds("ProcessEmvStepException:processing meet unknown rslt: processCode == null"));
}

TEST(EmvController, CardInformationQuery) {
    EmvRig rig;
    rig.chipCardRead();
    auto info = rig.emvModule->accountInfoWithTags({0x5A});
    ASSERT_TRUE(info);
    EXPECT_EQ(info->cardNo, "6222021234567890128");
    EXPECT_EQ(info->card_sequence_number, "1");
    EXPECT_EQ(info->cardExpirationDate, "291231");
    // The reader ran to the point after reading the application data (DF71 01), then 1C07 00.
    ASSERT_EQ(rig.emv->contexts().size(), 1u);
    auto context = sim::mxTlvParse(rig.emv->contexts()[0]);
    EXPECT_EQ(*sim::mxTlvFind(*context, 0xDF71), hexBytes("01"));
    EXPECT_EQ(*sim::mxTlvFind(*context, 0x9F02), hexBytes("00 00 00 00 00 00"));
    EXPECT_EQ(*sim::mxTlvFind(*context, 0xDF72), hexBytes("00"));
    EXPECT_EQ(endStates(rig), std::vector<Bytes>{hexBytes("00")});

    // A result of 1 at that point is no result the query knows: nothing, and the text.
    NVExceptionErrorStack::sharedInstance().clearAll();
    rig.emv->setStepResult(1, 1);
    EXPECT_FALSE(rig.emvModule->accountInfoWithTags({0x5A}));
    EXPECT_TRUE(stackHolds(
        "EmvTransferException:failed to get acct info!ProcessEmvStepException:unknown processingCode:1,currentStep:2"));
}

TEST(EmvController, ContextsAndAmounts) {
    struct Amount {
        const char* yuan;
        std::optional<std::string> fen;
    } amounts[] = {{"10.00", "1000"},
                   {"1.005", "101"},
                   {"9999999999.99", "999999999999"},
                   {"10000000000.00", std::nullopt},
                   {"abc", std::nullopt}};
    for (const auto& a : amounts) {
        EXPECT_EQ(NVSimpleEmvTransController::decimalNumber2Amount(Decimal::parse(a.yuan)), a.fen) << a.yuan;
    }

    EmvRig rig;
    // A cashback above zero makes a purchase with cashback.
    rig.chipCardRead();
    auto listener = std::make_shared<RecordingListener>();
    rig.emvModule->emvTransControllerWithListener(listener)->startEmvWithAmount(Decimal::parse("10.00"),
                                                                                Decimal::parse("0.01"), false);
    auto context = sim::mxTlvParse(rig.emv->contexts().back());
    EXPECT_EQ(*sim::mxTlvFind(*context, 0x9C), hexBytes("04"));
    EXPECT_EQ(*sim::mxTlvFind(*context, 0x9F03), hexBytes("00 00 00 00 00 01"));
    EXPECT_EQ(*sim::mxTlvFind(*context, 0xDF72), hexBytes("00"));
    EXPECT_FALSE(sim::mxTlvFind(*context, 0xDF74));

    // Nothing reaches the reader when the card read was no chip card or the amount is out of
    // range: the transaction ends with the error event.
    struct Refused {
        const char* name;
        std::optional<std::vector<std::int32_t>> kinds;
        const char* amount;
        const char* text;
    } refused[] = {
        {"no card read", std::nullopt, "10.00", "EmvTransferException:get last cardread state failed!"},
        {"magnetic card", std::vector<std::int32_t>{4}, "10.00",
         "EmvTransferException:Magnetic card should not start an emv transfer flow!"},
        {"amount out of range", std::vector<std::int32_t>{5}, "10000000000.00",
         "IllegalArgumentException:amt out of range:1000000000000"},
        {"negative amount", std::vector<std::int32_t>{5}, "-1.00", "IllegalArgumentException:amt out of range:-100"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        rig.reader->clearTrace();
        rig.cardReader->setLastReaderTypes(r.kinds);
        auto refusedListener = std::make_shared<RecordingListener>();
        auto controller = rig.emvModule->emvTransControllerWithListener(refusedListener);
        controller->startEmvWithAmount(Decimal::parse(r.amount), std::nullopt, true);
        auto events = refusedListener->exactly(1);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, Kind::error);
        EXPECT_EQ(reason(events[0].error), r.text);
        EXPECT_EQ(events[0].error->code(), -1);
        EXPECT_TRUE(rig.reader->trace().empty());
        EXPECT_EQ(controller->currentStep(), NVEmvTransStepFinished);
    }

    // The online-PIN settings of the module travel in every context (DF74), also with the
    // time-out left at its default.
    auto config = std::make_shared<NVOnlinePinConfig>();
    config->workingKey = NVWorkingKey(3);
    config->inputMaxLen = 6;
    rig.emvModule->setOnlinePinConfig(config);
    rig.chipCardRead();
    auto pinListener = std::make_shared<RecordingListener>();
    rig.emvModule->emvTransControllerWithListener(pinListener)
        ->startEmvWithAmount(Decimal::parse("1"), std::nullopt, true);
    context = sim::mxTlvParse(rig.emv->contexts().back());
    ASSERT_TRUE(sim::mxTlvFind(*context, 0xDF74));
    EXPECT_EQ(*sim::mxTlvFind(*context, 0xDF74), *NVSimpleEmvTransController::parseOnlinePinConfig(config.get()));
    EXPECT_EQ(sim::mxTlvFind(*context, 0xDF74)->at(37), 0xFF);  // the time-out field
    rig.emvModule->setOnlinePinConfig(nullptr);
}

TEST(EmvController, OnlinePinBlock) {
    NVOnlinePinConfig config;
    EXPECT_EQ(config.timeout, -1);
    EXPECT_FALSE(config.workingKey);
    EXPECT_EQ(NVSimpleEmvTransController::parseOnlinePinConfig(nullptr), std::nullopt);
    NVExceptionErrorStack::sharedInstance().clearAll();
    EXPECT_EQ(NVSimpleEmvTransController::parseOnlinePinConfig(&config), std::nullopt);
    EXPECT_TRUE(stackHolds("IllegalArgumentException:wk should not be null!"));

    config.workingKey = NVWorkingKey(2);
    config.pinManageType = 1;
    config.inputMaxLen = 6;
    config.isEnterEnabled = true;
    config.displayContent = "请输";  // two GB18030 characters, four bytes
    Bytes expected = hexBytes("02 01 00");
    expected.insert(expected.end(), 20, 0x46);
    expected = concat({expected, hexBytes("00 00 | 06 | 00 00 00 00 00 00 00 00 00 00 | 01 | 3C | 00 04 C7 EB CA E4")});
    // The default time-out (-1) goes as its one-byte form, FF; a key index, a length or another
    // time-out the one-byte fields cannot hold is refused, never cut or capped.
    Bytes unset = expected;
    unset[unset.size() - 7] = 0xFF;
    EXPECT_EQ(NVSimpleEmvTransController::parseOnlinePinConfig(&config), unset);
    struct Refused {
        std::int32_t index;
        std::int32_t maxLength;
        std::int32_t timeout;
        const char* reason;
    } refusals[] = {{256, 6, 60, "IllegalArgumentException:not supported key index!256"},
                    {-1, 6, 60, "IllegalArgumentException:not supported key index!-1"},
                    {2, 262, 60, "IllegalArgumentException:not supported pin max length!262"},
                    {2, 6, 300, "IllegalArgumentException:not supported timeout!"},
                    {2, 6, -2, "IllegalArgumentException:not supported timeout!"}};
    for (const auto& r : refusals) {
        SCOPED_TRACE(std::string(r.reason) + " " + std::to_string(r.timeout));
        NVExceptionErrorStack::sharedInstance().clearAll();
        config.workingKey = NVWorkingKey(r.index);
        config.inputMaxLen = r.maxLength;
        config.timeout = r.timeout;
        EXPECT_EQ(NVSimpleEmvTransController::parseOnlinePinConfig(&config), std::nullopt);
        EXPECT_TRUE(stackHolds(r.reason));
    }
    config.workingKey = NVWorkingKey(2);
    config.inputMaxLen = 6;
    config.timeout = 60;
    EXPECT_EQ(NVSimpleEmvTransController::parseOnlinePinConfig(&config), expected);

    // An outside key travels with its length; the longest time-out the byte holds goes as it is.
    config.workingKey = NVWorkingKey(2, hexBytes("11 22 33 44 55 66 77 88"));
    config.timeout = 255;
    config.displayContent.reset();
    auto block = NVSimpleEmvTransController::parseOnlinePinConfig(&config);
    ASSERT_TRUE(block);
    EXPECT_EQ(Bytes(block->begin() + 23, block->begin() + 33), hexBytes("00 08 11 22 33 44 55 66 77 88"));
    EXPECT_EQ(Bytes(block->end() - 3, block->end()), hexBytes("FF 00 00"));

    config.pinPadding = Bytes(8, 0x01);
    EXPECT_EQ(NVSimpleEmvTransController::parseOnlinePinConfig(&config), std::nullopt);
    EXPECT_TRUE(stackHolds("EmvTransferException:pin padding length should be 10!"));
    config.pinManageType = 3;
    config.pinPadding.reset();
    EXPECT_EQ(NVSimpleEmvTransController::parseOnlinePinConfig(&config), std::nullopt);

    // A key or a text longer than its four-digit length field can say is refused.
    config.pinManageType = 1;
    config.displayContent = std::string(10000, 'a');
    EXPECT_EQ(NVSimpleEmvTransController::parseOnlinePinConfig(&config), std::nullopt);
    EXPECT_TRUE(stackHolds("IllegalArgumentException:display content too long!10000"));
    config.displayContent = std::string(9999, 'a');
    EXPECT_TRUE(NVSimpleEmvTransController::parseOnlinePinConfig(&config));
    config.displayContent.reset();
    config.workingKey = NVWorkingKey(2, Bytes(10000, 0x11));
    EXPECT_EQ(NVSimpleEmvTransController::parseOnlinePinConfig(&config), std::nullopt);
    EXPECT_TRUE(stackHolds("IllegalArgumentException:working key too long!10000"));
}

TEST(EmvController, OneTransactionAndItsEnd) {
    EmvRig rig;
    NVExceptionErrorStack::sharedInstance().clearAll();

    // The issuer's answer before the start is refused without a command.
    auto listener = std::make_shared<RecordingListener>();
    auto controller = rig.emvModule->emvTransControllerWithListener(listener);
    EXPECT_FALSE(controller->secondIssuance(issuerAnswer("00")));
    EXPECT_TRUE(stackHolds("EmvTransferException:not accepted step:0"));

    // A cancel at the online request ends the transaction: 1C07 01, no event, and no 1C06 after it.
    rig.chipCardRead();
    controller->startEmvWithAmount(Decimal::parse("10.00"), std::nullopt, true);
    ASSERT_EQ(listener->waitFor(1).at(0).kind, Kind::online);
    controller->cancelEmv();
    EXPECT_EQ(endStates(rig), std::vector<Bytes>{hexBytes("01")});
    EXPECT_EQ(controller->currentStep(), NVEmvTransStepFinished);
    EXPECT_FALSE(controller->secondIssuance(issuerAnswer("00")));
    EXPECT_EQ(count(rig, "1C06"), 0u);
    controller->cancelEmv();
    EXPECT_EQ(count(rig, "1C07"), 1u);

    // A finished controller does not start again: an error event, and nothing sent.
    rig.reader->clearTrace();
    controller->startEmvWithAmount(Decimal::parse("10.00"), std::nullopt, true);
    auto events = listener->exactly(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].kind, Kind::error);
    EXPECT_EQ(reason(events[1].error), "EmvTransferException:not accepted step:7");
    EXPECT_TRUE(rig.reader->trace().empty());

    // Nor does one waiting at the online request: no end command reports a success it never had.
    rig.chipCardRead();
    auto waiting = std::make_shared<RecordingListener>();
    auto online = rig.emvModule->emvTransControllerWithListener(waiting);
    online->startEmvWithAmount(Decimal::parse("10.00"), std::nullopt, true);
    ASSERT_EQ(waiting->waitFor(1).at(0).kind, Kind::online);
    online->startEmvWithAmount(Decimal::parse("10.00"), std::nullopt, true);
    events = waiting->exactly(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].kind, Kind::error);
    EXPECT_EQ(count(rig, "1C07"), 0u);
    EXPECT_EQ(online->currentStep(), NVEmvTransStepOnlineOutstanding);
    online->cancelEmv();

    // Without expected steps a start runs to step 0, which has no indicator.
    rig.chipCardRead();
    auto bare = std::make_shared<RecordingListener>();
    NVSimpleEmvTransController::initWithDevice(rig.device, bare)
        ->startEmvWithAmount(Decimal::parse("1.00"), std::nullopt, false);
    events = bare->exactly(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(reason(events[0].error), "EmvTransferException:unknown step to execute:0");

    // The unsupported requests only leave their text.
    controller->transferConfirm(true);
    EXPECT_TRUE(stackHolds("UnsupportedOperationException:not support this application yet!"));
}

// Expected steps that name the online request or the second issuance before the reader ran to
// the online request cannot go on: the transaction ends at once as failed (1C07 01, finished
// event NO), so a caller waiting for its end is not left waiting.
TEST(EmvController, AStepListThatCannotGoOnEndsAsFailed) {
    EmvRig rig;
    const struct {
        std::vector<std::int32_t> steps;
        std::size_t runs;  // the 1C05 sent
        const char* text;
    } rows[] = {{{0, 5}, 0, "EmvTransferException:not accepted step:0"},
                {{0, 6}, 0, "EmvTransferException:not accepted step:0"},
                {{0, 2, 5}, 1, "EmvTransferException:not accepted step:2"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.steps));
        NVExceptionErrorStack::sharedInstance().clearAll();
        rig.reader->clearTrace();
        rig.chipCardRead();
        auto listener = std::make_shared<RecordingListener>();
        auto controller = NVSimpleEmvTransController::initWithDevice(rig.device, listener, row.steps);
        controller->startEmvWithAmount(Decimal::parse("10.00"), std::nullopt, true);
        auto events = listener->exactly(1);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, Kind::finished);
        EXPECT_FALSE(events[0].success);
        EXPECT_EQ(count(rig, "1C05"), row.runs);
        EXPECT_EQ(count(rig, "1C06"), 0u);
        EXPECT_EQ(endStates(rig), std::vector<Bytes>{hexBytes("01")});
        EXPECT_EQ(controller->currentStep(), NVEmvTransStepFinished);
        EXPECT_TRUE(stackHolds(row.text));
    }
}

TEST(EmvController, ResetFromAnotherThread) {
    EmvRig rig;
    rig.chipCardRead();
    rig.reader->on("1C05").once().silent();
    auto listener = std::make_shared<RecordingListener>();
    auto controller = rig.emvModule->emvTransControllerWithListener(listener);
    Bounded<bool> start([&] {
        controller->startEmvWithAmount(Decimal::parse("10.00"), std::nullopt, true);
        return true;
    });
    ASSERT_TRUE(driveUntil([&] { return count(rig, "1C05") == 1; })) << "the start never reached the reader";
    ASSERT_TRUE(runBeside([&] { rig.device->reset(); }, [&] { return count(rig, "1D08") == 1; }));
    ASSERT_TRUE(hasReturned(start)) << "the start never returned after the reset";
    auto events = listener->exactly(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::error);
    EXPECT_EQ(events[0].error->code(), -9001);
    EXPECT_EQ(controller->currentStep(), NVEmvTransStepFinished);
}

TEST(EmvModule, RequestsOfTheModule) {
    EXPECT_EQ(NVMXEmvModule::tagsToBytes({0x5A, 0x9F26, 0xDF75}), hexBytes("5A 9F 26 DF 75"));
    EXPECT_EQ(NVMXEmvModule::tagsToBytes({0x5A, 0x5A, 0x123456, 0x7F000001}), hexBytes("5A 5A 12 34 56 7F 00 00 01"));
    EXPECT_EQ(NVSimpleEmvTransController::requiredTags(), kRequiredTags);
    struct Next {
        std::optional<std::set<std::int32_t>> expected;
        std::int32_t current;
        std::int32_t next;
    } nexts[] = {{std::nullopt, 3, 0},
                 {std::set<std::int32_t>{0, 4}, 0, 4},
                 {std::set<std::int32_t>{0, 4}, 4, -1},
                 {std::set<std::int32_t>{0, 2}, 0, 2},
                 {std::set<std::int32_t>{0, 2}, -1, 0}};
    for (const auto& n : nexts) EXPECT_EQ(NVEmvTransStepNextWithArray(n.expected, n.current), n.next);
    EXPECT_EQ(NVSimpleEmvTransController::pbocStepIndicator(3), 4);
    EXPECT_EQ(NVSimpleEmvTransController::pbocStepIndicator(5), std::nullopt);

    EmvRig rig;
    ASSERT_TRUE(rig.emvModule->systemSupportTagRef(0x9F02));
    EXPECT_EQ(rig.emvModule->systemSupportTagRef(0x9F02)->name(), "授权金额");
    rig.chipCardRead();
    ASSERT_TRUE(rig.emvModule->transInfoWithTags({0x9F26}));
    ASSERT_TRUE(rig.emvModule->cardInfoWithTags({}));
    auto trace = rig.reader->trace();
    ASSERT_GE(trace.size(), 2u);
    EXPECT_EQ(trace[0].body, concat({hexBytes("00 84 9F 26"), kRequiredTags}));  // 9F26 twice
    EXPECT_EQ(trace[2].body, hexBytes("00 09 5A 9F 1E 5F 34 5F 24 9F 79"));

    rig.reader->clearTrace();
    EXPECT_TRUE(rig.emvModule->clearAllAID());
    EXPECT_EQ(rig.reader->trace().at(0).body, hexBytes("01 00 00"));
    NVCAPublicKey key(1, 1, 1, Bytes(8, 0xAB), hexBytes("03"), Bytes(20, 0x11), std::string("20301231"));
    EXPECT_TRUE(rig.emvModule->addCAPublicKey(key, hexBytes("A0 00 00 03 33")));
    const Bytes added = rig.reader->trace().at(2).body;
    EXPECT_EQ(added[0], 0x02);
    EXPECT_EQ(Bytes(added.begin() + 3, added.begin() + 11), hexBytes("9F 06 05 A0 00 00 03 33"));
    EXPECT_TRUE(rig.va11->hasCaKey(hexBytes("A0 00 00 03 33"), 1));

    rig.device->destroy();
    ErrorPtr error;
    NVEmvTransContext context;
    EXPECT_FALSE(rig.emvModule->doEmvStep0(context, &error));
    EXPECT_FALSE(error);
    EXPECT_FALSE(rig.emvModule->clearAllAID());
}

// The variable field of a 1C05 answer: the length as four packed digits, then the TLV.
Bytes stepAnswer(const Bytes& tlv) { return concat({sim::mxBcdLength(tlv.size()), tlv}); }

TEST(EmvController, NoApprovalWithoutTheCardsResult) {
    // An answer the execute result cannot be read from ends the transaction with an error and
    // 1C07 01, even when what the reader sent would have approved it.
    Bytes oversized = concat({hexBytes("DF 78 82 04 06"), Bytes(1030, 0x00), hexBytes("DF 75 01 01")});
    const struct {
        const char* name;
        Bytes payload;
    } rows[] = {
        {"no DF75", stepAnswer(hexBytes("9F 27 01 40"))},
        {"DF75 of two bytes", stepAnswer(hexBytes("DF 75 02 00 01"))},
        {"DF75 empty", stepAnswer(hexBytes("DF 75 00"))},
        {"DF75 behind a malformed entry", stepAnswer(hexBytes("9F 10 85 00 00 00 00 01 AA DF 75 01 01"))},
        {"DF75 before a malformed entry", stepAnswer(hexBytes("DF 75 01 01 9F 10 05 AA"))},
        {"answer over 1,024 bytes", stepAnswer(oversized)},
        {"no field at all", Bytes{}},
    };
    EmvRig rig;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        rig.reader->clearTrace();
        rig.reader->on("1C05").once().answer(row.payload);
        rig.chipCardRead();
        auto listener = std::make_shared<RecordingListener>();
        auto controller = rig.emvModule->emvTransControllerWithListener(listener);
        controller->startEmvWithAmount(Decimal::parse("10.00"), std::nullopt, false);
        auto events = listener->exactly(1);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, Kind::error);
        EXPECT_EQ(endStates(rig), std::vector<Bytes>{hexBytes("01")});
    }
    // The well-formed answer next to them approves (the rows fail for what they lack).
    rig.reader->clearTrace();
    rig.reader->on("1C05").once().answer(stepAnswer(hexBytes("9F 27 01 40 DF 75 01 01")));
    rig.chipCardRead();
    auto listener = std::make_shared<RecordingListener>();
    rig.emvModule->emvTransControllerWithListener(listener)->startEmvWithAmount(Decimal::parse("10.00"), std::nullopt,
                                                                                false);
    auto events = listener->exactly(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::finished);
    EXPECT_TRUE(events[0].success);

    // The same holds for the issuer's answer (1C06).
    rig.reader->clearTrace();
    rig.chipCardRead();
    auto online = std::make_shared<RecordingListener>();
    auto controller = rig.emvModule->emvTransControllerWithListener(online);
    controller->startEmvWithAmount(Decimal::parse("1.00"), std::nullopt, true);
    ASSERT_EQ(online->waitFor(1).at(0).kind, Kind::online);
    rig.reader->on("1C06").once().answer(stepAnswer(hexBytes("8A 02 30 30")));
    EXPECT_FALSE(controller->secondIssuance(issuerAnswer("00")));
    events = online->exactly(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].kind, Kind::error);
    EXPECT_EQ(endStates(rig), std::vector<Bytes>{hexBytes("01")});
}

TEST(EmvController, CancelsThatHold) {
    EmvRig rig;
    // A controller cancelled before its start does not start: one 1C07 01 for the cancel, an
    // error event for the start, and no 1C05.
    rig.chipCardRead();
    auto listener = std::make_shared<RecordingListener>();
    auto controller = rig.emvModule->emvTransControllerWithListener(listener);
    controller->cancelEmv();
    controller->startEmvWithAmount(Decimal::parse("10.00"), std::nullopt, true);
    auto events = listener->exactly(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::error);
    EXPECT_EQ(reason(events[0].error), "EmvTransferException:not accepted step:7");
    EXPECT_EQ(count(rig, "1C05"), 0u);
    EXPECT_EQ(endStates(rig), std::vector<Bytes>{hexBytes("01")});

    // A cancel from another thread while the reader runs to the online request: the reader's
    // later "online" answer raises no event and nothing more is sent.
    auto heldRequest = [&](const char* code) {
        for (const auto& e : rig.reader->trace()) {
            if (e.direction == sim::MxTraceEntry::Direction::toReader && e.code == code) {
                return sim::MxRequest{e.code, hexBytes(code), e.serial, e.body};
            }
        }
        return sim::MxRequest{};
    };
    rig.reader->clearTrace();
    rig.chipCardRead();
    rig.reader->on("1C05").once().silent();
    auto cancelled = std::make_shared<RecordingListener>();
    auto running = rig.emvModule->emvTransControllerWithListener(cancelled);
    Bounded<bool> start([&] {
        running->startEmvWithAmount(Decimal::parse("10.00"), std::nullopt, true);
        return true;
    });
    ASSERT_TRUE(driveUntil([&] { return count(rig, "1C05") == 1; })) << "the start never reached the reader";
    ASSERT_TRUE(runBeside([&] { running->cancelEmv(); }, [&] { return count(rig, "1C07") == 1; }));
    rig.reader->respond(heldRequest("1C05"), sim::MxReply::answer(stepAnswer(hexBytes("DF 75 01 03"))));
    ASSERT_TRUE(hasReturned(start)) << "the cancelled start never returned";
    EXPECT_TRUE(cancelled->exactly(0).empty());
    EXPECT_EQ(count(rig, "1C05"), 1u);
    EXPECT_EQ(endStates(rig), std::vector<Bytes>{hexBytes("01")});
    EXPECT_EQ(running->currentStep(), NVEmvTransStepFinished);

    // A cancel while the card takes the issuer's answer: the approval that follows is no success.
    rig.reader->clearTrace();
    rig.chipCardRead();
    auto issuing = std::make_shared<RecordingListener>();
    auto issued = rig.emvModule->emvTransControllerWithListener(issuing);
    issued->startEmvWithAmount(Decimal::parse("10.00"), std::nullopt, true);
    ASSERT_EQ(issuing->waitFor(1).at(0).kind, Kind::online);
    rig.reader->on("1C06").once().silent();
    Bounded<std::shared_ptr<NVEmvTransInfo>> second([&] { return issued->secondIssuance(issuerAnswer("00")); });
    ASSERT_TRUE(driveUntil([&] { return count(rig, "1C06") == 1; })) << "the issuer's answer never reached the reader";
    ASSERT_TRUE(runBeside([&] { issued->cancelEmv(); }, [&] { return count(rig, "1C07") == 1; }));
    rig.reader->respond(heldRequest("1C06"), sim::MxReply::answer(stepAnswer(hexBytes("DF 75 01 01"))));
    ASSERT_TRUE(hasReturned(second)) << "the cancelled second issuance never returned";
    EXPECT_FALSE(second.result());
    events = issuing->exactly(1);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(endStates(rig), std::vector<Bytes>{hexBytes("01")});
}

// A link slow to write the step command: the cancel lands after the controller moved to its step
// and before the command's write. Like the link, it writes only a command still wanted.
class LateStepWrite : public RecordingExecutor {
  public:
    std::function<void()> beforeStepWrite;

    ResponsePtr invoke(const CommandPtr& cmd, int timeout) override {
        if (dynamic_cast<const NVCmdExecuteStandardProcess*>(cmd.get()) && beforeStepWrite) {
            std::exchange(beforeStepWrite, {})();
        }
        if (!cmd->stillWanted()) return std::make_shared<NVCancelResponse>();
        return RecordingExecutor::invoke(cmd, timeout);
    }
};

// The cancel's end command never reaches the reader before the step command it stops: a step
// command the cancel overtook is not written at all, and no event follows.
TEST(EmvController, ACancelNeverOvertakesTheStepItStops) {
    auto executor = std::make_shared<LateStepWrite>();
    auto device = NVMXSeriesDevice::initWithDeviceExecutor(executor);
    auto emv = std::dynamic_pointer_cast<NVMXEmvModule>(device->standardModuleWithModuleType(kModuleEmv));
    auto reader = std::dynamic_pointer_cast<NVMXCardReader>(device->standardModuleWithModuleType(kModuleCardReader));
    ASSERT_TRUE(emv && reader);
    reader->setLastReaderTypes(std::vector<std::int32_t>{kReaderKindContactIC});
    auto listener = std::make_shared<RecordingListener>();
    auto controller = emv->emvTransControllerWithListener(listener);
    executor->beforeStepWrite = [&] { controller->cancelEmv(); };
    controller->startEmvWithAmount(Decimal::parse("10.00"), std::nullopt, true);
    std::vector<std::string> written;
    for (const auto& call : executor->calls()) {
        written.push_back(NVISOUtils::hexStringWithData(call.command->commandDescription()->cmdCode()));
    }
    EXPECT_EQ(written, std::vector<std::string>{"1C07"});
    auto end = std::dynamic_pointer_cast<NVCmdEmvProcessEnd>(executor->calls().at(0).command);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->endState, 0x01);
    EXPECT_TRUE(listener->events().empty());
    EXPECT_EQ(controller->currentStep(), NVEmvTransStepFinished);
}

TEST(EmvController, SecondIssuanceKeepsItsReason) {
    EmvRig rig;
    rig.chipCardRead();
    auto listener = std::make_shared<RecordingListener>();
    auto controller = rig.emvModule->emvTransControllerWithListener(listener);
    controller->startEmvWithAmount(Decimal::parse("10.00"), std::nullopt, true);
    ASSERT_EQ(listener->waitFor(1).at(0).kind, Kind::online);
    // An answer code of three characters does not pack (8A holds two).
    EXPECT_FALSE(controller->secondIssuance(issuerAnswer("000")));
    auto events = listener->exactly(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].kind, Kind::error);
    ASSERT_TRUE(events[1].error);
    EXPECT_EQ(events[1].error->code(), -106);
    EXPECT_EQ(count(rig, "1C06"), 0u);
    EXPECT_EQ(endStates(rig), std::vector<Bytes>{hexBytes("01")});
}

TEST(QpbocModule, RunOnTheReader) {
    EmvRig rig;
    NVMXQbocModule qpboc(rig.device);
    auto info = qpboc.startQPBOCWithAmount(Decimal::parse("12.34"), 30.0);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->executeRslt, 0);
    EXPECT_EQ(info->amountAuthorisedNumeric, "1234");
    EXPECT_EQ(info->cryptogramInformationData, 0x40);
    ASSERT_TRUE(info->appCryptogram);
    EXPECT_EQ(info->appCryptogram->size(), 8u);

    rig.emv->setQpbocResult(3);
    info = qpboc.startQPBOCWithAmount(Decimal::parse("1.00"), 9, 30.0);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->executeRslt, 3);
    EXPECT_EQ(info->cryptogramInformationData, 0x80);
    EXPECT_EQ(info->transactionType, 9);

    // An answer without the reader's result is no payment.
    rig.reader->on("1C08").once().answer(stepAnswer(hexBytes("9F 27 01 40")));
    EXPECT_FALSE(qpboc.startQPBOCWithAmount(Decimal::parse("1.00"), 30.0));
    EXPECT_EQ(count(rig, "1C08"), 3u);
}
