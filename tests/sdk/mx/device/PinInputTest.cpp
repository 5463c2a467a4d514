// The PIN-input module against the emulated reader's security side: keys loaded with their check
// values, ciphers and MACs (also over long data) equal to the reader's own, PIN entry on the
// scripted keypad with the block the reader's key decrypts, cancels that reach the reader,
// failures that end as failures, and the waits the host allows. The rigs run on virtual time that
// follows the threads: an entry that waits for keys runs beside the main thread, which moves time.
#include <gtest/gtest.h>

#include "platform/log/Capture.h"
#include "sdk/mx/device/KeyLoadingCommands.h"
#include "sdk/mx/device/NVMXPinInput.h"
#include "sdk/mx/device/NVMXSecurity.h"
#include "sdk/mx/model/NVExceptionError.h"
#include "sdk/mx/model/Wipe.h"
#include "sim/readers/mx/MxCrypto.h"
#include "sim/readers/mx/MxSecurityReader.h"
#include "tests/sdk/mx/SecretResidue.h"
#include "tests/sdk/mx/device/DeviceFixtures.h"
#include "tests/sdk/mx/event/LoopThread.h"

using namespace mx;
using namespace mx::test;
namespace crypto = sim::mxcrypto;

namespace {

// Test keys: the reader's key-encryption key and the clear keys loaded under it.
const Bytes kKek = hexBytes("0123456789ABCDEF FEDCBA9876543210");
const Bytes kMasterKey = hexBytes("1111111111111111 2222222222222222");
const Bytes kMainKey = hexBytes("3131313131313131 3232323232323232");
const Bytes kPinKey = hexBytes("4545454545454545 4646464646464646");
const Bytes kMacKey = hexBytes("5757575757575757 5858585858585858");
const Bytes kKsn = hexBytes("FF FF 98 76 54 32 10 E0 00 00");
const std::string kAccount = "6222021234567890128";

Bytes under(const Bytes& key, const Bytes& clear) { return *crypto::ecb(key, clear, true); }

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct PinRig : DeviceRig {
    PinRig() : DeviceRig(RigTime::followed) {
        security = sim::MxSecurityReader::install(reader, store);
        pin = module<NVMXPinInput>(kModulePinInput);
        EXPECT_TRUE(pin);
    }
    // Master key 1, main key 2 under it, PIN key 3 and MAC key 4 under the main key.
    void loadKeys() {
        ErrorPtr error;
        pin->loadMasterKeyWithKEKKeyIndex(0, 1, under(kKek, kMasterKey), &error);
        ASSERT_FALSE(error);
        ASSERT_TRUE(pin->loadMainKeyWithKeyUsingType(0, 2, 1, under(kMasterKey, kMainKey), &error));
        ASSERT_TRUE(pin->loadWorkingKeyWithWorkingKeyType(0, 2, 3, under(kMainKey, kPinKey), &error));
        ASSERT_TRUE(pin->loadWorkingKeyWithWorkingKeyType(1, 2, 4, under(kMainKey, kMacKey), &error));
    }
    std::vector<Bytes> bodies(const char* code) const {
        std::vector<Bytes> out;
        for (const auto& e : reader->trace()) {
            if (e.direction == sim::MxTraceEntry::Direction::toReader && e.code == code) out.push_back(e.body);
        }
        return out;
    }
    std::shared_ptr<NVPinInputFinishedEvent> keypadEntry(std::int32_t timeout = 30) {
        return pin->startPinInputWithWorkingKey(NVWorkingKey(3), 0, 0, kAccount, 6, std::nullopt, true, "请输入密码",
                                                timeout);
    }

    std::shared_ptr<sim::MxKeyStore> store = std::make_shared<sim::MxKeyStore>(kKek, kKsn);
    std::shared_ptr<sim::MxSecurityReader> security;
    std::shared_ptr<NVMXPinInput> pin;
};

}  // namespace

