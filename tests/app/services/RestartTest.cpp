// Roads across a restart of the application. The merchant pays on the Itavo audio reader, takes
// it out of the jack, chooses a Bluetooth reader in the reader list and closes the application;
// the application starts again over what it kept (the audio reader's kind remembered, the jack
// empty), the merchant signs in and pays on the Bluetooth reader chosen. No message about a
// reader missing from the jack comes over those payments: not over the order, the card-holder
// check, the PIN prompt, the signature pad or the receipt, on the Itavo BLE reader's first
// payment of the run as on every use of the Dacoria reader. And when the Itavo BLE reader chosen
// is off at the restart, the Dacoria reader bound or chosen while start-up still searches for
// the Itavo one is the one that reads: that search never takes it; nor, when the Itavo reader is
// slow to take its link, does the open of that link still under way.
#include "app/checkout/BankCarCheckViewController.h"
#include "app/shell/ApplicationMain.h"
#include "app/startup/AppDelegate.h"
#include "app/startup/ReaderManagerSeam.h"
#include "platform/audio/AudioBackend.h"
#include "platform/audio/SimulatedJack.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Toast.h"
#include "sdk/itavo/CommandMac.h"
#include "sim/readers/itavo_audio/ItavoAudioReader.h"
#include "tests/app/services/SmokeFixture.h"

namespace checkouttest {
namespace {

using namespace std::chrono_literals;
using platform::store::UserDefaults;
using sim::dacoria::DacoriaReader;

class RestartTest : public SmokeRoad {
  protected:
    // Bound to the merchant in the platform's seed.
    static constexpr const char* kItavoReader = "KT00000001";

    void SetUp() override {
        SmokeRoad::SetUp();
        platform::audio::installBackend(jack_);
        quiesce();
        // What start-up sets on a first launch: no reader kind chosen yet.
        UserDefaults::standard().setInteger(app::AppDelegate::kNoDeviceType, app::AppDelegate::kDefDeviceTypeKey);
        // The readers at hand: the Itavo audio reader (out of the jack for now) with a card the
        // platform knows, the Itavo BLE reader with the same card, and the Dacoria reader with a
        // chip card new to the platform.
        sim::itavo::ItavoAudioReader::Options audio;
        audio.terminalKind = 0x05;  // the audio IC reader
        const auto key = itavo::f2f_mackey8();
        std::copy(key.begin(), key.end(), audio.macKey.begin());
        audioReader_ = std::make_shared<sim::itavo::ItavoAudioReader>(audio);
        card_.ic = true;
        card_.pan = kVerifiedCard;
        card_.track2 = std::string(kVerifiedCard) + "=29121010000012300000";
        sim::itavo::ItavoBleReader::Options ble;
        ble.name = kItavoReader;
        itavo_ = sim::itavo::ItavoBleReader::create(ble);
        itavo_->insertCard(card_);
        radio_->add(itavo_);
        dacoriaReader_->setCard(
            {sim::dacoria::Card::Kind::chip, kNewCard, "2612", "001", std::string(kNewCard) + "D26122011234500000"});
        radio_->add(dacoriaReader_);
        // The first run's readers: its start-up has handed over the allowed kinds, and the
        // manager watches the jack.
        startReaders();
        manager_->setAllowedKindsSource([] { return std::optional<std::string>("111111"); });
        manager_->posNotification();
    }

    void TearDown() override {
        stopReaders();
        app::AppDelegate::setShared(nullptr);
        radio_->remove(itavo_);
        radio_->remove(dacoriaReader_);
        SmokeRoad::TearDown();
        quiesce();
    }

