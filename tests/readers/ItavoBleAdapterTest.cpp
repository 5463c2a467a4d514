// The Itavo BLE adapter against the emulated "KT…" reader on the simulated radio, on virtual
// time that follows the threads (the link opens block and sleep on a worker): the search for the bound reader, the
// open link announced, a read through the reader manager that reaches the screen as one record, the failures of the
// search and the open, the main loop turning while the link is attempted, "closeBluetooth", an adapter replaced
// or let go of by the manager that stops listening (a link that came up for it meanwhile let go, telling nobody; a link
// up when another BLE adapter takes over closed before that one is made), and a search that links only the Itavo reader
// it was started for and ends when another reader is bound, its link's open included.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/audio/AudioBackend.h"
#include "platform/audio/SimulatedJack.h"
#include "platform/ble/SimulatedRadio.h"
#include "platform/core/FollowedClock.h"
#include "platform/device/Sounds.h"
#include "platform/log/Capture.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "readers/ItavoBlueToothVpos.h"
#include "readers/PosDeviceKind.h"
#include "sdk/itavo/HexCodec.h"
#include "sdk/itavo/ItavoCommunicationManagerBase.h"
#include "sdk/itavo/vcom.h"
#include "sim/readers/itavo_ble/ItavoBleReader.h"
#include "tests/readers/ManagerFixture.h"

namespace readers::test {
namespace {

using namespace std::chrono_literals;
using sim::itavo::ItavoBleReader;

constexpr const char* kBound = "KT0000000001";

class ItavoBleAdapterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::RunLoop::bindMainThread();
        platform::audio::installBackend(platform::audio::SimulatedJack::shared());
        platform::ui::Application::shared().reset();
        window_ = std::make_shared<platform::ui::Window>(platform::ui::Application::shared().screenBounds());
        window_->makeKeyAndVisible();
        platform::store::UserDefaults::standard().setObject(kBound, ItavoBlueToothVpos::kSerialNumberKey);
        platform::store::UserDefaults::standard().setInteger(-99, "defDeviceType");
        session_ = itavo::ItavoCommunicationManagerBase::create();
        auto& center = platform::events::NotificationCenter::defaultCenter();
        tokens_.push_back(center.addObserver(ItavoBlueToothVpos::kStartSwipe, [this](const auto&) {
            ++startSwipe_;
            if (holdFirstAnnouncement_.exchange(false)) holdUntilANewerSearch();
        }));
        tokens_.push_back(center.addObserver(ItavoBlueToothVpos::kCloseHUD, [this](const auto& n) {
            std::lock_guard lock(mutex_);
            closeHUD_.push_back(n.userInfo);
        }));
    }
    void TearDown() override {
        holdFirstAnnouncement_ = false;
        released_ = true;
        for (const auto& adapter : created()) adapter->detach();
        if (session_->isConnected()) session_->closeDevice();
        itavo::vcom::getInstance().StopRec();
        platform::runMainFor(500ms, 3min);
        manager_.reset();
        platform::ui::Application::shared().reset();
        platform::RunLoop::main().clear();
        itavo::vcom::getInstance().resetForTests();
    }

    std::shared_ptr<ItavoBleReader> addReader(const char* name, const char* identifier) {
        ItavoBleReader::Options options;
        options.name = name;
        options.identifier = platform::ble::Uuid::UUIDWithString(identifier);
        sim::itavo::ScriptedCard card;
        card.ic = true;
        auto reader = ItavoBleReader::create(options);
        reader->insertCard(card);
        radio_->add(reader);
        return reader;
    }
    std::shared_ptr<ItavoBleReader> addBound() { return addReader(kBound, "6A3C4F2E-1B7D-4C55-9E21-0D8F4B7A2C10"); }