TEST(PinInput, KeysLoadWithCheckValues) {
    PinRig rig;
    ErrorPtr error;
    rig.pin->loadMasterKeyWithKEKKeyIndex(0, 1, under(kKek, kMasterKey), &error);
    EXPECT_FALSE(error);
    Bytes mainCheck = crypto::checkValue(kMainKey);
    mainCheck.resize(6);
    EXPECT_EQ(rig.pin->loadMainKeyWithKeyUsingType(0, 2, 1, under(kMasterKey, kMainKey), mainCheck, &error), mainCheck);
    const Bytes pinCheck = crypto::checkValue(kPinKey);
    EXPECT_EQ(rig.pin->loadWorkingKeyWithWorkingKeyType(0, 2, 3, under(kMainKey, kPinKey),
                                                        Bytes(pinCheck.begin(), pinCheck.begin() + 4), &error),
              pinCheck);
    EXPECT_FALSE(error);
    EXPECT_EQ(rig.store->workingKey(3), kPinKey);
    EXPECT_EQ(rig.bodies("1A02").at(0), concat({hexBytes("01 01 00 16"), under(kKek, kMasterKey)}));

    // Refusals: a check value that differs, a main key the reader does not hold. Each gives
    // nothing (also the working-key load) and -103 with the answer code.
    struct Refused {
        const char* name;
        std::function<std::optional<Bytes>(NVMXPinInput&, ErrorPtr*)> load;
        const char* text;
    } refused[] = {
        {"main key, wrong check value",
         [](NVMXPinInput& p, ErrorPtr* e) {
             return p.loadMainKeyWithKeyUsingType(0, 5, 1, under(kMasterKey, kMainKey), hexBytes("00 00 00"), e);
         },
         "load wo key failed: AnswerCode = 04"},
        {"working key under a missing main key",
         [](NVMXPinInput& p, ErrorPtr* e) { return p.loadWorkingKeyWithWorkingKeyType(0, 9, 3, kPinKey, e); },
         "load working key failed: AnswerCode = 02"},
        {"no answer",
         [](NVMXPinInput& p, ErrorPtr* e) {
             p.owner()->destroy();
             return p.loadMainKeyWithKeyUsingType(0, 2, under(kKek, kMainKey), e);
         },
         "load wo key failed: AnswerCode = (null)"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        ErrorPtr refusal;
        EXPECT_EQ(r.load(*rig.pin, &refusal), std::nullopt);
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->domain(), r.text);
        EXPECT_EQ(refusal->code(), -103);
        EXPECT_EQ(r.load(*rig.pin, nullptr), std::nullopt);  // no slot: no crash
    }
}

