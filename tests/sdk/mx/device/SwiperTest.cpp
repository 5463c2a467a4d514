// The swiper's commands (their bodies against the reader's layouts, the presets, paddings and
// refusals they record) and the swiper module against the emulated swiper: plain and encrypted
// reads, result types, and a log that holds no card data.
#include <gtest/gtest.h>

#include "platform/log/Capture.h"
#include "sdk/mx/device/EncryptedReadCommands.h"
#include "sdk/mx/device/NVMXSwiper.h"
#include "sdk/mx/device/TrackEncryption.h"
#include "sdk/mx/model/NVExceptionError.h"
#include "sdk/mx/model/NVExceptionErrorStack.h"
#include "sim/readers/mx/MxCrypto.h"
#include "sim/readers/mx/MxSwiperReader.h"
#include "tests/sdk/mx/PayloadHelpers.h"
#include "tests/sdk/mx/device/DeviceFixtures.h"

using namespace mx;
using namespace mx::test;

namespace {

// Builds bytes from the characters of a text, so flow ids and track text can be compared with the
// fields that carry them.
Bytes ascii(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Joins the pieces in order, so an expected body can be written field by field, following the
// layout it checks.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Gathers the reason texts of the NVExceptionError entries on the shared stack, in stack order,
// and skips entries of other types; the tests clear the stack first and compare exact lists, so
// any extra pushed error fails them.
std::vector<std::string> reasons() {
    std::vector<std::string> out;
    for (const auto& e : NVExceptionErrorStack::sharedInstance().errors()) {
        if (auto sdk = std::dynamic_pointer_cast<const NVExceptionError>(e)) out.push_back(sdk->reason());
    }
    return out;
}

// Ten zero bytes that the encrypted read sends right after its first two bytes, where the saved
// read sends kDefaultMask.
const Bytes kZeros10(10, 0x00);
// The ten bytes sent in the mask field when the saved and symmetric reads are given no mask of
// their own (the saved read here gets an empty Bytes).
const Bytes kDefaultMask = hexBytes("00 00 00 00 FF FF FF 00 00 00");

}  // namespace

// The track list becomes a mask that adds the track values 1, 2 and 4, so {2, 4} is sent as 06;
// the algorithm decides the first byte and the byte after the ten zeros.
TEST(SwiperCommands, EncryptedReadBodies) {
    auto& stack = NVExceptionErrorStack::sharedInstance();
    // The stack is shared by every test, and the check below expects nothing on it from the first
    // two builds.
    stack.clearAll();
    const Bytes seed = hexBytes("01 02 03 04");
    // After the seed comes the flow id "000001" as six characters padded with six zeros to twelve
    // bytes, then a byte and the two-byte length of the empty additional message.
    const Bytes tail = cat({hexBytes("01 02 03 04 00 00 00 00"), ascii("000001"), Bytes(6, 0), hexBytes("00 | 00 00")});
    // TORVANE gives FF in front and 12 after the zeros.
    EXPECT_EQ(body(NVCmdReadSimposResult({2, 4}, DATA_WITH_PADDING, NVWorkingKey(1), seed, "000001",
                                         NVTrackEncryptAlgorithm_BY_TORVANE_MODEL)),
              cat({hexBytes("FF 06"), kZeros10, hexBytes("12 | 01 | 00 00"), tail}));
    // 99BILL gives 01 and 06, and neither of these two builds records anything.
    EXPECT_EQ(body(NVCmdReadSimposResult({2, 4}, DATA_WITH_PADDING, NVWorkingKey(1), seed, "000001",
                                         NVTrackEncryptAlgorithm_BY_99BILL_MODEL)),
              cat({hexBytes("01 06"), kZeros10, hexBytes("06 | 01 | 00 00"), tail}));
    EXPECT_TRUE(stack.errors().empty());
    // DUKPT still yields a body, with 00 in both places, but records the refusal once, its reason
    // ending in 0.
    EXPECT_EQ(body(NVCmdReadSimposResult({2, 4}, DATA_WITH_PADDING, NVWorkingKey(1), seed, "000001",
                                         NVTrackEncryptAlgorithm_BY_DUKPT_MODEL)),
              cat({hexBytes("00 06"), kZeros10, hexBytes("00 | 01 | 00 00"), tail}));
    EXPECT_EQ(reasons(), std::vector<std::string>{"IllegalArgumentException:NOT SUPPORT THIS ALGORITHM!0"});

    // Padding type 0 sends zeros whatever the seed, and so does 2, which is recorded.
    stack.clearAll();
    // The seed field starts at offset 16: the algorithm and mask bytes (2), the ten zeros, two
    // single bytes and a two-byte field (2 + 10 + 1 + 1 + 2 = 16).
    for (std::int32_t padding : {0, 2}) {
        auto b = body(
            NVCmdReadSimposResult({2}, padding, NVWorkingKey(1), seed, "1", NVTrackEncryptAlgorithm_BY_TORVANE_MODEL));
        EXPECT_EQ(Bytes(b.begin() + 16, b.begin() + 24), Bytes(8, 0x00)) << padding;
    }
    // Only padding type 2 leaves a reason; type 0 is accepted quietly.
    EXPECT_EQ(reasons(), std::vector<std::string>{"IllegalArgumentException:NOT SUPPORT THIS TYPE!2"});

    // An outside working key travels with its length; the additional message at the end.
    const Bytes key = Bytes(16, 0xAB);
    auto withKey = body(NVCmdReadSimposResult({2}, DATA_WITHOUT_PADDING, NVWorkingKey(1, key), std::nullopt, "1",
                                              NVTrackEncryptAlgorithm_BY_TORVANE_MODEL, "AB"));
    // From offset 14, where the seed field would start, come the key's length and its sixteen
    // bytes, 18 bytes in all; lengths in these bodies are two-byte BCD, so 16 is written 00 16.
    EXPECT_EQ(Bytes(withKey.begin() + 14, withKey.begin() + 32), cat({hexBytes("00 16"), key}));
    // The additional message "AB" closes the body as its BCD length 00 02 followed by its ASCII
    // bytes 41 42.
    EXPECT_EQ(Bytes(withKey.end() - 4, withKey.end()), hexBytes("00 02 41 42"));
    // A flow id over 12 bytes cannot be sent.
    EXPECT_FALSE(payloadCodec()
                     .toRequestPayload(NVCmdReadSimposResult({2}, 0, NVWorkingKey(1), std::nullopt, "0123456789ABC",
                                                             NVTrackEncryptAlgorithm_BY_TORVANE_MODEL))
                     .ok());
}

TEST(SwiperCommands, SavedAndSymmetricReads) {
    auto& stack = NVExceptionErrorStack::sharedInstance();
    stack.clearAll();
    // Empty second argument, so the mask field holds kDefaultMask; the seed AA is not sent without
    // padding (eight zeros), and the flow id text "0102" goes as the bytes 01 02 padded to twelve,
    // while the four trailing fields each get a BCD length.
    NVCmdReadSimposResultAndSave save({2, 4}, Bytes{}, DATA_WITHOUT_PADDING, NVWorkingKey(1), hexBytes("AA"), "0102",
                                      NVTrackEncryptAlgorithm_BY_UNIONPAY_MODEL, hexBytes("DF 01"), hexBytes("DF 02"),
                                      hexBytes("DF 03"), hexBytes("DF 04"));
    EXPECT_EQ(body(save), cat({hexBytes("FF 06"), kDefaultMask, hexBytes("01 | 01 | 00 00 | 00 00 00 00 00 00 00 00"),
                               hexBytes("01 02"), Bytes(10, 0),
                               hexBytes("00 | 00 02 DF 01 | 00 02 DF 02 | 00 02 DF 03 | 00 02 DF 04")}));
    EXPECT_TRUE(stack.errors().empty());
    // TORVANE is refused for the saved read: its encryptAlgorithm falls to 0 and a reason naming
    // the model is recorded, while the flow id "1" is still kept as the byte 01.
    NVCmdReadSimposResultAndSave torvane({2}, hexBytes("01"), 1, NVWorkingKey(1), hexBytes("AA"), "1",
                                         NVTrackEncryptAlgorithm_BY_TORVANE_MODEL, {}, {}, {}, {});
    EXPECT_EQ(torvane.encryptAlgorithm, 0);
    EXPECT_EQ(torvane.flowId, hexBytes("01"));
    EXPECT_EQ(reasons(), std::vector<std::string>{"NOT SUPPORT THIS ALGORITHM! BY_TORVANE_MODEL"});

    // With security padding the data is not sent (eight zeros) and the last byte is 01; without
    // it, 01 02 goes padded to eight and the last byte is 00.
    EXPECT_EQ(body(NVCmdSymmetricEncryptSwiper({2}, hexBytes("01 02"), "1", DES_WITH_SECURITY_PADDING)),
              cat({hexBytes("FF 02"), Bytes(8, 0), ascii("1"), Bytes(11, 0), kDefaultMask, hexBytes("01")}));
    EXPECT_EQ(body(NVCmdSymmetricEncryptSwiper({2}, hexBytes("01 02"), "1", DES_WITHOUT_SECURITY_PADDING)),
              cat({hexBytes("FF 02 01 02"), Bytes(6, 0), ascii("1"), Bytes(11, 0), kDefaultMask, hexBytes("00")}));
    // An unknown algorithm name gives 00 in front, no data and 00 at the end, with nothing
    // recorded.
    EXPECT_EQ(body(NVCmdSymmetricEncryptSwiper({2}, hexBytes("01 02"), "1", "RSA")),
              cat({hexBytes("00 02"), Bytes(8, 0), ascii("1"), Bytes(11, 0), kDefaultMask, hexBytes("00")}));

    // The saved read's answer records a track mask outside 1 to 7; the plain answer does not.
    stack.clearAll();
    // The final byte of this answer is the track mask; 00 lies outside 1 to 7, so no tracks come
    // back and "illegal input! 00" is recorded.
    auto saved = answer<NVCmdReadSimposResultAndSaveResponse>(
        save, cat({hexBytes("00"), Bytes(10, 0xFF), Bytes(20, 0), hexBytes("00")}));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->readModels(), std::nullopt);
    EXPECT_EQ(reasons(), std::vector<std::string>{"illegal input! 00"});
    stack.clearAll();
    // The plain answer's parse also gives nothing for 0, but records nothing.
    EXPECT_EQ(NVCmdReadSimposResultResponse::parse(0), std::nullopt);
    EXPECT_TRUE(stack.errors().empty());
}

