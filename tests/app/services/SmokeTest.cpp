// Roads across the application, the readers and the platform, each from the sign-in on: the
// merchant binds a reader in the reader list and uses it from the service home's entries.
// - A recharge of 12.34 yuan by card on the Dacoria reader: the checkout reads the emulated
//   reader's chip card through the Dacoria manager and driver on the simulated radio, takes the
//   PIN and the signature and pays. The reader gets the amount in 9F02 as fen, and the platform
//   gets the reader's card record and a PIN block of the typed PIN.
// - The same recharge on the Itavo BLE reader, through the reader manager, its BLE adapter and
//   session: the platform gets the record built from the emulated reader's answer and the PIN.
// - The balance enquiry on the Dacoria reader: the reader is asked for a balance enquiry with no
//   amount, and the screen shows the balance the platform answers.
#include "app/account/AccountScenes.h"
#include "app/account/MyCreditCardMachineViewController.h"
#include "app/checkout/BalanceEnquiryViewController.h"
#include "app/checkout/PayWayViewController.h"
#include "app/services/ConvenientServiceViewController.h"
#include "app/services/PaywayView.h"
#include "app/services/RechargeViewController.h"
#include "app/services/ServiceOrderScenes.h"
#include "app/services/ServiceScenes.h"
#include "platform/ble/SimulatedRadio.h"
#include "platform/core/FollowedClock.h"
#include "platform/log/Capture.h"
#include "platform/store/UserDefaults.h"
#include "platform/text/Hex.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"
#include "readers/DacoriaBlueToothManager.h"
#include "readers/ItavoBlueToothVpos.h"
#include "readers/PosAdapters.h"
#include "sdk/dacoria/DCardSwiperAPI.h"
#include "sdk/itavo/ItavoCommunicationManagerBase.h"
#include "sdk/itavo/vcom.h"
#include "sim/readers/dacoria/DacoriaReader.h"
#include "sim/readers/itavo_ble/ItavoBleReader.h"
#include "tests/app/checkout/CheckoutFixture.h"

namespace checkouttest {
namespace {

using namespace std::chrono_literals;
using platform::store::UserDefaults;
using sim::dacoria::DacoriaReader;
using sim::itavo::ItavoBleReader;

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The world every road starts from: the application's screens on the simulated platform, the
// merchant signed in on the service home, and a simulated radio for the readers.
class SmokeRoad : public CheckoutTest {
  protected:
    void SetUp() override {
        app::addSceneRegistrar(app::registerAccountScenes);
        app::addSceneRegistrar(app::registerServiceOrderScenes);
        app::addSceneRegistrar(app::registerServiceScenes);
        // This device has shown the service home's first-run guide before.
        UserDefaults::standard().setObject("YES", app::ConvenientServiceViewController::kIntroViewedKey);
        CheckoutTest::SetUp();
    }
    void TearDown() override {
        // The screens leave their stacks (and stop hearing the readers' notices).
        for (const auto& vc : tab()->viewControllers())
            if (auto nav = std::dynamic_pointer_cast<platform::ui::NavigationController>(vc))
                nav->popToRootViewController(false);
        settle();
        CheckoutTest::TearDown();
    }
    bool waitFor(const std::function<bool()>& done) {
        platform::RunLimits limits;
        limits.virtualLimit = 120s;
        return platform::runMainUntil(done, limits);
    }
    std::shared_ptr<platform::ui::NavigationController> tabNav(std::size_t i) {
        return std::dynamic_pointer_cast<platform::ui::NavigationController>(tab()->viewControllers().at(i));
    }