TEST(PinInput, CiphersAndMacsMatchTheReader) {
    PinRig rig;
    rig.loadKeys();
    const Bytes iv = hexBytes("01 02 03 04 05 06 07 08");
    const Bytes data(16, 0x5A);
    auto cipher = rig.pin->encryptWithWorkingKey(NVWorkingKey(4), 1, data, iv);
    EXPECT_EQ(cipher, crypto::cbc(kMacKey, iv, data, true));
    EXPECT_EQ(rig.pin->decryptWithWorkingKey(NVWorkingKey(4), 1, *cipher, iv), data);
    // An initial value of 7 bytes cannot be sent: nothing goes to the reader.
    const auto sent = rig.bodies("1A03").size();
    EXPECT_EQ(rig.pin->encryptWithWorkingKey(NVWorkingKey(4), 1, data, Bytes(7, 0)), std::nullopt);
    EXPECT_EQ(rig.bodies("1A03").size(), sent);
    // The reader refuses a key it does not hold: none, not an empty result.
    EXPECT_EQ(rig.pin->encryptWithWorkingKey(NVWorkingKey(9), 1, data, iv), std::nullopt);
    EXPECT_EQ(rig.pin->decryptWithWorkingKey(NVWorkingKey(9), 1, *cipher, iv), std::nullopt);
    EXPECT_EQ(rig.bodies("1A03").size(), sent + 2);

    // Long data goes in blocks of 512 bytes; the chained MAC equals the reader's one-shot MAC.
    struct Chunks {
        std::size_t size;
        std::vector<std::pair<std::uint8_t, std::size_t>> blocks;  // flag, data bytes
    } chunks[] = {{512, {{0x03, 512}}},
                  {513, {{0x01, 512}, {0x02, 1}}},
                  {1024, {{0x01, 512}, {0x02, 512}}},
                  {1025, {{0x01, 512}, {0x01, 512}, {0x02, 1}}},
                  {0, {{0x03, 0}}}};
    for (const auto& c : chunks) {
        SCOPED_TRACE(c.size);
        rig.reader->clearTrace();
        Bytes input(c.size);
        for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>(i * 13);
        auto result = rig.pin->calcMacWithBigData(NVWorkingKey(4), input, 1, 0);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->mac, crypto::mac(kMacKey, 0x01, input));
        EXPECT_EQ(result->ksn->size(), 10u);
        auto bodies = rig.bodies("1A04");
        ASSERT_EQ(bodies.size(), c.blocks.size());
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            EXPECT_EQ(bodies[i][3], c.blocks[i].first);
            EXPECT_EQ(bodies[i].size(), 6 + c.blocks[i].second + 2);
        }
    }

    // A block without an answer ends the chain: no third block, no result.
    rig.reader->clearTrace();
    rig.reader->on("1A04").once().answer(hexBytes("04 30 30"));
    rig.reader->on("1A04").once().code("05");
    EXPECT_FALSE(rig.pin->calcMacWithBigData(NVWorkingKey(4), Bytes(1100, 1), 1, 0));
    EXPECT_EQ(rig.bodies("1A04").size(), 2u);
    // With no answer at all there is no result, not one with empty fields.
    rig.reader->clearScripts();
    rig.reader->on("1A04").code("05");
    EXPECT_FALSE(rig.pin->calcMacWithKsn(NVWorkingKey(4), Bytes(8, 1), 1, 0));
    EXPECT_FALSE(rig.pin->calcMacWithBigData(NVWorkingKey(4), Bytes(8, 1), 1, 0));
    EXPECT_FALSE(rig.pin->calcMac(NVWorkingKey(4), Bytes(8, 1)));

    // A block the reader refuses (answer code other than "00", no MAC) is no result, and the
    // chain stops there: the first block's refusal sends no second.
    rig.reader->clearScripts();
    rig.reader->clearTrace();
    EXPECT_FALSE(rig.pin->calcMacWithKsn(NVWorkingKey(9), Bytes(8, 1), 1, 0));
    EXPECT_FALSE(rig.pin->calcMac(NVWorkingKey(9), Bytes(8, 1), 1, 0));
    EXPECT_FALSE(rig.pin->calcMacWithBigData(NVWorkingKey(9), Bytes(1100, 1), 1, 0));
    EXPECT_EQ(rig.bodies("1A04").size(), 3u);
    rig.reader->on("1A04").once().answer(hexBytes("04 30 30"));
    rig.reader->on("1A04").once().answer(hexBytes("04 30 31"));
    EXPECT_FALSE(rig.pin->calcMacWithBigData(NVWorkingKey(4), Bytes(1100, 1), 1, 0));
    EXPECT_EQ(rig.bodies("1A04").size(), 5u);
}

namespace {

// Answers each command with the answer set for it, keeping neither once the call returns.
class HandingExecutor : public RecordingExecutor {
  public:
    using RecordingExecutor::invoke;
    ResponsePtr next;
    ResponsePtr invoke(const CommandPtr&, int) override { return std::exchange(next, nullptr); }
    ResponsePtr invoke(const CommandPtr&) override { return std::exchange(next, nullptr); }
};

}  // namespace

