// The payment-company module: tag bytes and the MAC's tag list, its saved-input events, the track
// read's results, cancels, and the whole flow against the emulated reader (an amount typed and
// kept under a tag, a card read kept under tags, a MAC over the kept values).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "sdk/mx/device/CryptoCommands.h"
#include "sdk/mx/device/EncryptedReadCommands.h"
#include "sdk/mx/device/NVMXPinInput.h"
#include "sdk/mx/device/RuvorMX31ExternalImpl.h"
#include "sdk/mx/device/TrackEncryption.h"
#include "sim/readers/mx/MxCrypto.h"
#include "sim/readers/mx/MxKeypadReader.h"
#include "sim/readers/mx/MxSecurityReader.h"
#include "sim/readers/mx/MxSwiperReader.h"
#include "tests/sdk/mx/HexBytes.h"
#include "tests/sdk/mx/PayloadHelpers.h"
#include "tests/sdk/mx/device/DeviceFixtures.h"
#include "tests/sdk/mx/device/DrivenWaits.h"
#include "tests/sdk/mx/event/LoopThread.h"

using namespace mx;
using namespace mx::test;

namespace {

ResponsePtr savedInput(std::uint8_t key, const std::string& typed) {
    auto answer = std::make_shared<NVCmdInputDataAndSaveInDeviceResponse>();
    answer->keyCode = key;
    answer->data = Bytes(typed.begin(), typed.end());
    return answer;
}

}  // namespace

TEST(PaymentCompany, TagsAndTagLists) {
    struct Tag {
        std::int32_t tag;
        std::optional<Bytes> bytes;
    } tags[] = {{0x9F, hexBytes("9F")},           {0xDF01, hexBytes("DF 01")}, {0x1F8102, hexBytes("1F 81 02")},
                {0xFFFFFF, hexBytes("FF FF FF")}, {0, std::nullopt},           {-7, std::nullopt}};
    NVExceptionErrorStack::sharedInstance().clearAll();
    for (const auto& t : tags) EXPECT_EQ(RuvorMX31ExternalImpl::transferBytesWithTagInt(t.tag), t.bytes) << t.tag;
    EXPECT_TRUE(pushedReasons().empty());
    EXPECT_EQ(RuvorMX31ExternalImpl::transferBytesWithTagInt(16777216), std::nullopt);
    EXPECT_EQ(pushedReasons(), std::vector<std::string>{"tag of number:16777216,is to big."});

    using List = std::map<std::int32_t, std::vector<std::int32_t>>;
    EXPECT_EQ(RuvorMX31ExternalImpl::transferBytesWithTlvDictionary(List{{0xDF01, {0, 8}}}),
              hexBytes("DF 01 04 00 00 00 08"));
    EXPECT_EQ(RuvorMX31ExternalImpl::transferBytesWithTlvDictionary(List{{0xDF01, {0, 8, 1}}}), Bytes{});
    EXPECT_EQ(RuvorMX31ExternalImpl::transferBytesWithTlvDictionary(List{}), Bytes{});
    EXPECT_EQ(RuvorMX31ExternalImpl::transferBytesWithTlvDictionary(List{{0xDF02, {0x10203, 4}}, {0x9F, {1}}}),
              hexBytes("DF 02 04 02 03 00 04"));
    // A tag with a 00 byte keeps it: the entry names the tag as it was saved (DF 00).
    EXPECT_EQ(RuvorMX31ExternalImpl::transferBytesWithTlvDictionary(List{{0xDF00, {0, 8}}}),
              hexBytes("DF 00 04 00 00 00 08"));
    EXPECT_EQ(RuvorMX31ExternalImpl::MODULE_NAME(), std::nullopt);
}