    // The reader list binds the reader by its serial; the last one bound is the one used.
    void bindInReaderList(const std::string& serial) {
        auto& d = driver();
        tab()->setSelectedIndex(2);
        auto readers = std::dynamic_pointer_cast<app::MyCreditCardMachineViewController>(
            platform::ui::Storyboard::instantiate("Main", "MyCreditCardMachineVC"));
        ASSERT_TRUE(readers);
        tabNav(2)->pushViewController(readers, false);
        settle();
        ASSERT_TRUE(d.tapTitle("添加"));
        d.type("serialField", serial);
        ASSERT_TRUE(d.tapAlertButton("绑定"));
        settle();
        ASSERT_EQ(requests("BindTerminal").back().value("deviceId"), serial);
        EXPECT_EQ(UserDefaults::standard().stringForKey(app::AccountKeys::kSerialNumber), serial);
        tab()->setSelectedIndex(0);
        settle();
    }
    // Taps the service home's entry titled `title`, as the merchant does.
    bool tapEntry(const std::string& title) {
        auto nav = tabNav(0);
        auto home = std::dynamic_pointer_cast<app::ConvenientServiceViewController>(nav->viewControllers().front());
        if (!home) return false;
        auto& grid = *home->menuCollectionView;
        for (std::size_t row = 0; row < grid.numberOfItems(0); ++row) {
            auto cell = grid.cellForItem({0, row});
            if (cell && cell->displayText() == title) {
                grid.scrollRectToVisible(cell->frame());  // as the merchant scrolls to it
                bool tapped = driver().tap(cell);
                settle();
                return tapped;
            }
        }
        return false;
    }
    // Taps `name` once nothing covers it any more (on a scaled clock, what the screens animate
    // away may still be on top).
    bool tapWhenReady(const std::string& name) {
        return waitFor([&] { return driver().tap(name); });
    }
    // A recharge of 12.34 yuan by card on the reader kind of `kindButton`, ordered from the
    // service home; the checkout shows it, its first message put away.
    std::shared_ptr<app::OrderViewController> rechargeByCard(const char* kindButton, const char* payWay) {
        auto& d = driver();
        EXPECT_TRUE(tapEntry("个人充值"));
        auto form = d.top<app::RechargeViewController>();
        EXPECT_TRUE(form);
        if (!form) return nullptr;
        d.runFor(app::RechargeViewController::kKeyboardDelay);
        EXPECT_TRUE(tapWhenReady("paywayBtn"));
        d.runFor(app::PaywayView::kSlide);
        EXPECT_TRUE(tapWhenReady("payway1001"));
        d.runFor(app::PaywayView::kRemoveAfterChoice);
        EXPECT_TRUE(tapWhenReady(kindButton));
        EXPECT_EQ(form->payWay, std::optional<std::string>(payWay));
        d.clear("finalPrice");
        d.type("finalPrice", "12.34");
        EXPECT_TRUE(tapWhenReady("comfirt"));
        settle();
        auto orders = requests("RequestOrder");
        EXPECT_EQ(orders.size(), 1u);
        if (orders.size() != 1) return nullptr;
        EXPECT_EQ(orders[0].value("orderAmt"), "1234");
        EXPECT_EQ(orders[0].value("payTool"), "01");
        auto vc = d.top<app::OrderViewController>();
        EXPECT_TRUE(vc);
        if (!vc) return nullptr;
        EXPECT_EQ(vc->payWay(), std::optional<std::string>(payWay));
        closeMessage();
        // The binding check's HUD goes once its reply is in.
        EXPECT_TRUE(waitFor([&] { return d.huds().empty(); }));
        return vc;
    }
    // Nothing of the card, its PIN block or the session in the log.
    void expectCleanLog(const platform::log::Capture& log, std::vector<std::string> secrets) {
        secrets.push_back(*app::UserBaseData::current()->token());
        for (const auto& line : log.lines())
            for (const auto& secret : secrets)
                if (!secret.empty()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }

    platform::ble::ScopedRadio radio_;
};

// The Dacoria reader, bound as "RW…", with a chip card the platform has not verified yet; the
// real Dacoria manager over a driver of this test's own (the process's one would stay with the
// radio of the test that made it).
class SmokeTest : public SmokeRoad {
  protected:
    void SetUp() override {
        SmokeRoad::SetUp();
        reader_->setCard(
            {sim::dacoria::Card::Kind::chip, kNewCard, "2612", "001", std::string(kNewCard) + "D26122011234500000"});
        radio_->add(reader_);
        // The driver scans by itself once the radio is on. The application makes the manager
        // when a screen first asks for it, long after that scan; here it comes once the scan
        // is stopped, and searches when a screen asks.
        auto driver = dacoria::DCardSwiperAPI::create();
        platform::runMainFor(1s);
        driver->stopScanBlueDevice();
        readers::DCBlueToothManager::install(readers::DacoriaBlueToothManager::create(driver));
    }
    void TearDown() override {
        auto manager = readers::DCBlueToothManager::getDCBlueToothManager();
        manager->disConnectDCBlueTooth();
        platform::runMainFor(1s);
        // The manager keeps the last screen that used it, and that screen the manager.
        manager->setViewController(nullptr);
        readers::DCBlueToothManager::install(nullptr);
        SmokeRoad::TearDown();
    }
    std::shared_ptr<readers::DacoriaBlueToothManager> dacoriaManager() {
        return std::dynamic_pointer_cast<readers::DacoriaBlueToothManager>(
            readers::DCBlueToothManager::getDCBlueToothManager());
    }