// The clear data of a cipher (the data to encrypt or a password to verify, the data decrypted)
// is wiped when the command or the answer that held it goes: no block let go still holds it.
TEST(PinInput, CipherDataIsWipedWhenLetGo) {
    ASSERT_TRUE(SecretResidue::available()) << "needs a sanitizer build";
    // Sixteen bytes that appear nowhere else.
    const Bytes secret = {'p', 'w', 'd', ':', '3', '1', '4', '1', 0xC4, 0x7B, 0x19, 0xE8, 0x52, 0x0D, 0xA6, 0x3F};
    const Bytes cipher(16, 0x77);
    const Bytes iv(8, 0x00);
    auto executor = std::make_shared<HandingExecutor>();
    auto device = NVMXSeriesDevice::initWithDeviceExecutor(executor);
    auto pin = std::dynamic_pointer_cast<NVMXPinInput>(device->standardModuleWithModuleType(kModulePinInput));
    ASSERT_TRUE(pin);

    auto encrypted = std::make_shared<NVCmdEncryptResponse>();
    encrypted->encryptedPassword = cipher;
    executor->next = std::move(encrypted);
    Bytes input = secret;
    {
        SecretResidue watch({secret});
        EXPECT_EQ(pin->encryptWithWorkingKey(NVWorkingKey(4), 1, std::move(input), iv), cipher);
        EXPECT_EQ(watch.disarm(), 0) << "a block of " << watch.lastHitSize() << " bytes held the data encrypted";
    }

    auto decrypted = std::make_shared<NVCmdDecryptResponse>();
    decrypted->decryptedPassword = secret;
    executor->next = std::move(decrypted);
    std::optional<Bytes> clear;
    {
        SecretResidue watch({secret});
        clear = pin->decryptWithWorkingKey(NVWorkingKey(4), 1, cipher, iv);
        EXPECT_EQ(watch.disarm(), 0) << "a block of " << watch.lastHitSize() << " bytes held the data decrypted";
    }
    EXPECT_EQ(clear, secret);
    if (clear) wipeBytes(*clear);
}