    // The BLE adapter on this test's session; "closeBluetooth" is counted.
    PosKind bluetooth() {
        PosKind kind;
        kind.create = [this](std::shared_ptr<PosResponse> delegate) -> std::shared_ptr<Pos> {
            if (auto before = std::exchange(beforeNextAdapter_, nullptr)) before();
            auto adapter = ItavoBlueToothVpos::create(std::move(delegate), {session_, [this] {
                                                                                ++resetBlue_;
                                                                                if (manager_) manager_->ResetBlue();
                                                                            }});
            std::lock_guard lock(mutex_);
            created_.push_back(adapter);
            return adapter;
        };
        return kind;
    }
    // An audio adapter that asks the audio session about the jack, as the application's do.
    struct JackAdapter : FakeAdapter {
        using FakeAdapter::FakeAdapter;
        itavo::vcom* mVcom() const override { return &itavo::vcom::getInstance(); }
    };
    // The audio kinds answer nothing; their probes are counted.
    PosKind probed(int k) {
        PosKind kind;
        kind.create = [this, k](std::shared_ptr<PosResponse> d) -> std::shared_ptr<Pos> {
            if (audioAsksTheJack_) return std::make_shared<JackAdapter>(k, std::move(d));
            return std::make_shared<FakeAdapter>(k, std::move(d));
        };
        kind.identify = [this, k](Pos&) {
            std::lock_guard lock(mutex_);
            probes_.push_back(k);
        };
        return kind;
    }
    void makeManager() {
        PosAdapters adapters;
        adapters.audioIC = probed(1);
        adapters.bluetooth = bluetooth();
        adapters.mini = probed(8);
        adapters.printer = probed(32);
        manager_ = PosManager::create(adapters, [] { return std::string("111101"); });
    }
    // The application's reader adapters: the audio ones on the reader session and the jack, and
    // this test's BLE adapter.
    void makeManagerOnTheJack() {
        PosAdapters adapters = PosAdapters::standard();
        adapters.bluetooth = bluetooth();
        manager_ = PosManager::create(adapters, [] { return std::string("111111"); });
    }
    std::shared_ptr<ItavoBlueToothVpos> make(std::shared_ptr<PosResponse> delegate) {
        return std::static_pointer_cast<ItavoBlueToothVpos>(bluetooth().create(std::move(delegate)));
    }
    // Whether `done` came true within `limit` of clock time; a failure says how much passed.
    ::testing::AssertionResult runUntil(const std::function<bool()>& done, platform::Duration limit = 600s) {
        platform::RunLimits limits;
        limits.virtualLimit = limit;
        limits.realLimit = 120s;
        const platform::Instant start = clock_->now();
        if (platform::runMainUntil(done, limits)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "not within " << std::chrono::duration<double>(clock_->now() - start).count() << " s of clock time";
    }
    std::vector<std::shared_ptr<ItavoBlueToothVpos>> created() {
        std::lock_guard lock(mutex_);
        return created_;
    }
    std::vector<nlohmann::ordered_json> closeHUD() {
        std::lock_guard lock(mutex_);
        return closeHUD_;
    }
    std::vector<int> probes() {
        std::lock_guard lock(mutex_);
        return probes_;
    }
    // "startswipe" is posted on the link's worker, and the adapter that announced its link goes
    // on once the observers have run. The first announcement held (holdFirstAnnouncement_), the
    // worker goes on only once another adapter's search has begun on the main thread (or the test
    // has ended): whatever the announcing adapter does next meets that search, however the
    // threads run.
    void holdUntilANewerSearch() {
        const auto announcer = session_->controller().itdeviceListener();
        const auto deadline = std::chrono::steady_clock::now() + 60s;  // a guard: the test fails meanwhile
        while (!released_ && session_->controller().itdeviceListener() == announcer &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
    }
    // The bound reader was found and its link did not open: one "closeHUD" without user info,
    // no "startswipe", and no -1 for the screen.
    void expectOneFailedOpen(Screen& screen) {
        ASSERT_EQ(closeHUD().size(), 1u);
        EXPECT_TRUE(closeHUD()[0].is_null());
        EXPECT_EQ(startSwipe_, 0);
        EXPECT_TRUE(screen.kinds().empty());
    }

    std::shared_ptr<platform::VirtualClock> clock_ = std::make_shared<platform::VirtualClock>();
    platform::ScopedClock scoped_{clock_};
    platform::FollowingThreads follows_{*clock_};
    platform::store::ScopedSandbox sandbox_;
    platform::ble::ScopedRadio radio_;
    std::shared_ptr<platform::ui::Window> window_;
    std::shared_ptr<itavo::ItavoCommunicationManagerBase> session_;
    std::shared_ptr<PosManager> manager_;
    bool audioAsksTheJack_ = false;                   // probed(): the audio adapters see what is in the jack
    std::function<void()> beforeNextAdapter_;         // run once, as the next BLE adapter is about to be made
    std::atomic<bool> holdFirstAnnouncement_{false};  // the first "startswipe" waits for a newer search
    std::atomic<bool> released_{false};               // the test has ended: nothing is held
    std::atomic<int> startSwipe_{0}, resetBlue_{0};
    std::vector<platform::events::ObserverToken> tokens_;
    std::mutex mutex_;
    std::vector<nlohmann::ordered_json> closeHUD_;
    std::vector<std::shared_ptr<ItavoBlueToothVpos>> created_;
    std::vector<int> probes_;
};

TEST_F(ItavoBleAdapterTest, AReadThroughTheManagerEndsAsOneRecord) {
    addReader("KT0000000002", "6A3C4F2E-1B7D-4C55-9E21-0D8F4B7A2C11");  // another reader, seen first
    makeManager();
    platform::log::Capture log;
    const int soundsBefore = static_cast<int>(platform::device::Sounds::systemSoundsPlayed().size());
    auto announced = [&] {
        const auto lines = log.lines();
        return std::any_of(lines.begin(), lines.end(),
                           [](const std::string& line) { return line.find("device is ") != std::string::npos; });
    };

    // As the screens do for a "KT…" reader. Discoveries are announced from pooled threads in no
    // fixed order, so the bound reader comes on air only once the other one was announced.
    manager_->initDeviceWithType(PosDeviceKindBluetooth);
    ASSERT_TRUE(runUntil(announced));
    auto reader = addBound();
    ASSERT_TRUE(runUntil([&] { return startSwipe_ > 0; }));
    auto adapter = std::static_pointer_cast<ItavoBlueToothVpos>(manager_->pos());
    ASSERT_TRUE(adapter);
    EXPECT_EQ(created().size(), 1u);
    EXPECT_TRUE(session_->isConnected());
    EXPECT_TRUE(reader->connected());
    ASSERT_EQ(adapter->arrBTDevice().size(), 1u);
    EXPECT_EQ(adapter->arrBTDevice()[0].at("mainKey"), reader->identifier().UUIDString());
    EXPECT_EQ(platform::device::Sounds::systemSoundsPlayed().back(), ItavoBlueToothVpos::kLinkSound);
    EXPECT_EQ(static_cast<int>(platform::device::Sounds::systemSoundsPlayed().size()), soundsBefore + 1);
    EXPECT_TRUE(manager_->getPluggedType());
    EXPECT_FALSE(adapter->hasHeadset());
    // The other reader was seen first and left the list empty; the bound one opened.
    std::vector<std::string> seen;
    for (const auto& line : log.lines())
        if (line.find("device is ") != std::string::npos)
            seen.push_back(line.find(kBound) != std::string::npos ? kBound : "other");
    EXPECT_EQ(seen, (std::vector<std::string>{"other", kBound}));
    // The search is over: its 15 s pass without a report of −1.
    platform::runMainFor(20s);
    EXPECT_TRUE(closeHUD().empty());
    EXPECT_EQ(startSwipe_, 1);

    auto screen = std::make_shared<Screen>();
    manager_->cswipecardTransLogNo("000123", "2015061212345678901", screen);
    ASSERT_TRUE(runUntil([&] { return !screen->records().empty(); }));
    platform::runMainFor(2s);
    ASSERT_EQ(screen->records().size(), 1u);
    const auto m = screen->records().front();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->cardInfo.substr(0, 4), "FF00");
    EXPECT_EQ(std::stoul(m->cardInfo.substr(4, 4), nullptr, 16), (m->cardInfo.size() - 8) / 2);
    EXPECT_EQ(m->cardNum, sim::itavo::ScriptedCard().pan);
    EXPECT_EQ(m->cardNO, itavo::bytesToHex(itavo::Bytes(m->cardNum.begin(), m->cardNum.end())));
    EXPECT_EQ(m->sequensNo, "303031");
    EXPECT_EQ(m->data55, "9f26080102030405060708");
    EXPECT_TRUE(m->hasPassword);
    EXPECT_TRUE(screen->kinds().empty());
    // The read went out on the BLE link with the order id's first 16 digits.
    const auto command = reader->commands().back();
    EXPECT_EQ(command.code(), 0x02A0);
    EXPECT_NE(itavo::bytesToHex(command.data).find("32303135303631323132333435363738"), std::string::npos);

    // Nothing of the card in the log.
    for (const auto& line : log.lines()) {
        for (const std::string& secret :
             {m->cardNum, m->cardNO, m->track, m->data55, m->sequensNo, std::string("=2912")})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }

    // The checkout's notice closes the link, once.
    platform::events::NotificationCenter::defaultCenter().post(ItavoBlueToothVpos::kCloseBluetooth);
    ASSERT_TRUE(runUntil([&] { return !reader->connected(); }));
    EXPECT_FALSE(manager_->getPluggedType());
    EXPECT_EQ(resetBlue_, 1);
    ASSERT_TRUE(runUntil([] { return itavo::vcom::getInstance().getCommunicationMode() == 0; }));
    platform::events::NotificationCenter::defaultCenter().post(ItavoBlueToothVpos::kCloseBluetooth);
    platform::runMainFor(1s);
    EXPECT_EQ(resetBlue_, 1);
}

TEST_F(ItavoBleAdapterTest, NoBoundReaderReportsMinusOneAfterTheSearch) {
    platform::store::UserDefaults::standard().removeObjectForKey(ItavoBlueToothVpos::kSerialNumberKey);
    addBound();
    auto screen = std::make_shared<Screen>();
    const platform::Instant start = clock_->now();
    auto adapter = make(screen);
    ASSERT_TRUE(runUntil([&] { return !screen->kinds().empty(); }));
    EXPECT_GE(clock_->now() - start, 15s);
    EXPECT_EQ(screen->kinds(), std::vector<int>{-1});
    EXPECT_TRUE(adapter->arrBTDevice().empty());
    EXPECT_EQ(startSwipe_, 0);
    EXPECT_FALSE(session_->isConnected());
}

TEST_F(ItavoBleAdapterTest, ALinkThatDoesNotOpenPostsOneCloseHUD) {
    auto reader = addBound();
    reader->setConnectDelay(60s);  // longer than every attempt
    auto screen = std::make_shared<Screen>();
    auto adapter = make(screen);
    ASSERT_TRUE(runUntil([&] { return !closeHUD().empty(); }));
    platform::runMainFor(30s);
    expectOneFailedOpen(*screen);
}

// The link is opened away from the main thread: the main loop keeps turning (this test's checks
// run between its turns) all through the three attempts, and their outcome still comes.
TEST_F(ItavoBleAdapterTest, TheMainLoopTurnsWhileTheLinkIsAttempted) {
    auto reader = addBound();
    reader->setRefusesLinks(true);
    auto screen = std::make_shared<Screen>();
    const platform::Instant start = clock_->now();
    auto adapter = make(screen);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        ASSERT_TRUE(runUntil([&] { return reader->linkRequests() == attempt; })) << "attempt " << attempt;
        EXPECT_TRUE(closeHUD().empty()) << "attempt " << attempt;
    }
    ASSERT_TRUE(runUntil([&] { return !closeHUD().empty(); }));
    EXPECT_GE(clock_->now() - start, 45s);
    EXPECT_EQ(reader->linkRequests(), 3);
    expectOneFailedOpen(*screen);
}

