// The driver against the emulated reader over the simulated radio, used only through
// DCardSwiperAPI as the card-reader manager uses it.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "DacoriaTestSupport.h"
#include "SwiperRecorder.h"
#include "platform/core/Queue.h"
#include "platform/log/Capture.h"
#include "sdk/dacoria/DCardSwiperAPI.h"
#include "sim/readers/dacoria/DacoriaReader.h"

namespace dacoria {
namespace {

using namespace test;
using namespace std::chrono_literals;
using sim::dacoria::DacoriaReader;
using sim::dacoria::ScriptedAnswer;

// The order number every read here passes to startPOS. Its 16 ASCII bytes follow "01 10" in the
// 0x1E05 request (0x10 = 16), and the emulated reader's MAC over those bytes must come back in the
// card record.
constexpr const char* kOrder = "ORDER20160325001";

// Each test gets a fresh emulated reader and recorder on top of DacoriaTest's simulated radio and
// clock_.
class EndToEndTest : public DacoriaTest {
  protected:
    void SetUp() override {
        DacoriaTest::SetUp();
        // The reader is put on the radio before any test creates the driver, so link() can wait
        // for the scan the driver starts by itself to report it.
        radio_->add(reader_);
    }

    // Found by the scan that starts by itself, then connected.
    void link(DCardSwiperAPI& api) {
        // lastFound holds the peripheral from the latest report, and that is what gets connected
        // next.
        ASSERT_TRUE(platform::runMainUntil([&] { return recorder_->has("found RW00001234"); }));
        api.connectBluetoothDevice(recorder_->lastFound);
        ASSERT_TRUE(platform::runMainUntil([&] { return recorder_->has("connected"); }));
        // 1 is the state a connected driver reports. A fresh or disconnected driver reports -1,
        // and a stopped scan or a request without a link reports 2.
        EXPECT_EQ(api.getDCEMVState(), 1);
        EXPECT_TRUE(api.isBTConnected());
        // Cleared so that each test's event lists start from its first request and not from
        // discovery.
        recorder_->events.clear();
    }

    // Runs the main loop until a read has ended: a card record, any "error ..." line, or a "number
    // ..." line. The rfind(x, 0) == 0 calls are prefix tests. It returns runMainUntil's result, so
    // it is false if that gives up first.
    bool readEnds() {
        return platform::runMainUntil([&] {
            return std::any_of(recorder_->events.begin(), recorder_->events.end(), [](const std::string& e) {
                return e == "card" || e.rfind("error", 0) == 0 || e.rfind("number", 0) == 0;
            });
        });
    }

    // Every frame whole, with a good length and check byte, and written in chunks of at most 50 bytes.
    void expectWellFormedFrames() {
        // lengthOk and checkOk are worked out by the emulated reader for each frame it took in. On
        // a failure, the frame is printed as spaced hex.
        for (const auto& t : reader_->trace()) {
            EXPECT_TRUE(t.lengthOk) << spaced(t.frame);
            EXPECT_TRUE(t.checkOk) << spaced(t.frame);
        }
        // chunks() lists the size of every write the reader received, one entry per chunk.
        for (std::size_t n : reader_->chunks()) EXPECT_LE(n, 50u);
    }