    std::shared_ptr<DacoriaReader> reader_ = std::make_shared<DacoriaReader>();
};

TEST_F(SmokeTest, ARechargeByCardOnTheBoundDacoriaReaderIsPaidWithItsRecordAndTheTypedPin) {
    auto& d = driver();
    platform::log::Capture log;
    ASSERT_TRUE(app::UserBaseData::current()->isSignedIn());
    ASSERT_NO_FATAL_FAILURE(bindInReaderList(DacoriaReader::kName));
    auto vc = rechargeByCard("dcBTButton", "达科蓝牙");
    ASSERT_TRUE(vc);

    // The checkout reads the chip card on the bound reader.
    ASSERT_TRUE(d.tap("comfirt"));
    ASSERT_TRUE(waitFor([&] { return d.top<app::BankCarCheckViewController>() != nullptr; }));
    auto record = vc->cardInfoModel();
    ASSERT_TRUE(record);
    auto trace = reader_->trace();
    auto process = std::find_if(trace.begin(), trace.end(), [](const auto& e) { return e.code == 0x1C05; });
    ASSERT_NE(process, trace.end());
    EXPECT_NE(platform::text::toHex(process->frame).find("9F0206000000001234"), std::string::npos);
    auto manager = dacoriaManager();
    ASSERT_TRUE(manager);
    const std::string chipRecord = manager->dcBTDataModel().encICAll;
    EXPECT_EQ(chipRecord.substr(0, 4), "FF00");
    EXPECT_EQ(record->cardInfo, chipRecord);

    // The card is new to the platform: the card-holder is verified first.
    ASSERT_TRUE(d.top<app::BankCarCheckViewController>());
    EXPECT_EQ(record->cardNum, kNewCard);
    d.type("name", sim::SeedMerchant::kName);
    d.type("idcard", sim::SeedMerchant::kCertPid);
    d.type("phone", shelltest::kMerchant);
    ASSERT_TRUE(d.tap("comfirt"));
    ASSERT_TRUE(waitFor([&] { return pinPrompt() != nullptr; }));
    long long before = balance();
    enterPin(kPin);
    ASSERT_TRUE(waitFor([&] { return pad(vc) != nullptr; }));
    sign(vc);
    ASSERT_TRUE(waitFor([&] { return d.top<app::OrderReceiptViewController>() != nullptr; }));

    auto pay = requests("MezraCardPay");
    ASSERT_EQ(pay.size(), 1u);
    EXPECT_EQ(pay[0].value("cardInfo"), chipRecord);
    EXPECT_EQ(pay[0].value("ICCardInfo"), record->data55);
    EXPECT_EQ(pay[0].value("orderAmt"), "1234");
    EXPECT_EQ(pinOf(pay[0]), kPin);
    EXPECT_EQ(balance(), before + 1234);
    expectCleanLog(log, {kNewCard, chipRecord.substr(8, 40), pay[0].value("cardPassword")});
}

// The reader's link drops while the card-holder signs: the merchant may answer the reader's
// message as it comes, and the payment still ends in its receipt.
TEST_F(SmokeTest, AReaderThatDropsWhileTheCardHolderSignsStillLeavesTheReceipt) {
    auto& d = driver();
    ASSERT_NO_FATAL_FAILURE(bindInReaderList(DacoriaReader::kName));
    auto vc = rechargeByCard("dcBTButton", "达科蓝牙");
    ASSERT_TRUE(vc);
    ASSERT_TRUE(d.tap("comfirt"));
    ASSERT_TRUE(waitFor([&] { return d.top<app::BankCarCheckViewController>() != nullptr; }));
    d.type("name", sim::SeedMerchant::kName);
    d.type("idcard", sim::SeedMerchant::kCertPid);
    d.type("phone", shelltest::kMerchant);
    ASSERT_TRUE(d.tap("comfirt"));
    ASSERT_TRUE(waitFor([&] { return pinPrompt() != nullptr; }));
    enterPin(kPin);
    ASSERT_TRUE(waitFor([&] { return pad(vc) != nullptr; }));

    auto manager = dacoriaManager();
    ASSERT_TRUE(manager && manager->swipeAgain());
    reader_->disconnect();
    ASSERT_TRUE(waitFor([&] { return !manager->swipeAgain(); }));
    settle();
    if (auto a = d.alert()) a->tapAction("是");
    settle();
    sign(vc);
    ASSERT_TRUE(waitFor([&] { return d.top<app::OrderReceiptViewController>() != nullptr; }));
    EXPECT_EQ(requests("MezraCardPay").size(), 1u);
    EXPECT_TRUE(platformDid(Step::pay, *vc->orderData()->orderId()));
}

TEST_F(SmokeTest, TheBalanceOfACardOnTheBoundDacoriaReaderIsAskedAndShown) {
    auto& d = driver();
    platform::log::Capture log;
    ASSERT_NO_FATAL_FAILURE(bindInReaderList(DacoriaReader::kName));
    ASSERT_TRUE(tapEntry("余额查询"));
    auto vc = d.top<app::BalanceEnquiryViewController>();
    ASSERT_TRUE(vc);
    ASSERT_TRUE(d.tap("dcBTButton"));
    settle();
    EXPECT_EQ(vc->payWay(), "达科蓝牙");

    // The reader is asked for a balance enquiry (9C 31) with no amount; its card data bring up
    // the PIN prompt.
    ASSERT_TRUE(d.tap("comfirt"));
    ASSERT_TRUE(waitFor([&] { return pinPrompt() != nullptr; }));
    auto trace = reader_->trace();
    auto process = std::find_if(trace.begin(), trace.end(), [](const auto& e) { return e.code == 0x1C05; });
    ASSERT_NE(process, trace.end());
    const std::string frame = platform::text::toHex(process->frame);
    EXPECT_NE(frame.find("9F0206000000000000"), std::string::npos) << frame;
    EXPECT_NE(frame.find("9C0131"), std::string::npos) << frame;
    auto manager = dacoriaManager();
    ASSERT_TRUE(manager);
    const std::string chipRecord = manager->dcBTDataModel().encICAll;
    EXPECT_EQ(chipRecord.substr(0, 4), "FF00");

    // The platform is asked with the reader's record and the typed PIN; the screen shows the
    // balance it answers (888888 fen).
    enterPin(kPin);
    auto asked = requests("BankCardBalance");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].value("cardInfo"), chipRecord);
    EXPECT_EQ(asked[0].value("orderId"), app::BalanceEnquiryViewController::kEnquiryOrderId);
    EXPECT_EQ(pinOf(asked[0]), kPin);
    EXPECT_TRUE(requests("MezraCardPay").empty());
    EXPECT_EQ(d.text("cardNum"), "8888.88");
    EXPECT_EQ(vc->balanceMoneyLab->text(), "￥8888.88");
    expectCleanLog(log, {kNewCard, chipRecord.substr(8, 40), asked[0].value("cardPassword")});
}

// The Itavo BLE reader, bound as "KT…": its adapter on a BLE session of the test's own, created
// by the reader manager as the checkout asks for the Bluetooth kind.
class SmokeItavoTest : public SmokeRoad {
  protected:
    // The BLE session's link opens block and sleep on the main thread: the screens' virtual
    // clock follows the threads, so it moves only while no work is in flight.
    platform::FollowingThreads follows_{ui_.clock()};