// An adapter let go of while its link is being opened gives the open up: no link reaches the
// reader, and nothing is posted.
TEST_F(ItavoBleAdapterTest, AnAdapterDetachedDuringTheOpenPostsNothing) {
    auto reader = addBound();
    reader->setConnectDelay(5s);
    auto screen = std::make_shared<Screen>();
    auto adapter = make(screen);
    ASSERT_TRUE(runUntil([&] { return !adapter->arrBTDevice().empty(); }));
    adapter->detach();
    platform::runMainFor(60s);
    EXPECT_FALSE(reader->connected());
    EXPECT_FALSE(session_->isConnected());
    EXPECT_EQ(reader->linkRequests(), 0);
    EXPECT_EQ(startSwipe_, 0);
    EXPECT_TRUE(closeHUD().empty());
    EXPECT_TRUE(screen->kinds().empty());
    EXPECT_EQ(session_->communication(), nullptr);
}

// The bound reader's link comes up just as the screens set up another BLE adapter, before the
// open under way has seen it: the replaced adapter's open lets the link go and tells nobody of
// its close. The new adapter keeps the audio session's BLE mode, and links the reader itself.
TEST_F(ItavoBleAdapterTest, ALinkUpForAReplacedAdapterIsLetGoTellingNobody) {
    auto reader = addBound();
    // The open's wait looks at the link in turns: a link up 5 s after it was asked for is seen
    // 0.1 s later (or at once when the open is given up), so the adapter is replaced between.
    reader->setConnectDelay(5s);
    makeManager();
    platform::log::Capture log;
    manager_->initDeviceWithType(PosDeviceKindBluetooth);
    ASSERT_TRUE(runUntil([&] { return session_->isConnected(); }));
    ASSERT_EQ(startSwipe_, 0);

    manager_->initDeviceWithType(PosDeviceKindBluetooth);
    ASSERT_EQ(created().size(), 2u);
    auto current = created()[1];
    EXPECT_TRUE(created()[0]->isDetached());
    ASSERT_TRUE(runUntil([&] { return reader->linkRequests() == 2; }));  // the first link let go, then the new one
    ASSERT_TRUE(runUntil([&] { return startSwipe_ == 1; }));
    EXPECT_TRUE(reader->connected());
    EXPECT_EQ(manager_->pos(), current);
    EXPECT_EQ(itavo::vcom::getInstance().getCommunicationMode(), 1);
    EXPECT_FALSE(log.contains("关闭了蓝牙"));  // no adapter was told of a close
}