    // A process's readers: the reader manager on the Itavo audio adapters and the Itavo BLE
    // adapter (over a BLE session of its own), made current, and the Dacoria manager.
    void startReaders() {
        session_ = itavo::ItavoCommunicationManagerBase::create();
        auto adapters = readers::PosAdapters::itavoAudio();
        adapters.bluetooth.create = [this](std::shared_ptr<readers::PosResponse> d) -> std::shared_ptr<readers::Pos> {
            return readers::ItavoBlueToothVpos::create(std::move(d), {session_, [this] {
                                                                          if (manager_) manager_->ResetBlue();
                                                                      }});
        };
        manager_ = readers::PosManager::create(adapters, {});
        readers::PosManager::setCurrent(manager_);
        // The Dacoria driver scans by itself once made; the manager searches when a screen asks.
        auto driver = dacoria::DCardSwiperAPI::create();
        platform::runMainFor(1s);
        driver->stopScanBlueDevice();
        readers::DCBlueToothManager::install(readers::DacoriaBlueToothManager::create(driver));
    }
    // The process's readers let go, their links closed.
    void stopReaders() {
        if (auto dacoria = readers::DCBlueToothManager::getDCBlueToothManager()) {
            dacoria->disConnectDCBlueTooth();
            platform::runMainFor(1s);
            dacoria->setViewController(nullptr);
        }
        readers::DCBlueToothManager::install(nullptr);
        if (auto adapter = manager_ ? manager_->pos() : nullptr) adapter->detach();
        if (session_ && session_->isConnected()) session_->closeDevice();
        platform::runMainFor(500ms, 200ms);
        readers::PosManager::setCurrent(nullptr);
        manager_.reset();
    }
    // No reader in the jack, and the audio session as a new process finds it.
    void quiesce() {
        auto& session = itavo::vcom::getInstance();
        jack_->reset();
        session.StopRec();
        session.cancelTimer();
        platform::runMainUntil([&] { return session.recorder().callbacksInFlight() == 0; });
        platform::runMainFor(100ms, 3min);
        session.resetForTests();
    }

    // The window is closed, and the application starts again over the settings it kept and the
    // same platform; the merchant signs in.
    void restart() {
        stopReaders();
        ASSERT_TRUE(UserDefaults::standard().synchronize());
        app::AppDelegate::setShared(nullptr);
        platform::ui::Application::shared().reset();
        platform::ui::Toast::reset();
        settle();
        // A new process: the settings read from their file, a new session record and audio
        // session, new readers, and the application's own start-up.
        UserDefaults::standard().reload();
        app::UserBaseData::setCurrent(std::make_shared<app::UserBaseData>());
        quiesce();
        startReaders();
        const std::size_t updates = sent("ClientUpdate2").size();
        app::StartupSeams seams;
        seams.posManager = std::make_shared<app::ReaderManagerSeam>(manager_);
        app::launchApplication(seams);
        ASSERT_TRUE(
            waitFor([&] { return sent("ClientUpdate2").size() > updates && platform::HttpClient::inFlight() == 0; }));
        settle();
        ASSERT_EQ(topClass(), "LoginViewController");
        signIn(shelltest::kMerchant, shelltest::kPassword);
        settle();
        ASSERT_TRUE(waitFor([&] { return topClass() == "ConvenientServiceViewController"; }));
    }

    // The reader put into the jack is identified; the merchant pays a recharge on it, then
    // takes it out.
    void payOnTheAudioReader() {
        auto& d = driver();
        jack_->plug(audioReader_);
        ASSERT_TRUE(waitFor([&] { return manager_->MBPType() && d.huds().empty(); }));
        ASSERT_EQ(manager_->deviceType(), 1);
        audioReader_->insertCard(card_);
        auto vc = rechargeByCard("itavoPlugeButton", "音频");
        ASSERT_TRUE(vc);
        ASSERT_TRUE(tapWhenReady("comfirt"));
        ASSERT_TRUE(waitFor([&] { return pinPrompt() != nullptr; }));
        enterPin(kPin);
        ASSERT_TRUE(waitFor([&] { return pad(vc) != nullptr; }));
        sign(vc);
        ASSERT_TRUE(waitFor([&] { return d.top<app::OrderReceiptViewController>() != nullptr; }));
        ASSERT_TRUE(platformDid(Step::pay, *vc->orderData()->orderId()));
        backHome();
        jack_->unplug();
        ASSERT_TRUE(waitFor([&] { return !manager_->pos() && !manager_->isPlugged(); }));
        EXPECT_EQ(UserDefaults::standard().integerForKey(app::AppDelegate::kDefDeviceTypeKey), 1);
    }

    // 我的刷卡器: the merchant taps the bound reader `serial` and goes on to pay with it.
    void chooseInReaderList(const std::string& serial) {
        tab()->setSelectedIndex(2);
        auto list = std::dynamic_pointer_cast<app::MyCreditCardMachineViewController>(
            platform::ui::Storyboard::instantiate("Main", "MyCreditCardMachineVC"));
        ASSERT_TRUE(list);
        tabNav(2)->pushViewController(list, false);
        settle();
        auto rows = rowTexts(*list->myCreditCardMachineTableView);
        auto row = std::find_if(rows.begin(), rows.end(),
                                [&](const std::string& r) { return r.find(serial) != std::string::npos; });
        ASSERT_NE(row, rows.end());
        list->myCreditCardMachineTableView->selectRowByUser({0, static_cast<std::size_t>(row - rows.begin())});
        ASSERT_TRUE(driver().tapAlertButton("去刷卡"));
        settle();
        ASSERT_EQ(UserDefaults::standard().stringForKey(app::AccountKeys::kSerialNumber), serial);
    }