TEST(SwiperCommands, PlainCommandsAndAnswers) {
    // The second byte is the timeout in binary (0x1E is 30, 0x0A is 10); the first byte depends on
    // the read model, 03 for model 2 and 00 for model 7.
    EXPECT_EQ(body(*NVCmdOpenSwiper::initWithReadModel(2, 30)), hexBytes("03 1E"));
    EXPECT_EQ(body(*NVCmdOpenSwiper::initWithReadModel(7, 10)), hexBytes("00 0A"));
    NVExceptionErrorStack::sharedInstance().clearAll();
    // Timeouts of 0 and 256 give no command, and each records one reason.
    EXPECT_FALSE(NVCmdOpenSwiper::initWithReadModel(2, 0));
    EXPECT_FALSE(NVCmdOpenSwiper::initWithReadModel(2, 256));
    EXPECT_EQ(reasons(), (std::vector<std::string>{"not supporte timeout", "not supporte timeout"}));
    // The plain read's body is just the track mask.
    EXPECT_EQ(body(NVCmdReadPlainResult({2})), hexBytes("02"));
    EXPECT_EQ(body(NVCmdReadPlainResult({2, 4})), hexBytes("06"));
    EXPECT_EQ(body(NVCmdCloseSwiper()), Bytes{});

    // Masks add the track values 1, 2 and 4: 5 is {1, 4}, 6 is {2, 4} and 7 is all three, while 0
    // and 8 give no track list.
    struct Mask {
        std::uint8_t mask;
        std::optional<std::vector<std::int32_t>> tracks;
    } masks[] = {{0, std::nullopt},
                 {5, std::vector<std::int32_t>{1, 4}},
                 {6, std::vector<std::int32_t>{2, 4}},
                 {7, std::vector<std::int32_t>{1, 2, 4}},
                 {8, std::nullopt}};
    for (const auto& m : masks) EXPECT_EQ(NVCmdReadPlainResultResponse::parse(m.mask), m.tracks) << int(m.mask);

    NVCmdReadPlainResult read({2});
    // A one-byte answer of 61 is read as result type 1, the same pairing the swipe-code table
    // below packs.
    auto failed = answer<NVCmdReadPlainResultResponse>(read, hexBytes("61"));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->rsltType, 1);
    // A result byte 00 comes first, then ten account bytes: EE bytes become four stars and FF
    // bytes are dropped, giving 6222****1234. Twenty hash bytes follow, shown as 40 hex
    // characters, and the 06 that follows gives tracks {2, 4}.
    auto card =
        answer<NVCmdReadPlainResultResponse>(read, cat({hexBytes("00 | 62 22 EE EE 12 34 FF FF FF FF | 0A 1B"),
                                                        Bytes(18, 0), hexBytes("06 | 00 00 | 00 01 41 | 00 00")}));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->accountInfo().acctId, "6222****1234");
    EXPECT_EQ(card->accountInfo().identityHash, "0A1B" + std::string(36, '0'));
    EXPECT_EQ(card->readModels(), (std::vector<std::int32_t>{2, 4}));

    // Result types 0 to 7 pack to their one-byte codes, and 8 has none.
    const struct {
        std::int32_t value;
        const char* code;
    } swipeCodes[] = {{0, "00"}, {1, "61"}, {2, "62"}, {3, "63"}, {4, "64"}, {5, "65"}, {6, "92"}, {7, "93"}};
    for (const auto& c : swipeCodes) {
        EXPECT_EQ(NVSwipeResultTypeSerializer::instance().pack(std::int64_t{c.value}), hexBytes(c.code));
    }
    EXPECT_EQ(NVSwipeResultTypeSerializer::instance().pack(std::int64_t{8}), std::nullopt);
    // Response code 1 packs to FF.
    EXPECT_EQ(NVSwipeRespCodeSerializer::instance().pack(std::int64_t{1}), hexBytes("FF"));
}

