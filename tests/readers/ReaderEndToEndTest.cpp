// Whole reads against the emulated Itavo reader on the simulated jack, through real
// modulated audio on the virtual clock: a plug is identified over the allowed kinds and sets up
// the right adapter, and a read reaches a screen as one record, for each audio reader model;
// the printer model prints. Nothing of the card reaches the log.
#include <gtest/gtest.h>

#include <set>

#include "platform/audio/AudioBackend.h"
#include "platform/audio/SimulatedJack.h"
#include "platform/log/Capture.h"
#include "platform/ui/Application.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Toast.h"
#include "platform/ui/Window.h"
#include "readers/ItavoAudioICVpos.h"
#include "readers/ItavoAudioVpos.h"
#include "readers/ItavoICCard.h"
#include "sdk/itavo/CommandMac.h"
#include "sdk/itavo/HexCodec.h"
#include "sdk/itavo/vcom.h"
#include "sim/readers/itavo_audio/ItavoAudioReader.h"
#include "tests/readers/ManagerFixture.h"

namespace readers::test {
namespace {

using namespace std::chrono_literals;
using sim::itavo::ItavoAudioReader;

constexpr const char* kPan = "6222021234567890128";

class ReaderEndToEnd : public ::testing::Test {
  protected:
    // A wall-clock limit that only a hang reaches.
    static constexpr std::chrono::milliseconds kHang = std::chrono::minutes(3);

    void SetUp() override {
        platform::RunLoop::bindMainThread();
        platform::audio::installBackend(jack_);
        quiesce();
        platform::ui::Application::shared().reset();
        platform::ui::Toast::reset();
        window_ = std::make_shared<platform::ui::Window>(platform::ui::Application::shared().screenBounds());
        window_->makeKeyAndVisible();
        platform::store::UserDefaults::standard().setInteger(-99, "defDeviceType");
    }
    void TearDown() override {
        quiesce();
        manager_.reset();
        platform::ui::Application::shared().reset();
        platform::ui::Toast::reset();
        platform::RunLoop::main().clear();
    }
    // No reader, no recording, no answer still being handled: the next test starts clean.
    void quiesce() {
        jack_->reset();
        session_.StopRec();
        session_.cancelTimer();
        platform::runMainUntil([&] { return session_.recorder().callbacksInFlight() == 0; });
        platform::runMainFor(100ms, kHang);
        session_.resetForTests();
    }