// The bound reader's link is up (a balance enquiry posts no "closeBluetooth", start-up's search
// keeps the link it opened) when another BLE adapter takes over: the screens set the reader up
// for a payment, or a plug tries the remembered BLE kind first. The replaced adapter's link goes
// before the new adapter is made, its close told to the adapter whose link it was: the new one
// keeps the audio session's BLE mode.
TEST_F(ItavoBleAdapterTest, ALinkUpWhenAnotherBleAdapterTakesOverIsClosedBeforeIt) {
    struct Case {
        const char* name;
        std::function<void(PosManager&)> takeOver;
    };
    const Case cases[] = {
        {"the screens set up the BLE reader again",
         [](PosManager& m) { m.initDeviceWithType(PosDeviceKindBluetooth); }},
        {"a plug tries the remembered BLE kind first",
         [](PosManager& m) { m.outputDevice(platform::audio::RouteChangeReason::newDeviceAvailable); }},
    };
    auto reader = addBound();
    auto& audioSession = itavo::vcom::getInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeManager();
        holdFirstAnnouncement_ = true;
        const std::size_t before = created().size();
        const int opened = startSwipe_;
        manager_->initDeviceWithType(PosDeviceKindBluetooth);
        ASSERT_TRUE(runUntil([&] { return startSwipe_ > opened; }));
        ASSERT_TRUE(reader->connected());

        c.takeOver(*manager_);
        ASSERT_TRUE(runUntil([&] { return created().size() == before + 2; }));
        auto current = created().back();
        EXPECT_EQ(manager_->pos(), current);
        EXPECT_EQ(session_->communication().get(), static_cast<itavo::CommunicationCallBack*>(current.get()));
        EXPECT_FALSE(session_->isConnected());
        EXPECT_EQ(audioSession.getCommunicationMode(), 1);
        // The replaced adapter, going on after its announcement, leaves the new one's search
        // alone: the new adapter links the reader.
        EXPECT_TRUE(runUntil([&] { return startSwipe_ > opened + 1; }));

        for (const auto& a : created()) a->detach();
        if (session_->isConnected()) session_->closeDevice();
        ASSERT_TRUE(runUntil([&] { return !reader->connected(); }));
        manager_.reset();
    }
}

// The replaced adapter's open brings the bound reader's link up just as the screens' new BLE
// adapter is about to be made: that link is let go, and its close is told to nobody, so the new
// adapter keeps the audio session's BLE mode and links the reader itself.
TEST_F(ItavoBleAdapterTest, ALinkUpAsTheNewAdapterIsMadeIsLetGoTellingNobody) {
    auto reader = addBound();
    reader->setConnectDelay(5s);  // the open sees the link in turns of 0.1 s
    makeManager();
    platform::log::Capture log;
    manager_->initDeviceWithType(PosDeviceKindBluetooth);
    ASSERT_TRUE(runUntil([&] { return session_->isConnected(); }));
    ASSERT_EQ(startSwipe_, 0);

    // The replaced adapter's open ends (announced, or its link let go) before the new one exists.
    beforeNextAdapter_ = [&] { EXPECT_TRUE(runUntil([&] { return startSwipe_ > 0 || !session_->isConnected(); })); };
    manager_->initDeviceWithType(PosDeviceKindBluetooth);
    ASSERT_EQ(created().size(), 2u);
    auto current = created()[1];
    EXPECT_EQ(manager_->pos(), current);
    EXPECT_EQ(itavo::vcom::getInstance().getCommunicationMode(), 1);
    EXPECT_FALSE(log.contains("关闭了蓝牙"));  // no adapter was told of a close
    ASSERT_TRUE(runUntil([&] { return startSwipe_ == 1 && reader->connected(); }));
    EXPECT_EQ(session_->communication().get(), static_cast<itavo::CommunicationCallBack*>(current.get()));
    EXPECT_EQ(itavo::vcom::getInstance().getCommunicationMode(), 1);
}

