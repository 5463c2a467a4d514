// The reader manager's identification, set-up, reads and the searching HUD, with scripted
// adapters on the virtual clock.
#include <functional>

#include "tests/readers/ManagerFixture.h"

#include "platform/audio/AudioSession.h"
#include "platform/audio/SimulatedJack.h"
#include "platform/log/Capture.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Toast.h"
#include "platform/ui/Window.h"

namespace readers::test {
namespace {

using namespace std::chrono_literals;
using platform::audio::RouteChangeReason;

std::vector<std::string> toasts() {
    std::vector<std::string> out;
    for (const auto& t : platform::ui::Toast::history()) out.push_back(t.text);
    return out;
}

TEST_F(ManagerTest, EveryKindFailingEndsInOneFailureMessage) {
    makeManager();
    plug();
    settle(10ms);
    // The searching HUD on the last window.
    ASSERT_EQ(manager_->hudView(), ui_.window());
    auto hud = platform::ui::ProgressHUD::HUDForView(ui_.window());
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->labelText(), "正在搜索读卡器...");
    // Taps and typing reach the screen beneath (a sign-in under way loses nothing).
    EXPECT_FALSE(hud->isUserInteractionEnabled());

    ASSERT_TRUE(runUntil([&] { return !closeHUD_.empty(); }, 15s));
    settle(1s);
    // Kind 1 also takes 4 off the list; 2 is not allowed.
    EXPECT_EQ(probed(), (std::vector<int>{1, 8, 16, 32}));
    ASSERT_EQ(closeHUD_.size(), 1u);
    EXPECT_EQ(closeHUD_[0], (nlohmann::ordered_json{{"pipiNo", "未搜索到匹配的蓝牙"}}));
    EXPECT_EQ(toasts(), std::vector<std::string>{"识别失败，请重新插入。"});
    EXPECT_FALSE(platform::ui::ProgressHUD::HUDForView(ui_.window()));
    EXPECT_FALSE(manager_->getPluggedType());
    EXPECT_EQ(defDeviceType(), -99);
    // The close timer then handles the reader as unplugged, and lets the last adapter go.
    EXPECT_TRUE(manager_->isPlugged());
    auto last = current();
    ASSERT_TRUE(runUntil([&] { return !manager_->isPlugged(); }, 25s));
    EXPECT_EQ(manager_->deviceType(), -1);
    EXPECT_FALSE(manager_->pos());
    EXPECT_EQ(last->closes, 1);
}

TEST_F(ManagerTest, TheRememberedKindIsTriedFirst) {
    platform::store::UserDefaults::standard().setInteger(8, "defDeviceType");
    makeManager();
    plug();
    ASSERT_TRUE(runUntil([&] { return probed().size() >= 2; }));
    EXPECT_EQ(probed(), (std::vector<int>{8, 1}));
    EXPECT_EQ(defDeviceType(), -99);
}

TEST_F(ManagerTest, AnAcceptedKindSetsUpItsAdapter) {
    struct Case {
        const char* name;
        int answerOf;  // the kind whose probe identifies the reader
        std::optional<int> reported;
        std::vector<int> created;  // adapters created, in order
        int deviceType;
    };
    const Case cases[] = {
        {"audio IC", 1, std::nullopt, {1, 1}, 1},
        {"audio IC answering 4", 1, 4, {1, 1}, 4},
        {"mini", 8, std::nullopt, {1, 8, 8}, 8},
        {"printer: the identifying adapter stays", 32, std::nullopt, {1, 8, 16, 32}, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        forgetAdapters();
        platform::store::UserDefaults::standard().setInteger(-99, "defDeviceType");
        makeManager();
        answer(c.answerOf, Answer::identify, c.reported);
        plug();
        ASSERT_TRUE(runUntil([&] { return manager_->MBPType(); }));
        settle(1s);
        EXPECT_EQ(createdKinds(), c.created);
        EXPECT_EQ(manager_->deviceType(), c.deviceType);
        EXPECT_EQ(defDeviceType(), c.deviceType);
        EXPECT_TRUE(manager_->getPluggedType());
        EXPECT_EQ(current(), created().back());
        EXPECT_FALSE(platform::ui::ProgressHUD::HUDForView(ui_.window()));
        // The close timer does nothing after a success.
        settle(25s);
        EXPECT_TRUE(manager_->isPlugged());
        EXPECT_EQ(current(), created().back());
        EXPECT_TRUE(closeHUD_.empty());
        manager_->outputDevice(RouteChangeReason::oldDeviceUnavailable);
        EXPECT_EQ(created().back()->closes, 1);
        EXPECT_FALSE(manager_->pos());
    }
}

// The printer flag goes with the printer reader: unplugged, or another reader set up.
TEST_F(ManagerTest, ThePrinterFlagGoesWithThePrinterReader) {
    const struct {
        const char* name;
        std::function<void()> then;
    } cases[] = {
        {"unplugged", [&] { manager_->outputDevice(RouteChangeReason::oldDeviceUnavailable); }},
        {"another reader set up", [&] { manager_->initDeviceWithType(2); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeManager();
        manager_->initDeviceWithType(32);
        ASSERT_TRUE(current());
        current()->printer = true;
        manager_->onDeviceKind(32);
        settle(10ms);
        ASSERT_TRUE(manager_->getBigType());
        c.then();
        settle(10ms);
        EXPECT_FALSE(manager_->getBigType());
    }
}

// A read under way hears of its reader being unplugged; the manager's own link does not.
TEST_F(ManagerTest, AnUnplugEndsTheReadOfItsScreen) {
    makeManager();
    manager_->initDeviceWithType(1);
    manager_->outputDevice(RouteChangeReason::oldDeviceUnavailable);  // no read: nobody to tell
    manager_->initDeviceWithType(1);
    auto screen = std::make_shared<Screen>();
    manager_->cswipecardTransLogNo("000123", "2015061212345678", screen);
    manager_->outputDevice(RouteChangeReason::oldDeviceUnavailable);
    EXPECT_EQ(screen->unplugs, 1);
    EXPECT_FALSE(manager_->pos());
}

TEST_F(ManagerTest, AKindTheServerDoesNotAllowFails) {
    allowed_ = "111001";  // kinds 1, 8, 16 and 32
    makeManager();
    answer(1, Answer::identify, 4);
    plug();
    ASSERT_TRUE(runUntil([&] { return !closeHUD_.empty(); }));
    settle(1s);
    EXPECT_EQ(createdKinds(), std::vector<int>{1});  // no adapter set up for kind 4
    EXPECT_EQ(manager_->device(), 0);
    EXPECT_EQ(toasts(), std::vector<std::string>{"识别失败，请重新插入。"});
    EXPECT_FALSE(manager_->MBPType());
}

TEST_F(ManagerTest, RouteChangesWhileAReaderIsIn) {
    auto jack = platform::audio::SimulatedJack::shared();
    platform::audio::installBackend(jack);
    jack->reset();
    makeManager();
    manager_->posNotification();
    settle(10ms);
    EXPECT_FALSE(manager_->getPluggedType());
    answer(1, Answer::none);
    class Plug : public platform::audio::JackDevice {
        void heard(const platform::audio::AudioFormat&, std::span<const std::int16_t>, platform::Instant) override {}
    };
    jack->plug(std::make_shared<Plug>());
    ASSERT_TRUE(runUntil([&] { return probed().size() == 1; }));
    // A second plug and a category change (reason 3): nothing new.
    manager_->outputDevice(RouteChangeReason::newDeviceAvailable);
    ASSERT_TRUE(platform::audio::AudioSession::shared().setCategory(platform::audio::AudioCategory::record).isOk());
    settle(5s);
    EXPECT_EQ(probed(), std::vector<int>{1});
    EXPECT_EQ(platform::ui::ProgressHUD::allHUDsForView(ui_.window()).size(), 1u);
    jack->unplug();
    ASSERT_TRUE(runUntil([&] { return !manager_->isPlugged(); }));
    EXPECT_EQ(manager_->deviceType(), -1);
    jack->reset();
}

TEST_F(ManagerTest, APlugAfterAnUnplugHasItsOwnTwentySeconds) {
    makeManager();
    for (int k : {1, 8, 16, 32}) answer(k, Answer::none);
    plug();
    settle(10s);
    manager_->outputDevice(RouteChangeReason::oldDeviceUnavailable);
    settle(5s);
    plug();
    settle(12s);  // the first plug's timer would have ended this identification by now
    EXPECT_TRUE(manager_->isPlugged());
    settle(10s);
    EXPECT_FALSE(manager_->isPlugged());
}

TEST_F(ManagerTest, SetUpOfThePrinterKeepsTheCurrentAdapter) {
    makeManager();
    manager_->initDeviceWithType(8);
    auto mini = current();
    ASSERT_TRUE(mini);
    manager_->initDeviceWithType(32);
    EXPECT_EQ(current(), mini);
    EXPECT_EQ(defDeviceType(), 32);
    manager_->initDeviceWithType(77);  // no such kind: no adapter
    EXPECT_FALSE(manager_->pos());
    EXPECT_TRUE(mini->isDetached());
    EXPECT_EQ(defDeviceType(), 77);
}

TEST_F(ManagerTest, ARememberedBluetoothReaderSearchesBeforeAnyAudioRequest) {
    bind("KT00000001");
    platform::store::UserDefaults::standard().setInteger(2, "defDeviceType");
    makeManager();
    plug();
    settle(5s);
    EXPECT_EQ(createdKinds(), std::vector<int>{2});
    EXPECT_TRUE(probed().empty());
    current()->reportKind(-1);  // the search found nothing
    ASSERT_TRUE(runUntil([&] { return !probed().empty(); }));
    EXPECT_EQ(probed().front(), 1);
}

// The remembered BLE reader's search takes 15 of the 20 seconds; the audio kinds left, each
// probe unanswered until its 3 s time-out, still reach the Nolvar reader in the jack.
TEST_F(ManagerTest, TheKindsLeftAfterAFruitlessBluetoothSearchHaveTheirOwnTwentySeconds) {
    bind("KT00000001");
    platform::store::UserDefaults::standard().setInteger(2, "defDeviceType");
    allowed_ = "111111";
    makeManager();
    answer(1, Answer::none);
    answer(8, Answer::none);
    answer(16, Answer::identify);
    plug();
    settle(15s);
    ASSERT_EQ(createdKinds(), std::vector<int>{2});
    current()->reportKind(-1);
    for (int kind : {1, 8}) {
        ASSERT_TRUE(runUntil([&] { return !probed().empty() && probed().back() == kind; }));
        settle(3s);
        // More than 20 s after the plug by the second: still searching, and saying so.
        ASSERT_TRUE(manager_->isPlugged());
        auto hud = platform::ui::ProgressHUD::HUDForView(ui_.window());
        ASSERT_TRUE(hud && !hud->isHidden());
        EXPECT_EQ(hud->labelText(), "正在搜索读卡器...");
        current()->reportKind(-1);
    }
    ASSERT_TRUE(runUntil([&] { return manager_->deviceType() == 16; }));
    settle(1s);
    EXPECT_EQ(defDeviceType(), 16);
    EXPECT_FALSE(platform::ui::ProgressHUD::HUDForView(ui_.window()));
    settle(25s);
    EXPECT_TRUE(manager_->isPlugged());
    EXPECT_TRUE(closeHUD_.empty());
}

// The remembered BLE reader found, but its link not open when the plug's 20 s are up (the link's
// tries take longer): the reader in the jack is not taken for gone. Once the link has failed,
// "closeHUD" with no user info, the audio kinds are tried.
TEST_F(ManagerTest, ABoundBluetoothReaderThatDoesNotLinkAtAPlugLeavesTheAudioKindsTried) {
    bind("KT00000001");
    platform::store::UserDefaults::standard().setInteger(2, "defDeviceType");
    allowed_ = "111111";
    makeManager();
    answer(1, Answer::identify);
    plug();
    settle(30s);
    EXPECT_EQ(createdKinds(), std::vector<int>{2});
    EXPECT_TRUE(manager_->isPlugged());
    auto hud = platform::ui::ProgressHUD::HUDForView(ui_.window());
    ASSERT_TRUE(hud && !hud->isHidden());
    EXPECT_EQ(hud->labelText(), "正在搜索读卡器...");
    platform::events::NotificationCenter::defaultCenter().post("closeHUD", {}, nlohmann::ordered_json());
    ASSERT_TRUE(runUntil([&] { return manager_->deviceType() == 1; }));
    EXPECT_EQ(probed(), std::vector<int>{1});
    EXPECT_TRUE(created().front()->isDetached());
    EXPECT_TRUE(manager_->isPlugged());
}

TEST_F(ManagerTest, AKindWithoutAnAdapterCountsAsNotFound) {
    allowed_ = "000010";  // only the BLE reader, and this build has no adapter for it
    PosAdapters adapters = allKinds();
    adapters.bluetooth = {};
    makeManager(adapters);
    manager_->getDevice(allowed_);
    ASSERT_TRUE(runUntil([&] { return !closeHUD_.empty(); }));
    EXPECT_TRUE(created().empty());
    EXPECT_EQ(defDeviceType(), -99);
}

TEST_F(ManagerTest, ACardReadGoesThroughTheCurrentAdapter) {
    makeManager();
    auto screen = std::make_shared<Screen>();
    // No adapter and no reader in the jack: the read ends at once, and the reader counts as missing.
    manager_->cswipecardTransLogNo("000123", "2015061212345678", screen);
    settle();
    EXPECT_EQ(screen->kinds(), std::vector<int>{-1});
    EXPECT_FALSE(manager_->getPluggedType());
    EXPECT_FALSE(manager_->canRead());
    manager_->initDeviceWithType(1);
    manager_->cswipecardTransLogNo("000123", "2015061212345678", screen);
    auto adapter = current();
    ASSERT_EQ(adapter->starts.size(), 1u);
    EXPECT_EQ(adapter->starts[0].transLogNo, "000123");
    EXPECT_EQ(adapter->starts[0].orderId, "2015061212345678");
    EXPECT_FALSE(adapter->starts[0].cash);
    EXPECT_FALSE(adapter->starts[0].amountFen);
    EXPECT_EQ(adapter->delegate(), screen);
    // The checkout's order amount reaches the adapter beside the read input, not as its "cash".
    manager_->cswipecardTransLogNo("000124", "2015061212345678", screen, 1234);
    ASSERT_EQ(adapter->starts.size(), 2u);
    EXPECT_EQ(adapter->starts[1].amountFen, 1234);
    EXPECT_FALSE(adapter->starts[1].cash);

    // A record the adapter hands to the manager goes on to the screen.
    auto record = std::make_shared<CardInfoModel>();
    manager_->posResponseDataWithCardInfoModel(record);
    EXPECT_EQ(screen->records(), std::vector<std::shared_ptr<CardInfoModel>>{record});
}

TEST_F(ManagerTest, ARecordReportedToTheManagerWithNoScreenReachesNobody) {
    // The printer reader's answers while printing come as empty card results; before any
    // read its adapter still reports to the manager, which must not pass them back to itself.
    makeManager();
    manager_->initDeviceWithType(32);
    current()->reportCard(nullptr);
    current()->reportCard(std::make_shared<CardInfoModel>());
    EXPECT_TRUE(current());
}

// Reports from reader threads are handled on the main loop, one at a time, whatever thread
// they come from; the state the screens read from their own threads stays whole.
TEST_F(ManagerTest, ReportsFromReaderThreadsAreHandledOnTheMainLoop) {
    makeManager();
    answer(1, Answer::fromThread, -1);
    answer(8, Answer::fromThread, -1);
    answer(16, Answer::fromThread, -1);
    answer(32, Answer::fromThread);
    plug();
    std::atomic<bool> stop{false};
    std::thread screens([&] {
        while (!stop) {
            (void)manager_->getPluggedType();
            (void)manager_->getBigType();
            (void)manager_->pos();
            (void)manager_->deviceType();
            std::this_thread::yield();
        }
    });
    const bool identified = runUntil([&] { return manager_->deviceType() == 32; });
    stop = true;
    screens.join();
    ASSERT_TRUE(identified);
    EXPECT_EQ(probed(), (std::vector<int>{1, 8, 16, 32}));

    // A read started from the checkout's own queue runs on the main loop too.
    auto screen = std::make_shared<Screen>();
    std::thread checkout([&] { manager_->cswipecardTransLogNo("000001", "1", screen); });
    checkout.join();
    settle(1s);
    std::lock_guard lock(mutex_);
    for (bool onMain : createdOnMain_) EXPECT_TRUE(onMain);
    auto printer = created_.back();
    std::lock_guard startLock(printer->mutex);
    EXPECT_EQ(printer->startedOnMain, std::vector<bool>{true});
}

// A dropped or replaced adapter is detached, and what it still reports reaches nobody.
TEST_F(ManagerTest, ADroppedAdapterReachesNobody) {
    makeManager();
    answer(1, Answer::none);
    answer(8, Answer::none);
    plug();
    ASSERT_TRUE(runUntil([&] { return probed().size() == 1; }));
    auto dropped = created().front();
    // A report already on its way when the adapter is dropped holds the adapter's delegate.
    auto inFlight = dropped->delegate();
    ASSERT_TRUE(inFlight);
    dropped->reportKind(-1);
    ASSERT_TRUE(runUntil([&] { return probed().size() == 2; }));
    EXPECT_TRUE(dropped->isDetached());
    EXPECT_FALSE(dropped->delegate());
    auto mini = current();
    ASSERT_EQ(mini->kind, 8);
    auto screen = std::make_shared<Screen>();
    manager_->cswipecardTransLogNo("000001", "1", screen);

    inFlight->onDeviceKind(1);
    inFlight->posResponseDataWithCardInfoModel(std::make_shared<CardInfoModel>());
    settle(1s);
    EXPECT_EQ(manager_->deviceType(), 0);
    EXPECT_EQ(createdKinds(), (std::vector<int>{1, 8}));
    EXPECT_EQ(current(), mini);
    EXPECT_TRUE(screen->records().empty());
    EXPECT_FALSE(mini->isDetached());
}

// A -1 heard while no identification runs (a read's end) leaves the reader set up: no other
// kind is tried and nothing is told. Only the BLE reader a screen set up reports its failed
// search so; that is told, and no audio kind is tried after it.
TEST_F(ManagerTest, AMinusOneWithNoIdentificationRunningKeepsTheReader) {
    makeManager();
    answer(1, Answer::identify);
    plug();
    ASSERT_TRUE(runUntil([&] { return manager_->deviceType() == 1; }));
    settle();
    auto reader = current();
    ASSERT_GT(manager_->device(), 0);  // kinds not tried are left in the mask
    manager_->onDeviceKind(-1);
    settle();
    EXPECT_EQ(current(), reader);
    EXPECT_FALSE(reader->isDetached());
    EXPECT_EQ(defDeviceType(), 1);
    EXPECT_TRUE(manager_->getPluggedType());
    EXPECT_EQ(probed(), std::vector<int>{1});
    EXPECT_TRUE(closeHUD_.empty());
    auto screen = std::make_shared<Screen>();
    manager_->cswipecardTransLogNo("000001", "1", screen);
    {
        std::lock_guard lock(reader->mutex);
        EXPECT_EQ(reader->starts.size(), 1u);
    }

    manager_->initDeviceWithType(2);
    manager_->onDeviceKind(-1);
    ASSERT_TRUE(runUntil([&] { return !closeHUD_.empty(); }));
    settle(2s);
    EXPECT_EQ(closeHUD_[0], (nlohmann::ordered_json{{"pipiNo", "未搜索到匹配的蓝牙"}}));
    EXPECT_EQ(probed(), std::vector<int>{1});
}

// A read asked for while the plugged reader is being identified waits for it and starts on the
// reader identified; when none is, it ends with -1.
TEST_F(ManagerTest, AReadDuringAnIdentificationWaitsForIt) {
    makeManager();
    answer(1, Answer::none);
    plug();
    ASSERT_TRUE(runUntil([&] { return probed().size() == 1; }));
    auto probe = current();
    auto screen = std::make_shared<Screen>();
    manager_->cswipecardTransLogNo("000001", "1", screen);
    manager_->cswipecardTransLogNo("000001", "1", screen);  // asked twice: still one read
    settle();
    {
        std::lock_guard lock(probe->mutex);
        EXPECT_TRUE(probe->starts.empty());
    }
    probe->reportKind(1);
    ASSERT_TRUE(runUntil([&] {
        auto a = current();
        if (!a || a == probe) return false;
        std::lock_guard lock(a->mutex);
        return !a->starts.empty();
    }));
    settle();
    {
        auto reader = current();
        std::lock_guard lock(reader->mutex);
        EXPECT_EQ(reader->starts.size(), 1u);
        EXPECT_EQ(reader->delegate(), screen);
    }
    EXPECT_TRUE(screen->kinds().empty());

    manager_->outputDevice(RouteChangeReason::oldDeviceUnavailable);
    for (int k : {1, 8, 16, 32}) answer(k, Answer::none);
    plug();
    ASSERT_TRUE(runUntil([&] { return probed().size() == 2; }));
    auto again = std::make_shared<Screen>();
    manager_->cswipecardTransLogNo("000002", "2", again);
    for (int k : {1, 8, 16, 32}) answer(k, Answer::fail);
    current()->reportKind(-1);
    ASSERT_TRUE(runUntil([&] { return !again->kinds().empty(); }));
    EXPECT_EQ(again->kinds(), std::vector<int>{-1});
    EXPECT_EQ(toasts(), std::vector<std::string>{"识别失败，请重新插入。"});
}

// Start-up's search for the bound BLE reader, nothing in the jack: a screen that reads on
// "startswipe" asks as the link opens, before the manager hears of it. The read starts on that
// reader.
TEST_F(ManagerTest, AReadAskedDuringStartUpsSearchStartsOnTheReaderWhoseLinkOpened) {
    bind("KT00000001");
    makeManager();
    manager_->getDevice("000010");
    ASSERT_TRUE(runUntil([&] { return current() && current()->kind == 2; }));
    auto ble = current();
    auto screen = std::make_shared<Screen>();
    auto& center = platform::events::NotificationCenter::defaultCenter();
    auto reads = center.addObserver("startswipe", [&](const platform::events::Notification&) {
        manager_->cswipecardTransLogNo("000001", "1", screen);
    });
    center.post("startswipe");
    ASSERT_TRUE(runUntil([&] {
        std::lock_guard lock(ble->mutex);
        return !ble->starts.empty();
    }));
    settle(2s);
    EXPECT_EQ(current(), ble);
    EXPECT_EQ(ble->delegate(), screen);
    EXPECT_TRUE(screen->kinds().empty());
    std::lock_guard lock(ble->mutex);
    EXPECT_EQ(ble->starts.size(), 1u);
}

// A read held for an identification, and another screen's read asked just after the kind is
// accepted: the reader reads once, for the screen that asked last; the other hears -1.
TEST_F(ManagerTest, ANewerReadReplacesTheHeldOne) {
    makeManager();
    answer(1, Answer::none);
    plug();
    ASSERT_TRUE(runUntil([&] { return probed().size() == 1; }));
    auto held = std::make_shared<Screen>();
    manager_->cswipecardTransLogNo("000001", "1", held);
    current()->reportKind(1);
    auto newer = std::make_shared<Screen>();
    manager_->cswipecardTransLogNo("000002", "2", newer);
    manager_->cswipecardTransLogNo("000002", "2", newer);  // asked twice: still one read
    settle(2s);
    auto reader = current();
    ASSERT_EQ(createdKinds(), (std::vector<int>{1, 1}));
    EXPECT_EQ(reader->delegate(), newer);
    EXPECT_EQ(held->kinds(), std::vector<int>{-1});
    EXPECT_TRUE(newer->kinds().empty());
    std::lock_guard lock(reader->mutex);
    ASSERT_EQ(reader->starts.size(), 1u);
    EXPECT_EQ(reader->starts[0].transLogNo, "000002");
}

// The reader taken out while the kinds are tried: the switch to the next kind, already on its
// way, sets nothing up, and the read that waited hears of the unplug. The BLE road then finds
// no audio adapter to ask about the jack.
TEST_F(ManagerTest, AnUnplugDuringAnIdentificationLeavesNoReaderBehind) {
    bind("KT00000001");
    platform::store::UserDefaults::standard().setInteger(2, "defDeviceType");
    makeManager();
    plug();
    ASSERT_TRUE(runUntil([&] { return current() && current()->kind == 2; }));
    auto screen = std::make_shared<Screen>();
    manager_->cswipecardTransLogNo("000001", "1", screen);
    current()->reportKind(-1);  // the search found nothing: the audio kinds are next
    manager_->outputDevice(RouteChangeReason::oldDeviceUnavailable);
    settle(10s);
    EXPECT_FALSE(manager_->pos());
    EXPECT_EQ(createdKinds(), std::vector<int>{2});
    EXPECT_TRUE(probed().empty());
    EXPECT_EQ(screen->unplugs, 1);
    EXPECT_TRUE(screen->kinds().empty());
    EXPECT_FALSE(manager_->canRead());
}

// The reader put into the jack is found in seconds whatever was read before: the remembered
// kind first, then the audio kinds, the BLE kind last; a bound reader that is not an Itavo one
// is not searched for.
TEST_F(ManagerTest, APlugFindsTheReaderInTheJackWhateverWasReadBefore) {
    struct Case {
        const char* name;
        const char* bound;  // "SerialNumber"
        int remembered;     // "defDeviceType"
        int inJack;         // the kind whose request is answered (0: none is)
        std::vector<int> created;
        platform::Duration within;  // from the plug to the identification (or the last adapter)
    };
    const Case cases[] = {
        {"a BLE read, then a Dacoria reader bound", "RW00001234", 2, 1, {1, 1}, 1s},
        {"a BLE read, no reader bound", "", 2, 8, {1, 8, 8}, 2s},
        {"an audio read, then the MX-series reader", "KT00000001", 1, 16, {1, 8, 16}, 2s},
        {"an audio read, no audio reader answering", "KT00000001", 1, 0, {1, 8, 16, 32, 2}, 3s},
        {"a BLE read, an Itavo reader bound", "KT00000001", 2, 1, {2, 1, 1}, 17s},
    };
    allowed_ = "111111";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        forgetAdapters();
        bind(c.bound);
        platform::store::UserDefaults::standard().setInteger(c.remembered, "defDeviceType");
        if (c.inJack) answer(c.inJack, Answer::identify);
        makeManager();
        const auto start = platform::now();
        plug();
        if (c.created.front() == 2) {
            // The search for the bound reader finds nothing in its 15 s.
            ASSERT_TRUE(runUntil([&] { return current() && current()->kind == 2; }));
            settle(15s);
            current()->reportKind(-1);
        }
        EXPECT_TRUE(runUntil(
            [&] { return c.inJack ? manager_->deviceType() == c.inJack : createdKinds().size() == c.created.size(); }));
        EXPECT_LE(platform::now() - start, c.within);
        settle(1s);
        EXPECT_EQ(createdKinds(), c.created);
        manager_->outputDevice(RouteChangeReason::oldDeviceUnavailable);
    }
}

// A jack that bounces: the plug and the unplug are handled in one turn of the main loop. No
// reader is searched for afterwards, nothing says that one is, and the unplug is not handled
// again 20 s later.
TEST_F(ManagerTest, APlugAndAnUnplugInOneTurnLeaveNoSearchBehind) {
    makeManager();
    platform::log::Capture log;
    plug();
    manager_->outputDevice(RouteChangeReason::oldDeviceUnavailable);
    settle(1s);
    EXPECT_FALSE(platform::ui::ProgressHUD::HUDForView(ui_.window()));
    EXPECT_TRUE(created().empty());
    settle(25s);
    EXPECT_FALSE(platform::ui::ProgressHUD::HUDForView(ui_.window()));
    int unplugs = 0;
    for (const auto& record : log.records()) unplugs += record.message.find("刷卡器拔出") != std::string::npos;
    EXPECT_EQ(unplugs, 1);
    EXPECT_FALSE(manager_->isPlugged());

    // The next plug searches, and says so, as ever.
    plug();
    settle(10ms);
    auto hud = platform::ui::ProgressHUD::HUDForView(ui_.window());
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->labelText(), "正在搜索读卡器...");
}

// On a first launch "defDeviceType" is not yet set when start-up hands over the BLE kind: no
// kind is tried, so no reader is being identified, and a read asked then hears at once that
// there is none.
TEST_F(ManagerTest, NoKindToTryLeavesNoReadWaiting) {
    platform::store::UserDefaults::standard().removeObjectForKey("defDeviceType");
    makeManager();
    manager_->getDevice("000010");
    settle();
    EXPECT_TRUE(created().empty());
    EXPECT_FALSE(manager_->canRead());
    auto screen = std::make_shared<Screen>();
    manager_->cswipecardTransLogNo("000001", "1", screen);
    settle();
    EXPECT_EQ(screen->kinds(), std::vector<int>{-1});
}

}  // namespace
}  // namespace readers::test