    // A manager over the Itavo audio adapters that keeps every adapter it creates.
    void makeManager(std::string allowed = "111101") {
        PosAdapters adapters = PosAdapters::itavoAudio();
        for (PosKind* kind : {&adapters.audioIC, &adapters.mini, &adapters.printer}) {
            kind->create = [this, create = kind->create](std::shared_ptr<PosResponse> d) {
                auto adapter = create(std::move(d));
                std::lock_guard lock(mutex_);
                created_.push_back(adapter);
                return adapter;
            };
        }
        manager_ = PosManager::create(adapters, [allowed] { return allowed; });
        manager_->posNotification();
    }
    std::shared_ptr<ItavoAudioReader> plug(ItavoAudioReader::Options options) {
        const auto key = itavo::f2f_mackey8();
        std::copy(key.begin(), key.end(), options.macKey.begin());
        auto reader = std::make_shared<ItavoAudioReader>(options);
        jack_->plug(reader);
        return reader;
    }
    // Runs until `done` holds, within 120 s of clock time.
    ::testing::AssertionResult runUntil(const std::function<bool()>& done) {
        platform::RunLimits limits;
        limits.virtualLimit = 120s;
        limits.realLimit = kHang;
        if (platform::runMainUntil(done, limits)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "not so within 120 s of clock time";
    }
    // Plugs, waits for the identification, then reads one card through the manager.
    std::shared_ptr<CardInfoModel> identifyAndRead(const std::shared_ptr<ItavoAudioReader>& reader, int kind, bool ic) {
        EXPECT_TRUE(runUntil([&] { return manager_->MBPType(); }));
        EXPECT_EQ(manager_->deviceType(), kind);
        EXPECT_TRUE(runUntil([&] { return !platform::ui::ProgressHUD::HUDForView(window_); }));
        sim::itavo::ScriptedCard card;
        card.ic = ic;
        reader->insertCard(card);
        // Let the last identification answer finish on the input thread, as a person would.
        platform::runMainFor(500ms, kHang);
        auto screen = std::make_shared<Screen>();
        manager_->cswipecardTransLogNo("000123", "2015061212345678901", screen);
        EXPECT_TRUE(runUntil([&] { return !screen->records().empty(); }));
        platform::runMainFor(300ms, kHang);
        EXPECT_EQ(screen->records().size(), 1u);
        EXPECT_TRUE(screen->kinds().empty());
        return screen->records().empty() ? nullptr : screen->records().front();
    }
    void expectNoCardDataIn(const platform::log::Capture& log, const CardInfoModel& m,
                            std::vector<std::string> secrets = {}) {
        secrets.push_back(kPan);
        secrets.push_back(itavo::bytesToHex(itavo::Bytes(kPan, kPan + 19)));  // its hex, inside the record
        secrets.push_back(std::string(kPan) + "=2912");
        if (!m.track.empty()) secrets.push_back(m.track);
        for (const auto& line : log.lines())
            for (const auto& secret : secrets) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }

    // Virtual time: it moves only when every thread is idle or waits on the clock, so the
    // reader's and the session's time-outs hold however slowly the machine runs the audio.
    std::shared_ptr<platform::VirtualClock> clock_ = std::make_shared<platform::VirtualClock>();
    platform::ScopedClock scoped_{clock_};
    platform::store::ScopedSandbox sandbox_;
    std::shared_ptr<platform::audio::SimulatedJack> jack_ = platform::audio::SimulatedJack::shared();
    itavo::vcom& session_ = itavo::vcom::getInstance();
    std::shared_ptr<platform::ui::Window> window_;
    std::shared_ptr<PosManager> manager_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<Pos>> created_;
};

TEST_F(ReaderEndToEnd, AudioICReaderReadsSwipeAndChip) {
    makeManager();
    // posNotification's adapter only asked about the jack: it no longer listens.
    EXPECT_FALSE(session_.eventListener());
    ASSERT_EQ(created_.size(), 1u);
    EXPECT_TRUE(created_[0]->isDetached());

    platform::log::Capture log;
    ItavoAudioReader::Options options;
    options.terminalKind = 0x05;  // terminal type 5: kind 1
    auto reader = plug(options);
    ASSERT_TRUE(runUntil([&] { return platform::ui::ProgressHUD::HUDForView(window_) != nullptr; }));
    EXPECT_EQ(platform::ui::ProgressHUD::HUDForView(window_)->labelText(), "正在搜索读卡器...");

    for (bool ic : {false, true}) {
        SCOPED_TRACE(ic ? "chip" : "swipe");
        auto m = identifyAndRead(reader, 1, ic);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->cardInfo.substr(0, 4), "FF00");
        EXPECT_EQ(m->cardNum, kPan);
        EXPECT_EQ(m->expiryDate, "32393132");
        EXPECT_TRUE(m->hasPassword);
        EXPECT_EQ(m->data55.empty(), !ic);
        EXPECT_EQ(m->sequensNo, ic ? "303031" : "");
        expectNoCardDataIn(log, *m);
    }
    // The probe adapter was replaced by the one that reads; only the latter listens.
    std::lock_guard lock(mutex_);
    ASSERT_EQ(created_.size(), 3u);
    EXPECT_TRUE(created_[1]->isDetached());
    EXPECT_EQ(session_.eventListener().get(),
              static_cast<itavo::SwiperStateChangedListener*>(static_cast<ItavoICCard*>(created_[2].get())));
    // The read carried the order id's first 16 digits as ASCII.
    const auto commands = reader->commands();
    ASSERT_FALSE(commands.empty());
    const std::string sent = itavo::bytesToHex(commands.back().data);
    EXPECT_NE(sent.find("32303135303631323132333435363738"), std::string::npos) << sent;
}

// A reader already in the jack when the application starts is identified as a plugged one is,
// once start-up's agreement reply has handed over the allowed kinds; on a first start
// "defDeviceType" is settled only after those calls. A reader found at start and unplugged before
// the reply is not looked for.
TEST_F(ReaderEndToEnd, AReaderInTheJackAtStartIsIdentified) {
    for (bool unpluggedFirst : {false, true}) {
        SCOPED_TRACE(unpluggedFirst ? "unplugged before the reply" : "still in the jack");
        platform::store::UserDefaults::standard().removeObjectForKey("defDeviceType");
        ItavoAudioReader::Options options;
        options.terminalKind = 0x05;
        auto reader = plug(options);
        platform::runMainFor(100ms, kHang);
        makeManager();
        platform::runMainFor(1s, kHang);
        EXPECT_TRUE(manager_->getPluggedType());
        EXPECT_FALSE(manager_->isPlugged());  // nothing is tried before the allowed kinds are known
        if (unpluggedFirst) {
            jack_->unplug();
            ASSERT_TRUE(runUntil([&] { return !manager_->getPluggedType(); }));
        }
        // The agreement reply, as start-up handles it: the Bluetooth kind, the allowed kinds,
        // then the remembered kind settled.
        platform::postMain([this] {
            manager_->getDevice("000010");
            if (manager_->getPluggedType()) manager_->getDevice("111101");
            platform::store::UserDefaults::standard().setInteger(-99, "defDeviceType");
        });
        if (unpluggedFirst) {
            platform::runMainFor(30s, kHang);
            EXPECT_FALSE(manager_->isPlugged());
            EXPECT_FALSE(manager_->MBPType());
            EXPECT_TRUE(reader->commands().empty());
            continue;
        }
        ASSERT_TRUE(runUntil([&] { return platform::ui::ProgressHUD::HUDForView(window_) != nullptr; }));
        EXPECT_EQ(platform::ui::ProgressHUD::HUDForView(window_)->labelText(), "正在搜索读卡器...");
        EXPECT_TRUE(manager_->isPlugged());
        auto m = identifyAndRead(reader, 1, true);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->cardNum, kPan);
        quiesce();
    }
}

TEST_F(ReaderEndToEnd, AudioICBoardIsKind4) {
    makeManager();
    ItavoAudioReader::Options options;
    options.terminalKind = 0x00;
    auto reader = plug(options);
    auto m = identifyAndRead(reader, 4, true);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->cardInfo.substr(0, 4), "FF00");
}