    void backHome() {
        tabNav(0)->popToRootViewController(false);
        settle();
    }

    // The message the Itavo audio adapters give when asked about a jack with no reader, if it
    // is up (else empty).
    std::string noReaderMessage() {
        auto alert = driver().alertView();
        return alert && alert->isShowing() ? alert->title() + " / " + alert->message() : std::string();
    }

    // The rest of a payment whose card was read: the PIN, the signature and the receipt, with no
    // message about the jack over any of them.
    void finishPaymentWithNoMessage(const std::shared_ptr<app::OrderViewController>& vc) {
        ASSERT_TRUE(waitFor([&] { return pinPrompt() != nullptr; }));
        EXPECT_EQ(noReaderMessage(), "");
        enterPin(kPin);
        ASSERT_TRUE(waitFor([&] { return pad(vc) != nullptr; }));
        EXPECT_EQ(noReaderMessage(), "");
        sign(vc);
        ASSERT_TRUE(waitFor([&] { return driver().top<app::OrderReceiptViewController>() != nullptr; }));
        EXPECT_EQ(noReaderMessage(), "");
        EXPECT_TRUE(platformDid(Step::pay, *vc->orderData()->orderId()));
    }

    // The rest of a payment on the Dacoria reader whose 确认 was tapped, with no message about
    // the jack: the card's first payment asks the card-holder to verify it, and what the
    // merchant types there stays typed.
    void finishDacoriaPayment(const std::shared_ptr<app::OrderViewController>& vc, bool firstOfTheCard) {
        auto& d = driver();
        EXPECT_EQ(noReaderMessage(), "");
        if (firstOfTheCard) {
            ASSERT_TRUE(waitFor([&] { return d.top<app::BankCarCheckViewController>() != nullptr; })) << alertMessage();
            EXPECT_EQ(noReaderMessage(), "");
            const std::vector<std::pair<const char*, std::string>> typed = {{"name", sim::SeedMerchant::kName},
                                                                            {"idcard", sim::SeedMerchant::kCertPid},
                                                                            {"phone", shelltest::kMerchant}};
            for (const auto& [field, text] : typed) {
                EXPECT_TRUE(d.type(field, text)) << field;
                EXPECT_EQ(d.text(field), text) << field;
            }
            ASSERT_TRUE(d.tap("comfirt"));
        }
        ASSERT_NO_FATAL_FAILURE(finishPaymentWithNoMessage(vc));
    }

    // Two payments on the Dacoria reader and the balance enquiry on it, each card read with no
    // message about the jack.
    void payTwiceAndAskTheBalanceOnTheDacoriaReader() {
        auto& d = driver();
        for (int payment = 0; payment < 2; ++payment) {
            SCOPED_TRACE(payment == 0 ? "the first payment" : "the second payment");
            auto vc = rechargeByCard("dcBTButton", "达科蓝牙");
            ASSERT_TRUE(vc);
            ASSERT_TRUE(tapWhenReady("comfirt"));
            ASSERT_NO_FATAL_FAILURE(finishDacoriaPayment(vc, payment == 0));
            backHome();
        }

        SCOPED_TRACE("the balance enquiry");
        ASSERT_TRUE(tapEntry("余额查询"));
        ASSERT_TRUE(d.top<app::BalanceEnquiryViewController>());
        d.runFor(app::PayWayViewController::kSlideIn);
        ASSERT_TRUE(tapWhenReady("dcBTButton"));
        settle();
        ASSERT_TRUE(tapWhenReady("comfirt"));
        EXPECT_EQ(noReaderMessage(), "");
        ASSERT_TRUE(waitFor([&] { return pinPrompt() != nullptr; })) << alertMessage();
        EXPECT_EQ(noReaderMessage(), "");
        enterPin(kPin);
        EXPECT_EQ(d.text("cardNum"), "8888.88");
        EXPECT_EQ(noReaderMessage(), "");
        backHome();
    }