    std::shared_ptr<DacoriaReader> reader_ = std::make_shared<DacoriaReader>();
    std::shared_ptr<SwiperRecorder> recorder_ = std::make_shared<SwiperRecorder>();
};

TEST_F(EndToEndTest, MagneticStripeReadThroughTheSharedDriver) {
    auto api = DCardSwiperAPI::sharedDCEMV();
    EXPECT_EQ(api, DCardSwiperAPI::sharedDCEMV());
    api->setDelegate(recorder_);
    link(*api);

    api->startPOS(kOrder, "000123", 12.34, 1);
    ASSERT_TRUE(readEnds());
    EXPECT_EQ(recorder_->events, (std::vector<std::string>{"waiting", "detect", "card"}));
    EXPECT_TRUE(recorder_->allOnMain);
    // A stripe read is five commands, F101 through 1E05. 0xD122 is what the driver queues after
    // 0xD121 for card kind "01"; a chip card gets 0x1C05 in that place instead.
    EXPECT_EQ(reader_->codes(), (std::vector<std::uint16_t>{0xF101, 0x1D12, 0xD121, 0xD122, 0x1E05}));
    auto trace = reader_->trace();
    // trace[2] is the third command, the 0xD121 request.
    EXPECT_EQ(spaced(trace[2].data), "01 01 03 02 01 0E");  // mode 3
    // The last three bytes of the 0xD122 request carry "000123" packed two digits per byte: 00,
    // 01, 23.
    EXPECT_EQ(spaced(Bytes(trace[3].data.end() - 3, trace[3].data.end())), "00 01 23");
    EXPECT_EQ(trace[4].data, concat(hex("01 10"), ascii(kOrder)));
    expectWellFormedFrames();

    const Dictionary& card = recorder_->lastCard;
    // The expected MAC is worked out apart from the driver, by the emulated reader's own macOf
    // with its current MAC key, then hex-encoded for comparison.
    const std::string mac = platform::text::toHex(DacoriaReader::macOf(reader_->settings().macKey, ascii(kOrder)));
    EXPECT_EQ(card.at("cardType"), "0");
    EXPECT_EQ(card.at("cardNum"), sim::dacoria::Card::magnetic().pan);
    EXPECT_EQ(card.at("ksn"), "12345678");
    EXPECT_EQ(card.at("psamNo"), "50001122");
    EXPECT_EQ(card.at("expiryDate"), "2512");
    EXPECT_EQ(card.at("mac"), mac);
    // A stripe record has an empty "pan". The chip read in
    // AReadThatEndedWithoutItsMacLeavesNothingBehind reports "01" there.
    EXPECT_EQ(card.at("pan"), "");
    const std::string& record = card.at("encTrackAll");
    EXPECT_EQ(record.substr(0, 4), "FF00");
    // The record is hex text: the "FF00" tag, then four hex digits giving the byte length of
    // everything after the first 8 characters. For example, "0020" would mean 32 bytes, so 64 hex
    // characters after the header.
    EXPECT_EQ(std::stoul(record.substr(4, 4), nullptr, 16), (record.size() - 8) / 2);
    // The record ends with the 8-byte MAC as 16 hex characters, the same MAC that is reported
    // under "mac".
    EXPECT_EQ(record.substr(record.size() - 16), mac);
    // A finished read leaves the link up, so the state stays 1.
    EXPECT_EQ(api->getDCEMVState(), 1);
}

TEST_F(EndToEndTest, ChipReadCarriesTheAmountInFen) {
    // The card is set before the read starts, so the reader answers the read with chip data.
    reader_->setCard(sim::dacoria::Card::chip());
    auto api = DCardSwiperAPI::create();
    api->setDelegate(recorder_);
    link(*api);
    api->startPOS(kOrder, "000123", 12.34, 1);
    ASSERT_TRUE(readEnds());
    EXPECT_EQ(recorder_->events, (std::vector<std::string>{"waiting", "detect", "card"}));
    EXPECT_EQ(reader_->codes(), (std::vector<std::uint16_t>{0xF101, 0x1D12, 0xD121, 0x1C05, 0x1E05}));
    const Bytes process = reader_->trace()[3].frame;
    EXPECT_EQ(process.size(), 87u);
    // Bytes 21 to 29 hold tag 9F 02, length 06, and the amount 12.34 as 1234 fen in six BCD bytes.
    EXPECT_EQ(spaced(Bytes(process.begin() + 21, process.begin() + 30)), "9F 02 06 00 00 00 00 12 34");
    EXPECT_EQ(reader_->chunks(), (std::vector<std::size_t>{10, 10, 16, 50, 37, 28}));
    expectWellFormedFrames();

    const Dictionary& card = recorder_->lastCard;
    EXPECT_EQ(card.at("cardType"), "1");
    EXPECT_EQ(card.at("cardNum"), sim::dacoria::Card::chip().pan);
    EXPECT_EQ(card.at("cardSerial"), "001");
    EXPECT_EQ(card.at("expiryDate"), "2612");
    // The same amount field appears inside the EMV data string, in hex.
    EXPECT_NE(card.at("emv55DataInfo").find("9F0206000000001234"), std::string::npos);
    const std::string& record = card.at("encICAll");
    // encICAll keeps the same length rule as the stripe record: four hex digits at offset 4 give
    // the bytes after the 8-character header.
    EXPECT_EQ(std::stoul(record.substr(4, 4), nullptr, 16), (record.size() - 8) / 2);
    EXPECT_EQ(record.substr(record.size() - 16), card.at("mac"));
}

TEST_F(EndToEndTest, ErrorsOfTheRead) {
    auto api = DCardSwiperAPI::create();
    api->setDelegate(recorder_);
    link(*api);
    struct Case {
        const char* name;
        std::uint16_t code;
        ScriptedAnswer answer;
        const char* error;
    };
    // An answer to 0xD122 with a set of fields that the driver still reports as a failed stripe
    // read (error 5) instead of a card.
    ScriptedAnswer shortTracks;
    shortTracks.fields = std::vector<std::pair<std::uint8_t, Bytes>>{{0x04, hex("1122334455667788")},
                                                                     {0x05, hex("6222021234567890123F")},
                                                                     {0x06, hex("2512")},
                                                                     {0x07, {0x00}},
                                                                     {0x08, {0x18}},
                                                                     {0x09, {0x00}},
                                                                     {0x0A, Bytes(16, 0xAB)},
                                                                     {0x0C, hex("25120000")}};
    // Builds an answer that changes only the status character and leaves the rest to the reader's
    // defaults.
    auto status = [](char s) {
        ScriptedAnswer a;
        a.status = s;
        return a;
    };
    // Each case pairs the command whose answer is scripted with the error number the delegate
    // should get. Two of the cases script 0xD122 and expect different errors.
    const Case cases[] = {
        {"IC operation", 0xD122, status('6'), "error 1"},       {"reader time-out", 0xD121, status('7'), "error 2"},
        {"data field", 0x1D12, status('A'), "error 3"},         {"insert the IC card", 0xD122, status('9'), "error 4"},
        {"stripe read failed", 0xD122, shortTracks, "error 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_->events.clear();
        reader_->script(c.code, c.answer);
        // The amount is 1.0 here, because only the error path is under test.
        api->startPOS(kOrder, "000123", 1.0, 1);
        ASSERT_TRUE(readEnds());
        EXPECT_TRUE(recorder_->has(c.error));
        EXPECT_FALSE(recorder_->has("card"));
        platform::runMainFor(1s);  // the MAC request behind a failed read still goes out, and says nothing
        // Checked again after the extra second, so a late card event from that MAC request would
        // be caught.
        EXPECT_FALSE(recorder_->has("card"));
    }
}

TEST_F(EndToEndTest, CancelSilenceAndAReconnect) {
    auto api = DCardSwiperAPI::create();
    api->setDelegate(recorder_);
    link(*api);

    api->cancelTrade();
    ASSERT_TRUE(platform::runMainUntil([&] { return recorder_->has("cancelled"); }));
    // A cancel goes out to the reader as 0x1D08.
    EXPECT_EQ(reader_->codes().back(), 0x1D08);

    // A reader that never answers: error 2 after 16 s.
    ScriptedAnswer silent;
    silent.silent = true;
    // With F101 unanswered, no "waiting" ever comes, and the only event is the time-out error.
    reader_->script(0xF101, silent);
    recorder_->events.clear();
    platform::Instant start = clock_->now();
    api->startPOS(kOrder, "000123", 1.0, 1);
    ASSERT_TRUE(readEnds());
    EXPECT_EQ(recorder_->events, std::vector<std::string>{"error 2"});
    // clock_ is the simulated clock, so the 16-second time-out can be checked for exact equality.
    EXPECT_EQ(clock_->now() - start, 16s);

    // The link drops halfway through an answer; the next link works at once.
    ScriptedAnswer cut;
    cut.disconnectAfter = 9;
    // The reader drops the link part way through its answer to 0x1D12, the second command of the
    // read.
    reader_->script(0x1D12, cut);
    recorder_->events.clear();
    api->startPOS(kOrder, "000123", 1.0, 1);
    ASSERT_TRUE(platform::runMainUntil([&] { return recorder_->has("disconnected"); }));
    EXPECT_FALSE(api->isBTConnected());
    api->connectBluetoothDevice(recorder_->lastFound);
    ASSERT_TRUE(platform::runMainUntil([&] { return recorder_->has("connected"); }));
    start = clock_->now();
    api->cancelTrade();
    ASSERT_TRUE(platform::runMainUntil([&] { return recorder_->has("cancelled"); }));
    // The first request on the new link is answered within a second, so nothing from the cut
    // answer or the old link delays it.
    EXPECT_LT(clock_->now() - start, 1s);
}

TEST_F(EndToEndTest, ScanAgainAndDisconnect) {
    auto api = DCardSwiperAPI::create();
    api->setDelegate(recorder_);
    ASSERT_TRUE(platform::runMainUntil([&] { return recorder_->has("found RW00001234"); }));
    // Stopping the scan while unconnected leaves state 2.
    api->stopScanBlueDevice();
    EXPECT_EQ(api->getDCEMVState(), 2);
    api->scanBlueDevice();  // each scan reports the reader once
    ASSERT_TRUE(platform::runMainUntil([&] { return recorder_->count("found RW00001234") == 2; }));
    // Five more seconds bring no third report, so the second scan reports the reader once.
    platform::runMainFor(5s);
    EXPECT_EQ(recorder_->count("found RW00001234"), 2);
    link(*api);
    // disConnect changes the state to -1 and isBTConnected to false at once. The delegate's
    // "disconnected" only comes once the main loop runs.
    api->disConnect();
    EXPECT_EQ(api->getDCEMVState(), -1);
    EXPECT_FALSE(api->isBTConnected());
    ASSERT_TRUE(platform::runMainUntil([&] { return recorder_->has("disconnected"); }));
    EXPECT_FALSE(reader_->connected());

    // A connection by identifier needs the reader found again after the disconnect.
    recorder_->events.clear();
    api->scanBlueDevice();
    ASSERT_TRUE(platform::runMainUntil([&] { return recorder_->has("found RW00001234"); }));
    // connectBlueDevice takes a dictionary keyed by "identifier", and returns true once the scan
    // has found that reader again.
    EXPECT_TRUE(api->connectBlueDevice({{"identifier", DacoriaReader::kIdentifier}}));
    ASSERT_TRUE(platform::runMainUntil([&] { return recorder_->has("connected"); }));
}

TEST_F(EndToEndTest, OtherRequests) {
    auto api = DCardSwiperAPI::create();
    api->setDelegate(recorder_);
    link(*api);
    // Clears the events, makes the request, then runs the main loop until the exact reply line is
    // recorded. It returns false if that line never comes.
    auto ask = [&](const std::function<void()>& request, const std::string& reply) {
        recorder_->events.clear();
        request();
        return platform::runMainUntil([&] { return recorder_->has(reply); });
    };
    // The delegate gets the level after batteryLevel's mapping (0, 1 or 2), not the reader's raw
    // reading.
    EXPECT_TRUE(ask([&] { api->getDeviceElectric(); }, "battery 2"));
    EXPECT_TRUE(ask([&] { api->getDeviceInfo(); }, "info psamNo=50001122,terminalId=12345678"));
    EXPECT_TRUE(ask([&] { api->loadMainKey("00112233445566778899AABBCCDDEEFF"); }, "mainkey yes"));
    EXPECT_TRUE(ask([&] { api->updateKey("0011223344556677"); }, "workkey yes"));
    // The default card is the stripe card, so a bare card-number request returns its number.
    EXPECT_TRUE(ask([&] { api->getCardNumber(); }, "number " + sim::dacoria::Card::magnetic().pan));
    EXPECT_EQ(api->getDCEMVState(), 1);

    // A MAC asked on its own is sent, and its answer raises nothing.
    recorder_->events.clear();
    api->getMacValue("ALONE");
    // 20 seconds passes the 16-second time-out, so neither an answer nor a time-out can raise an
    // event unseen.
    platform::runMainFor(20s);
    EXPECT_EQ(reader_->codes().back(), 0x1E05);
    EXPECT_TRUE(recorder_->events.empty());
}

TEST_F(EndToEndTest, AnswersCutIntoPiecesInTheAir) {
    auto api = DCardSwiperAPI::create();
    api->setDelegate(recorder_);
    link(*api);
    ScriptedAnswer split;
    // The scripted F101 answer is sent in separate pieces. The radio also breaks up notifications
    // (setNotificationFragment(7)), and the read must still complete unchanged.
    split.splits = {1, 5, 12};
    reader_->script(0xF101, split);
    radio_->setNotificationFragment(7);
    api->startPOS(kOrder, "000123", 1.0, 1);
    ASSERT_TRUE(readEnds());
    EXPECT_EQ(recorder_->events, (std::vector<std::string>{"waiting", "detect", "card"}));
}

TEST_F(EndToEndTest, LogsHoldNoCardData) {
    // Collects every log line written while it is alive, across both reads and the PIN request.
    platform::log::Capture log;
    auto api = DCardSwiperAPI::create();
    api->setDelegate(recorder_);
    link(*api);
    api->startPOS(kOrder, "000123", 12.34, 1);
    ASSERT_TRUE(readEnds());
    // Copied, because lastCard is overwritten by the chip read.
    const Dictionary stripe = recorder_->lastCard;
    reader_->setCard(sim::dacoria::Card::chip());
    recorder_->events.clear();
    api->startPOS(kOrder, "000124", 12.34, 1);
    ASSERT_TRUE(readEnds());
    const Dictionary chip = recorder_->lastCard;
    const std::string block = "0412AC89ABCDEF67";
    api->encryptPin(block);
    // Waits for the "pin ..." event, whose text after "pin " is the enciphered block, and adds it
    // to the secrets below.
    ASSERT_TRUE(platform::runMainUntil([&] { return recorder_->events.back().rfind("pin ", 0) == 0; }));
    // The emulated reader's record of the PIN block equals the 8 bytes the 16 hex characters of
    // block stand for.
    EXPECT_EQ(reader_->lastPinBlock(), hex(block));

    const std::vector<std::string> secrets = {
        sim::dacoria::Card::magnetic().pan,
        sim::dacoria::Card::chip().pan,                                    // card numbers
        platform::text::toHex(ascii(sim::dacoria::Card::magnetic().pan)),  // a card number's characters
        stripe.at("encTrack"),
        chip.at("encTrack2"),  // tracks
        "50001122",
        "3530303031313232",  // the PSAM number
        block,
        recorder_->events.back().substr(4),  // PIN blocks
    };
    // No captured line may contain any secret as a substring.
    for (const auto& line : log.lines())
        for (const auto& secret : secrets) EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

// A read that ended without its MAC (a time-out) leaves nothing for the next one: the chip
// read after it reports once, with its own card record.
TEST_F(EndToEndTest, AReadThatEndedWithoutItsMacLeavesNothingBehind) {
    auto api = DCardSwiperAPI::create();
    api->setDelegate(recorder_);
    link(*api);
    ScriptedAnswer silent;
    silent.silent = true;
    // The read's MAC request (0x1E05) goes unanswered, so the stripe read ends in error 2 instead
    // of a card.
    reader_->script(0x1E05, silent);
    api->startPOS(kOrder, "000123", 1.0, 1);
    ASSERT_TRUE(readEnds());
    EXPECT_TRUE(recorder_->has("error 2"));

    reader_->setCard(sim::dacoria::Card::chip());
    recorder_->events.clear();
    api->startPOS(kOrder, "000124", 1.0, 1);
    ASSERT_TRUE(readEnds());
    // One more second gives a second, stale card event the time to show up.
    platform::runMainFor(1s);
    EXPECT_EQ(recorder_->count("card"), 1);
    // The record is the chip read's own: "pan" is "01", and no stripe field from the failed read
    // is carried over.
    EXPECT_EQ(recorder_->lastCard.at("pan"), "01");
    EXPECT_FALSE(recorder_->lastCard.count("encTrackAll"));
}

// Requests from other threads are carried to the driver's thread in order.
TEST_F(EndToEndTest, RequestsFromOtherThreads) {
    auto api = DCardSwiperAPI::create();
    api->setDelegate(recorder_);
    link(*api);
    // The read is started from a global-queue thread, not from the main thread.
    platform::GlobalQueue::async([api] { api->startPOS(kOrder, "000123", 12.34, 1); });
    ASSERT_TRUE(readEnds());
    EXPECT_TRUE(recorder_->has("card"));
    // Atomic because the increments run on global-queue threads while the main thread reads the
    // value.
    std::atomic<int> asked{0};
    for (int i = 0; i < 4; ++i)
        platform::GlobalQueue::async([api, &asked] {
            api->getDeviceInfo();
            ++asked;
        });
    // Only one info reply is required; the check on frames below covers all four requests.
    ASSERT_TRUE(platform::runMainUntil(
        [&] { return asked == 4 && recorder_->count("info psamNo=50001122,terminalId=12345678") >= 1; }));
    // After the overlapping requests have run out, every frame the reader got must still be whole
    // and within the chunk size.
    platform::runMainFor(20s);
    expectWellFormedFrames();
}

// A card presented after the read timed out: its answer completes nothing, and it is not
// taken for the answer of the command sent since.
TEST_F(EndToEndTest, ACardAnswerAfterTheTimeOutBelongsToNoCommand) {
    auto api = DCardSwiperAPI::create();
    api->setDelegate(recorder_);
    link(*api);
    ScriptedAnswer late;
    late.late = true;

    // With late set, the reader holds its 0xD121 answer until sendLate releases it.
    reader_->script(0xD121, late);
    api->startPOS(kOrder, "000123", 1.0, 1);
    ASSERT_TRUE(readEnds());
    // The card wait times out, so "waiting" is followed by error 2 and no "detect".
    EXPECT_EQ(recorder_->events, (std::vector<std::string>{"waiting", "error 2"}));
    ASSERT_TRUE(reader_->sendLate(0xD121));
    platform::runMainFor(20s);
    EXPECT_EQ(recorder_->events, (std::vector<std::string>{"waiting", "error 2"}));
    // The released answer starts no further command; the last one sent is still 0xD121.
    EXPECT_EQ(reader_->codes().back(), 0xD121);

    // The same while the cancel's reset waits for its own answer.
    reader_->script(0xD121, late);
    reader_->script(0x1D08, late);
    recorder_->events.clear();
    api->startPOS(kOrder, "000124", 1.0, 1);
    ASSERT_TRUE(readEnds());
    api->cancelTrade();
    // Waits until the cancel has sent 0x1D08, whose answer is also held.
    ASSERT_TRUE(platform::runMainUntil([&] { return reader_->codes().back() == 0x1D08; }));
    // A stale 0xD121 answer now arrives while 0x1D08 is waiting, and it must not be taken as
    // 0x1D08's answer.
    ASSERT_TRUE(reader_->sendLate(0xD121));
    platform::runMainFor(1s);
    ASSERT_TRUE(reader_->sendLate(0x1D08));
    platform::runMainFor(20s);
    // Only the real 0x1D08 answer, released two steps later, gives the single "cancelled".
    EXPECT_EQ(recorder_->events, (std::vector<std::string>{"waiting", "error 2", "cancelled"}));
    EXPECT_EQ(reader_->codes().back(), 0x1D08);

    // The next read runs whole.
    recorder_->events.clear();
    api->startPOS(kOrder, "000125", 1.0, 1);
    ASSERT_TRUE(readEnds());
    // The held answers leave no state behind, so a full read follows.
    EXPECT_EQ(recorder_->events, (std::vector<std::string>{"waiting", "detect", "card"}));
}

// A link lost while a command waits is reported once, as the disconnect.
TEST_F(EndToEndTest, ALostLinkIsNotReportedAgainAsATimeOut) {
    auto api = DCardSwiperAPI::create();
    api->setDelegate(recorder_);
    link(*api);
    ScriptedAnswer drop;
    drop.disconnectAfter = 0;
    // The link drops as soon as 0x1D12 arrives, before any of its answer.
    reader_->script(0x1D12, drop);
    api->startPOS(kOrder, "000123", 1.0, 1);
    ASSERT_TRUE(platform::runMainUntil([&] { return recorder_->has("disconnected"); }));
    // 60 seconds is far past the 16-second time-out, so any time-out still pending would have been
    // reported.
    platform::runMainFor(60s);
    EXPECT_EQ(recorder_->events, std::vector<std::string>{"disconnected"});
}

// A device-information query still waiting when a card read starts gets its answer, and the
// read runs once.
TEST_F(EndToEndTest, AQueryMadeJustBeforeACardReadIsAnswered) {
    auto api = DCardSwiperAPI::create();
    api->setDelegate(recorder_);
    link(*api);
    api->getDeviceInfo();
    // The read starts while the F101 of getDeviceInfo is still unanswered.
    api->startPOS(kOrder, "000123", 1.0, 1);
    ASSERT_TRUE(readEnds());
    platform::runMainFor(20s);
    // The info comes first and the read's events follow once.
    EXPECT_EQ(recorder_->events,
              (std::vector<std::string>{"info psamNo=50001122,terminalId=12345678", "waiting", "detect", "card"}));
    // Two F101 go out: one for the query and one as the read's first step.
    EXPECT_EQ(reader_->codes(), (std::vector<std::uint16_t>{0xF101, 0xF101, 0x1D12, 0xD121, 0xD122, 0x1E05}));
}

}  // namespace
}  // namespace dacoria