// A screen sets up an audio reader, and while the BLE link of the adapter it replaces closes
// (the main loop turns meanwhile), another screen sets up the BLE reader: that newer set-up
// stands, and the link's close, asked for before the new BLE adapter was made, is told to nobody.
TEST_F(ItavoBleAdapterTest, ASetUpMadeWhileTheReplacedLinkClosesStands) {
    auto reader = addBound();
    makeManager();
    platform::log::Capture log;
    manager_->initDeviceWithType(PosDeviceKindBluetooth);
    ASSERT_TRUE(runUntil([&] { return startSwipe_ == 1; }));
    ASSERT_EQ(created().size(), 1u);

    // The reader's disconnect reaches the phone 50 ms after the close asks for it: the main loop
    // turns meanwhile, and the set-up posted before runs then.
    radio_->setLatency(50ms);
    platform::postMain([&] { manager_->initDeviceWithType(PosDeviceKindBluetooth); });
    manager_->initDeviceWithType(PosDeviceKindAudioIC);
    ASSERT_EQ(created().size(), 2u);
    auto current = created()[1];
    EXPECT_TRUE(created()[0]->isDetached());
    EXPECT_FALSE(current->isDetached());
    EXPECT_EQ(manager_->pos(), current);
    EXPECT_EQ(platform::store::UserDefaults::standard().integerForKey("defDeviceType"), PosDeviceKindBluetooth);
    EXPECT_EQ(itavo::vcom::getInstance().getCommunicationMode(), 1);
    EXPECT_FALSE(log.contains("关闭了蓝牙"));
    ASSERT_TRUE(runUntil([&] { return startSwipe_ == 2; }));
    EXPECT_TRUE(reader->connected());
}

TEST_F(ItavoBleAdapterTest, ReportsOfTheSessions) {
    auto screen = std::make_shared<Screen>();
    auto adapter = make(screen);
    // A decoded read without track data: a report without a record.
    adapter->onDecodeCompleted("", "ffff9876543210e00001", "", 0, 0, 0, "112233", "6222021234567890123", "", "2912", "",
                               "0102030405060708", "", 0, "", "", "");
    ASSERT_EQ(screen->records().size(), 1u);
    EXPECT_FALSE(screen->records()[0]);
    // A command time-out: "closeHUD" with "pipiTimeOut", then −1; a kind from the session is
    // passed on unchanged, with "closeHUD" "pipiNo".
    adapter->onTimeout();
    adapter->onDeviceKind(17);
    EXPECT_EQ(screen->kinds(), (std::vector<int>{-1, 17}));
    ASSERT_EQ(closeHUD().size(), 2u);
    EXPECT_EQ(closeHUD()[0], (nlohmann::ordered_json{{"pipiTimeOut", "超时"}}));
    EXPECT_EQ(closeHUD()[1], (nlohmann::ordered_json{{"pipiNo", "未搜索到匹配的蓝牙"}}));
    // Not this reader's test, even with a reader in the headset jack.
    struct Quiet : platform::audio::JackDevice {
        void heard(const platform::audio::AudioFormat&, std::span<const std::int16_t>, platform::Instant) override {}
    };
    platform::audio::SimulatedJack::shared()->plug(std::make_shared<Quiet>());
    EXPECT_TRUE(itavo::vcom::getInstance().hasHeadset());
    EXPECT_FALSE(adapter->hasHeadset());
    EXPECT_FALSE(adapter->readerInJack());
    platform::audio::SimulatedJack::shared()->reset();
}

// The bound Itavo reader is out of range.
TEST_F(ItavoBleAdapterTest, RememberedBleKindAtAPlugSearchesBeforeAnyAudioProbe) {
    platform::store::UserDefaults::standard().setInteger(PosDeviceKindBluetooth, "defDeviceType");
    makeManager();
    manager_->outputDevice(platform::audio::RouteChangeReason::newDeviceAvailable);
    ASSERT_TRUE(runUntil([&] { return !created().empty(); }));
    platform::runMainFor(10s);
    EXPECT_TRUE(probes().empty());
    // The search reports −1 after 15 s: only then the audio kinds are tried.
    ASSERT_TRUE(runUntil([&] { return !probes().empty(); }));
    EXPECT_EQ(probes().front(), 1);
    EXPECT_EQ(created().size(), 1u);
}

// A plug while the BLE kind is remembered: the bound reader's link opening ends that search (it
// is not the reader in the jack), the audio kinds are tried at once, and the link the search
// opened is closed again, so that the screens' next BLE read opens it and reads.
TEST_F(ItavoBleAdapterTest, APlugThatFindsTheBoundReaderFirstLeavesItReadable) {
    auto reader = addBound();
    platform::store::UserDefaults::standard().setInteger(PosDeviceKindBluetooth, "defDeviceType");
    makeManager();
    const platform::Instant start = clock_->now();
    manager_->outputDevice(platform::audio::RouteChangeReason::newDeviceAvailable);
    ASSERT_TRUE(runUntil([&] { return !probes().empty(); }));
    EXPECT_LT(clock_->now() - start, 15s);  // well before the search would have ended
    EXPECT_EQ(probes().front(), 1);
    EXPECT_EQ(startSwipe_, 1);
    ASSERT_TRUE(runUntil([&] { return !reader->connected(); }));
    EXPECT_FALSE(session_->isConnected());
    EXPECT_EQ(platform::store::UserDefaults::standard().integerForKey("defDeviceType"), -99);

    manager_->initDeviceWithType(PosDeviceKindBluetooth);
    ASSERT_TRUE(runUntil([&] { return startSwipe_ == 2; }));
    auto screen = std::make_shared<Screen>();
    manager_->cswipecardTransLogNo("000123", "2015061212345678901", screen);
    ASSERT_TRUE(runUntil([&] { return !screen->records().empty() || !screen->kinds().empty(); }));
    EXPECT_EQ(screen->records().size(), 1u);
    EXPECT_TRUE(screen->kinds().empty());
    EXPECT_TRUE(closeHUD().empty());
}