TEST_F(ReaderEndToEnd, MiniReaderSwipesThroughTheManager) {
    makeManager();
    platform::log::Capture log;
    ItavoAudioReader::Options options;
    options.identity.version = "VQT1.02";  // a mini reader's version; its terminal type (17) names no kind
    auto reader = plug(options);
    auto m = identifyAndRead(reader, 8, false);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->cardInfo.substr(0, 4), "FF00");
    EXPECT_EQ(m->cardNum, kPan);
    EXPECT_TRUE(m->data55.empty());
    expectNoCardDataIn(log, *m);
}

// A read the mini reader leaves unanswered ends at the session's time-out for the screen alone:
// the manager keeps the reader identified, and the next read on it takes the card.
TEST_F(ReaderEndToEnd, MiniReaderThatTimedOutReadsAgain) {
    makeManager();
    ItavoAudioReader::Options options;
    options.identity.version = "VQT1.02";
    auto reader = plug(options);
    ASSERT_TRUE(runUntil([&] { return manager_->MBPType(); }));
    ASSERT_EQ(manager_->deviceType(), 8);
    ASSERT_TRUE(runUntil([&] { return !platform::ui::ProgressHUD::HUDForView(window_); }));
    platform::runMainFor(500ms, kHang);
    auto adapter = manager_->pos();
    sim::itavo::ReaderFaults silent;
    silent.silent = true;
    reader->setFaults(silent);
    const std::size_t heard = reader->commands().size();
    auto first = std::make_shared<Screen>();
    manager_->cswipecardTransLogNo("000123", "2015061212345678901", first);
    ASSERT_TRUE(runUntil([&] { return !first->kinds().empty(); }));
    EXPECT_GT(reader->commands().size(), heard);
    platform::runMainFor(2s, kHang);
    EXPECT_EQ(first->kinds(), std::vector<int>{-1});
    EXPECT_EQ(manager_->pos(), adapter);
    EXPECT_TRUE(manager_->MBPType());
    EXPECT_TRUE(manager_->getPluggedType());
    EXPECT_EQ(platform::store::UserDefaults::standard().integerForKey("defDeviceType"), 8);

    reader->setFaults({});
    reader->insertCard(sim::itavo::ScriptedCard{});
    platform::runMainFor(500ms, kHang);
    auto second = std::make_shared<Screen>();
    manager_->cswipecardTransLogNo("000124", "2015061212345678901", second);
    ASSERT_TRUE(runUntil([&] { return !second->records().empty(); }));
    ASSERT_TRUE(second->records().front());
    EXPECT_EQ(second->records().front()->cardNum, kPan);
    EXPECT_TRUE(second->kinds().empty());
}

// A reader in the jack at launch whose start-up never handed over the allowed kinds: with no
// kinds to identify it by, a read ends at once; once the kinds are known, a read identifies it
// and then takes the card.
TEST_F(ReaderEndToEnd, AReaderInTheJackAtLaunchIsIdentifiedWhenAReadAsksForIt) {
    ItavoAudioReader::Options options;
    options.terminalKind = 0x05;
    auto reader = plug(options);
    sim::itavo::ScriptedCard card;
    card.ic = true;
    reader->insertCard(card);
    platform::runMainFor(100ms, kHang);
    std::optional<std::string> allowed;
    manager_ = PosManager::create(PosAdapters::itavoAudio(), [&allowed] { return allowed; });
    manager_->posNotification();
    platform::runMainFor(1s, kHang);
    ASSERT_TRUE(manager_->getPluggedType());
    EXPECT_FALSE(manager_->canRead());
    auto refused = std::make_shared<Screen>();
    manager_->cswipecardTransLogNo("000123", "2015061212345678901", refused);
    ASSERT_TRUE(runUntil([&] { return !refused->kinds().empty(); }));
    EXPECT_EQ(refused->kinds(), std::vector<int>{-1});
    EXPECT_TRUE(reader->commands().empty());

    allowed = "111101";
    EXPECT_TRUE(manager_->canRead());
    auto screen = std::make_shared<Screen>();
    manager_->cswipecardTransLogNo("000124", "2015061212345678901", screen);
    ASSERT_TRUE(runUntil([&] { return !screen->records().empty() || !screen->kinds().empty(); }));
    EXPECT_EQ(manager_->deviceType(), 1);
    ASSERT_EQ(screen->records().size(), 1u);
    ASSERT_TRUE(screen->records().front());
    EXPECT_EQ(screen->records().front()->cardNum, kPan);
}