TEST(PaymentCompany, SavedInputEvents) {
    auto amount = std::dynamic_pointer_cast<NVKeyBoardInputAmountDecimalEvent>(
        RuvorKeyBoardInputDecimalEventMaker().makeEvent(savedInput(0x0D, "1234")));
    ASSERT_TRUE(amount);
    EXPECT_TRUE(amount->isSuccess());
    EXPECT_EQ(amount->amount(), Decimal::parse("12.34"));
    auto number = std::dynamic_pointer_cast<NVKeyBoardInputNumberEvent>(
        RuvorKeyBoardInputNumberEventMaker().makeEvent(savedInput(0x0D, "1234")));
    ASSERT_TRUE(number);
    EXPECT_EQ(number->number(), Decimal::parse("1234"));

    struct Ended {
        const char* name;
        ResponsePtr response;
        int state;
    } ended[] = {
        {"cancel key", savedInput(KEYCODE_CANCEL, "12"), kNVUserCanceled},
        {"no answer", nullptr, kNVUserCanceled},
        {"cancel answer", std::make_shared<NVCancelResponse>(), kNVUserCanceled},
        {"time-out", NVErrorResponse::initWithError(NVProcessTimeoutError::errorWithReason("time out")), kNVFailed},
        {"keypad answer of the other input", std::make_shared<NVCmdInputDataResponse>(), kNVUserCanceled},
    };
    for (const auto& e : ended) {
        SCOPED_TRACE(e.name);
        auto event = std::dynamic_pointer_cast<NVKeyBoardInputAmountDecimalEvent>(
            RuvorKeyBoardInputDecimalEventMaker().makeEvent(e.response));
        ASSERT_TRUE(event);
        EXPECT_EQ(event->state(), e.state);
        EXPECT_EQ(event->amount(), std::nullopt);
    }
}