// The first adapter's link is announced, and the screens set up the reader again at once: the
// replaced adapter, going on after its announcement, leaves the new adapter's search alone, and
// the new adapter links the reader itself.
TEST_F(ItavoBleAdapterTest, AReplacedAdapterStopsListening) {
    addBound();
    makeManager();
    holdFirstAnnouncement_ = true;
    manager_->initDeviceWithType(PosDeviceKindBluetooth);
    ASSERT_TRUE(runUntil([&] { return startSwipe_ == 1; }));
    session_->closeDevice();
    manager_->initDeviceWithType(PosDeviceKindBluetooth);
    ASSERT_TRUE(runUntil([&] { return startSwipe_ == 2; }));
    ASSERT_EQ(created().size(), 2u);
    auto old = created()[0];
    auto current = created()[1];
    EXPECT_TRUE(old->isDetached());
    EXPECT_EQ(session_->communication().get(), static_cast<itavo::CommunicationCallBack*>(current.get()));

    // The old adapter, though still held here, hears neither the notice nor the session.
    platform::events::NotificationCenter::defaultCenter().post(ItavoBlueToothVpos::kCloseBluetooth);
    platform::runMainFor(1s);
    EXPECT_EQ(resetBlue_, 1);
    auto screen = std::make_shared<Screen>();
    old->setDelegate(screen);
    old->onDeviceKind(4);
    old->onTimeout();
    EXPECT_TRUE(screen->kinds().empty());
    EXPECT_TRUE(closeHUD().empty());
}

// The search is for the reader bound as it began, and only an Itavo reader of that serial is
// linked: a reader of another family advertising the bound serial is not, and once another
// reader is bound (the reader list writes "SerialNumber"), the next result ends the search as
// one that found nothing, rather than linking the reader bound now.
TEST_F(ItavoBleAdapterTest, LinksOnlyTheItavoReaderItsSearchWasStartedFor) {
    struct Case {
        const char* name;
        const char* boundAtStart;  // "SerialNumber" as the search begins
        const char* boundLater;    // written while it runs, before any reader is on air (none: left)
        const char* onAir;         // the reader that comes on air then
        bool links;
    };
    const Case cases[] = {
        {"a Dacoria reader bound", "RW00001234", nullptr, "RW00001234", false},
        {"the Dacoria reader bound during the search", kBound, "RW00001234", "RW00001234", false},
        {"another Itavo reader bound during the search", kBound, "KT0000000002", "KT0000000002", false},
        {"the same reader bound again", kBound, kBound, kBound, true},
    };
    auto& defaults = platform::store::UserDefaults::standard();
    int next = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string identifier = "6A3C4F2E-1B7D-4C55-9E21-0D8F4B7A2C3" + std::to_string(next++);
        defaults.setObject(c.boundAtStart, ItavoBlueToothVpos::kSerialNumberKey);
        auto screen = std::make_shared<Screen>();
        const int opened = startSwipe_;
        auto adapter = make(screen);
        platform::runMainFor(3s);
        ASSERT_TRUE(adapter->searching());
        if (c.boundLater) defaults.setObject(c.boundLater, ItavoBlueToothVpos::kSerialNumberKey);
        const platform::Instant onAir = clock_->now();
        auto reader = addReader(c.onAir, identifier.c_str());
        ASSERT_TRUE(runUntil([&] { return startSwipe_ > opened || !screen->kinds().empty(); }));
        if (c.links) {
            EXPECT_TRUE(reader->connected());
            EXPECT_TRUE(screen->kinds().empty());
        } else {
            EXPECT_EQ(screen->kinds(), std::vector<int>{-1});
            EXPECT_EQ(startSwipe_, opened);
            // A search for the reader bound before ends as the result comes; one for a reader of
            // another family runs its whole time.
            if (c.boundLater) EXPECT_LT(clock_->now() - onAir, 5s);
            platform::runMainFor(20s);
            EXPECT_EQ(reader->linkRequests(), 0);
            EXPECT_FALSE(session_->isConnected());
        }

        adapter->detach();
        if (session_->isConnected()) session_->closeDevice();
        ASSERT_TRUE(runUntil([&] { return !reader->connected(); }));
        radio_->remove(reader);
    }
}