TEST(PinInput, KeypadEntry) {
    PinRig rig;
    rig.loadKeys();
    platform::log::Capture capture;

    // The card-holder types 1234 and enter while the reader waits: the block decrypts, under the
    // reader's PIN key, to the format-0 block of 1234 and the account.
    Beside<std::shared_ptr<NVPinInputFinishedEvent>> typing([&] { return rig.keypadEntry(); });
    ASSERT_TRUE(driveUntil([&] { return rig.security->isWaitingForKeys(); })) << "the reader never waited for keys";
    rig.security->keys("1234", sim::MxKeyEnd::enter);
    ASSERT_TRUE(typing.finish()) << "the entry did not end with the keys";
    auto event = typing.result();
    ASSERT_TRUE(event->isSuccess());
    EXPECT_EQ(event->inputLen(), 4);
    ASSERT_TRUE(event->encrypPin());
    const Bytes block = *event->encrypPin();
    auto clear = crypto::ecb(kPinKey, block, false);
    EXPECT_EQ(crypto::pinFromBlockFormat0(*clear, kAccount), "1234");
    EXPECT_EQ(event->ksn()->size(), 10u);
    EXPECT_EQ(rig.bodies("1A01").at(0)[3], '6');  // the account as its characters
    EXPECT_FALSE(rig.pin->lastCmd());

    // The cancel key: cancelled, no block.
    rig.security->keys("12", sim::MxKeyEnd::cancel);
    event = rig.keypadEntry();
    EXPECT_TRUE(event->isUserCanceled());
    EXPECT_FALSE(event->encrypPin());

    // A reader refusal and a time-out are failures with their errors, not cancels.
    rig.reader->on("1A01").once().code("05");
    event = rig.keypadEntry();
    ASSERT_TRUE(event->isFailed());
    EXPECT_EQ(event->error()->code(), 5);
    event = rig.keypadEntry(1);  // nothing typed: the reader gives up after its 1 s
    ASSERT_TRUE(event->isFailed());
    EXPECT_EQ(event->error()->code(), 7);
    EXPECT_FALSE(rig.security->isWaitingForKeys());
    rig.reader->on("1A01").once().silent();  // a reader that never answers: the host's 1 + 3 s
    event = rig.keypadEntry(1);
    ASSERT_TRUE(event->isFailed());
    EXPECT_EQ(event->error()->code(), -101);
    // A negative key time-out is refused before anything goes out (it would reach the reader as
    // 255 s while the host waited 2 s).
    const auto entries = rig.bodies("1A01").size();
    event = rig.keypadEntry(-1);
    ASSERT_TRUE(event->isFailed());
    EXPECT_EQ(rig.bodies("1A01").size(), entries);

    // The PIN without the keypad; the caller's buffer is wiped once the reader has it.
    Bytes plain{'1', '2', '3', '4', '5', '6'};
    auto result = rig.pin->startPinInputWithoutKeyboard(NVWorkingKey(3), 0, 2, kAccount, 6, std::nullopt, plain);
    ASSERT_TRUE(result);
    EXPECT_EQ(plain, Bytes(6, 0x00));
    EXPECT_EQ(crypto::pinFromBlockFormat0(*crypto::ecb(kPinKey, *result->encrypPin(), false), ""), "123456");

    // Nothing of the PIN (as text or as the hex of its bytes), its block, the account or the keys
    // reaches the log, at any level.
    for (const auto& line : capture.lines()) {
        SCOPED_TRACE(line);
        for (const std::string& secret :
             {std::string("1234"), std::string("313233343536"), kAccount, crypto::hex(block),
              crypto::hex(*result->encrypPin()), crypto::hex(kPinKey)}) {
            EXPECT_EQ(line.find(secret), std::string::npos);
        }
    }
}

TEST(PinInput, CancelReachesTheReader) {
    PinRig rig;
    rig.loadKeys();
    LoopThread thread;
    auto events = std::make_shared<EventRecorder>(thread.handle());
    auto heard = [&](std::size_t n) { return driveUntil([&] { return events->events().size() >= n; }); };
    auto resets = [&](std::size_t n) { return driveUntil([&] { return rig.reader->requestCount("1D08") >= n; }); };
    auto cancelBeside = [&] {
        Beside<bool> cancel([&] {
            rig.pin->cancelPinInput();
            return true;
        });
        return cancel.finish();
    };

    // Nothing typed: the entry waits on the reader until the cancel, which the reader hears.
    rig.pin->startPinInputWithWorkingKey(NVWorkingKey(3), 0, 0, kAccount, 6, std::nullopt, true, std::nullopt, 60,
                                         events);
    ASSERT_TRUE(driveUntil([&] { return rig.security->isWaitingForKeys(); })) << "the reader never waited for keys";
    ASSERT_TRUE(rig.pin->lastCmd());
    ASSERT_TRUE(cancelBeside()) << "the cancel never returned";
    ASSERT_TRUE(heard(1)) << "the cancelled entry sent no event";
    auto finished = std::dynamic_pointer_cast<NVPinInputFinishedEvent>(events->events().at(0));
    ASSERT_TRUE(finished);
    EXPECT_TRUE(finished->isUserCanceled());
    EXPECT_TRUE(resets(1)) << "the reader never heard the cancel-and-reset";
    rig.pin->cancelPinInput();  // nothing left to cancel
    settle();
    EXPECT_EQ(rig.reader->requestCount("1D08"), 1u);

    // A synchronous entry is cancelled from another thread while it waits.
    Beside<std::shared_ptr<NVPinInputFinishedEvent>> waiting([&] { return rig.keypadEntry(); });
    ASSERT_TRUE(driveUntil([&] { return rig.security->isWaitingForKeys() && rig.pin->lastCmd(); }))
        << "the second entry never waited for keys";
    ASSERT_TRUE(cancelBeside()) << "the cancel never returned";
    ASSERT_TRUE(waiting.finish()) << "the cancel did not end the entry";
    EXPECT_TRUE(waiting.result()->isUserCanceled());
    EXPECT_TRUE(resets(2)) << "the reader never heard the second cancel-and-reset";

    // An entry that ended leaves nothing for a later cancel to stop.
    rig.security->keys("1234", sim::MxKeyEnd::enter);
    rig.pin->startPinInputWithWorkingKey(NVWorkingKey(3), 0, 0, kAccount, 6, std::nullopt, true, std::nullopt, 60,
                                         events);
    ASSERT_TRUE(heard(2)) << "the typed entry sent no event";
    EXPECT_FALSE(rig.pin->lastCmd());
}