TEST(PaymentCompany, TrackReadsMacsAndCancels) {
    auto executor = std::make_shared<RecordingExecutor>();
    auto device = std::make_shared<NVAbstractDevice>(executor);
    auto module = std::make_shared<RuvorMX31ExternalImpl>(device);
    const NVWorkingKey wk(1);

    auto answer = std::make_shared<NVCmdReadSimposResultAndSaveResponse>();
    answer->trackIndicatingbit = 0x06;
    answer->firstTrackData = hexBytes("11");
    answer->secondTrackData = hexBytes("22 22");
    answer->thirdTrackData = hexBytes("33 33 33");
    auto read = [&](const char* preset) {
        return module->readTrackWithReadModel({2, 4}, std::nullopt, 1, wk, preset, hexBytes("01020304"), "0102", 0x9F,
                                              0, 0xDF02, 0x1F8103);
    };
    executor->answerWith(answer);
    auto ruvor = read(NVTrackEncryptAlgorithm_BY_RUVOR_MODEL);
    ASSERT_TRUE(ruvor);
    EXPECT_EQ(ruvor->firstTrackData(), std::nullopt);
    EXPECT_EQ(ruvor->secondTrackData(), std::nullopt);
    EXPECT_EQ(ruvor->thirdTrackData(), std::nullopt);
    EXPECT_EQ(ruvor->trackDatas(), hexBytes("22 22"));
    EXPECT_EQ(ruvor->readModels(), (std::vector<std::int32_t>{2, 4}));
    auto sent = std::dynamic_pointer_cast<NVCmdReadSimposResultAndSave>(executor->calls().back().command);
    ASSERT_TRUE(sent);
    EXPECT_EQ(executor->calls().back().timeout, 15);
    EXPECT_EQ(sent->accountTag, hexBytes("9F"));
    EXPECT_EQ(sent->firstTrackDataTag, std::nullopt);
    EXPECT_EQ(sent->secondTrackDataTag, hexBytes("DF 02"));
    EXPECT_EQ(sent->thirdTrackDataTag, hexBytes("1F 81 03"));

    executor->answerWith(answer);
    auto unionpay = read(NVTrackEncryptAlgorithm_BY_UNIONPAY_MODEL);
    ASSERT_TRUE(unionpay);
    EXPECT_EQ(unionpay->thirdTrackData(), hexBytes("33 33 33"));
    EXPECT_EQ(unionpay->trackDatas(), std::nullopt);

    auto declined = std::make_shared<NVCmdReadSimposResultAndSaveResponse>();
    declined->rsltType = 3;
    executor->answerWith(declined);
    auto status = read(NVTrackEncryptAlgorithm_BY_RUVOR_MODEL);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->rsltType(), 3);
    EXPECT_EQ(status->account(), std::nullopt);
    NVExceptionErrorStack::sharedInstance().clearAll();
    EXPECT_EQ(read(NVTrackEncryptAlgorithm_BY_RUVOR_MODEL), nullptr);  // no answer
    EXPECT_EQ(pushedReasons(), std::vector<std::string>{"response is null!"});

    // The MAC names the tag list in its indication content; no answer, no MAC.
    auto mac = std::make_shared<NVCmdCalcMacResponse>();
    mac->answerCode = "00";
    mac->mac = hexBytes("01 02 03 04 05 06 07 08");
    executor->answerWith(mac);
    EXPECT_EQ(module->calcMac(wk, hexBytes("AA BB"), 0, {{0xDF01, {0, 8}}}), mac->mac);
    auto macCommand = std::dynamic_pointer_cast<NVCmdCalMacDataFromPos>(executor->calls().back().command);
    ASSERT_TRUE(macCommand);
    EXPECT_EQ(macCommand->indicativeContent, hexBytes("DF 01 04 00 00 00 08"));
    EXPECT_EQ(module->calcMac(wk, hexBytes("AA BB"), 0, {}), std::nullopt);

    // Inputs wait the time-out plus 3 s; cancelling twice aborts once, the second finds nothing.
    module->readAmtWithDispType(0, "金额", "", 1, 12, 60, std::make_shared<SilentListener>(), 0xDF01);
    EXPECT_EQ(executor->calls().back().timeout, 63);
    auto input = module->lastInputCmd();
    ASSERT_TRUE(input);
    EXPECT_EQ(input->tag, hexBytes("DF 01"));
    EXPECT_EQ(body(*input), hexBytes("00 00 00 3C 01 01 0C 00 00 04 BD F0 B6 EE 00 00 00 02 DF 01"));
    module->cancelLastInput();
    EXPECT_TRUE(input->isAbort());
    EXPECT_FALSE(module->lastInputCmd());
    module->cancelLastInput();
    module->readNumberWithDispType(0, "T", "", 1, 6, 30, std::make_shared<SilentListener>(), 0);
    EXPECT_EQ(module->lastInputCmd()->mode, INPUTDATA_FORMAT_NUMBER);
    EXPECT_EQ(module->lastInputCmd()->tag, std::nullopt);  // tag 0: an empty field

    // On a dead device nothing is sent and no input is kept for a cancel to find.
    module->cancelLastInput();
    executor->destroy();
    const auto callsBefore = executor->calls().size();
    module->readNumberWithDispType(0, "T", "", 1, 6, 30, std::make_shared<SilentListener>(), 0);
    EXPECT_EQ(executor->calls().size(), callsBefore);
    EXPECT_FALSE(module->lastInputCmd());
}

namespace {

// The reader's keys for the flow: main key 2 under the key-encryption key, working key 3 (tracks)
// and working key 4 (MACs) under it.
const Bytes kKek = hexBytes("0123456789ABCDEF FEDCBA9876543210");
const Bytes kMainKey = hexBytes("3131313131313131 3232323232323232");

struct PaymentRig : DeviceRig {
    explicit PaymentRig(RigTime time = RigTime::followed) : DeviceRig(time) {
        const auto under = [](const Bytes& key, const Bytes& clear) { return *sim::mxcrypto::ecb(key, clear, true); };
        EXPECT_EQ(keys->loadMain(2, under(kKek, kMainKey), 0, std::nullopt).code, sim::kMxKeyOk);
        EXPECT_EQ(
            keys->loadWorking(3, 2, 3, under(kMainKey, hexBytes("6767676767676767 6868686868686868")), std::nullopt)
                .code,
            sim::kMxKeyOk);
        EXPECT_EQ(
            keys->loadWorking(1, 2, 4, under(kMainKey, hexBytes("5757575757575757 5858585858585858")), std::nullopt)
                .code,
            sim::kMxKeyOk);
        keypad = sim::MxKeypadReader::install(reader, tags);
        swiper = sim::MxSwiperReader::install(reader, keys, tags);
        security = sim::MxSecurityReader::install(reader, keys, tags);
        ruvor =
            std::dynamic_pointer_cast<RuvorMX31ExternalImpl>(device->exModuleWithModuleType(RuvorMEExteralModuleName));
        pin = module<NVMXPinInput>(kModulePinInput);
        EXPECT_TRUE(ruvor && pin);
    }
    template <class E>
    std::shared_ptr<E> event(std::size_t n) {
        EXPECT_TRUE(recorded(*events, n)) << "input " << n << " ended in no event";
        if (events->events().size() < n) return nullptr;
        return std::dynamic_pointer_cast<E>(events->events()[n - 1]);
    }

