// The Nolvar adapter (kind 16) against the emulated MX reader: identified through the reader
// manager when the reader is plugged into the simulated jack, then a swipe read to "FF00" and a
// chip card through the reader's EMV transaction to "FC00" over real modulated audio; over the
// in-memory loopback the edges: swipes without some values, the amount each chip transaction
// certifies, a contactless answer, a failed connection, a block shorter than its layout, and an
// adapter that was replaced; reads that end without a card. Nothing of a card reaches the log.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/audio/AudioBackend.h"
#include "platform/audio/SimulatedJack.h"
#include "platform/log/Capture.h"
#include "platform/text/Hex.h"
#include "readers/NVICCard.h"
#include "sdk/mx/device/NVMXSeriesDriver.h"
#include "sdk/mx/link/NVAudioPortHelper.h"
#include "sim/readers/mx/MxAudioReader.h"
#include "sim/readers/mx/MxEmvReader.h"
#include "sim/readers/mx/MxLoopback.h"
#include "sim/readers/mx/MxVa11Reader.h"
#include "tests/readers/ManagerFixture.h"
#include "tests/sdk/mx/HexBytes.h"
#include "tests/sdk/mx/TestKeys.h"
#include "tests/sdk/mx/link/LinkFixtures.h"

namespace readers::test {
namespace {

using namespace std::chrono_literals;
using mx::test::hexBytes;
using platform::Bytes;
using platform::ByteView;

constexpr const char* kPan = "6222021234567890123";
constexpr const char* kChipPan = "6222021234567890128";  // the emulated chip card's

// A 19-digit card with both tracks, the reader's 10-byte key serial and a random and MAC.
const sim::MxSwipeCard kSwipe{hexBytes("62 22 02 12 34 56 78 90 12 3F"),
                              {},
                              hexBytes("8A 41 3C 99 01 22 7E 5B 10 AA 42 0C 6D 19 E3 F0"),
                              hexBytes("11 22 33 44 55 66 77 88"),
                              "2912201",
                              hexBytes("FF FF 98 76 54 32 10 E0 00 01"),
                              hexBytes("A1 B2 C3 D4 01 02 03 04 05 06 07 08")};
// Its card data: lengths 00 10 08 04 12 0A, the tracks, the random, device and PSAM numbers,
// the card number with its "f", the expiry "2912" as ASCII hex, the MAC.
constexpr const char* kSwipeText =
    "FF00004A00100804120A8A413C9901227E5B10AA420C6D19E3F01122334455667788A1B2C3D4FFFF9876543210E000019876543210E00001"
    "6222021234567890123f323931320102030405060708";

// Runs the main loop (and virtual time) until `done` holds, within 600 s of clock time; the
// wall-clock limit only ends a hang. A failure names what did not happen.
::testing::AssertionResult runUntil(const char* what, const std::function<bool()>& done) {
    platform::RunLimits limits;
    limits.virtualLimit = 600s;
    limits.realLimit = 3min;
    const auto start = platform::now();
    if (platform::runMainUntil(done, limits)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << ": not so after "
                                         << std::chrono::duration<double>(platform::now() - start).count()
                                         << " s of clock time";
}

// The frames of the requests of `code` the reader received, in order.
std::vector<Bytes> requestFrames(const sim::MxReaderEmulator& reader, const std::string& code) {
    std::vector<Bytes> out;
    for (const auto& e : reader.trace())
        if (e.direction == sim::MxTraceEntry::Direction::toReader && e.code == code) out.push_back(e.raw);
    return out;
}

std::string contextsHex(const sim::MxEmvReader& emv) {
    std::string all;
    for (const auto& c : emv.contexts()) all += platform::text::toHex(c) + "|";
    return all;
}

// What must not appear in any log line: the plain card numbers, the tracks, field 55.
void expectNoCardDataIn(const platform::log::Capture& log, std::vector<std::string> secrets) {
    secrets.push_back(kPan);
    secrets.push_back(kChipPan);
    secrets.push_back("8A413C9901227E5B");
    secrets.push_back("1122334455667788");
    for (const auto& line : log.lines())
        for (const auto& secret : secrets)
            if (!secret.empty()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

// --- Over the simulated jack

class NolvarOverJack : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::RunLoop::bindMainThread();
        platform::audio::installBackend(jack_);
        jack_->reset();
        platform::store::UserDefaults::standard().setInteger(-99, "defDeviceType");
    }
    void TearDown() override {
        manager_.reset();
        jack_->reset();
        platform::runMainFor(300ms, 1min);
        platform::RunLoop::main().clear();
    }

    mx::test::VirtualTime time_;
    platform::store::ScopedSandbox sandbox_;
    std::shared_ptr<platform::audio::SimulatedJack> jack_ = platform::audio::SimulatedJack::shared();
    std::shared_ptr<sim::MxReaderEmulator> reader_ = sim::MxReaderEmulator::create();
    std::shared_ptr<sim::MxVa11Reader> va11_ = sim::MxVa11Reader::install(reader_);
    std::shared_ptr<sim::MxEmvReader> emv_ = sim::MxEmvReader::install(reader_, mx::test::emvTestKeys());
    std::shared_ptr<sim::MxAudioReader> audio_ = sim::MxAudioReader::create(reader_);
    std::shared_ptr<PosManager> manager_;
};

TEST_F(NolvarOverJack, IdentifiedThroughTheManagerThenReadsASwipeAndAChipCard) {
    PosAdapters adapters;
    adapters.nolvar = PosAdapters::standard().nolvar;
    manager_ = PosManager::create(adapters, [] { return std::optional<std::string>("010000"); });
    manager_->posNotification();
    platform::log::Capture log;

    jack_->plug(audio_);
    ASSERT_TRUE(runUntil("the reader identified", [&] { return manager_->MBPType(); }));
    EXPECT_EQ(manager_->deviceType(), 16);
    auto adapter = std::dynamic_pointer_cast<NVICCard>(manager_->pos());
    ASSERT_TRUE(adapter);
    ASSERT_TRUE(adapter->device());
    EXPECT_TRUE(adapter->device()->isAlive());
    EXPECT_TRUE(adapter->hasHeadset());
    EXPECT_EQ(audio_->powerOns(), 1);

    // A swipe. The one-shot read as the reader heard it is the reader manager's request vector
    // with this read's serial, time (now) and check byte.
    auto screen = std::make_shared<Screen>();
    const std::string before = platform::text::toHex(NVICCard::timeBytes());
    manager_->cswipecardTransLogNo("000123", "20261211000001", screen, 1234);
    ASSERT_TRUE(runUntil("the reader waiting for a card", [&] { return va11_->isWaiting(); }));
    const std::string after = platform::text::toHex(NVICCard::timeBytes());
    const auto frames = requestFrames(*reader_, "1102");
    ASSERT_EQ(frames.size(), 1u);
    const Bytes& frame = frames[0];
    Bytes expected = hexBytes(
        "02 00 37 11 02 2F 01 03 3C 06 FF 12 01 00 26 12 11 14 07 33 00 00 00 03 00 01 23 00 07 20 26 12 11 00 00 01 "
        "00 00 00 00 03 FB");
    ASSERT_EQ(frame.size(), expected.size());
    const std::string time = platform::text::toHex(ByteView(frame).subspan(14, 6));
    EXPECT_LE(before, time);
    EXPECT_LE(time, after);
    expected[6] = frame[6];
    std::copy(frame.begin() + 14, frame.begin() + 20, expected.begin() + 14);
    expected.back() = frame.back();
    EXPECT_EQ(platform::text::toHex(frame), platform::text::toHex(expected));
    ASSERT_TRUE(va11_->swipe(kSwipe));
    ASSERT_TRUE(runUntil("the swipe record", [&] { return !screen->records().empty(); }));
    auto swiped = screen->records().front();
    ASSERT_TRUE(swiped);
    EXPECT_EQ(swiped->cardInfo, kSwipeText);
    EXPECT_EQ(swiped->cardNum, kPan);
    EXPECT_EQ(swiped->expiryDate, "");
    EXPECT_TRUE(swiped->hasPassword);

    // A chip card: the reader's EMV transaction for the order's 12.34 yuan to the online
    // request, whose block becomes the record.
    auto chipScreen = std::make_shared<Screen>();
    manager_->cswipecardTransLogNo("000124", "20261211000002", chipScreen, 1234);
    ASSERT_TRUE(runUntil("the reader waiting for a card", [&] { return va11_->isWaiting(); }));
    ASSERT_TRUE(va11_->insert({hexBytes("62 22 02 12 34 56 78 90 12 8F")}));
    ASSERT_TRUE(runUntil("the chip record", [&] { return !chipScreen->records().empty(); }));
    auto chip = chipScreen->records().front();
    ASSERT_TRUE(chip);
    const auto block = emv_->lastDataBlock();
    ASSERT_TRUE(block);
    auto cut = cutNolvarIcBlock(*block);
    ASSERT_TRUE(cut);
    EXPECT_EQ(chip->cardInfo.substr(0, 4), "FC00");
    EXPECT_EQ(chip->cardInfo, assembleNolvarIc(*cut, chip->sequensNo).cardInfo);
    EXPECT_EQ(chip->cardNum, kChipPan);
    EXPECT_EQ(chip->data55,
              platform::text::toHex(ByteView(*block).subspan(30, cut->field55Length), platform::text::HexCase::lower));
    EXPECT_FALSE(chip->sequensNo.empty());
    EXPECT_NE(contextsHex(*emv_).find("9F0206000000001234"), std::string::npos) << contextsHex(*emv_);
    EXPECT_TRUE(emv_->transactionOpen());  // the reader waits at its online request
    EXPECT_EQ(screen->records().size(), 1u);
    EXPECT_TRUE(screen->kinds().empty());

    // Unplugging closes the link.
    jack_->unplug();
    ASSERT_TRUE(runUntil("the adapter gone after unplugging", [&] { return !manager_->pos(); }));
    EXPECT_FALSE(adapter->device() && adapter->device()->isAlive());

    std::string field55 = chip->data55;
    std::transform(field55.begin(), field55.end(), field55.begin(), ::toupper);
    expectNoCardDataIn(log, {chip->data55.substr(0, 32), field55.substr(0, 32)});
}

// --- Over the loopback

class NolvarAdapter : public ::testing::Test {
  protected:
    void SetUp() override { platform::RunLoop::bindMainThread(); }
    void TearDown() override {
        for (auto& a : adapters_) a->detach();
        platform::RunLoop::main().clear();
    }

    std::shared_ptr<NVICCard> make(std::shared_ptr<sim::MxReaderEmulator> reader, std::shared_ptr<Screen> screen) {
        auto driver = std::make_shared<mx::NVMXSeriesDriver>(
            std::vector<mx::ConnectorPtr>{std::make_shared<sim::MxLoopbackConnector>(std::move(reader))});
        auto adapter = NVICCard::create(std::move(screen), driver);
        adapters_.push_back(adapter);
        return adapter;
    }
    std::shared_ptr<NVICCard> connected(std::shared_ptr<Screen> screen) {
        auto adapter = make(reader_, std::move(screen));
        EXPECT_TRUE(adapter->initializeAudioDriver());
        return adapter;
    }

    mx::test::VirtualTime time_;
    std::shared_ptr<sim::MxReaderEmulator> reader_ = sim::MxReaderEmulator::create();
    std::shared_ptr<sim::MxVa11Reader> va11_ = sim::MxVa11Reader::install(reader_);
    std::shared_ptr<sim::MxEmvReader> emv_ = sim::MxEmvReader::install(reader_, mx::test::emvTestKeys());
    std::vector<std::shared_ptr<NVICCard>> adapters_;
};

TEST_F(NolvarAdapter, SwipesWithoutSomeValues) {
    struct Case {
        const char* name;
        sim::MxSwipeCard card;
        const char* text;
        const char* cardNum;
    } cases[] = {
        {"full", kSwipe, kSwipeText, kPan},
        // Key serial of 9 bytes, extra information of 5, no third track, 16 digits: no device
        // or PSAM number, no random or MAC, no "f".
        {"short values",
         {hexBytes("62 22 02 12 34 56 78 90"),
          {},
          kSwipe.secondTrack,
          {},
          "2912201",
          hexBytes("FF FF 98 76 54 32 10 E0 00"),
          hexBytes("A1 B2 C3 D4 01")},
         "FF0000220010000000088A413C9901227E5B10AA420C6D19E3F0622202123456789032393132",
         "6222021234567890"},
        // A masked account: no plain number for the card check; the text keeps it as given.
        {"masked", {hexBytes("62 22 02 EE EE EE 78 90"), {}, kSwipe.secondTrack, {}, "2912201", {}, {}}, nullptr, ""},
    };
    auto screen = std::make_shared<Screen>();
    auto adapter = connected(screen);
    EXPECT_EQ(screen->kinds(), std::vector<int>{16});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = screen->records().size();
        adapter->startWithData({"000123", "20261211000001", std::nullopt, 100});
        ASSERT_TRUE(runUntil("the reader waiting for a card", [&] { return va11_->isWaiting(); }));
        ASSERT_TRUE(va11_->swipe(c.card));
        ASSERT_TRUE(runUntil("the record", [&] { return screen->records().size() > before; }));
        auto m = screen->records().back();
        ASSERT_TRUE(m);
        if (c.text) EXPECT_EQ(m->cardInfo, c.text);
        EXPECT_EQ(m->cardNum, c.cardNum);
        EXPECT_EQ(m->cardInfo.substr(0, 4), "FF00");
    }
    EXPECT_TRUE(emv_->contexts().empty());
}

TEST_F(NolvarAdapter, ChipTransactionCertifiesTheOrderAmount) {
    struct Case {
        std::optional<std::int64_t> fen;
        const char* amount;  // 9F02 of the reader's context
    } cases[] = {{1234, "000000001234"}, {0, "000000000000"}, {std::nullopt, "000000000000"}, {100000, "000000100000"}};
    auto screen = std::make_shared<Screen>();
    auto adapter = connected(screen);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        const std::size_t before = screen->records().size();
        adapter->startWithData({"000123", "20261211000001", std::nullopt, c.fen});
        ASSERT_TRUE(runUntil("the reader waiting for a card", [&] { return va11_->isWaiting(); }));
        ASSERT_TRUE(va11_->insert({hexBytes("62 22 02 12 34 56 78 90 12 8F")}));
        ASSERT_TRUE(runUntil("the record", [&] { return screen->records().size() > before; }));
        EXPECT_EQ(screen->records().back()->cardInfo.substr(0, 4), "FC00");
        const auto contexts = emv_->contexts();
        ASSERT_FALSE(contexts.empty());
        EXPECT_NE(platform::text::toHex(contexts.back()).find(std::string("9F0206") + c.amount), std::string::npos)
            << platform::text::toHex(contexts.back());
        // The card certified this read's amount, not an earlier read's.
        const auto field55 = emv_->lastField55();
        ASSERT_TRUE(field55);
        EXPECT_NE(platform::text::toHex(*field55).find(std::string("9F0206") + c.amount), std::string::npos)
            << platform::text::toHex(*field55);
        adapter->stop();
    }
}

// A read that ends without card data tells the screen so, once: the reader's answer without a
// card, or a chip transaction that ends before its online request.
TEST_F(NolvarAdapter, ReadsThatEndWithoutCardDataReportMinusOneOnce) {
    auto screen = std::make_shared<Screen>();
    auto adapter = connected(screen);
    ASSERT_EQ(screen->kinds(), std::vector<int>{16});
    const struct {
        const char* name;
        std::function<void()> script;
        bool chip;  // a chip card is inserted once the reader waits
    } cases[] = {
        {"contactless card", [&] { reader_->on("1102").answer(hexBytes("04")); }, false},
        {"reader's time-out", [&] { reader_->on("1102").code("07"); }, false},
        {"reader error", [&] { reader_->on("1102").code("05"); }, false},
        {"chip declined", [&] { emv_->setStepResult(sim::MxEmvReader::kOnlineRequest, 2); }, true},
        {"chip transaction error", [&] { emv_->setStepResult(sim::MxEmvReader::kOnlineRequest, 4); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reader_->clearScripts();
        c.script();
        const std::size_t kinds = screen->kinds().size();
        adapter->startWithData({"000123", "20261211000001", std::nullopt, 100});
        if (c.chip) {
            ASSERT_TRUE(runUntil("the reader waiting for a card", [&] { return va11_->isWaiting(); }));
            ASSERT_TRUE(va11_->insert({hexBytes("62 22 02 12 34 56 78 90 12 8F")}));
        }
        ASSERT_TRUE(runUntil("the read's end", [&] { return screen->kinds().size() > kinds; }));
        platform::runMainFor(2s, 1min);
        EXPECT_EQ(screen->kinds().size(), kinds + 1);
        EXPECT_EQ(screen->kinds().back(), -1);
        adapter->stop();
    }
    EXPECT_TRUE(screen->records().empty());
    EXPECT_EQ(emv_->contexts().size(), 2u);

    // A read that gave its card reports no end.
    reader_->clearScripts();
    emv_->setStepResult(sim::MxEmvReader::kOnlineRequest, std::nullopt);
    const std::size_t kinds = screen->kinds().size();
    adapter->startWithData({"000123", "20261211000001", std::nullopt, 100});
    ASSERT_TRUE(runUntil("the reader waiting for a card", [&] { return va11_->isWaiting(); }));
    ASSERT_TRUE(va11_->swipe(kSwipe));
    ASSERT_TRUE(runUntil("the record", [&] { return !screen->records().empty(); }));
    platform::runMainFor(2s, 1min);
    EXPECT_EQ(screen->kinds().size(), kinds);
}

TEST_F(NolvarAdapter, NoReaderAnsweringReportsMinusOne) {
    auto screen = std::make_shared<Screen>();
    auto adapter = make(nullptr, screen);
    EXPECT_FALSE(adapter->initializeAudioDriver());
    EXPECT_EQ(screen->kinds(), std::vector<int>{-1});
    EXPECT_EQ(adapter->device(), nullptr);
    // A read without a device does nothing.
    adapter->startWithData({"000123", "20261211000001"});
    platform::runMainFor(1s, 1min);
    EXPECT_TRUE(screen->records().empty());
    EXPECT_EQ(adapter->getDeviceType(), -1);
}

// The reader's block is cut only within its bytes: one of 20 bytes (shorter than its own
// layout), and one whose field-55 length runs past its end, give no record.
TEST_F(NolvarAdapter, BlockShorterThanItsLayoutGivesNoRecord) {
    auto screen = std::make_shared<Screen>();
    auto adapter = make(reader_, screen);
    Bytes full(30 + 120 + 8 + 16, 0x11);
    full[28] = 0x01;
    full[29] = 0x20;
    for (Bytes data : {Bytes(20, 0x62), Bytes(full.begin(), full.begin() + 30 + 120 + 7)}) {
        auto info = std::make_shared<mx::NVEmvTransInfo>();
        info->encrypt_data = std::move(data);
        adapter->onRequestOnline(nullptr, info, nullptr);
        VA11Controller::getInstance()->onRequestOnline(nullptr, info, nullptr);
    }
    EXPECT_TRUE(screen->records().empty());
    auto info = std::make_shared<mx::NVEmvTransInfo>();
    info->encrypt_data = full;
    info->cardSequenceNumber = "01";
    adapter->onRequestOnline(nullptr, info, nullptr);
    ASSERT_EQ(screen->records().size(), 1u);
    EXPECT_EQ(screen->records()[0]->cardInfo.substr(0, 4), "FC00");
}

TEST_F(NolvarAdapter, SharedObjectsAndAReplacedAdapter) {
    auto first = connected(std::make_shared<Screen>());
    auto giko = first->gikoAudioHelper();
    ASSERT_TRUE(giko);
    EXPECT_EQ(giko->deviceType(), 1);
    EXPECT_EQ(first->va11Controller(), VA11Controller::getInstance());
    EXPECT_EQ(VA11Controller::getInstance()->device(), nullptr);
    // The CSN of the adapter's reader (12 AB by default) as hexadecimal text; none from a closed
    // device.
    EXPECT_EQ(VA11Controller::deviceInfo(*first->device()), "12AB");
    EXPECT_EQ(VA11Controller::L_55TAGS().size(), 21u);
    EXPECT_EQ(VA11Controller::L_55TAGS().front(), 0x9F26);
    EXPECT_EQ(VA11Controller::L_55TAGS().back(), 0x9F63);
    // The first adapter holds the plug forwarder; a later one does not take it.
    EXPECT_EQ(giko->delegate().get(), static_cast<GikoAudioPortListener*>(first.get()));
    auto screen = std::make_shared<Screen>();
    auto second = connected(screen);
    EXPECT_EQ(second->gikoAudioHelper(), giko);
    EXPECT_EQ(giko->delegate().get(), static_cast<GikoAudioPortListener*>(first.get()));

    // A read waits on the second adapter when the manager replaces it.
    second->startWithData({"000123", "20261211000001", std::nullopt, 100});
    ASSERT_TRUE(runUntil("the reader waiting for a card", [&] { return va11_->isWaiting(); }));
    second->detach();
    EXPECT_FALSE(second->device()->isAlive());
    EXPECT_EQ(VA11Controller::deviceInfo(*second->device()), std::nullopt);
    if (va11_->swipe(kSwipe)) platform::runMainFor(2s, 1min);
    EXPECT_TRUE(screen->records().empty());

    // The first one, replaced, leaves the forwarder: the next adapter takes the free slot.
    first->detach();
    EXPECT_EQ(giko->delegate(), nullptr);
    EXPECT_FALSE(first->device()->isAlive());
    auto third = make(reader_, std::make_shared<Screen>());
    EXPECT_EQ(giko->delegate().get(), static_cast<GikoAudioPortListener*>(third.get()));
    // A detached adapter does not report even what reaches it directly.
    auto info = std::make_shared<mx::NVEmvTransInfo>();
    info->encrypt_data = Bytes(30 + 8, 0x00);
    second->onRequestOnline(nullptr, info, nullptr);
    EXPECT_TRUE(screen->records().empty());
}

}  // namespace
}  // namespace readers::test