TEST(PinInput, KeyTimeOutsAndWaits) {
    auto executor = std::make_shared<RecordingExecutor>();
    auto device = std::make_shared<NVAbstractDevice>(executor);
    NVMXPinInput pin(device);
    struct Row {
        std::int32_t timeout;
        std::uint8_t field;
        int wait;
    } rows[] = {{30, 0x1E, 33}, {255, 0xFF, 258}, {300, 0xFF, 258}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.timeout);
        auto event = pin.startPinInputWithWorkingKey(NVWorkingKey(1), 0, 2, "", 6, std::nullopt, true, std::nullopt,
                                                     row.timeout);
        EXPECT_TRUE(event->isFailed());  // the recorder gives no answer
        auto call = executor->calls().back();
        EXPECT_EQ(call.timeout, row.wait);
        auto command = std::dynamic_pointer_cast<NVCmdStartStandardPinInput>(call.command);
        ASSERT_TRUE(command);
        EXPECT_EQ(command->timeout, row.field);
    }
    // A negative time-out is refused before anything is sent; the asynchronous entry's listener
    // still hears how it ended, on its own thread.
    LoopThread thread;
    auto events = std::make_shared<EventRecorder>(thread.handle());
    const auto sent = executor->calls().size();
    pin.startPinInputWithWorkingKey(NVWorkingKey(1), 0, 2, "", 6, std::nullopt, true, std::nullopt, -1, events);
    ASSERT_TRUE(events->waitFor(1)) << "the refused entry's listener never heard";
    auto refused = std::dynamic_pointer_cast<NVPinInputFinishedEvent>(events->events().at(0));
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->isFailed());
    EXPECT_EQ(executor->calls().size(), sent);

    // The main-key loads wait 5 s, the other loads and the ciphers set no wait of their own.
    (void)pin.loadMainKeyWithKeyUsingType(0, 1, kMainKey, nullptr);
    EXPECT_EQ(executor->calls().back().timeout, 5);
    (void)pin.loadWorkingKeyWithWorkingKeyType(0, 1, 2, kPinKey, nullptr);
    EXPECT_EQ(executor->calls().back().timeout, -1);
}

TEST(SecurityModule, RandomAndCustomerSerialNumber) {
    DeviceRig rig(RigTime::followed);
    auto security = rig.module<NVMXSecurity>(kModuleSecurity);
    ASSERT_TRUE(security);
    EXPECT_EQ(security->description(), "通用设备外部安全认证模块");
    auto random = security->securityRandom();
    ASSERT_TRUE(random);
    EXPECT_EQ(random->size(), 8u);
    security->setCSN("CSN-42");
    EXPECT_EQ(rig.reader->trace().at(2).code, "F104");
    EXPECT_FALSE(security->deviceIdentifyWithCertifiedModel(1, std::any()));
    EXPECT_EQ(rig.reader->trace().size(), 4u);  // the identification requests send nothing
}