TEST(SwiperModule, ReadsAgainstTheReader) {
    DeviceRig rig(RigTime::followed);
    // The main key reaches the store encrypted under the store's own key, and the track key
    // encrypted under the main key; the test later decrypts track 2 with trackKey alone.
    auto store = std::make_shared<sim::MxKeyStore>(hexBytes("0123456789ABCDEF FEDCBA9876543210"), Bytes(10, 0));
    const Bytes mainKey = hexBytes("3131313131313131 3232323232323232");
    const Bytes trackKey = hexBytes("6767676767676767 6868686868686868");
    ASSERT_EQ(store
                  ->loadMain(2, *sim::mxcrypto::ecb(hexBytes("0123456789ABCDEF FEDCBA9876543210"), mainKey, true), 0,
                             std::nullopt)
                  .code,
              sim::kMxKeyOk);
    ASSERT_EQ(store->loadWorking(3, 2, 1, *sim::mxcrypto::ecb(mainKey, trackKey, true), std::nullopt).code,
              sim::kMxKeyOk);
    auto swiper = sim::MxSwiperReader::install(rig.reader, store);
    auto module = rig.module<NVMXSwiper>(kModuleSwiper);
    ASSERT_TRUE(module);
    EXPECT_EQ(module->description(), "通用刷卡器");
    // Captures every log line from here on, for the card-data check at the end.
    platform::log::Capture capture;

    EXPECT_TRUE(module->checkOpenSwiperWithTimeout(30));
    // The module's first request carries the same body as NVCmdOpenSwiper with a 30-second
    // timeout.
    EXPECT_EQ(rig.reader->trace().at(0).body, hexBytes("03 1E"));
    // A zero timeout fails, and the swiper opened above stays open until closeSwiper.
    EXPECT_FALSE(module->checkOpenSwiperWithTimeout(0));
    EXPECT_TRUE(swiper->isOpen());
    module->closeSwiper();
    EXPECT_FALSE(swiper->isOpen());

    // The card comes while the read waits (beside the main thread, which moves virtual time).
    sim::MxMagCard card;
    // The read runs on another thread, and the swipe comes only once the reader is waiting, so the
    // read ends with this card.
    Beside<std::shared_ptr<NVSwipeResult>> reading([&] { return module->readPlainResultWithReadModels({2, 4}); });
    ASSERT_TRUE(driveUntil([&] { return swiper->isWaitingForCard(); })) << "the reader never waited for a card";
    swiper->swipe(card);
    ASSERT_TRUE(reading.finish()) << "the read did not end with the swipe";
    auto plain = reading.result();
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->rsltType(), 0);
    EXPECT_EQ(plain->account()->acctId, card.pan);
    // Tracks {2, 4} were asked for, but the answer's mask holds only track 2.
    EXPECT_EQ(plain->readModels(), std::vector<std::int32_t>{2});  // the card has no track 3
    EXPECT_EQ(plain->secondTrackData(), ascii(card.track2Text()));
    // The next read ends with code 61, which is read as result type 1.
    swiper->fail(0x61);
    EXPECT_EQ(module->readPlainResultWithReadModel(2)->rsltType(), 1);

    // The encrypted read: tracks under the working key, expiry, service code and key serial.
    swiper->swipe(card);
    auto encrypted = module->readSimposResultWithReadModel({2}, DATA_WITH_PADDING, NVWorkingKey(1), hexBytes("01"),
                                                           "000001", NVTrackEncryptAlgorithm_BY_TORVANE_MODEL);
    ASSERT_EQ(encrypted->rsltType(), 0);
    // Decrypting with the track key gives track 2 padded with zeros to the block length, so the
    // expected text is zero-padded to the same size.
    auto track2 = sim::mxcrypto::ecb(trackKey, *encrypted->secondTrackData(), false);
    Bytes expected = ascii(card.track2Text());
    expected.resize(track2->size(), 0x00);
    EXPECT_EQ(track2, expected);
    EXPECT_EQ(encrypted->validDate(), "2912");
    EXPECT_EQ(encrypted->serviceCode(), "201");
    EXPECT_EQ(encrypted->ksn()->size(), 10u);
    // No answer at all: result type 7 from this read, none from the others.
    rig.reader->on("D105").once().code("05");
    EXPECT_EQ(module->readSimposResultWithReadModel({2}, NVWorkingKey(1), std::nullopt, std::nullopt,
                                                    NVTrackEncryptAlgorithm_BY_TORVANE_MODEL),
              nullptr);
    rig.reader->on("D105").once().code("05");
    EXPECT_EQ(module->readEncryptResultWithReadModel({2}, NVWorkingKey(1), NVTrackEncryptAlgorithm_BY_TORVANE_MODEL)
                  ->rsltType(),
              7);
    // The symmetric-encryption read reaches the reader but reports nothing.
    swiper->swipe(card);
    // Exactly one D103 request is sent, yet the module returns null.
    EXPECT_EQ(module->readPKIResultWithReadModel(2, "1", hexBytes("01")), nullptr);
    EXPECT_EQ(rig.reader->requestCount("D103"), 1u);

    // No captured log line may hold the card number or the digit run that the tests search for.
    for (const auto& line : capture.lines()) {
        EXPECT_EQ(line.find(card.pan), std::string::npos) << line;
        EXPECT_EQ(line.find("1234567890"), std::string::npos) << line;
    }
}