TEST_F(ReaderEndToEnd, PrinterReaderReadsWithItsPinAndPrints) {
    makeManager();
    platform::log::Capture log;
    ItavoAudioReader::Options options;
    sim::itavo::ReaderFaults faults;
    faults.onlyFor = 0x0200;  // the printer reader leaves the mini reader's request unanswered
    faults.silent = true;
    auto reader = plug(options);
    reader->setFaults(faults);
    auto m = identifyAndRead(reader, 32, false);
    ASSERT_TRUE(m);
    EXPECT_TRUE(manager_->getBigType());
    EXPECT_EQ(m->cardInfo.substr(0, 4), "FD00");
    EXPECT_EQ(m->cardInfo.substr(8, 2), "1F");
    EXPECT_FALSE(m->hasPassword);
    EXPECT_TRUE(m->cardNum.empty());  // the reader gives the card number encrypted only
    // The PIN block follows card, tracks and random in the body.
    const std::size_t pinAt = 8 + 2 + 2 + m->cardNO.size() + 2 + m->track.size() + m->random.size();
    const int pinBytes = std::stoi(m->cardInfo.substr(pinAt, 2), nullptr, 16);
    ASSERT_GT(pinBytes, 0);
    const std::string pin = m->cardInfo.substr(pinAt + 2, 2 * static_cast<std::size_t>(pinBytes));
    expectNoCardDataIn(log, *m, {pin, m->cardNO});

    // A receipt, two copies, in several packages.
    std::vector<std::string> lines;
    for (int i = 0; i < 6; ++i) lines.push_back("00" + std::string(100, static_cast<char>('A' + i)));
    lines.push_back("01合计：12.00元");
    auto* session = manager_->pos()->mVcom();
    ASSERT_TRUE(session);
    ASSERT_EQ(session->rmPrint3(lines, 2, 400), 0);
    ASSERT_TRUE(runUntil([&] { return reader->printed().size() == 2 * lines.size(); }));
    // The sink holds each package's lines once per copy.
    const auto sink = reader->printed();
    std::multiset<std::string> printed(sink.begin(), sink.end()), expected;
    for (const auto& line : lines) expected.insert({line.substr(2), line.substr(2)});
    EXPECT_EQ(printed, expected);
    EXPECT_GT(reader->commands().size(), 3u);  // paged: several print packages
}

TEST_F(ReaderEndToEnd, SecondICModelReadsWithItsPin) {
    platform::log::Capture log;
    ItavoAudioReader::Options options;
    options.emvLayout = sim::itavo::EmvLayout::mode1;
    auto reader = plug(options);
    sim::itavo::ScriptedCard card;
    card.ic = true;
    reader->insertCard(card);
    platform::runMainFor(50ms, kHang);
    auto screen = std::make_shared<Screen>();
    auto adapter = ItavoAudioICVpos::create(screen);
    ASSERT_TRUE(adapter->readcard(1, {"000123", "2015061212345678", std::nullopt}));
    ASSERT_TRUE(runUntil([&] { return !screen->records().empty(); }));
    auto m = screen->records().front();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->cardInfo.substr(0, 4), "FE00");
    EXPECT_EQ(m->cardNum, kPan);
    EXPECT_FALSE(m->hasPassword);
    EXPECT_FALSE(m->data55.empty());
    expectNoCardDataIn(log, *m);
    adapter->close();
}

TEST_F(ReaderEndToEnd, AnUnplugEndsTheReader) {
    makeManager();
    ItavoAudioReader::Options options;
    options.terminalKind = 0x05;
    auto reader = plug(options);
    ASSERT_TRUE(runUntil([&] { return manager_->MBPType(); }));
    jack_->unplug();
    ASSERT_TRUE(runUntil([&] { return !manager_->isPlugged(); }));
    EXPECT_FALSE(manager_->pos());
    EXPECT_FALSE(manager_->getPluggedType());
    EXPECT_FALSE(session_.eventListener());
}

}  // namespace
}  // namespace readers::test