// The reader manager told of another reader bound or chosen ends the search under way for the
// reader bound before at once, with no result to wait for: start-up's search finds nothing, and
// the reader bound now is never linked by it. The same reader bound again leaves the search on.
TEST_F(ItavoBleAdapterTest, AChangeOfBoundReaderEndsTheSearchAtOnce) {
    struct Case {
        const char* name;
        const char* bound;  // "SerialNumber" written during the search; its reader then comes on air
        bool ends;
    };
    const Case cases[] = {
        {"the Dacoria reader bound", "RW00001234", true},
        {"another Itavo reader chosen", "KT0000000002", true},
        {"the same reader bound again", kBound, false},
    };
    auto& defaults = platform::store::UserDefaults::standard();
    int next = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string identifier = "6A3C4F2E-1B7D-4C55-9E21-0D8F4B7A2C4" + std::to_string(next++);
        defaults.setObject(kBound, ItavoBlueToothVpos::kSerialNumberKey);
        makeManager();
        const std::size_t closeHUDBefore = closeHUD().size();
        const int opened = startSwipe_;
        manager_->getDevice("000010");  // start-up, with only kind 2 allowed; the bound reader is off
        ASSERT_TRUE(runUntil([&] { return manager_->pos() != nullptr; }));
        auto adapter = std::dynamic_pointer_cast<ItavoBlueToothVpos>(manager_->pos());
        ASSERT_TRUE(adapter);
        platform::runMainFor(3s);
        ASSERT_TRUE(adapter->searching());

        defaults.setObject(c.bound, ItavoBlueToothVpos::kSerialNumberKey);
        manager_->boundReaderChanged();
        platform::runMainFor(1s);
        EXPECT_EQ(adapter->searching(), !c.ends);
        auto reader = addReader(c.bound, identifier.c_str());
        if (c.ends) {
            // The search found nothing: told as start-up's search that found no reader is.
            ASSERT_EQ(closeHUD().size(), closeHUDBefore + 1);
            EXPECT_EQ(closeHUD().back(), (nlohmann::ordered_json{{"pipiNo", "未搜索到匹配的蓝牙"}}));
            platform::runMainFor(20s);
            EXPECT_EQ(reader->linkRequests(), 0);
            EXPECT_EQ(startSwipe_, opened);
        } else {
            ASSERT_TRUE(runUntil([&] { return startSwipe_ > opened; }));
            EXPECT_TRUE(reader->connected());
            EXPECT_EQ(closeHUD().size(), closeHUDBefore);
        }

        for (const auto& a : created()) a->detach();
        if (session_->isConnected()) session_->closeDevice();
        ASSERT_TRUE(runUntil([&] { return !reader->connected(); }));
        radio_->remove(reader);
        manager_.reset();
    }
}

// Start-up's search has found the bound reader, whose link takes 10 s to come up; meanwhile the
// merchant binds or chooses another reader. That open takes nothing: no "startswipe", no link
// left up, and the search ends as one that found nothing, so start-up tries the next kind (the
// audio kind, with something in the jack), at once when the reader manager is told of the
// change, else as the open ends. The same reader bound again links as before.
TEST_F(ItavoBleAdapterTest, AnOpenUnderWayWhenAnotherReaderIsBoundTakesNothing) {
    struct Case {
        const char* name;
        const char* bound;  // "SerialNumber" written while the link opens
        bool told;          // the reader manager is told of it, as the reader list does
        bool links;
    };
    const Case cases[] = {
        {"the Dacoria reader bound", "RW00001234", true, false},
        {"another Itavo reader chosen", "KT0000000002", true, false},
        {"the Dacoria reader bound, the manager not told", "RW00001234", false, false},
        {"the same reader bound again", kBound, true, true},
    };
    struct Quiet : platform::audio::JackDevice {
        void heard(const platform::audio::AudioFormat&, std::span<const std::int16_t>, platform::Instant) override {}
    };
    auto& defaults = platform::store::UserDefaults::standard();
    audioAsksTheJack_ = true;
    auto reader = addBound();
    reader->setConnectDelay(10s);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.setObject(kBound, ItavoBlueToothVpos::kSerialNumberKey);
        // The Itavo BLE reader was the last one used; something sits in the jack.
        defaults.setInteger(PosDeviceKindBluetooth, "defDeviceType");
        platform::audio::SimulatedJack::shared()->plug(std::make_shared<Quiet>());
        makeManager();
        const int opened = startSwipe_;
        const std::size_t closeHUDBefore = closeHUD().size();
        const std::size_t probesBefore = probes().size();
        manager_->getDevice("000011");  // start-up, with the audio IC kind and kind 2 allowed
        ASSERT_TRUE(runUntil([&] { return manager_->pos() != nullptr; }));
        auto adapter = std::dynamic_pointer_cast<ItavoBlueToothVpos>(manager_->pos());
        ASSERT_TRUE(adapter);
        ASSERT_TRUE(runUntil([&] { return !adapter->arrBTDevice().empty(); }));
        platform::runMainFor(3s);
        ASSERT_FALSE(session_->isConnected());  // the link is still being opened

        const platform::Instant changed = clock_->now();
        defaults.setObject(c.bound, ItavoBlueToothVpos::kSerialNumberKey);
        if (c.told) manager_->boundReaderChanged();
        if (c.links) {
            ASSERT_TRUE(runUntil([&] { return startSwipe_ > opened; }));
            EXPECT_TRUE(reader->connected());
            EXPECT_EQ(manager_->pos(), adapter);
            platform::runMainFor(20s);
            EXPECT_EQ(probes().size(), probesBefore);
        } else {
            // The open ends one way or the other: the next kind tried, or the link announced.
            ASSERT_TRUE(runUntil([&] { return probes().size() > probesBefore || startSwipe_ > opened; }));
            EXPECT_EQ(startSwipe_, opened);
            ASSERT_EQ(probes().size(), probesBefore + 1);
            EXPECT_EQ(probes().back(), PosDeviceKindAudioIC);
            // Told, the open is given up at once, well before the link would have come up.
            if (c.told) EXPECT_LT(clock_->now() - changed, 5s);
            EXPECT_TRUE(adapter->isDetached());
            // Nothing more comes of the open: its link is not up, and no "startswipe" nor the
            // failed open's "closeHUD" comes after it.
            platform::runMainFor(60s);
            EXPECT_EQ(startSwipe_, opened);
            EXPECT_FALSE(session_->isConnected());
            EXPECT_FALSE(reader->connected());
            for (std::size_t i = closeHUDBefore; i < closeHUD().size(); ++i) EXPECT_FALSE(closeHUD()[i].is_null());
        }

        for (const auto& a : created()) a->detach();
        if (session_->isConnected()) session_->closeDevice();
        ASSERT_TRUE(runUntil([&] { return !reader->connected(); }));
        manager_.reset();
        platform::audio::SimulatedJack::shared()->reset();
    }
}