    void SetUp() override {
        SmokeRoad::SetUp();
        session_ = itavo::ItavoCommunicationManagerBase::create();
        auto adapters = readers::PosAdapters::standard();
        adapters.bluetooth.create = [this](std::shared_ptr<readers::PosResponse> d) -> std::shared_ptr<readers::Pos> {
            return readers::ItavoBlueToothVpos::create(std::move(d), {session_, [this] {
                                                                          if (manager_) manager_->ResetBlue();
                                                                      }});
        };
        manager_ = readers::PosManager::create(adapters, [] { return std::optional<std::string>("111101"); });
        readers::PosManager::setCurrent(manager_);
        ItavoBleReader::Options options;
        options.name = kBound;
        itavo_ = ItavoBleReader::create(options);
        card_.ic = true;
        card_.pan = kVerifiedCard;
        card_.track2 = std::string(kVerifiedCard) + "=29121010000012300000";
        itavo_->insertCard(card_);
        radio_->add(itavo_);
    }
    void TearDown() override {
        if (auto adapter = manager_->pos()) adapter->detach();
        if (session_->isConnected()) session_->closeDevice();
        itavo::vcom::getInstance().StopRec();
        platform::runMainFor(500ms, 200ms);
        radio_->remove(itavo_);
        SmokeRoad::TearDown();
        itavo::vcom::getInstance().resetForTests();
    }
    // Whether `done` came true within 300 s of clock time; a failure says how much passed.
    ::testing::AssertionResult waitFor(const std::function<bool()>& done) {
        platform::RunLimits limits;
        limits.virtualLimit = 300s;
        limits.realLimit = 120s;
        const platform::Instant start = platform::now();
        if (platform::runMainUntil(done, limits)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "not within " << std::chrono::duration<double>(platform::now() - start).count() << " s of clock time";
    }

    // Serials in the reader list have ten characters; the platform has "KT00000001" bound already.
    static constexpr const char* kBound = "KT00000002";
    std::shared_ptr<itavo::ItavoCommunicationManagerBase> session_;
    std::shared_ptr<ItavoBleReader> itavo_;
    sim::itavo::ScriptedCard card_;
};

TEST_F(SmokeItavoTest, ARechargeByCardOnTheBoundItavoReaderIsPaidWithItsRecordAndTheTypedPin) {
    auto& d = driver();
    platform::log::Capture log;
    ASSERT_NO_FATAL_FAILURE(bindInReaderList(kBound));
    auto vc = rechargeByCard("itavoBTButton", "itavo蓝牙");
    ASSERT_TRUE(vc);
    const std::string orderId = vc->orderData()->orderId().value_or("");
    ASSERT_GE(orderId.size(), 16u);

    // The reader manager's BLE adapter finds the bound reader, opens the link and reads the
    // chip card for this order: the read carries the order id's first 16 characters.
    ASSERT_TRUE(tapWhenReady("comfirt"));
    ASSERT_TRUE(waitFor([&] { return pinPrompt() != nullptr; }));
    EXPECT_TRUE(std::dynamic_pointer_cast<readers::ItavoBlueToothVpos>(manager_->pos()));
    auto commands = itavo_->commands();
    auto read = std::find_if(commands.begin(), commands.end(), [](const auto& c) { return c.code() == 0x02A0; });
    ASSERT_NE(read, commands.end());
    EXPECT_NE(platform::text::toHex(platform::ByteView(read->data)).find(platform::text::toHex(orderId.substr(0, 16))),
              std::string::npos);

    // The record the checkout got is built from the reader's answer: its encrypted track 2
    // and the reader's KSN.
    auto record = vc->cardInfoModel();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->cardNum, kVerifiedCard);
    ASSERT_EQ(record->cardInfo.substr(0, 4), "FF00");
    const std::string track = lower(record->track);
    ASSERT_FALSE(track.empty());
    EXPECT_NE(lower(record->cardInfo).find(track), std::string::npos);
    std::vector<std::uint8_t> answers;
    for (const auto& n : itavo_->notifications()) answers.insert(answers.end(), n.begin(), n.end());
    EXPECT_NE(lower(platform::text::toHex(platform::ByteView(answers))).find(track), std::string::npos);
    const std::string ksn = sim::itavo::ReaderIdentity{}.ksn;
    EXPECT_NE(lower(record->cardInfo).find(ksn), std::string::npos);
    EXPECT_EQ(record->data55, lower(platform::text::toHex(platform::ByteView(card_.data55))));

    // The verified card goes to its PIN and the signature, and is paid.
    long long before = balance();
    enterPin(kPin);
    ASSERT_TRUE(waitFor([&] { return pad(vc) != nullptr && !d.alert(); }));
    sign(vc);
    ASSERT_TRUE(waitFor([&] { return d.top<app::OrderReceiptViewController>() != nullptr; }));
    auto pay = requests("MezraCardPay");
    ASSERT_EQ(pay.size(), 1u);
    EXPECT_EQ(pay[0].value("orderId"), orderId);
    EXPECT_EQ(pay[0].value("cardInfo"), record->cardInfo);
    EXPECT_EQ(pay[0].value("ICCardInfo"), record->data55);
    EXPECT_EQ(pay[0].value("orderAmt"), "1234");
    EXPECT_EQ(pinOf(pay[0]), kPin);
    EXPECT_EQ(balance(), before + 1234);
    // The checkout closed the link once the card was read.
    EXPECT_TRUE(waitFor([&] { return !itavo_->connected(); }));
    expectCleanLog(log, {kVerifiedCard, track, pay[0].value("cardPassword")});
}

}  // namespace
}  // namespace checkouttest