    // The Itavo BLE reader is off when the application starts again: start-up searches for it,
    // the reader chosen, and the search still runs once the merchant has signed in.
    void restartWithTheItavoReaderOff() {
        radio_->remove(itavo_);
        follows_.emplace(ui_.clock());  // the Itavo session's search runs through the roads
        ASSERT_NO_FATAL_FAILURE(restart());
        auto search = std::dynamic_pointer_cast<readers::ItavoBlueToothVpos>(manager_->pos());
        ASSERT_TRUE(search && search->searching());
        search_ = search;
    }
    // The Itavo search is over, with no reader linked.
    void expectTheItavoSearchOver() {
        auto search = search_.lock();
        EXPECT_TRUE(!search || !search->searching());
        EXPECT_FALSE(session_->isConnected());
    }

    std::shared_ptr<platform::audio::SimulatedJack> jack_ = platform::audio::SimulatedJack::shared();
    std::shared_ptr<sim::itavo::ItavoAudioReader> audioReader_;
    sim::itavo::ScriptedCard card_;
    std::shared_ptr<sim::itavo::ItavoBleReader> itavo_;
    std::shared_ptr<itavo::ItavoCommunicationManagerBase> session_;
    std::shared_ptr<DacoriaReader> dacoriaReader_ = std::make_shared<DacoriaReader>();
    // While the Itavo BLE reader is used: its session's link opens block and sleep, and the
    // screens' virtual clock follows the threads.
    std::optional<platform::FollowingThreads> follows_;
    std::weak_ptr<readers::ItavoBlueToothVpos> search_;  // start-up's search for the Itavo reader
};

TEST_F(RestartTest, TheFirstItavoBluetoothPaymentAfterARestartWithTheAudioReaderOutShowsNoMessageAboutTheJack) {
    ASSERT_NO_FATAL_FAILURE(payOnTheAudioReader());
    ASSERT_NO_FATAL_FAILURE(chooseInReaderList(kItavoReader));
    ASSERT_NO_FATAL_FAILURE(restart());

    follows_.emplace(ui_.clock());
    auto vc = rechargeByCard("itavoBTButton", "itavo蓝牙");
    ASSERT_TRUE(vc);
    ASSERT_TRUE(tapWhenReady("comfirt"));
    EXPECT_EQ(noReaderMessage(), "");
    ASSERT_NO_FATAL_FAILURE(finishPaymentWithNoMessage(vc));
    EXPECT_TRUE(std::dynamic_pointer_cast<readers::ItavoBlueToothVpos>(manager_->pos()));
}

TEST_F(RestartTest, EveryDacoriaUseAfterARestartWithTheAudioReaderOutShowsNoMessageAboutTheJack) {
    auto& d = driver();
    ASSERT_NO_FATAL_FAILURE(payOnTheAudioReader());
    ASSERT_NO_FATAL_FAILURE(bindInReaderList(DacoriaReader::kName));
    ASSERT_NO_FATAL_FAILURE(restart());
    ASSERT_NO_FATAL_FAILURE(payTwiceAndAskTheBalanceOnTheDacoriaReader());

    // The audio reader put back into the jack still stops the Bluetooth road, with its own
    // message and nothing more.
    jack_->plug(audioReader_);
    ASSERT_TRUE(waitFor([&] { return manager_->deviceType() == 1 && d.huds().empty(); }));
    ASSERT_TRUE(rechargeByCard("dcBTButton", "达科蓝牙"));
    ASSERT_TRUE(tapWhenReady("comfirt"));
    settle();
    EXPECT_EQ(alertMessage(), "检测到您插入了音频,请拔出音频重试");
    EXPECT_EQ(noReaderMessage(), "");
}

// The Itavo BLE reader chosen last is off when the application starts again, and start-up
// searches for it for up to 15 s. Right after signing in, the merchant binds the Dacoria reader
// with 添加: that search ends there and never takes the Dacoria reader, on which both payments
// and the balance enquiry read their card.
TEST_F(RestartTest, TheDacoriaReaderBoundWhileStartUpSearchesForTheItavoReaderReadsEveryCard) {
    ASSERT_NO_FATAL_FAILURE(chooseInReaderList(kItavoReader));
    ASSERT_NO_FATAL_FAILURE(restartWithTheItavoReaderOff());

    ASSERT_NO_FATAL_FAILURE(bindInReaderList(DacoriaReader::kName));
    expectTheItavoSearchOver();
    ASSERT_NO_FATAL_FAILURE(payTwiceAndAskTheBalanceOnTheDacoriaReader());
    EXPECT_FALSE(session_->isConnected());
}

// The same with the Dacoria reader bound before, and chosen in 我的刷卡器 during the search.
TEST_F(RestartTest, TheDacoriaReaderChosenWhileStartUpSearchesForTheItavoReaderReadsEveryCard) {
    ASSERT_NO_FATAL_FAILURE(bindInReaderList(DacoriaReader::kName));
    ASSERT_NO_FATAL_FAILURE(chooseInReaderList(kItavoReader));
    ASSERT_NO_FATAL_FAILURE(restartWithTheItavoReaderOff());

    ASSERT_NO_FATAL_FAILURE(chooseInReaderList(DacoriaReader::kName));
    expectTheItavoSearchOver();
    ASSERT_NO_FATAL_FAILURE(payTwiceAndAskTheBalanceOnTheDacoriaReader());
    EXPECT_FALSE(session_->isConnected());
}

// The Itavo BLE reader chosen last is slow to take its link at the restart: start-up's search
// finds it at once, and its link is still opening when the merchant binds the Dacoria reader
// with 添加, or chooses it in 我的刷卡器 (bound before), and taps 确认 on a payment with it; the
// Dacoria reader waits for the card until that open has ended. The open takes nothing: no read
// is started on the Itavo reader, its link is not left up, and the Dacoria reader reads the
// card, on which the payment goes through.
struct SlowItavoLink {
    const char* name;
    bool dacoriaBoundBefore;  // bound before the restart, and chosen while the link opens
};

class SlowItavoLinkTest : public RestartTest, public ::testing::WithParamInterface<SlowItavoLink> {};

TEST_P(SlowItavoLinkTest, TheDacoriaReaderBoundOrChosenWhileTheItavoLinkOpensReadsTheCard) {
    const SlowItavoLink& c = GetParam();
    if (c.dacoriaBoundBefore) ASSERT_NO_FATAL_FAILURE(bindInReaderList(DacoriaReader::kName));
    ASSERT_NO_FATAL_FAILURE(chooseInReaderList(kItavoReader));
    // The link comes up 10 s after it was asked for; the Dacoria reader's card is presented
    // when the test says (within the 16 s its read waits).
    itavo_->setConnectDelay(10s);
    sim::dacoria::ScriptedAnswer presentedLate;
    presentedLate.late = true;
    dacoriaReader_->script(0xD121, presentedLate);
    follows_.emplace(ui_.clock());
    ASSERT_NO_FATAL_FAILURE(restart());
    auto search = std::dynamic_pointer_cast<readers::ItavoBlueToothVpos>(manager_->pos());
    ASSERT_TRUE(search);
    ASSERT_TRUE(waitFor([&] { return !search->arrBTDevice().empty(); }));  // found: its link opens
    ASSERT_FALSE(session_->isConnected());

    if (c.dacoriaBoundBefore)
        ASSERT_NO_FATAL_FAILURE(chooseInReaderList(DacoriaReader::kName));
    else
        ASSERT_NO_FATAL_FAILURE(bindInReaderList(DacoriaReader::kName));
    auto vc = rechargeByCard("dcBTButton", "达科蓝牙");
    ASSERT_TRUE(vc);
    ASSERT_TRUE(tapWhenReady("comfirt"));
    ASSERT_TRUE(waitFor([&] {
        const auto codes = dacoriaReader_->codes();
        return std::find(codes.begin(), codes.end(), 0xD121) != codes.end();
    }));
    ASSERT_FALSE(session_->isConnected());
    // The Itavo open ends (given up, or its link up) while the Dacoria reader waits for the card.
    ASSERT_TRUE(waitFor([&] { return search->arrBTDevice().empty() || session_->isConnected(); }));
    settle();
    ASSERT_TRUE(dacoriaReader_->sendLate(0xD121));
    ASSERT_NO_FATAL_FAILURE(finishDacoriaPayment(vc, true));

    EXPECT_FALSE(session_->isConnected());
    EXPECT_FALSE(itavo_->connected());
    const auto commands = itavo_->commands();
    EXPECT_TRUE(std::none_of(commands.begin(), commands.end(), [](const auto& cmd) { return cmd.code() == 0x02A0; }));
}

INSTANTIATE_TEST_SUITE_P(BindOrChoose, SlowItavoLinkTest,
                         ::testing::Values(SlowItavoLink{"bound", false}, SlowItavoLink{"chosen", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace checkouttest