    std::shared_ptr<sim::MxKeyStore> keys = std::make_shared<sim::MxKeyStore>(kKek, Bytes(10, 0));
    std::shared_ptr<sim::MxTagStore> tags = std::make_shared<sim::MxTagStore>();
    std::shared_ptr<sim::MxKeypadReader> keypad;
    std::shared_ptr<sim::MxSwiperReader> swiper;
    std::shared_ptr<sim::MxSecurityReader> security;
    std::shared_ptr<RuvorMX31ExternalImpl> ruvor;
    std::shared_ptr<NVMXPinInput> pin;
    LoopThread thread;
    std::shared_ptr<EventRecorder> events = std::make_shared<EventRecorder>(thread.handle());
};

Bytes ascii(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

// The whole mode against the emulated reader: an amount typed and kept under a tag, a cancelled
// input that the reader hears, a card read kept under tags, and a MAC over the host's data and
// slices of what the reader keeps.
TEST(PaymentCompanyEndToEnd, ValuesKeptInTheReaderAndAMacOverThem) {
    PaymentRig rig;
    auto& ruvor = *rig.ruvor;

    rig.keypad->type("1234", sim::MxKeyEnd::enter);
    ruvor.readAmtWithDispType(0, "金额", "", 1, 12, 60, rig.events, 0xDF01);
    auto amount = rig.event<NVKeyBoardInputAmountDecimalEvent>(1);
    ASSERT_TRUE(amount);
    EXPECT_EQ(amount->amount(), Decimal::parse("12.34"));
    EXPECT_EQ(rig.tags->value(hexBytes("DF 01")), ascii("1234"));

    // A cancel while the input waits reaches the reader, which keeps nothing.
    ruvor.readNumberWithDispType(0, "T", "", 1, 6, 60, rig.events, 0xDF05);
    ASSERT_TRUE(driveUntil([&] { return rig.keypad->isWaiting(); })) << "the input never reached the reader";
    ASSERT_TRUE(runBeside([&] { ruvor.cancelLastInput(); }, [&] { return rig.reader->requestCount("1D08") == 1; }));
    auto cancelled = rig.event<NVKeyBoardInputNumberEvent>(2);
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(cancelled->isUserCanceled());
    EXPECT_TRUE(driveUntil([&] { return rig.reader->requestCount("1D08") == 1; }))
        << "the cancel never reached the reader";
    EXPECT_TRUE(driveUntil([&] { return !rig.keypad->isWaiting(); })) << "the reader kept the cancelled input";
    EXPECT_EQ(rig.tags->value(hexBytes("DF 05")), std::nullopt);

    // The card's account and encrypted second track, kept under 9F and DF02.
    rig.swiper->swipe(sim::MxMagCard{});
    auto card = ruvor.readTrackWithReadModel({2}, std::nullopt, DATA_WITH_PADDING, NVWorkingKey(3),
                                             NVTrackEncryptAlgorithm_BY_UNIONPAY_MODEL, hexBytes("01"), "000001", 0x9F,
                                             0, 0xDF02, 0);
    ASSERT_TRUE(card);
    ASSERT_EQ(card->rsltType(), 0);
    ASSERT_TRUE(card->secondTrackData());
    EXPECT_EQ(rig.tags->value(hexBytes("DF 02")), card->secondTrackData());
    EXPECT_TRUE(rig.tags->value(hexBytes("9F")));
    EXPECT_EQ(rig.tags->value(Bytes{}), std::nullopt);
    // A flow id that is not hexadecimal is refused, not sent as zeros.
    EXPECT_FALSE(ruvor.readTrackWithReadModel({2}, std::nullopt, DATA_WITH_PADDING, NVWorkingKey(3),
                                              NVTrackEncryptAlgorithm_BY_UNIONPAY_MODEL, hexBytes("01"), "00000X", 0x9F,
                                              0, 0xDF02, 0));
    EXPECT_EQ(rig.reader->requestCount("D106"), 1u);

    // The MAC covers the input, then the four typed digits and the track's first 8 bytes: the
    // same MAC as the plain MAC command over those bytes.
    const Bytes input = hexBytes("01 02 03 04 05 06 07 08");
    const Bytes covered =
        concat({input, ascii("1234"), Bytes(card->secondTrackData()->begin(), card->secondTrackData()->begin() + 8)});
    auto mac = ruvor.calcMac(NVWorkingKey(4), input, 0, {{0xDF01, {0, 4}}, {0xDF02, {0, 8}}});
    ASSERT_TRUE(mac);
    EXPECT_EQ(mac, rig.pin->calcMac(NVWorkingKey(4), covered, 0));
    EXPECT_NE(mac, rig.pin->calcMac(NVWorkingKey(4), input, 0));
    // A tag the reader keeps nothing under: no MAC.
    EXPECT_EQ(ruvor.calcMac(NVWorkingKey(4), input, 0, {{0xDF09, {0, 4}}}), std::nullopt);
}

// Inputs started on one thread while another cancels and the card-holder types on a third: each
// input ends in exactly one event, typed or cancelled (the thread-sanitizer run checks the module's
// last input). As with the keypad's inputs, a cancel that races an input's answer stops that input
// alone and never drops the next one at the reader. The canceller and the typist keep work in
// flight nearly all the time, so virtual time would hardly move: the test runs on the fast clock,
// with a time-out only a dropped input reaches, and waits for each event with a generous guard.
TEST(PaymentCompanyEndToEnd, InputsAndCancelsFromSeveralThreads) {
    PaymentRig rig(RigTime::fast);
    constexpr int kInputs = 8;
    constexpr int kTimeout = 30;
    std::atomic<bool> done{false};
    std::thread canceller([&] {
        for (int n = 0; !done; ++n) {
            if (n % 64 == 0) rig.ruvor->cancelLastInput();
            std::this_thread::yield();
        }
    });
    std::thread typist([&] {
        while (!done) {
            if (rig.keypad->waitForInput(true, std::chrono::milliseconds(20)))
                rig.keypad->type("7", sim::MxKeyEnd::enter);
        }
    });
    int started = 0;
    for (; started < kInputs; ++started) {
        rig.ruvor->readNumberWithDispType(0, "T", "", 1, 6, kTimeout, rig.events, 0xDF01);
        if (!rig.events->waitFor(static_cast<std::size_t>(started + 1), std::chrono::seconds(60))) {
            ADD_FAILURE() << "input " << started + 1 << " ended in no event";
            break;
        }
    }
    done = true;
    canceller.join();
    typist.join();
    ASSERT_EQ(started, kInputs);
    letTimePass(std::chrono::seconds(kTimeout + 5));               // past every input's time-out
    EXPECT_EQ(rig.events->events().size(), std::size_t{kInputs});  // none twice
    for (const auto& e : rig.events->events()) {
        auto number = std::dynamic_pointer_cast<NVKeyBoardInputNumberEvent>(e);
        ASSERT_TRUE(number);
        EXPECT_TRUE(number->isSuccess() || number->isUserCanceled())
            << (number->error() ? number->error()->domain() : "failed without an error");
    }
}