// After a restart, start-up's search for the bound reader; then the merchant chooses the Itavo
// reader and pays 3 s after links to the bound reader were first tried. The card read starts
// within 10 s, whatever the bound reader was: a Dacoria reader is never linked to by the Itavo
// adapter, and an Itavo reader in range that refuses links is tried no more once its adapter
// is let go of.
TEST_F(ItavoBleAdapterTest, APaymentAfterStartUpsSearchDoesNotWaitForTheBoundReadersLinkTries) {
    struct Case {
        const char* name;
        const char* bound;
        const char* identifier;
        int linkRequests;  // the bound reader's, all told
    };
    const Case cases[] = {
        {"the Dacoria reader bound", "RW00001234", "6A3C4F2E-1B7D-4C55-9E21-0D8F4B7A2C20", 0},
        {"an Itavo reader bound that refuses links", "KT0000000002", "6A3C4F2E-1B7D-4C55-9E21-0D8F4B7A2C21", 1},
    };
    auto itavo = addBound();
    auto readsStarted = [&] {
        const auto commands = itavo->commands();
        return static_cast<int>(
            std::count_if(commands.begin(), commands.end(), [](const auto& c) { return c.code() == 0x02A0; }));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bound = addReader(c.bound, c.identifier);
        bound->setRefusesLinks(true);
        platform::store::UserDefaults::standard().setObject(c.bound, ItavoBlueToothVpos::kSerialNumberKey);
        makeManager();
        auto screen = std::make_shared<Screen>();
        // The checkout: it reads once the link is announced.
        auto reads = platform::events::NotificationCenter::defaultCenter().addObserver(
            ItavoBlueToothVpos::kStartSwipe,
            [manager = std::weak_ptr<PosManager>(manager_), screen](const platform::events::Notification&) {
                if (auto m = manager.lock()) m->cswipecardTransLogNo("000123", "2015061212345678901", screen);
            });
        const int readsBefore = readsStarted();
        const std::size_t closeHUDBefore = closeHUD().size();

        manager_->getDevice("000010");  // start-up, with kind 2 allowed
        // The search tries the bound reader's link, or ends at once (a kind with nothing to find).
        ASSERT_TRUE(runUntil([&] { return bound->linkRequests() > 0 || closeHUD().size() > closeHUDBefore; }));
        platform::runMainFor(3s);

        const std::size_t closeHUDAtPayment = closeHUD().size();
        platform::store::UserDefaults::standard().setObject(kBound, ItavoBlueToothVpos::kSerialNumberKey);
        manager_->initDeviceWithType(PosDeviceKindBluetooth);
        EXPECT_TRUE(runUntil([&] { return readsStarted() > readsBefore; }, 10s));
        ASSERT_TRUE(runUntil([&] { return !screen->records().empty(); }));
        EXPECT_TRUE(screen->kinds().empty());
        // The adapter let go of tells nothing of its link, and tries it no more.
        platform::runMainFor(60s);
        EXPECT_EQ(closeHUD().size(), closeHUDAtPayment);
        EXPECT_EQ(bound->linkRequests(), c.linkRequests);
        EXPECT_FALSE(bound->connected());

        for (const auto& adapter : created()) adapter->detach();
        if (session_->isConnected()) session_->closeDevice();
        ASSERT_TRUE(runUntil([&] { return !itavo->connected(); }));
        radio_->remove(bound);
        reads.reset();
        manager_.reset();
    }
}

// A restart after a payment on an audio reader, taken out since: start-up's search for the bound
// reader tries the audio kind remembered first, with the jack empty. No reader can answer there,
// so that kind finds nothing well within its request's time-out; the search goes on to the bound
// reader, whose link opens, and a read asked for meanwhile reads on it. No audio-jack adapter is
// left listening to the reader session. Whichever audio kind was remembered.
TEST_F(ItavoBleAdapterTest, StartUpsSearchGoesOnToTheBoundReaderWhenTheRememberedAudioReaderIsOut) {
    auto reader = addBound();
    platform::audio::SimulatedJack::shared()->reset();
    auto& audioSession = itavo::vcom::getInstance();
    for (int remembered : {PosDeviceKindAudioIC, PosDeviceKindAudioICBoard, PosDeviceKindAudioMini,
                           PosDeviceKindNolvarAudio, PosDeviceKindAudioPrinter}) {
        SCOPED_TRACE(remembered);
        platform::store::UserDefaults::standard().setInteger(remembered, "defDeviceType");
        makeManagerOnTheJack();
        // Start-up: the route watched with the jack empty, then the BLE kind handed over; a
        // screen asks for a read at once.
        manager_->posNotification();
        const std::size_t adapters = created().size();
        manager_->getDevice("000010");
        auto screen = std::make_shared<Screen>();
        manager_->cswipecardTransLogNo("000123", "2015061212345678901", screen);
        // Within the 3 s time-out of the audio kind's request, the search is on the bound reader.
        ASSERT_TRUE(runUntil([&] { return created().size() > adapters; }, 3s));
        ASSERT_TRUE(runUntil([&] { return !screen->records().empty() || !screen->kinds().empty(); }, 60s));
        EXPECT_EQ(screen->records().size(), 1u);
        EXPECT_TRUE(screen->kinds().empty());
        EXPECT_TRUE(reader->connected());
        EXPECT_EQ(manager_->pos(), created().back());
        EXPECT_EQ(std::dynamic_pointer_cast<ItavoBlueToothVpos>(audioSession.eventListener()), created().back());

        for (const auto& adapter : created()) adapter->detach();
        if (session_->isConnected()) session_->closeDevice();
        ASSERT_TRUE(runUntil([&] { return !reader->connected(); }));
        manager_.reset();
    }
}

}  // namespace
}  // namespace readers::test
